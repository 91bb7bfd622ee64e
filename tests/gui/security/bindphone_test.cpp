// The phone binding window and its logic against lumora-sandbox: the demo dealer without a
// phone binds a 138… number with the outbox's code from the main menu, the menu then offers the
// unbinding, the next request of the window takes the other SMS route, and the unbinding
// works; bad input sends nothing; a failed unbinding ends the countdown; the window opens only
// for a complete profile, and nothing is sent before the profile is loaded.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "common/security/mobile.h"
#include "forms/main/frmmain.h"
#include "forms/security/frmbindphone.h"
#include "gui/security/securityfixture.h"
#include "sandbox/platform/smsoutbox.h"
#include "unit/security/manualtimer.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using test::kDealer;
using test::kDemoPassword;
using namespace test;

// The suite adds nothing to SecurityFixture and only gives these tests their own name; the
// account, the outbox helpers and the message box counters all come from the fixture.
class BindPhone : public SecurityFixture {};

// One menu action is kept for the whole test because its text shows whether the main menu has seen
// the binding state. It switches from binding to unbinding after the first half and back again at
// the end.
TEST_F(BindPhone, BindFromTheMainMenuThenUnbind) {
  TFrmMain main;
  QAction* menuEntry = Find<QAction>(main, "miBindMobile");
  ASSERT_EQ(menuEntry->text(), QStringLiteral("绑定手机"));
  menuEntry->trigger();
  // The window is held in a QPointer so the test can later tell when the window has deleted itself
  // after a successful binding, because the pointer turns null at that moment.
  QPointer<TFrmBindPhone> window = OpenWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("绑定手机"));
  // An account with no phone opens on the number group, with the code group hidden and the label
  // saying no phone is bound.
  EXPECT_TRUE(Find<QGroupBox>(*window, "GroupBox1")->isVisible());
  EXPECT_FALSE(Find<QGroupBox>(*window, "GroupBox2")->isVisible());
  EXPECT_EQ(Find<QLabel>(*window, "LbPhone")->text(), QStringLiteral("未绑定手机"));

  QTest::keyClicks(Find<QLineEdit>(*window, "EdPhone"), QString::fromLatin1(kNewPhone));
  // The blank in "demo 5678" is typed but dropped by the box. The field ends up with eight
  // characters, the lowest length the payment password check accepts.
  QTest::keyClicks(Find<QLineEdit>(*window, "EdPaypass"), QStringLiteral("demo 5678"));
  EXPECT_EQ(Find<QLineEdit>(*window, "EdPaypass")->text(), QStringLiteral("demo5678")) << "no blank";
  Find<QPushButton>(*window, "BtnNext")->click();
  // The button is checked right after the click and before Finish, so the request has to run in
  // the background, and the logic disables BtnNext for as long as it is busy.
  EXPECT_FALSE(Find<QPushButton>(*window, "BtnNext")->isEnabled()) << "disabled while the code is asked for";
  // Finish waits for the logic's pending call. The assertion stops the test here so that later
  // checks never run against a half-finished request.
  ASSERT_TRUE(Finish(window->Logic()));
  // A count of zero means no error box appeared; the streamed last text names the box if one did.
  EXPECT_EQ(BoxesShown(), 0) << MessageBoxes::lastText().toStdString();
  EXPECT_TRUE(Find<QPushButton>(*window, "BtnNext")->isEnabled());
  EXPECT_TRUE(Find<QGroupBox>(*window, "GroupBox2")->isVisible());
  EXPECT_EQ(Find<QLabel>(*window, "LbPhone")->text(), QString::fromLatin1(kNewPhone));
  EXPECT_TRUE(Find<QLabel>(*window, "LbTips")->isVisible());
  EXPECT_TRUE(Find<QLabel>(*window, "LbSleep")->isVisible());
  // The countdown begins at 80 seconds as soon as a code has been sent.
  EXPECT_EQ(Find<QLabel>(*window, "LbSleep")->text(), QStringLiteral("80秒后重新获取..."));
  EXPECT_FALSE(Find<QLabel>(*window, "LbGetCode")->isVisible());
  // The first code of a fresh window goes out on route 1.
  EXPECT_EQ(LastSentCode(kPhoneAccount).channel, 1);

  // The next request takes the other route.
  AgeCodes(kPhoneAccount, 61);
  // The signal is emitted directly because LbGetCode is hidden while the countdown runs (see the
  // check after the first request). The logic answers the signal even when the label cannot be
  // clicked.
  emit Find<QLabel>(*window, "LbGetCode")->linkActivated(QStringLiteral("getcode"));
  ASSERT_TRUE(Finish(window->Logic()));
  const TSentCode sent = LastSentCode(kPhoneAccount);
  EXPECT_EQ(sent.channel, 2);
  EXPECT_EQ(sent.phone, kNewPhone);

  // The code from the outbox is typed and Return is pressed in the code box, which submits the
  // binding just as BtnBind does.
  QTest::keyClicks(Find<QLineEdit>(*window, "EdCode"), QString::fromLatin1(sent.code));
  QTest::keyClick(Find<QLineEdit>(*window, "EdCode"), Qt::Key_Return);
  // WaitFor polls for up to 30000 ms until the QPointer is null, which means the window has
  // deleted itself.
  ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 30000)) << "closes after the binding";
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("提示"));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("手机绑定成功！"));
  // The program's record keeps only the masked number: the first five digits, four stars and the
  // last two (13812 + **** + 78, eleven characters). The platform keeps the full number, as the
  // check on PlatformMobile shows.
  EXPECT_EQ(ProgramUser().Mobile, QByteArray("13812****78"));
  EXPECT_EQ(menuEntry->text(), QStringLiteral("解绑手机"));
  EXPECT_EQ(PlatformMobile(kPhoneAccount), kNewPhone);

  // The unbinding: the window opens on the code group with the masked number.
  AgeCodes(kPhoneAccount, 61);
  // The codes are aged again before this, so the platform's spacing between sends does not refuse
  // the unbinding request. The same menu action now opens the window in unbinding mode.
  menuEntry->trigger();
  window = OpenWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("解绑手机"));
  EXPECT_FALSE(Find<QGroupBox>(*window, "GroupBox1")->isVisible());
  // In unbinding mode the label shows the masked number from the program's record, not the full
  // number.
  EXPECT_EQ(Find<QLabel>(*window, "LbPhone")->text(), QStringLiteral("13812****78"));
  EXPECT_EQ(Find<QPushButton>(*window, "BtnBind")->text(), QStringLiteral("解绑"));
  // There is no number group to go back to, so the back button stays hidden.
  EXPECT_FALSE(Find<QPushButton>(*window, "BtnBack")->isVisible());
  emit Find<QLabel>(*window, "LbGetCode")->linkActivated(QStringLiteral("getcode"));
  ASSERT_TRUE(Finish(window->Logic()));
  const TSentCode unbindCode = LastSentCode(kPhoneAccount);
  // The unbinding code is sent with the purpose "bound_phone".
  EXPECT_EQ(unbindCode.purpose, QByteArray("bound_phone"));
  EXPECT_TRUE(Find<QLabel>(*window, "LbSleep")->isVisible());
  QTest::keyClicks(Find<QLineEdit>(*window, "EdCode"), QString::fromLatin1(unbindCode.code));
  Find<QPushButton>(*window, "BtnBind")->click();
  ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 30000)) << "closes after the unbinding";
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("手机解绑成功！"));
  // After unbinding, the program record holds kUnboundMobile and the platform's number is empty.
  EXPECT_EQ(ProgramUser().Mobile, QByteArray(kUnboundMobile));
  EXPECT_EQ(menuEntry->text(), QStringLiteral("绑定手机"));
  EXPECT_EQ(PlatformMobile(kPhoneAccount), QByteArray());
}

// The logic is driven without a window, so each case checks only validation: the box, its caption
// and which field gets the focus.
TEST_F(BindPhone, BadNumbersAndPaymentPasswordsSendNothing) {
  struct TCase {
    const char* name;
    const char* phone;
    const char* payPassword;
    const char16_t* box;
  };
  // The first five cases check the number with a valid password, and the last three keep a valid
  // number so that only the password length decides. Eight blanks are refused just like seven
  // characters, so blanks do not count toward the length.
  const TCase cases[] = {
      {"140 is no carrier's", "14012345678", "demo5678", u"您输入的手机号码不正确，请重新输入！"},
      {"ten digits", "1381234567", "demo5678", u"您输入的手机号码不正确，请重新输入！"},
      {"twelve digits", "138123456789", "demo5678", u"您输入的手机号码不正确，请重新输入！"},
      {"no number", "", "demo5678", u"您输入的手机号码不正确，请重新输入！"},
      {"a fixed line", "05711234567", "demo5678", u"您输入的手机号码不正确，请重新输入！"},
      {"payment password of 7", "13812345678", "demo567",
       u"您输入的【交易密码】长度不符合规定（8～16位），请重新输入！"},
      {"payment password of 17", "13812345678", "debc2293hrda0129s",
       u"您输入的【交易密码】长度不符合规定（8～16位），请重新输入！"},
      {"payment password of blanks only", "13812345678", "        ",
       u"您输入的【交易密码】长度不符合规定（8～16位），请重新输入！"},
  };
  TBindPhoneLogic logic;
  QList<TBindPhoneField> focus;
  // The lambda collects every FocusRequested signal. Using the logic as the context object ties
  // the connection to the logic's lifetime, and the list is cleared before each case.
  QObject::connect(&logic, &TBindPhoneLogic::FocusRequested, &logic,
                   [&focus](TBindPhoneField field) { focus.append(field); });
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = MessageBoxes::shownCount();
    focus.clear();
    logic.NextClick(QString::fromUtf8(c.phone), QString::fromUtf8(c.payPassword));
    // Busy staying false shows that validation refused the input before any worker started.
    EXPECT_FALSE(logic.Busy()) << "no call started";
    EXPECT_EQ(MessageBoxes::shownCount(), before + 1);
    EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
    EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf16(c.box));
    // value(0) gives a default-constructed field if no focus was requested. The expected field is
    // chosen from the message: text that mentions 手机号码 belongs to the phone box, and anything else
    // to the payment password box.
    EXPECT_EQ(focus.value(0), QString::fromUtf16(c.box).contains(u"手机号码") ? TBindPhoneField::Phone
                                                                              : TBindPhoneField::PayPass);
  }
  // After all eight refusals the outbox still holds nothing for the account.
  EXPECT_TRUE(LastSentCode(kPhoneAccount).code.isEmpty()) << "nothing was sent";

  // 16 characters pass the check and reach the platform, which knows the password is wrong.
  logic.NextClick(QString::fromLatin1(kNewPhone), QStringLiteral("demo5678demo5678"));
  // Sixteen characters is the upper limit, so validation passes and a call starts.
  EXPECT_TRUE(logic.Busy());
  ASSERT_TRUE(Finish(logic));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("签名错误"));
  // After the refusal the number group stays on screen and the code group never appears.
  EXPECT_FALSE(logic.CodeGroupVisible());
  EXPECT_EQ(logic.Channel().Value(), 1) << "a refusal that names no route keeps it";

  // A code of five digits is refused, and Enter with it does nothing.
  const int before = MessageBoxes::shownCount();
  // Enter with a five-digit code does nothing without a word. BindClick with " 12345 " does warn:
  // its seven characters trim to five digits, which is below the six a code needs.
  logic.CodeEnter(QStringLiteral("12345"), QString::fromLatin1(kNewPhone));
  EXPECT_EQ(MessageBoxes::shownCount(), before);
  logic.BindClick(QStringLiteral(" 12345 "), QString::fromLatin1(kNewPhone));
  EXPECT_FALSE(logic.Busy());
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("警告"));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("您输入的短信验证码小于6位，请重新输入！"));
}

TEST_F(BindPhone, EnterInTheNumberBoxMovesOnForAKnownCarrierOrArea) {
  struct TCase {
    const char* number;
    bool movesOn;
  };
  const TCase cases[] = {{"13812345678", true},  {"05711234567", true},  {"010123456789", true},
                         {"14012345678", false}, {"02001234567", false}, {"1381234567", false}};
  TBindPhoneLogic logic;
  QList<TBindPhoneField> focus;
  QObject::connect(&logic, &TBindPhoneLogic::FocusRequested, &logic,
                   [&focus](TBindPhoneField field) { focus.append(field); });
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.number);
    focus.clear();
    logic.PhoneEnter(QString::fromLatin1(c.number));
    // A refused number must produce no focus request at all, not a request for the phone box.
    EXPECT_EQ(focus, c.movesOn ? QList<TBindPhoneField>{TBindPhoneField::PayPass} : QList<TBindPhoneField>{});
  }
  // Measured against the count the fixture recorded, none of these Enter presses opened a box, not
  // even the refused ones.
  EXPECT_EQ(MessageBoxes::shownCount(), boxesBefore_) << "Enter in the number box asks nothing";
}

TEST_F(BindPhone, AFailedUnbindingEndsTheCountdownAndBringsTheLinkBack) {
  // The number is bound on the platform before signing in, so the refreshed profile carries it and
  // the window opens straight in unbinding mode.
  ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, "13800000001"));
  SignInWithProfile();
  ASSERT_EQ(ProgramUser().Mobile, QByteArray("13800****01"));
  TFrmBindPhone window;
  window.show();
  emit Find<QLabel>(window, "LbGetCode")->linkActivated(QStringLiteral("getcode"));
  ASSERT_TRUE(Finish(window.Logic()));
  ASSERT_TRUE(window.Logic().Countdown().Running());
  EXPECT_FALSE(Find<QLabel>(window, "LbGetCode")->isVisible());
  // Channel() holds the route for the next request, so after one successful send it has moved on
  // to 2.
  EXPECT_EQ(window.Logic().Channel().Value(), 2);

  // WrongCode derives a code that differs from the one actually sent, so the platform rejects the
  // unbinding.
  QTest::keyClicks(Find<QLineEdit>(window, "EdCode"),
                   QString::fromLatin1(WrongCode(LastSentCode(kPhoneAccount).code)));
  Find<QPushButton>(window, "BtnBind")->click();
  ASSERT_TRUE(Finish(window.Logic()));
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsCodeWrong));
  // A failed unbinding stops the countdown, hides LbSleep and brings the link and the button back.
  // The window stays open and neither record changes.
  EXPECT_FALSE(window.Logic().Countdown().Running());
  EXPECT_FALSE(Find<QLabel>(window, "LbSleep")->isVisible());
  EXPECT_TRUE(Find<QLabel>(window, "LbGetCode")->isVisible()) << "a new code can be asked for";
  EXPECT_TRUE(Find<QPushButton>(window, "BtnBind")->isEnabled());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(ProgramUser().Mobile, QByteArray("13800****01"));
  EXPECT_EQ(PlatformMobile(kPhoneAccount), QByteArray("13800000001"));
}

// The countdown's timer is swapped for a manual one before the window is shown. The raw pointer is
// kept because ownership moves into Countdown, and Advance then drives the ticks by hand.
TEST_F(BindPhone, TheCountdownShowsEachSecondAndGivesTheLinkBack) {
  TFrmBindPhone window;
  auto timer = std::make_unique<TManualTimer>();
  TManualTimer* clock = timer.get();
  window.Logic().Countdown().SetTimer(std::move(timer));
  window.show();
  QTest::keyClicks(Find<QLineEdit>(window, "EdPhone"), QString::fromLatin1(kNewPhone));
  QTest::keyClicks(Find<QLineEdit>(window, "EdPaypass"), QStringLiteral("demo5678"));
  // Return in the payment box starts the request just as BtnNext does.
  QTest::keyClick(Find<QLineEdit>(window, "EdPaypass"), Qt::Key_Return);
  ASSERT_TRUE(Finish(window.Logic()));
  QLabel* sleep = Find<QLabel>(window, "LbSleep");
  QLabel* link = Find<QLabel>(window, "LbGetCode");
  EXPECT_EQ(sleep->text(), QStringLiteral("80秒后重新获取..."));
  // Worked: the label starts at 80. After 1000 ms it shows 79, and after 77000 ms more (78 s in
  // all) it shows 2. One more second (79 s in all) hides the label and brings the link back.
  clock->Advance(1000);
  EXPECT_EQ(sleep->text(), QStringLiteral("79秒后重新获取..."));
  clock->Advance(77000);
  EXPECT_EQ(sleep->text(), QStringLiteral("2秒后重新获取..."));
  EXPECT_TRUE(sleep->isVisible());
  EXPECT_FALSE(link->isVisible());
  clock->Advance(1000);
  EXPECT_FALSE(sleep->isVisible());
  EXPECT_TRUE(link->isVisible()) << "79 seconds after the code was asked for";

  // "上一步" goes back to the number group with the boxes empty.
  Find<QPushButton>(window, "BtnBack")->click();
  // BtnBack returns to the number group and empties both boxes, so the next attempt starts from
  // nothing.
  EXPECT_TRUE(Find<QGroupBox>(window, "GroupBox1")->isVisible());
  EXPECT_TRUE(Find<QLineEdit>(window, "EdPhone")->text().isEmpty());
  EXPECT_TRUE(Find<QLineEdit>(window, "EdPaypass")->text().isEmpty());
}

// With the profile incomplete, both OpenBindPhone and OpenWindow return null and a warning box
// appears. The request to complete the profile is only seen after DrainEvents, so it arrives
// through the event loop.
TEST_F(BindPhone, OpensOnlyForACompleteProfile) {
  TNotifications notifications;
  app_->Subscribe(&notifications, &TNotifications::On);
  ProgramUser().ProfileComplete = false;
  EXPECT_EQ(OpenBindPhone(), nullptr);
  EXPECT_EQ(OpenWindow(), nullptr);
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("警告"));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("请先完善资料！"));
  DrainEvents();
  EXPECT_TRUE(notifications.types.contains(mmtAskPostUserInfo));

  ProgramUser().ProfileComplete = true;
  TFrmBindPhone* window = OpenBindPhone();
  ASSERT_NE(window, nullptr);
  // A second call returns the window that is already open instead of making another one.
  EXPECT_EQ(OpenBindPhone(), window) << "one window at a time";
  // The subscription is removed before notifications goes out of scope, so the application never
  // delivers to a destroyed object.
  app_->Unsubscribe(&notifications, &TNotifications::On);
}

TEST_F(BindPhone, NothingIsSentBeforeTheProfileIsLoaded) {
  // An empty UserId stands for a profile that has not loaded. Both NextClick and BindClick then
  // refuse, with ProfileNotLoadedText, before any call starts.
  ProgramUser().UserId.clear();
  TBindPhoneLogic logic;
  logic.NextClick(QString::fromLatin1(kNewPhone), QStringLiteral("demo5678"));
  EXPECT_FALSE(logic.Busy());
  EXPECT_EQ(MessageBoxes::lastText(), ProfileNotLoadedText);
  logic.BindClick(QStringLiteral("123456"), QString::fromLatin1(kNewPhone));
  EXPECT_FALSE(logic.Busy());
  // Neither refusal reached the platform: nothing is in the outbox and no number is stored.
  EXPECT_TRUE(LastSentCode(kPhoneAccount).code.isEmpty());
  EXPECT_EQ(PlatformMobile(kPhoneAccount), QByteArray());
}

}  // namespace
}  // namespace lumora
