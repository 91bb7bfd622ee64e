// The recovery dialog of the login, offscreen against lumora-sandbox with nobody signed in: the
// account of step 1, a code sent to that account's bound phone, the new login password set
// with it; the refusals that send nothing.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/platform/envelope.h"
#include "common/settings/protected.h"
#include "forms/login/frmfindpassword.h"
#include "gui/security/securityfixture.h"

namespace lumora {
namespace {

using namespace test;

class FindPassword : public SecurityFixture {
 protected:
  // The phone is set on the platform account first; the program user is then emptied so the dialog
  // runs as at the login screen.
  void SetUp() override {
    SecurityFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, "13800000001"));
    ProgramUser() = TUserInfo();  // nobody is signed in at the login dialog
  }
  // The shared sandbox keeps its accounts between tests, so the dealer's digest is written back to
  // the demo password after any test that changed it.
  void TearDown() override {
    // The demo password again for the tests that follow.
    SharedSandbox::Sql("UPDATE accounts SET pass_digest = '" + PasswordDigest(kDemoPassword.toUtf8()) +
                       "' WHERE username = 'dealer@example.com'");
    SecurityFixture::TearDown();
  }
  // Signs in with the real login call for the phone account and reports only whether the password
  // was accepted.
  static bool SignsIn(const QByteArray& password) {
    TUserInfo user;
    QString message;
    return Login(QByteArray(AppVersion), kPhoneAccount, password, message, user);
  }
  // Waits up to 30 seconds for both the code link and the reset button to be enabled again, which
  // marks the end of a request, then processes pending events so boxes and labels are up to date.
  static bool Idle(TFindPasswordLogic& logic) {
    const bool idle = WaitFor([&] { return logic.LinkEnabled() && logic.ResetEnabled(); }, 30000);
    DrainEvents();
    return idle;
  }
};

TEST_F(FindPassword, TheAccountOfStepOneIsAnAddressOrFiveDigitsAtLeast) {
  TFrmFindPassword dialog;
  dialog.show();
  // Five digits are accepted and four refused, abc12 is neither all digits nor an address, and the
  // padded address is accepted once trimmed.
  const struct {
    const char* account;
    bool accepted;
  } cases[] = {{"12345", true}, {"1234", false}, {"abc12", false}, {" dealer@example.com ", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account);
    const int boxes = BoxesShown();
    // BackClick returns to step 1 so each account is judged from the same starting point.
    dialog.Logic().BackClick();
    dialog.Logic().NextClick(QString::fromLatin1(c.account));
    EXPECT_EQ(dialog.Logic().Step2(), c.accepted);
    // An accepted account shows no box; a refused one shows exactly one.
    EXPECT_EQ(BoxesShown() - boxes, c.accepted ? 0 : 1);
    if (!c.accepted) {
      EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("请输入正确的账号！"));
    }
  }
  // The last case leaves step 2 open with the trimmed address as the account name.
  EXPECT_EQ(Find<QLabel>(dialog, "LbUserName")->text(), QStringLiteral("dealer@example.com"));
  EXPECT_TRUE(Find<QWidget>(dialog, "grpStep2")->isVisible());
  QTest::keyClicks(Find<QLineEdit>(dialog, "EdCode"), QStringLiteral("12a3"));
  // Typing 12a3 leaves 123: the letter is dropped.
  EXPECT_EQ(Find<QLineEdit>(dialog, "EdCode")->text(), QStringLiteral("123")) << "only digits";
}

TEST_F(FindPassword, ACodeToTheBoundPhoneSetsTheNewPasswordAndTheOldOneIsRefused) {
  // A remembered login password is saved first so the test can show that a successful reset
  // forgets it.
  SaveLoginPassword(QString::fromLatin1(kPhoneAccount), kDemoPassword.toUtf8());
  TFrmFindPassword dialog;
  dialog.show();
  TFindPasswordLogic& logic = dialog.Logic();
  logic.NextClick(QString::fromLatin1(kPhoneAccount));
  ASSERT_TRUE(logic.Step2());
  // Requests to both sandbox hosts are counted so the refusals below can be shown to send nothing.
  const int requests =
      SharedSandbox::Process().requestCount('a') + SharedSandbox::Process().requestCount('b');
  const int boxes = BoxesShown();

  // Refused before anything is sent.
  const struct {
    const char* code;
    const char* password;
    const char* repeat;
    const char* warning;
  } refused[] = {
      {"12345", "newpass77", "newpass77", "请输入正确的短信验证码！"},
      {"123456", "short", "short", "您输入的【登录密码】长度不符合规定（6～16位），请重新输入！"},
      {"123456", "newpass77", "Newpass77", "两次输入的密码不一致,请重新输入！"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.warning);
    logic.ResetClick(QString::fromLatin1(c.code), QString::fromLatin1(c.password),
                     QString::fromLatin1(c.repeat));
    EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(c.warning));
  }
  EXPECT_EQ(BoxesShown() - boxes, 3);
  EXPECT_EQ(SharedSandbox::Process().requestCount('a') + SharedSandbox::Process().requestCount('b'),
            requests);

  logic.GetCodeClick();
  EXPECT_FALSE(Find<QLabel>(dialog, "LbGetCode")->isEnabled()) << "disabled while the code is asked for";
  ASSERT_TRUE(Idle(logic));
  // Still three boxes: the send itself shows none.
  ASSERT_EQ(BoxesShown() - boxes, 3) << MessageBoxes::lastText().toStdString();
  EXPECT_EQ(logic.CodeRequests(), 1);
  EXPECT_EQ(logic.Channel().Value(), 2) << "the next request takes the other route";
  EXPECT_TRUE(Find<QLabel>(dialog, "LbSleep")->isVisible());
  EXPECT_FALSE(Find<QLabel>(dialog, "LbGetCode")->isVisible());
  const TSentCode sent = LastSentCode(kPhoneAccount);
  // The outbox shows a six-digit code sent to the bound phone for the bound_phone purpose.
  ASSERT_EQ(sent.code.size(), 6);
  EXPECT_EQ(sent.phone, "13800000001");
  EXPECT_EQ(sent.purpose, "bound_phone");

  logic.ResetClick(QString::fromLatin1(sent.code), QStringLiteral("newpass77"), QStringLiteral("newpass77"));
  // The reset button is disabled while the change is on its way.
  EXPECT_FALSE(Find<QPushButton>(dialog, "btnReset")->isEnabled());
  ASSERT_TRUE(Idle(logic));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("登录密码重置成功，请使用新密码登录！"));
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << "the dialog closes";
  EXPECT_TRUE(SignsIn("newpass77"));
  EXPECT_FALSE(SignsIn(kDemoPassword.toUtf8()));
  EXPECT_TRUE(SavedLoginPassword(QString::fromLatin1(kPhoneAccount)).isEmpty())
      << "the remembered old password is forgotten";

  // The code was spent with the change.
  logic.ResetClick(QString::fromLatin1(sent.code), QStringLiteral("again1234"), QStringLiteral("again1234"));
  ASSERT_TRUE(Idle(logic));
  EXPECT_TRUE(SignsIn("newpass77"));
}

// The limit is counted by this dialog's logic, so a newly opened dialog starts again from zero.
TEST_F(FindPassword, TheEleventhCodeRequestIsRefusedUntilTheDialogOpensAgain) {
  TFrmFindPassword dialog;
  TFindPasswordLogic& logic = dialog.Logic();
  logic.NextClick(QString::fromLatin1(kPhoneAccount));
  for (int i = 0; i < TFindPasswordLogic::kMaxCodeRequests; ++i) {
    // The account's codes are aged by 61 before each request, and the assertion after each pass
    // requires the count to rise by exactly one.
    AgeCodes(kPhoneAccount, 61);
    logic.GetCodeClick();
    ASSERT_TRUE(Idle(logic));
    ASSERT_EQ(logic.CodeRequests(), i + 1) << MessageBoxes::lastText().toStdString();
  }
  const int boxes = BoxesShown();
  // The request past the limit shows one warning and leaves the link enabled, since nothing was
  // sent.
  logic.GetCodeClick();
  EXPECT_TRUE(logic.LinkEnabled()) << "nothing was sent";
  EXPECT_EQ(BoxesShown() - boxes, 1);
  EXPECT_EQ(MessageBoxes::lastText(),
            QStringLiteral("您当前发送的验证码已经超过10次，请勿恶意发送短信验证！"));
}

}  // namespace
}  // namespace lumora
