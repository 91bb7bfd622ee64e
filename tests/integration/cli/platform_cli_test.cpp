// lumora-cli run as a child process against lumora-sandbox.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "support/clirunner.h"
#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"
#include "support/tempdir.h"
#include "support/testmain.h"

namespace lumora {
namespace {

using test::CliResult;
using test::RunCli;

class CliTest : public testing::Test {
 protected:
  // SharedSandbox::Get returns null when the sandbox failed to start. The ASSERT then reports
  // StartError, and no test body reads sandbox_ before this check has passed.
  void SetUp() override {
    sandbox_ = test::SharedSandbox::Get();
    ASSERT_TRUE(sandbox_) << test::SharedSandbox::StartError().toStdString();
  }

  // Every command here is prefixed with this --home, which points lumora-cli at the sandbox's home
  // folder and its config.
  static QStringList Home() { return {QStringLiteral("--home"), sandbox_->homeDir()}; }

  static test::SandboxProcess* sandbox_;
};

test::SandboxProcess* CliTest::sandbox_ = nullptr;

TEST_F(CliTest, LoginPrintsTheUserFields) {
  const CliResult r = RunCli(
      Home() + QStringList{"login", "--account", "dealer@example.com", "--password-stdin"}, "demo1234\n");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  // SkipEmptyParts drops the empty piece after the final newline.
  const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
  QStringList names;
  // Each line reads "Name: value", and section keeps the text before the first ": ". The
  // comparison below therefore fixes both which seven fields appear and their order.
  for (const QString& line : lines) names << line.section(QStringLiteral(": "), 0, 0);
  EXPECT_EQ(names, (QStringList{"UserName", "LastLoginTime", "LastLoginPlace", "LastLoginIp", "CurrentIp",
                                "SafeCard", "LoginCount"}));
  EXPECT_TRUE(lines.contains(QStringLiteral("UserName: dealer@example.com")));
  EXPECT_TRUE(lines.contains(QStringLiteral("CurrentIp: 127.0.0.1")));
  // The sandbox's config switches the request log on: the sign-in is there, its password is not.
  QFile log(sandbox_->homeDir() + QStringLiteral("/logs/lmrapi.log"));
  // The log lies under the folder passed with --home and was written by the login run above.
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  EXPECT_TRUE(text.contains("/es/login"));
  EXPECT_FALSE(text.contains("demo1234"));
}

TEST_F(CliTest, RefusedLoginShowsTheTips) {
  const CliResult r =
      RunCli(Home() + QStringList{"login", "--account", "dealer@example.com", "--password-stdin"},
             "not-the-password\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  EXPECT_FALSE(r.err.trimmed().isEmpty());
  // The refusal's tips come out as exactly one line on standard error.
  EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
}

TEST_F(CliTest, UsageErrors) {
  struct Case {
    const char* name;
    QStringList args;
  };
  // Every case must end with exit 2, one line on standard error prefixed "lumora-cli: ", and
  // nothing on standard output. The last two run time, which takes no account, so only the bad
  // option or the missing folder can cause the exit.
  const Case cases[] = {
      {"no command", Home()},
      {"unknown command", Home() + QStringList{"shops"}},
      {"password not from stdin", Home() + QStringList{"login", "--account", "dealer@example.com"}},
      {"no account", Home() + QStringList{"login", "--password-stdin"}},
      {"unknown option", QStringList{"--verbose", "time"}},
      {"missing home folder", QStringList{"--home", "/nonexistent/lumora-home", "time"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = RunCli(c.args, "demo1234\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("lumora-cli: "))) << r.err.toStdString();
    EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
  }
}

TEST_F(CliTest, UnreachablePlatformIsANetworkError) {
  test::TempDir home;
  QFile config(home.file(QStringLiteral("config.ini")));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  // The only server listed is loopback port 1, where the test expects nothing to listen. Both the
  // time command and a login must exit 3 with a single prefixed line.
  config.write("[main]\r\nServerList=127.0.0.1:1\r\n");
  config.close();
  for (const QStringList& command :
       {QStringList{"time"}, QStringList{"login", "--account", "dealer@example.com", "--password-stdin"}}) {
    SCOPED_TRACE(command.first().toStdString());
    const CliResult r = RunCli(QStringList{"--home", home.path()} + command, "demo1234\n");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("lumora-cli: "))) << r.err.toStdString();
    EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
  }
}

TEST_F(CliTest, TimePrintsTheServerTime) {
  const CliResult r = RunCli(Home() + QStringList{"time"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  static const QRegularExpression shape(
      QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) (\\d+)\n$"));
  const QRegularExpressionMatch match = shape.match(r.out);
  ASSERT_TRUE(match.hasMatch()) << r.out.toStdString();
  const qint64 seconds = match.captured(2).toLongLong();
  // The number after the date is in seconds since the epoch. The sandbox runs on this machine, so
  // it must lie within a minute of the local clock.
  EXPECT_LT(std::abs(seconds - QDateTime::currentSecsSinceEpoch()), 60);
}

}  // namespace
}  // namespace lumora
