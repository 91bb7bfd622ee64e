// Publishes 20 platform products (4 SKUs, 3 to 5 pictures each) into the sandbox's demo shop
// with the journal on, while the TOP gateway and the platform hosts (product details, picture
// downloads, distribution records) add 20 ms to every call. The floor is what the run cannot
// avoid: the outside calls it made (counted by the sandbox) times 20 ms. Reported: total,
// floor and total / floor (goal <= 1.15), measured in one run. The pauses between the
// picture calls of one product (PublishPacingMs, against TOP's call limit) are a deliberate
// wait, not work: the second benchmark shows them on top of the floor.
//
//   bench_publish [--sandbox=PATH] [benchmark flags]

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

#include "common/distribution/publishrun.h"
#include "common/platform/envelope.h"
#include "common/platform/hostlist.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/top/itemcalls.h"
#include "sandboxchild.h"

namespace {

constexpr int kProducts = 20;
constexpr int kBareCalls = 50;
constexpr int kLatencyMs = 20;

std::unique_ptr<bench::TSandbox> g_sandbox;
int g_nextCode = 200000;

QString Admin(const QString& target) {
  lumora::TWinHttpSession admin;
  return admin.PostText(QStringLiteral("http://127.0.0.1:") + g_sandbox->adminPort + target, {},
                        QStringLiteral("application/x-www-form-urlencoded"), QByteArray());
}

// "name=N" in an admin stats reply, summed over its lines.
long long Counter(const QString& text, const QString& name) {
  long long sum = 0;
  const QRegularExpression pattern(QStringLiteral("\\b") + name + QStringLiteral("=(\\d+)"));
  for (const QRegularExpressionMatch& m : pattern.globalMatch(text)) sum += m.captured(1).toLongLong();
  return sum;
}

// Outside calls so far: TOP calls and requests to the platform hosts.
long long OutsideCalls() {
  lumora::TWinHttpSession admin;
  const QString base = QStringLiteral("http://127.0.0.1:") + g_sandbox->adminPort;
  return Counter(admin.GetText(base + QStringLiteral("/admin/top/stats")), QStringLiteral("calls")) +
         Counter(admin.GetText(base + QStringLiteral("/admin/stats")), QStringLiteral("requests"));
}

bool Ready(benchmark::State& state) {
  if (g_sandbox) return true;
  g_sandbox = std::make_unique<bench::TSandbox>();
  QString error;
  if (!g_sandbox->Start(&error)) {
    g_sandbox.reset();
    state.SkipWithError(qPrintable(error));
    return false;
  }
  const QString home = g_sandbox->DataPath() + QStringLiteral("/");
  qputenv("LUMORA_HOME", QFile::encodeName(home));
  lumora::InitProgramPaths(home + QStringLiteral("lumora"));
  lumora::OpenProgramSettings();
  const lumora::TSettings settings = lumora::ProgramSettings();
  lumora::LoadHostList(settings.ReadString(lumora::TSetting::ServerList), lumora::PlatformHosts(), {}, {});
  Admin(QStringLiteral("/admin/top/fault?latency_ms=%1").arg(kLatencyMs));
  Admin(QStringLiteral("/admin/fault?host=a&latency_ms=%1").arg(kLatencyMs));
  Admin(QStringLiteral("/admin/fault?host=b&latency_ms=%1").arg(kLatencyMs));
  return true;
}

// kProducts new products; their codes joined by ",".
QByteArray AddProducts() {
  QByteArrayList codes;
  for (int i = 0; i < kProducts; ++i) {
    const QByteArray code = "LMR" + QByteArray::number(g_nextCode++);
    Admin(QStringLiteral("/admin/products?code=%1&title=%2&skus=4&pictures=%3&price=99&cost=60")
              .arg(QString::fromLatin1(code), QStringLiteral("bench-%1").arg(i))
              .arg(3 + i % 3));
    codes.append(code);
  }
  return codes.join(',');
}

class TCountRows final : public lumora::TPublishObserver {
 public:
  void Progress(int, const QString&) override {}
  void RowChanged(int) override {}
};

void Publish(benchmark::State& state, int pacingMs) {
  if (!Ready(state)) return;
  double totalSeconds = 0, floorSeconds = 0, bareCallMs = 0;
  long long calls = 0;
  int published = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QByteArray codes = AddProducts();
    QTemporaryDir account;  // the journal, on the same disk as the sandbox's database
    lumora::TPublishRun run(
        {"dealer@example.com", lumora::PasswordDigest("demo1234"), account.path()},
        {QStringLiteral("lumora_demo_shop"), "6100a7c1e5b2demo0001", "6101a7c1e5b2demo0001"});
    run.SetPacing(pacingMs);
    QString message;
    const long long before = OutsideCalls();
    state.ResumeTiming();

    QElapsedTimer timer;
    timer.start();
    if (!run.Load(codes, message) || !run.Lock(message)) {
      state.SkipWithError(qPrintable(message));
      return;
    }
    QList<int> rows;
    for (int i = 0; i < run.Count(); ++i) rows.append(i);
    run.Prepare(rows, {}, message);
    TCountRows observer;
    run.Run(&observer);
    const qint64 elapsed = timer.elapsed();

    state.PauseTiming();
    const long long made = OutsideCalls() - before;
    for (int i = 0; i < run.Count(); ++i) published += run.Status(i).State == lumora::UploadPublished;
    // The reference: bare TOP calls through the same gateway, latency and connection.
    QElapsedTimer bare;
    bare.start();
    lumora::TTOPItem item;
    for (int i = 0; i < kBareCalls; ++i)
      lumora::GetItem(g_sandbox->appKey, g_sandbox->secret, run.Status(0).NumIidCopy(), item);
    bareCallMs += double(bare.elapsed()) / kBareCalls;
    calls += made;
    totalSeconds += elapsed / 1000.0;
    floorSeconds += made * kLatencyMs / 1000.0;
    state.ResumeTiming();
  }
  state.counters["published"] = benchmark::Counter(published, benchmark::Counter::kAvgIterations);
  state.counters["outside_calls"] = benchmark::Counter(double(calls), benchmark::Counter::kAvgIterations);
  state.counters["total_s"] = benchmark::Counter(totalSeconds, benchmark::Counter::kAvgIterations);
  state.counters["floor_s"] = benchmark::Counter(floorSeconds, benchmark::Counter::kAvgIterations);
  state.counters["total_per_floor"] = floorSeconds > 0 ? totalSeconds / floorSeconds : 0;
  // What one bare call costs here, and the run against that many bare calls.
  state.counters["bare_call_ms"] = benchmark::Counter(bareCallMs, benchmark::Counter::kAvgIterations);
  state.counters["total_per_bare"] =
      calls > 0 ? totalSeconds * 1000 / (double(calls) * bareCallMs / state.iterations()) : 0;
}

void BM_Publish20Products(benchmark::State& state) { Publish(state, 0); }
void BM_Publish20ProductsPaced(benchmark::State& state) { Publish(state, lumora::PublishPacingMs); }

BENCHMARK(BM_Publish20Products)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Publish20ProductsPaced)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int result = bench::RunWithSandboxPath(argc, argv);
  g_sandbox.reset();
  return result;
}
