// 200 sequential TOP calls (taobao.item.get) over HTTPS on loopback against lumora-sandbox,
// made from one worker thread: through TOPCall, whose HTTP session keeps the thread's
// connection, against a bare libcurl loop that posts the same signed bodies on one easy
// handle it reuses, asking for the same gzip replies (the sandbox compresses them). Each iteration starts a
// new worker thread, so both pay one TLS handshake per 200 calls.
//
//   bench_topcalls [--sandbox=PATH] [benchmark flags]

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QCoreApplication>
#include <QString>
#include <memory>
#include <string>
#include <thread>

#include "common/top/itemcalls.h"
#include "common/top/itemlist.h"
#include "common/top/topcall.h"
#include "sandboxchild.h"

namespace {

constexpr int kCalls = 200;
const QByteArray kFields = "num_iid,title,price,num,outer_id";

std::unique_ptr<bench::TSandbox> g_sandbox;
QByteArray g_numIid;

// Starts the sandbox once and finds an item to ask for.
bool Ready(benchmark::State& state) {
  if (g_sandbox) return true;
  g_sandbox = std::make_unique<bench::TSandbox>();
  QString error;
  if (!g_sandbox->Start(&error)) {
    g_sandbox.reset();
    state.SkipWithError(qPrintable(error));
    return false;
  }
  QList<lumora::TLumoraTaobaoItem> list;
  int total = 0;
  lumora::TTOPError topError;
  if (!lumora::GetShopItems(g_sandbox->appKey, g_sandbox->secret, "6100a7c1e5b2demo0001", {},
                            lumora::TShopItemsKind::OnSale, 1, list, total, nullptr, &topError) ||
      list.isEmpty()) {
    g_sandbox.reset();
    state.SkipWithError("no item on sale");
    return false;
  }
  g_numIid = list.first().num_iid;
  return true;
}

bool IsItem(const QString& reply) { return reply.contains(QLatin1String("<item_get_response>")); }

// Runs the kCalls calls of one iteration on a new worker thread; calls returns how many
// of them gave the item.
template <typename Calls>
void RunOnWorker(benchmark::State& state, Calls calls) {
  for (auto _ : state) {
    int good = 0;
    std::thread worker([&] { good = calls(); });
    worker.join();
    if (good != kCalls) {
      state.SkipWithError("a call failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_TOPCallsKeptConnection(benchmark::State& state) {
  if (!Ready(state)) return;
  RunOnWorker(state, [] {
    int good = 0;
    for (int i = 0; i < kCalls; ++i) {
      lumora::TTOPError error;
      const QString reply = lumora::TOPCall(g_sandbox->appKey, g_sandbox->secret, {}, {}, "taobao.item.get",
                                            "xml", {"fields", "num_iid"}, {kFields, g_numIid}, &error);
      if (IsItem(reply)) ++good;
    }
    return good;
  });
}
BENCHMARK(BM_TOPCallsKeptConnection)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

size_t KeepBody(char* data, size_t size, size_t n, void* userdata) {
  static_cast<std::string*>(userdata)->append(data, size * n);
  return size * n;
}

void BM_BareCurlReusedHandle(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::string url = lumora::TOPGatewayURL().toStdString();
  const std::string caFile = g_sandbox->caFile.toStdString();
  RunOnWorker(state, [&] {
    int good = 0;
    CURL* curl = curl_easy_init();
    // The same compressed replies as the session asks for, inflated by curl.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip,deflate");
    for (int i = 0; i < kCalls; ++i) {
      // Signed afresh each time, as TOPCall does (the timestamp is part of the signature).
      const QByteArray body =
          lumora::BuildTOPQuery(g_sandbox->appKey, g_sandbox->secret, {}, "taobao.item.get", "xml",
                                {"fields", "num_iid"}, {kFields, g_numIid});
      std::string reply;
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
      if (curl_easy_perform(curl) == CURLE_OK && IsItem(QString::fromUtf8(reply))) ++good;
    }
    curl_easy_cleanup(curl);
    return good;
  });
}
BENCHMARK(BM_BareCurlReusedHandle)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const int result = bench::RunWithSandboxPath(argc, argv);
  g_sandbox.reset();
  return result;
}
