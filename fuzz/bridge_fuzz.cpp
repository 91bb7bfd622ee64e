// The page bridge's command parser and its guards. Whatever address a page navigates to, a
// command is carried out only for the main frame of a platform page commanding on a platform
// host, and what reaches the window is checked: openurl only http and https, a TOP request
// with an identifier as callback and without TOP's system parameters, a supply of a Taobao
// item id.

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/top/topcall.h"
#include "forms/dealer/pagebridge.h"
#include "fuzzcheck.h"

using namespace lumora;
using lumora::fuzz::Require;

namespace {

const std::vector<TPlatformHost> kHosts = {{QStringLiteral("platform.test"), 80},
                                           {QStringLiteral("127.0.0.1"), 8080}};

class TCheckingHandler : public TPageBridgeHandler {
 public:
  int calls = 0;
  void GoList() override { ++calls; }
  void GoCart() override { ++calls; }
  void GoOrder(std::optional<double> balance) override {
    ++calls;
    Require(!balance || *balance >= 0, "a balance is 0 or more");
  }
  void UpCart(int count) override {
    ++calls;
    Require(count >= 0, "a cart count is 0 or more");
  }
  void ToSell(const QByteArray& codes) override {
    ++calls;
    Require(!codes.isEmpty(), "products to sell are named");
  }
  void BatchSell() override { ++calls; }
  void OpenUrl(const TOpenUrlRequest& request) override {
    ++calls;
    const QString scheme = QUrl(request.Url, QUrl::StrictMode).scheme().toLower();
    Require(scheme == u"http" || scheme == u"https", "openurl opens http and https only");
    Require(request.Width > 0 && request.Height > 0, "a window has a size");
  }
  void Request(const TPageTOPRequest& request) override {
    ++calls;
    Require(IsCallbackName(request.Callback), "the callback is an identifier");
    Require(!request.Method.isEmpty(), "a TOP request names its method");
    Require(request.Names.size() == request.Values.size(), "a value for every name");
    for (const QByteArray& name : request.Names)
      Require(!TOPSystemParamNames.contains(name), "a page sets no system parameter of TOP");
  }
  void EditOrder(const QString& orderId) override {
    ++calls;
    Require(!orderId.isEmpty(), "an order is named");
  }
  void Close() override { ++calls; }
  void Supply(const QString& itemId) override {
    ++calls;
    Require(itemId.size() > 10, "a Taobao item id has more than 10 digits");
    for (const QChar c : itemId) Require(c >= u'0' && c <= u'9', "a Taobao item id is digits");
  }
  void GoPurchase() override { ++calls; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto window = static_cast<TBridgeWindow>(in.ConsumeIntegralInRange(0, 3));
  const bool mainFrame = in.ConsumeBool();
  const bool sameDocument = in.ConsumeBool();
  const bool onPlatformPage = in.ConsumeBool();
  const bool onPlatformAddress = in.ConsumeBool();
  const QString rest = fuzz::Text(in.ConsumeRemainingBytesAsString());

  // Mostly a command address of a platform page, as pages write them; sometimes any address.
  const QString address =
      onPlatformAddress ? QStringLiteral("http://platform.test/html/list.jsp#") + rest : rest;
  const QUrl url(address);
  const QUrl page(onPlatformPage ? QStringLiteral("http://platform.test/html/list.jsp")
                                 : QStringLiteral("http://other.test/html/list.jsp"));
  (void)TPageCommand::Parse(address);

  TCheckingHandler handler;
  TPageBridge bridge(window, handler, [] { return kHosts; });
  const TPageBridge::TOutcome outcome =
      sameDocument ? bridge.SameDocumentChange(url, url) : bridge.Navigation(url, page, mainFrame);
  Require(handler.calls == (outcome == TPageBridge::TOutcome::Done ? 1 : 0), "one call exactly when done");
  if (outcome == TPageBridge::TOutcome::Done) {
    Require(OnPlatformHost(url, kHosts), "a command comes to a platform host");
    Require(sameDocument || (mainFrame && OnPlatformHost(page, kHosts)),
            "only a platform page's main frame commands");
  }
  if (outcome == TPageBridge::TOutcome::NotACommand)
    Require(!TPageCommand::Parse(url.toString(QUrl::FullyEncoded)), "no command, no fragment");
  return 0;
}
