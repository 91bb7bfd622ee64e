// One signed platform call (CallPlatform) against a bare libcurl GET of the same address,
// both on loopback against lumora-sandbox. The bare GET opens a new connection each time;
// the session keeps the calling thread's connection (the main-thread form runs each call on
// a new thread, and so on a new connection).
//
//   bench_callplatform [--sandbox=PATH] [--port=N] [benchmark flags]
//
// Without --port the benchmark starts its own sandbox (PATH, by default
// ../sandbox/lumora-sandbox beside the bench folder) on free ports and stops it at the end.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/envelope.h"
#include "common/platform/hostlist.h"
#include "common/platform/platformclient.h"

namespace {

quint16 g_port = 0;

const QByteArrayList kNames = {"username"};
const QByteArrayList kValues = {"dealer@example.com"};
const QString kPath = QStringLiteral("/kd/product_type");

// Keeps the body, as the platform client does.
size_t KeepBody(char* data, size_t size, size_t n, void* userdata) {
  static_cast<std::string*>(userdata)->append(data, size * n);
  return size * n;
}

void BM_CallPlatform(benchmark::State& state) {
  lumora::THostList hosts;
  hosts.AddHost(QStringLiteral("127.0.0.1"), g_port);
  lumora::TPlatformClient client(hosts);
  for (auto _ : state) {
    const QString reply = client.CallPlatform(kPath, "40", "sign", {}, kNames, kValues);
    if (!lumora::IsPlatformReply(reply) || reply == lumora::PlatformTimeoutReply) {
      state.SkipWithError("no reply of the service");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_CallPlatform)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BareCurlGet(benchmark::State& state) {
  const lumora::TPlatformQuery query = lumora::BuildPlatformQuery(kPath, "40", "sign", {}, kNames, kValues,
                                                                  QDateTime::currentSecsSinceEpoch());
  const std::string url =
      "http://127.0.0.1:" + std::to_string(g_port) + kPath.toStdString() + "?" + query.Query.toStdString();
  for (auto _ : state) {
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
      state.SkipWithError(curl_easy_strerror(code));
      break;
    }
  }
}
BENCHMARK(BM_BareCurlGet)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The HTTP session alone with the same request, to tell the session's share from the
// platform layer's.
void BM_SessionGet(benchmark::State& state) {
  const lumora::TPlatformQuery query = lumora::BuildPlatformQuery(kPath, "40", "sign", {}, kNames, kValues,
                                                                  QDateTime::currentSecsSinceEpoch());
  lumora::TWinHttpSession session;
  lumora::THttpRequestInfo request;
  request.Scheme = QStringLiteral("http");
  request.Verb = QStringLiteral("GET");
  request.Host = QStringLiteral("127.0.0.1");
  request.Port = g_port;
  request.ObjectName = kPath + u'?' + QString::fromLatin1(query.Query);
  for (auto _ : state) benchmark::DoNotOptimize(session.Execute(request));
}
BENCHMARK(BM_SessionGet)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same call made on the main thread of a program with an event loop: a worker thread
// per call and a local event loop while it runs.
void BM_CallPlatformMainThread(benchmark::State& state) {
  lumora::THostList hosts;
  hosts.AddHost(QStringLiteral("127.0.0.1"), g_port);
  lumora::TPlatformClient client(hosts);
  int argc = 1;
  char name[] = "bench_callplatform";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  for (auto _ : state) {
    const QString reply = client.CallPlatform(kPath, "40", "sign", {}, kNames, kValues);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_CallPlatformMainThread)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Starts lumora-sandbox on free ports and returns the port of platform host a, 0 on failure.
quint16 StartSandbox(QProcess& process, const QString& program, const QString& dataDir) {
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, {QStringLiteral("--data"), dataDir, QStringLiteral("--host-a-port"),
                          QStringLiteral("0"), QStringLiteral("--host-b-port"), QStringLiteral("0"),
                          QStringLiteral("--admin-port"), QStringLiteral("0")});
  if (!process.waitForStarted(10000)) return 0;
  static const QRegularExpression ready(QStringLiteral("ready .*platform-a=127\\.0\\.0\\.1:(\\d+)"));
  QByteArray output;
  while (process.waitForReadyRead(20000)) {
    output += process.readAllStandardOutput();
    const QRegularExpressionMatch match = ready.match(QString::fromUtf8(output));
    if (match.hasMatch()) return static_cast<quint16>(match.captured(1).toUInt());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QString sandboxPath = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() +
                        QStringLiteral("/../sandbox/lumora-sandbox");
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--sandbox=", 10) == 0)
      sandboxPath = QString::fromLocal8Bit(argv[i] + 10);
    else if (std::strncmp(argv[i], "--port=", 7) == 0)
      g_port = static_cast<quint16>(std::atoi(argv[i] + 7));
    else
      rest.push_back(argv[i]);
  }
  int restCount = static_cast<int>(rest.size());
  rest.push_back(nullptr);

  curl_global_init(CURL_GLOBAL_DEFAULT);
  QTemporaryDir data;
  QProcess sandbox;
  if (g_port == 0) {
    g_port = StartSandbox(sandbox, QDir::cleanPath(sandboxPath), data.path());
    if (g_port == 0) {
      std::fprintf(stderr, "bench_callplatform: could not start %s\n", qPrintable(sandboxPath));
      return 1;
    }
  }
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (sandbox.state() != QProcess::NotRunning) {
    sandbox.terminate();
    if (!sandbox.waitForFinished(10000)) sandbox.kill();
  }
  return 0;
}
