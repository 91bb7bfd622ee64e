#pragma once

// What the commands of the platform pages do, shared by every window that hosts them, the
// hooks through which they reach other windows (tests put their own in), and the browser
// glue: a hosted page that hands its navigations to its window's bridge.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <functional>
#include <optional>

#include "common/shops/shop.h"
#include "forms/dealer/pagebridge.h"

namespace lumora {

class TPageWatcher;
class TTaobaoAPIThread;

// Where the page commands lead outside the windows that host the pages. Main thread.
struct TDealerHooks {
  // tosell, batchsell: the publishing window (OpenPublishing).
  std::function<void(const QByteArray& codes)> openPublishing;
  // openurl: a web-browser window (OpenWebWindow).
  std::function<void(const TOpenUrlRequest& request)> openWebWindow;
  // The item lists of the current shop: read again from TOP (TSyncTaobaoItemsThread). When
  // empty the lists are only cleared.
  std::function<void(const QString& nick, const TTOPParam& top)> syncShopItems;
};
// The program's hooks; the defaults lead to the real windows.
TDealerHooks& DealerHooks();

// The border icons of an openurl window: the system menu, plus maximise and minimise when
// the page asked for them.
int OpenUrlBorderIcons(const TOpenUrlRequest& request);

// The script that answers a page's TOP call, or nothing: no call was made, the shop changed
// meanwhile (the reply was for another shop) or the page shows another document now.
std::optional<QString> PageCallbackScript(const TTaobaoAPIThread& thread, const QString& currentNick,
                                          bool sameDocument);

// The commands every hosting window carries out the same way. page: the page whose
// callbacks a request answers.
class TPageActions : public TPageBridgeHandler {
 public:
  explicit TPageActions(QWebEnginePage* page = nullptr) : page_(page) {}
  void SetPage(QWebEnginePage* page) { page_ = page; }
  QWebEnginePage* Page() const { return page_; }

  void UpCart(int count) override;
  void ToSell(const QByteArray& codes) override;
  void OpenUrl(const TOpenUrlRequest& request) override;
  void Request(const TPageTOPRequest& request) override;
  void EditOrder(const QString& orderId) override;

 private:
  QPointer<QWebEnginePage> page_;
};

// Starts the TOP call of a page for the current shop; without a usable current shop the
// main window is asked to check the shop again and the page gets no answer.
void StartPageRequest(QWebEnginePage* page, const TPageTOPRequest& request);

// A platform page hosted by a window: every navigation passes the window's bridge, and so
// does a same-document change of its address (a script that sets location.hash), which
// never reaches the navigation hook. Its certificate errors are accepted only for chains of
// the program's CA file; its scripts' complaints stay inside.
class THostedPage : public QWebEnginePage {
  Q_OBJECT
 public:
  THostedPage(TBridgeWindow window, TPageBridgeHandler& handler, QObject* parent = nullptr);
  ~THostedPage() override;
  TPageBridge& Bridge() { return bridge_; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {
  }

 private:
  TPageBridge bridge_;
  TPageWatcher* watcher_;
};

// Watches a page for a bridge: the same-document command addresses, and the address of the
// page before them. Used by THostedPage and the web-browser windows.
class TPageWatcher : public QObject {
  Q_OBJECT
 public:
  TPageWatcher(QWebEnginePage& page, TPageBridge& bridge, QObject* parent);
  // The page's address as the bridge judges it (the last one that was not a command).
  QUrl PageAddressNow() const { return current_; }

 private:
  void UrlChanged(const QUrl& url);

  QWebEnginePage& page_;
  TPageBridge& bridge_;
  QUrl current_;
};

// Accepts a certificate error of the page only for a chain that ends in the program's CA file.
void TrustProgramCa(QWebEnginePage& page);

// Makes the web-browser windows (OpenWebWindow) hosts of platform pages: their navigations
// pass a bridge of the web-browser kind.
void InstallWebBrowserBridge();

}  // namespace lumora
