// The windows "找回交易密码" and "修改真实姓名" and their logic against lumora-sandbox: a new
// payment password and a new legal name confirmed with the code the outbox holds; ten code
// requests per opening; bad input sends nothing; without a bound phone the menu warns and the
// request link asks for one.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/platform/envelope.h"
#include "forms/main/frmmain.h"
#include "forms/security/frmcodewindows.h"
#include "gui/security/securityfixture.h"
#include "sandbox/platform/smsoutbox.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using namespace test;

// Every test starts with 13800000001 bound on the platform and a fresh sign-in, so the profile
// carries the masked number. SetUp returns early when the base fixture has already failed fatally.
class CodeWindows : public SecurityFixture {
 protected:
  void SetUp() override {
    SecurityFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, "13800000001"));
    SignInWithProfile();
  }
  void TearDown() override {
    if (QPointer<TFrmResetPaypassword> window = OpenWindow<TFrmResetPaypassword>()) window->close();
    if (QPointer<TFrmChangeRealname> window = OpenWindow<TFrmChangeRealname>()) window->close();
    DrainEvents();
    SecurityFixture::TearDown();
  }

  // An ASSERT inside a helper only returns from the helper, not from the test. A failed Finish
  // here is recorded, but the caller carries on.
  template <class TWindow>
  static void RequestCode(TWindow& window) {
    emit Find<QLabel>(window, "LbGetCode")->linkActivated(QStringLiteral("link"));
    ASSERT_TRUE(Finish(window.Logic()));
  }
};

TEST_F(CodeWindows, ThePaymentPasswordIsResetWithTheOutboxCode) {
  const QString newPay = QStringLiteral("reset2468");
  TFrmMain main;
  Find<QAction>(main, "miResetPayPassword")->trigger();
  QPointer<TFrmResetPaypassword> window = OpenWindow<TFrmResetPaypassword>();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("找回交易密码"));
  // The reset window shows the signed-in dealer's name.
  EXPECT_EQ(Find<QLabel>(*window, "LbUserName")->text(), kDealer);
  EXPECT_EQ(Find<QLineEdit>(*window, "EdPass1")->echoMode(), QLineEdit::Password);

  RequestCode(*window);
  EXPECT_EQ(BoxesShown(), 0) << MessageBoxes::lastText().toStdString();
  EXPECT_EQ(Find<QLabel>(*window, "LbSleep")->text(), QStringLiteral("80秒后重新获取..."));
  EXPECT_FALSE(Find<QLabel>(*window, "LbGetCode")->isVisible());
  // One code has been counted, and the route for the next request has moved from 1 to 2.
  EXPECT_EQ(window->Logic().CodesSent(), 1);
  EXPECT_EQ(window->Logic().Channel().Value(), 2);
  const TSentCode sent = LastSentCode(kPhoneAccount);
  // Resetting the payment password uses the same "bound_phone" purpose as unbinding a phone.
  EXPECT_EQ(sent.purpose, QByteArray("bound_phone"));

  // A wrong code changes nothing; the right one sets the new password.
  QTest::keyClicks(Find<QLineEdit>(*window, "EdCode"), QString::fromLatin1(WrongCode(sent.code)));
  QTest::keyClicks(Find<QLineEdit>(*window, "EdPass1"), newPay);
  QTest::keyClicks(Find<QLineEdit>(*window, "EdPass2"), newPay);
  Find<QPushButton>(*window, "btnReset")->click();
  // With the wrong code the reset fails, the platform still holds the old payment digest and the
  // window stays open.
  ASSERT_TRUE(Finish(window->Logic()));
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsCodeWrong));
  EXPECT_EQ(PlatformColumn("pay_pass_digest"), PayPasswordDigest(kDemoPay));
  ASSERT_TRUE(window);
  // setText replaces the wrong code; keyClicks would have appended to it.
  Find<QLineEdit>(*window, "EdCode")->setText(QString::fromLatin1(sent.code));
  // The record is given the old digest, so the successful reset has a verified value to replace,
  // as the last check shows.
  ProgramUser().PayPassDigest = PayPasswordDigest(kDemoPay);  // verified earlier in this run
  Find<QPushButton>(*window, "btnReset")->click();
  ASSERT_TRUE(Finish(window->Logic()));
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("提示"));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsPayPasswordReset));
  EXPECT_FALSE(window) << "closed after the reset";
  EXPECT_EQ(PlatformColumn("pay_pass_digest"), PayPasswordDigest(newPay.toUtf8()));
  EXPECT_EQ(ProgramUser().PayPassDigest, PayPasswordDigest(newPay.toUtf8()));
}

TEST_F(CodeWindows, TenCodesPerOpeningFailedRequestsNotCounted) {
  QPointer<TFrmResetPaypassword> window = OpenResetPaypassword();
  ASSERT_TRUE(window);
  TResetPayPassLogic& logic = window->Logic();
  // Route 1 is refused only for this one request and allowed again straight after, so the loop
  // below can send normally.
  RefuseChannel(1, true);
  logic.GetCodeClick();
  ASSERT_TRUE(Finish(logic));
  RefuseChannel(1, false);
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsChannelRefused));
  EXPECT_EQ(logic.CodesSent(), 0) << "a failed request does not count";
  EXPECT_EQ(logic.Channel().Value(), 2) << "a refused route switches";

  // Each request is preceded by aging the codes, so only the per-opening limit can stop a send.
  // Because of the earlier refusal, the first counted code goes out on route 2.
  for (int i = 1; i <= TResetPayPassLogic::kMaxCodes; ++i) {
    AgeCodes(kPhoneAccount, 61);  // the platform's spacing between sends
    logic.GetCodeClick();
    ASSERT_TRUE(Finish(logic));
    ASSERT_EQ(logic.CodesSent(), i) << MessageBoxes::lastText().toStdString();
  }
  // The tenth code is kept so the test can show that the eleventh request sent nothing new.
  const QByteArray tenth = LastSentCode(kPhoneAccount).code;
  AgeCodes(kPhoneAccount, 61);
  logic.GetCodeClick();
  EXPECT_FALSE(logic.Busy()) << "nothing sent";
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("警告"));
  EXPECT_EQ(MessageBoxes::lastText(),
            QStringLiteral("您当前发送的验证码已经超过10次，请勿恶意发送短信验证！"));
  EXPECT_EQ(LastSentCode(kPhoneAccount).code, tenth);

  // Opening it again starts over: no code counted, channel 1, no countdown.
  ASSERT_EQ(OpenResetPaypassword(), window.data());
  // The same window is returned and its logic starts over. The logic reference stays valid because
  // the window object is the same one.
  EXPECT_EQ(logic.CodesSent(), 0);
  EXPECT_EQ(logic.Channel().Value(), 1);
  EXPECT_FALSE(logic.Countdown().Running());
  EXPECT_TRUE(Find<QLabel>(*window, "LbGetCode")->isVisible());
}

TEST_F(CodeWindows, BadInputSendsNothing) {
  struct TCase {
    const char* name;
    const char16_t* code;
    const char16_t* password;
    const char16_t* repeat;
    const char16_t* warning;
    TCodeField focus;
  };
  // " 12345 " trims to five digits and is refused before the passwords are looked at. The other
  // cases carry a valid code so that only the password decides.
  const TCase resets[] = {
      {"code of 5", u" 12345 ", u"reset2468", u"reset2468", u"请输入正确的短信验证码！", TCodeField::Code},
      {"payment password of 7", u"123456", u"reset24", u"reset24",
       u"您输入的【交易密码】长度不符合规定（8～16位），请重新输入！", TCodeField::Value},
      {"payment password of 17", u"123456", u"reset2468reset246", u"reset2468reset246",
       u"您输入的【交易密码】长度不符合规定（8～16位），请重新输入！", TCodeField::Value},
      {"repetition differs", u"123456", u"reset2468", u"reset2469", u"两次输入的交易密码不一致,请重新输入！",
       TCodeField::Value},
  };
  // This is a generic lambda, so both logic types can be tested through their shared base. The
  // focus connection is cut right after the click because it writes into this lambda's local list,
  // which stops existing when the lambda returns.
  const auto expectRefused = [](TCodeWindowLogic& logic, auto click, const char16_t* warning,
                                TCodeField field) {
    int started = 0;
    logic.RunWorker = [&started](std::function<void()>, std::function<void()>) { ++started; };
    QList<TCodeField> focus;
    const auto connection = QObject::connect(&logic, &TCodeWindowLogic::FocusRequested, &logic,
                                             [&focus](TCodeField f) { focus.append(f); });
    const int before = MessageBoxes::shownCount();
    click();
    QObject::disconnect(connection);
    EXPECT_EQ(started, 0) << "nothing sent";
    EXPECT_EQ(MessageBoxes::shownCount(), before + 1);
    EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("警告"));
    EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf16(warning));
    EXPECT_EQ(focus, QList<TCodeField>{field});
  };
  for (const TCase& c : resets) {
    SCOPED_TRACE(c.name);
    TResetPayPassLogic logic;
    expectRefused(
        logic,
        [&] {
          logic.ResetClick(QString::fromUtf16(c.code), QString::fromUtf16(c.password),
                           QString::fromUtf16(c.repeat));
        },
        c.warning, c.focus);
  }
  // For the name window the password field of the case carries the new name, and repeat is unused.
  // " 李 " is one character once trimmed and is refused.
  const TCase names[] = {
      {"code of 5", u"12345", u"李四", nullptr, u"您输入的短信验证码小于6位！", TCodeField::Code},
      {"name of one character", u"123456", u" 李 ", nullptr, u"您输入的真实姓名不正确，请重新输入！",
       TCodeField::Value},
  };
  for (const TCase& c : names) {
    SCOPED_TRACE(c.name);
    TChangeRealNameLogic logic;
    expectRefused(
        logic, [&] { logic.PostClick(QString::fromUtf16(c.code), QString::fromUtf16(c.password)); },
        c.warning, c.focus);
  }
  TChangeRealNameLogic logic;
  // Asking for a code with only blanks as the name is refused, so a name has to be typed before a
  // code can be requested.
  expectRefused(
      logic, [&] { logic.GetCodeClick(QStringLiteral("  ")); }, u"请先输入新的真实姓名！", TCodeField::Value);
  // None of the refusals put a code in the outbox.
  EXPECT_TRUE(LastSentCode(kPhoneAccount).code.isEmpty());
}

TEST_F(CodeWindows, TheLegalNameIsChangedWithTheOutboxCode) {
  TFrmMain main;
  Find<QAction>(main, "miChangeRealName")->trigger();
  QPointer<TFrmChangeRealname> window = OpenWindow<TFrmChangeRealname>();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("修改真实姓名"));
  EXPECT_TRUE(Find<QLabel>(*window, "LbPhone")->text().contains(QStringLiteral("13800****01")));
  auto* code = Find<QLineEdit>(*window, "EdCode");
  // The code box drops the letter, so "12a3" becomes "123".
  QTest::keyClicks(code, QStringLiteral("12a3"));
  EXPECT_EQ(code->text(), QStringLiteral("123")) << "digits only";
  code->clear();

  // The name is filled in before the code is requested, because the request needs a name (see the
  // blank-name case above).
  Find<QLineEdit>(*window, "edtRealName")->setText(QStringLiteral("李四"));
  RequestCode(*window);
  EXPECT_EQ(BoxesShown(), 0) << MessageBoxes::lastText().toStdString();
  EXPECT_TRUE(Find<QLabel>(*window, "LbSleep")->isVisible());
  TNotifications notes;
  // The subscription covers only the post, so notes holds only what the name change sent out.
  app_->Subscribe(&notes, &TNotifications::On);
  QTest::keyClicks(code, QString::fromLatin1(LastSentCode(kPhoneAccount).code));
  Find<QPushButton>(*window, "BtnPost")->click();
  ASSERT_TRUE(Finish(window->Logic()));
  app_->Unsubscribe(&notes, &TNotifications::On);
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("提示"));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsRealNameChanged));
  EXPECT_FALSE(window);
  // The program's record keeps the masked form "李*", while the platform stores the full name.
  EXPECT_EQ(ProgramUser().RealName, QStringLiteral("李*"));
  EXPECT_TRUE(notes.types.contains(mmtUserInfoChanged));
  EXPECT_EQ(PlatformColumn("real_name"), QStringLiteral("李四").toUtf8());
}

TEST_F(CodeWindows, WithoutAPhoneTheMenuWarnsAndTheLinksAskForOne) {
  // The platform's number is cleared and the dealer signs in again, so the profile has no phone.
  ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, ""));
  SignInWithProfile();
  TFrmMain main;
  Find<QAction>(main, "miChangeRealName")->trigger();
  // No window opens and the menu warns instead.
  EXPECT_EQ(OpenWindow<TFrmChangeRealname>(), nullptr);
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("您还未绑定手机，无法修改真实姓名！"));

  TResetPayPassLogic logic;
  int bindWindows = 0;
  // The hook that opens the bind window is replaced with a counter so no real window appears. The
  // refused request calls it exactly once and starts no send.
  logic.OpenBindPhone = [&bindWindows] { ++bindWindows; };
  logic.GetCodeClick();
  EXPECT_FALSE(logic.Busy());
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("请先绑定手机！"));
  EXPECT_EQ(bindWindows, 1);
  EXPECT_TRUE(LastSentCode(kPhoneAccount).code.isEmpty());
}

}  // namespace
}  // namespace lumora
