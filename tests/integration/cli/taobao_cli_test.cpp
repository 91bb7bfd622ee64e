// lumora-cli taobao login against lumora-sandbox's Taobao hosts.

#include <gtest/gtest.h>

#include "integration/web/taobaosandbox.h"
#include "sandbox/web/taobaologin.h"
#include "sandbox/web/webaccounts.h"
#include "support/clirunner.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using test::CliResult;
using test::RunCli;
using test::TaobaoSandbox;

class TaobaoCli : public ::testing::Test {
 protected:
  // Reset undoes switches such as the captcha and failure modes that tests set through Switch.
  void SetUp() override {
    ASSERT_TRUE(TaobaoSandbox::Start()) << test::SharedSandbox::StartError().toStdString();
    TaobaoSandbox::Reset();
  }
  static CliResult Login(const QString& nick, const QByteArray& password) {
    // The nick goes through --nick and the password is fed as one line on standard input.
    return RunCli({"--home", test::SharedSandbox::Process().homeDir(), "taobao", "login", "--nick", nick,
                   "--password-stdin"},
                  password + '\n');
  }
};

TEST_F(TaobaoCli, SignsInOrSaysWhy) {
  const struct {
    const char* nick;
    const char* password;
    int exitCode;
    QString out, err;
  } cases[] = {
      {sb::kWebNewShop, sb::kWebDemoPassword, 0, u"signed in to Taobao as lumora_new_shop\n"_qs, {}},
      {sb::kWebNewShopPhone, sb::kWebDemoPassword, 0, u"signed in to Taobao as 13900139000\n"_qs, {}},
      {sb::kWebBuyer, "wrong-password", 1, {}, QString::fromUtf8(sb::kTaobaoWrongPassword) + u'\n'},
      {sb::kWebProtectedShop,
       sb::kWebDemoPassword,
       1,
       {},
       u"Taobao asks for the login-protection verification: sign in with the desktop client\n"_qs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nick);
    const CliResult r = Login(QString::fromUtf8(c.nick), c.password);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(TaobaoCli, ACaptchaNeedsTheDesktopClient) {
  // With the captcha switch on, a correct password still ends with exit 1 and a pointer to the
  // desktop client.
  TaobaoSandbox::Switch("login", "captcha", 1);
  const CliResult r = Login(QString::fromUtf8(sb::kWebNewShop), sb::kWebDemoPassword);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, u"Taobao asks for a captcha: sign in with the desktop client\n"_qs);
}

TEST_F(TaobaoCli, APageThatNeverLoadsIsANetworkError) {
  // With the login page failing, the run exits 3, the network error, and prints Taobao's message
  // behind the usual prefix.
  TaobaoSandbox::Switch("login", "fail", 3);
  const CliResult r = Login(QString::fromUtf8(sb::kWebNewShop), sb::kWebDemoPassword);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, u"lumora-cli: 加载淘宝登录页面失败！\n"_qs);
}

TEST_F(TaobaoCli, WithoutPasswordOnStandardInputItIsAUsageError) {
  // Without --password-stdin the login exits 2 as a usage error.
  const CliResult r = RunCli({"--home", test::SharedSandbox::Process().homeDir(), "taobao", "login", "--nick",
                              QString::fromUtf8(sb::kWebNewShop)});
  EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
}  // namespace lumora
