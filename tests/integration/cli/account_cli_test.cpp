// lumora-cli whoami and notices against lumora-sandbox.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QStringList>

#include "integration/account/accountsandbox.h"
#include "support/clirunner.h"
#include "support/testmain.h"

namespace lumora {
namespace {

using test::CliResult;
using test::RunCli;

using Cli = test::AccountSandboxTest;

// whoami takes the password from stdin and prints one "Name: value" line per field. The names are
// compared as a whole list, so both the order and the count of fields matter.
TEST_F(Cli, WhoAmIPrintsTheRefreshedUserRecord) {
  const CliResult r = RunCli(
      {"--home", sandbox_->homeDir(), "whoami", "--account", "supplier@example.com", "--password-stdin"},
      "demo1234\n");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  QStringList names;
  // section keeps the text before the first ": ", which is the field name.
  for (const QString& line : r.lines()) names << line.section(QStringLiteral(": "), 0, 0);
  EXPECT_EQ(names, (QStringList{"ProfileComplete", "SafeCard",    "UserId",     "UserName",   "IdCard",
                                "Supplier",        "RealName",    "Sex",        "Mobile",     "QQ",
                                "Wangwang",        "Balance",     "SignUpTime", "City",       "LastLoginTime",
                                "LastLoginPlace",  "LastLoginIp", "CurrentIp",  "LoginCount", "CartCount"}));
  // Values of the sandbox's supplier account. Balance is printed with two decimals and SignUpTime
  // to the second.
  for (const char* expected :
       {"ProfileComplete: yes", "UserId: 10002", "UserName: supplier@example.com", "Supplier: 1",
        "RealName: 李四", "Sex: 2", "Wangwang: 示例供货商", "Balance: 5000.00",
        "SignUpTime: 2011-11-02 14:05:00", "City: 广州", "CurrentIp: 127.0.0.1"}) {
    EXPECT_TRUE(r.lines().contains(QString::fromUtf8(expected))) << expected;
  }
  // Neither password nor digest is printed.
  for (const QString& line : r.lines()) EXPECT_FALSE(line.contains(QStringLiteral("demo1234")));
}

// A wrong password gives exit code 1, nothing on stdout and some text on stderr.
TEST_F(Cli, WhoAmIWithAWrongPasswordIsRefused) {
  const CliResult r =
      RunCli({"--home", sandbox_->homeDir(), "whoami", "--account", "dealer@example.com", "--password-stdin"},
             "wrong-password\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.lines().isEmpty());
  EXPECT_FALSE(r.err.trimmed().isEmpty());
}

// Each line must have exactly three tab-separated fields: id, title, and the link or the text. The
// link holds the sandbox's host and port, so only its start and end are compared.
TEST_F(Cli, NoticesPrintIdTitleAndAddressOrText) {
  const CliResult r = RunCli({"--home", sandbox_->homeDir(), "notices"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  ASSERT_GE(r.lines().size(), 4);
  bool sawLink = false, sawText = false;
  for (const QString& line : r.lines()) {
    const QStringList fields = line.split(u'\t');
    ASSERT_EQ(fields.size(), 3) << line.toStdString();
    EXPECT_FALSE(fields[0].isEmpty());
    if (fields[1] == QStringLiteral("客户端1.09版发布")) {
      sawLink = fields[2].startsWith(QStringLiteral("http://127.0.0.1:")) &&
                fields[2].endsWith(QStringLiteral("/html/notice.jsp?id=2"));
    }
    if (fields[1] == QStringLiteral("平台春节放假安排"))
      sawText = fields[2].startsWith(QStringLiteral("春节期间"));
  }
  EXPECT_TRUE(sawLink);
  EXPECT_TRUE(sawText);
}

// signup reads the password and its repeat from stdin. Exit code 0 means the account was created,
// and the login that follows proves it. Code 1 is the platform refusing a taken name, here the
// same name in capitals. Code 2 is a refusal before anything is sent: a reserved suffix or a
// repeat that differs. Even then, no password text may reach stderr.
TEST_F(Cli, SignUpCreatesTheAccountOnceAndRefusesBadInputBeforeSending) {
  const QString account = QStringLiteral("cli.%1@example.com").arg(QDateTime::currentMSecsSinceEpoch());
  const auto signUp = [this](const QString& name, const QByteArray& input) {
    return RunCli({"--home", sandbox_->homeDir(), "signup", "--account", name, "--password-stdin"}, input);
  };
  CliResult r = signUp(account, "secret16\nsecret16\n");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.trimmed(), QStringLiteral("账号“") + account + QStringLiteral("”注册成功！"));
  r = RunCli({"--home", sandbox_->homeDir(), "login", "--account", account, "--password-stdin"},
             "secret16\n");
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();

  r = signUp(account.toUpper(), "secret16\nsecret16\n");
  EXPECT_EQ(r.exitCode, 1) << "the platform refuses a taken name";
  EXPECT_TRUE(r.err.contains(QStringLiteral("该账号已被注册"))) << r.err.toStdString();
  r = signUp(QStringLiteral("x@lumora.example"), "secret16\nsecret16\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("禁止出现"))) << r.err.toStdString();
  r = signUp(QStringLiteral("other@example.com"), "secret16\nsecret17\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_FALSE(r.err.contains(QStringLiteral("secret"))) << "no password is printed";
}

}  // namespace
}  // namespace lumora
