// Signing up before anybody is signed in: the form's checks without the platform, and the
// platform's /es/reg in the sandbox with its own checks, which a client's mistake cannot pass.

#include "common/platform/signup.h"

#include <gtest/gtest.h>

#include "accountsandbox.h"
#include "common/platform/accountcalls.h"
#include "common/platform/envelope.h"
#include "common/platform/platformclient.h"
#include "common/platform/userinfo.h"
#include "common/settings/programvalues.h"

namespace lumora {
namespace {

// Passed to CheckSignUp in this order. When both suffixes would match, the refusal names the first
// one.
const QStringList kReserved = {QStringLiteral("@mail.lumora.example"), QStringLiteral("@lumora.example")};

// The refusals come in the form's order: address format, reserved suffix, password length, then
// repeat. Each refusal names the field to focus. "short" has 5 characters, one below the minimum
// of 6. "Secret1" against "secret1" shows that the repeat comparison is case-sensitive.
TEST(CheckSignUp, RefusesInTheFormsOrderWithTheBoxToFocus) {
  const struct {
    const char* account;
    const char* password;
    const char* repeat;
    const char* message;  // empty: accepted
    TSignUpField field;
  } cases[] = {
      {"new@example.com", "secret1", "secret1", "", TSignUpField::Account},
      {"not-an-address", "secret1", "secret1",
       "您输入的账号不正确，请重新输入，格式如: zhangsan@example.com！", TSignUpField::Account},
      // A reserved suffix in any letter case, also when it is not at the end; the first one is
      // named when both would match.
      {"me@Mail.LUMORA.example.com", "secret1", "secret1",
       "抱歉，注册账号禁止出现“@mail.lumora.example”后缀！", TSignUpField::Account},
      {"me@LUMORA.Example", "secret1", "secret1", "抱歉，注册账号禁止出现“@lumora.example”后缀！",
       TSignUpField::Account},
      {"new@example.com", "short", "short", "您输入的【登录密码】长度不符合规定（6～16位），请重新输入！",
       TSignUpField::Password},
      {"new@example.com", "Secret1", "secret1", "两次输入的【登录密码】不一致，请重新设置！",
       TSignUpField::Repeat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account + std::string(" ") + c.password);
    const auto refusal = CheckSignUp(QString::fromUtf8(c.account), QString::fromUtf8(c.password),
                                     QString::fromUtf8(c.repeat), kReserved);
    // An empty expected message marks a case that must pass, with no refusal at all.
    if (!*c.message) {
      EXPECT_FALSE(refusal.has_value());
      continue;
    }
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->message.toStdString(), c.message);
    EXPECT_EQ(refusal->field, c.field);
  }
}

// Raises the sandbox's sign-up limit to 100 for each test and sets it to 10 afterwards. The tests
// that create accounts thus stay under the limit, and the limit test can lower it to 0 on its own.
class SignUpTest : public test::AccountSandboxTest {
 protected:
  void SetUp() override {
    AccountSandboxTest::SetUp();
    Admin("/admin/config", {{"signup_limit", "100"}});
  }
  void TearDown() override { Admin("/admin/config", {{"signup_limit", "10"}}); }

  // A fresh name for each run against the same sandbox data.
  static QByteArray NewAccount(const char* stem) {
    // The millisecond clock gives each run a new address, so accounts left in the shared sandbox
    // data do not block the next run.
    return QByteArray(stem) + "." + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "@example.com";
  }
};

// Signs up, signs in, and loads the user info with the password's digest. It then expects a wrong
// password to be refused. Signing up again with the name in capitals must give the taken-name
// message, so the platform compares account names without case.
TEST_F(SignUpTest, ANewAccountSignsInWithoutProfileAndItsNameIsTakenInAnyCase) {
  const QByteArray account = NewAccount("new");
  QString message;
  ASSERT_TRUE(RunSignUpCall(*client_, account, "secret16", message)) << message.toStdString();
  EXPECT_EQ(message, QStringLiteral("注册成功！"));

  TUserInfo user;
  ASSERT_TRUE(Login(*client_, QByteArray(AppVersion), account, "secret16", message, user))
      << message.toStdString();
  int cart = 0;
  ASSERT_TRUE(LoadUserInfo(*client_, account, PasswordDigest("secret16"), message, cart, user));
  EXPECT_FALSE(user.ProfileComplete) << "a new account has no profile";
  EXPECT_FALSE(user.UserId.isEmpty());
  EXPECT_FALSE(Login(*client_, QByteArray(AppVersion), account, "secret17", message, user));

  EXPECT_FALSE(RunSignUpCall(*client_, account.toUpper(), "another1", message));
  EXPECT_EQ(message, QStringLiteral("该账号已被注册，请换一个！"));
}

// What the form refuses, the platform refuses too.
TEST_F(SignUpTest, ThePlatformChecksWhatTheFormChecks) {
  // Every case must be refused by SignUp with exactly the given tips. The 46-character address
  // exceeds the 35-character limit, a rule the CheckSignUp cases above do not cover. Passwords of
  // 5 and 17 characters sit one step outside the range of 6 to 16. Their accounts come from
  // NewAccount, so only the password can cause the refusal.
  const struct {
    QByteArray account;
    QByteArray password;
    const char* tips;
  } cases[] = {
      {"not-an-address", "secret16", "您输入的账号不正确，请重新输入，格式如: zhangsan@example.com！"},
      {"someone@MAIL.lumora.example", "secret16", "抱歉，注册账号禁止出现“@mail.lumora.example”后缀！"},
      {"someone@lumora.example.net", "secret16", "抱歉，注册账号禁止出现“@lumora.example”后缀！"},
      {"a.very.long.address.for.signing.up@example.com", "secret16", "账号不得超过35个字符！"},
      {NewAccount("p5"), "12345", "您输入的【登录密码】长度不符合规定（6～16位），请重新输入！"},
      {NewAccount("p17"), "12345678901234567", "您输入的【登录密码】长度不符合规定（6～16位），请重新输入！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account.toStdString());
    QString message;
    EXPECT_FALSE(SignUp(*client_, c.account, c.password, message));
    EXPECT_EQ(message.toStdString(), c.tips);
  }
}

// "pass2" must carry the password whose digest is "pass".
TEST_F(SignUpTest, ATransformOfAnotherPasswordIsRefused) {
  const QByteArray account = NewAccount("mismatch");
  // Calls /es/reg directly, sending the digest of secret16 as "pass" and the transform of secret17
  // as "pass2". The platform's own comparison is then the only check that can refuse the call.
  const QString reply = client_->CallPlatform(
      QStringLiteral("/es/reg"), QByteArray(ClientId), "sign", {}, {"username", "pass", "pass2"},
      {account, PasswordDigest("secret16"), PasswordTransform("secret17")});
  EXPECT_FALSE(reply.contains(QStringLiteral("<status>1</status>"))) << reply.toStdString();
  EXPECT_TRUE(reply.contains(QStringLiteral("两次提交的密码不一致！"))) << reply.toStdString();
  TUserInfo user;
  QString message;
  // A sign-in with secret16 must fail, which shows the refused call made no account.
  EXPECT_FALSE(Login(*client_, QByteArray(AppVersion), account, "secret16", message, user))
      << "no account made";
}

TEST_F(SignUpTest, OneAddressSignsUpALimitedNumberOfAccounts) {
  // With the limit at 0, the first sign-up is already refused with the frequency message. TearDown
  // sets the limit back to 10.
  Admin("/admin/config", {{"signup_limit", "0"}});
  QString message;
  EXPECT_FALSE(RunSignUpCall(*client_, NewAccount("limited"), "secret16", message));
  EXPECT_EQ(message, QStringLiteral("注册过于频繁，请稍后再试！"));
}

}  // namespace
}  // namespace lumora
