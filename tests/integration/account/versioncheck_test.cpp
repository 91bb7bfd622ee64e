// The version check against lumora-sandbox, and the comparison of version numbers.

#include "common/platform/versioncheck.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include "accountsandbox.h"
#include "common/base/report.h"
#include "common/http/exceptions.h"

namespace lumora {
namespace {

using VersionCheck = test::AccountSandboxTest;

// Collects the debug output for the length of a test.
class DebugLines {
 public:
  // Swaps in a sink that appends every debug line and keeps the earlier sink. The destructor puts
  // the earlier sink back, so one test's output does not reach the next.
  DebugLines() {
    previous_ = SetDebugOutputSink([this](const QString& line) { lines_.append(line); });
  }
  ~DebugLines() { SetDebugOutputSink(previous_); }
  const QStringList& Lines() const { return lines_; }

 private:
  TDebugOutputSink previous_;
  QStringList lines_;
};

TEST_F(VersionCheck, ReadsTheClockInMillisecondsAndTheVersionData) {
  // Sets the version data that the sandbox returns. With "must" at 2, the update is expected to
  // count as mandatory.
  Admin("/admin/version", {{"newest", "1.10"},
                           {"must", "2"},
                           {"tips", QStringLiteral("修复若干问题 & 提速")},
                           {"down", "http://a.example/lumora-1.10, http://b.example/lumora-1.10"},
                           {"down2", "http://www.example/download.html"}});
  DebugLines debug;
  TVersionData data;
  qint64 timeMs = 0;
  QString message;
  // The call is bracketed by the local clock with one second of margin on each side. A time in
  // seconds, rather than milliseconds, would fall far outside this window.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  ASSERT_TRUE(GetServerTimeAndVersion(*client_, true, timeMs, data, message)) << message.toStdString();
  const qint64 after = QDateTime::currentMSecsSinceEpoch();
  EXPECT_GE(timeMs, before - 1000);
  EXPECT_LE(timeMs, after + 1000);
  EXPECT_EQ(data.ver_newest, QStringLiteral("1.10"));
  EXPECT_EQ(data.ver_must, QStringLiteral("2"));
  EXPECT_TRUE(IsMandatoryUpdate(data));
  // The reply's entity is not decoded.
  EXPECT_EQ(data.ver_tips, QStringLiteral("修复若干问题 &amp; 提速"));
  EXPECT_EQ(data.ver_down, QStringLiteral("http://a.example/lumora-1.10, http://b.example/lumora-1.10"));
  EXPECT_EQ(data.ver_down2, QStringLiteral("http://www.example/download.html"));

  // Exactly one debug line is expected, a date and time in the form yyyy-MM-dd hh:mm:ss.
  ASSERT_EQ(debug.Lines().size(), 1);
  static const QRegularExpression shape(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"));
  EXPECT_TRUE(shape.match(debug.Lines().first()).hasMatch()) << debug.Lines().first().toStdString();
}

// When the version is not wanted, the data is not touched: "kept" survives although the sandbox
// offers 2.0.
TEST_F(VersionCheck, WithoutVersionWantedOnlyTheClockIsRead) {
  Admin("/admin/version", {{"newest", "2.0"}});
  TVersionData data;
  data.ver_newest = QStringLiteral("kept");
  qint64 timeMs = 0;
  QString message;
  ASSERT_TRUE(GetServerTimeAndVersion(*client_, false, timeMs, data, message));
  EXPECT_GT(timeMs, 0);
  EXPECT_EQ(data.ver_newest, QStringLiteral("kept"));
}

TEST_F(VersionCheck, FailuresSayWhy) {
  // An error page where the reply should be: no time, and the usual time-out text.
  ASSERT_TRUE(sandbox_->setFault('a', "html"));
  ASSERT_TRUE(sandbox_->setFault('b', "html"));
  DebugLines debug;
  TVersionData data;
  qint64 timeMs = 5;
  QString message;
  EXPECT_FALSE(GetServerTimeAndVersion(*client_, true, timeMs, data, message));
  EXPECT_EQ(message, QStringLiteral("网络超时，请重试！"));
  EXPECT_EQ(timeMs, 5);
  EXPECT_TRUE(data.ver_newest.isEmpty());
  EXPECT_TRUE(debug.Lines().isEmpty());

  // No host answers at all: the network error reaches the caller.
  ASSERT_TRUE(sandbox_->setFault('a', "drop"));
  ASSERT_TRUE(sandbox_->setFault('b', "drop"));
  EXPECT_THROW(GetServerTimeAndVersion(*client_, true, timeMs, data, message), TWinHttpException);
}

// Versions compare as decimal numbers. "1.1" is 1.10, which is above 1.09, and "2" is too. Equal,
// lower, empty, letter-bearing and two-dot versions are never newer. An empty running version is
// older than 0.5.
TEST(VersionNumbers, NewerMeansAGreaterDecimalNumber) {
  struct Case {
    const char* newest;
    const char* running;
    bool newer;
  };
  const Case cases[] = {
      {"1.1", "1.09", true},    {"1.10", "1.09", true}, {"2", "1.09", true},    {"1.09", "1.09", false},
      {"1.08", "1.09", false},  {"", "1.09", false},    {"abc", "1.09", false}, {"1.1a", "1.09", false},
      {"1.1.0", "1.09", false}, {"0.5", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.newest) + " vs " + c.running);
    EXPECT_EQ(IsNewerVersion(QString::fromUtf8(c.newest), QString::fromUtf8(c.running)), c.newer);
  }
}

}  // namespace
}  // namespace lumora
