/*
 * Checks the two reporting paths of the base library: ReportException, which writes any
 * std::exception as one line of the form tag(ClassName): message, and the debug output, whose sink
 * can be swapped and falls back to standard error. The sink is shared by every test in the
 * process, so each test that swaps it puts the earlier sink back before ending.
 */
#include "common/base/report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "capturedoutput.h"
#include "common/base/exception.h"
#include "support/tempdir.h"

namespace lumora {
namespace {

// Overrides ClassName so the report shows the subclass's own name instead of the base one;
// construction is inherited unchanged from Exception.
class TTransportError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "TWinHttpException"; }
};

TEST(ReportException, WritesTagClassNameAndMessage) {
  const Exception own(QStringLiteral("连接超时"));
  const TTransportError transport(QStringLiteral("Cannot connect"));
  const std::runtime_error foreign("bad lexical cast");
  const struct {
    const char* name;
    QString tag;
    const std::exception& error;
    QString line;
  } cases[] = {
      {"own exception with tag", QStringLiteral("LockErrorLog"), own,
       QStringLiteral("LockErrorLog(Exception): 连接超时")},
      {"own exception without tag", QString(), own, QStringLiteral("Exception: 连接超时")},
      {"subclass names itself", QStringLiteral("LogException"), transport,
       QStringLiteral("LogException(TWinHttpException): Cannot connect")},
      {"subclass without tag", QString(), transport, QStringLiteral("TWinHttpException: Cannot connect")},
      {"foreign exception", QStringLiteral("taobao_item_delete"), foreign,
       QStringLiteral("taobao_item_delete(Exception): bad lexical cast")},
  };
  // Each case gets a fresh capture, so exactly one line is expected per call. A std::exception
  // that is not an Exception is reported under the name Exception, and an empty tag drops the
  // parentheses.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TCapturedOutput output;
    ReportException(c.tag, c.error);
    EXPECT_EQ(output.Lines(), QStringList{c.line});
  }
}

// SetDebugOutputSink hands back the sink it replaced. Calling that returned sink still fills the
// first list, which shows it is the earlier sink itself and not whichever sink is active.
TEST(DebugOutput, SetSinkReturnsThePreviousOne) {
  QStringList first, second;
  const TDebugOutputSink original = SetDebugOutputSink([&](const QString& line) { first << line; });
  DebugOutput(QStringLiteral("one"));
  TDebugOutputSink previous = SetDebugOutputSink([&](const QString& line) { second << line; });
  DebugOutput(QStringLiteral("two"));
  previous(QStringLiteral("through the returned sink"));
  SetDebugOutputSink(original);
  DebugOutput(QStringLiteral("(expected on standard error) after restoring the original sink"));
  EXPECT_EQ(first, (QStringList{QStringLiteral("one"), QStringLiteral("through the returned sink")}));
  EXPECT_EQ(second, QStringList{QStringLiteral("two")});
}

// The default sink is standard error, one line per call; an empty sink brings it back.
TEST(DebugOutput, DefaultSinkWritesLinesToStandardError) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("stderr.txt"));
  // An empty sink selects the default writer to standard error. The sink in place before is kept
  // so it can be restored at the end.
  const TDebugOutputSink previous = SetDebugOutputSink({});
  // Flushing before the redirect keeps text already buffered for standard error out of the capture
  // file.
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  std::FILE* capture = std::fopen(QFile::encodeName(path).constData(), "w");
  ASSERT_NE(capture, nullptr);
  dup2(fileno(capture), STDERR_FILENO);
  DebugOutput(QStringLiteral("LockRequestLog(Exception): 拒绝访问"));
  DebugOutput(QStringLiteral("second"));
  // Flushing again before restoring the descriptor sends the two buffered lines into the file and
  // not to the real standard error.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::fclose(capture);
  SetDebugOutputSink(previous);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QStringLiteral("LockRequestLog(Exception): 拒绝访问\nsecond\n").toUtf8());
}

// Lines written while another thread swaps the sink reach one sink or the other, never none.
TEST(DebugOutput, SinkCanBeSwappedWhileThreadsWrite) {
  std::atomic<int> a{0}, b{0};
  const TDebugOutputSink sinkA = [&](const QString&) { ++a; };
  const TDebugOutputSink sinkB = [&](const QString&) { ++b; };
  const TDebugOutputSink original = SetDebugOutputSink(sinkA);
  constexpr int kThreads = 4, kLines = 5000;
  std::atomic<bool> done{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([] {
      for (int i = 0; i < kLines; ++i) DebugOutput(QStringLiteral("line"));
    });
  std::thread swapper([&] {
    for (int i = 0; !done; ++i) SetDebugOutputSink(i % 2 ? sinkA : sinkB);
  });
  for (auto& writer : writers) writer.join();
  done = true;
  swapper.join();
  SetDebugOutputSink(original);
  // Four threads times 5000 lines make 20000 calls. The two counters together must reach exactly
  // that, so no line is dropped or delivered twice while a swap is under way.
  EXPECT_EQ(a + b, kThreads * kLines);
}

}  // namespace
}  // namespace lumora
