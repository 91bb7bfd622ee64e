// The windows "修改密码" and "修改交易密码" and their logic against lumora-sandbox: opened from
// the main menu, the login password changed so that the old one is refused and the new one
// signs in; the payment password changed so that phone binding takes the new one and refuses
// the old; a wrong old password changes nothing; bad input sends nothing; the platform takes
// only a transform that matches the digest and a password of the right length.

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/startup.h"
#include "common/platform/envelope.h"
#include "common/platform/platformclient.h"
#include "common/security/smscode.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/text/tags.h"
#include "forms/main/frmmain.h"
#include "forms/security/bindphonelogic.h"
#include "forms/security/frmchangepass.h"
#include "gui/security/securityfixture.h"
#include "sandbox/platform/envelope.h"
#include "sandbox/platform/platformservice.h"
#include "sandbox/platform/smsoutbox.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using namespace test;

// Each test can leave a change window open when an assertion stops it early. TearDown closes
// whichever window is still open and drains events so the close completes before the base fixture
// tears down.
class ChangePass : public SecurityFixture {
 protected:
  void TearDown() override {
    if (QPointer<TFrmChangePass> window = OpenWindow<TFrmChangePass>()) window->close();
    if (QPointer<TFrmChangePayPass> window = OpenWindow<TFrmChangePayPass>()) window->close();
    DrainEvents();
    SecurityFixture::TearDown();
  }

  // This reads the named column through PlatformColumn; the separate name only makes the digest
  // checks read plainly.
  static QByteArray PlatformDigest(const char* column) { return PlatformColumn(column); }

  // A full login with AppVersion and the dealer name. The platform's text lands in message, and
  // the loaded TUserInfo is thrown away because only success matters here.
  static bool SignsIn(const QString& password, QString& message) {
    TUserInfo user;
    return Login(QByteArray(AppVersion), kDealer.toUtf8(), password.toUtf8(), message, user);
  }
};

// The platform's request and error logs on for a test, off again when it ends.
class TPlatformLogs {
 public:
  // The switches are set in the constructor and cleared in the destructor. Logging is therefore
  // off again even when an ASSERT ends the test early.
  TPlatformLogs() { Switch(true); }
  ~TPlatformLogs() { Switch(false); }
  // The request log and the error log are joined into one text. A file that cannot be opened adds
  // nothing, which makes a "contains" check fail instead of crashing.
  static QByteArray Text() {
    QByteArray text;
    for (const char* name : {"lmrapi.log", "lmrapi_error.log"}) {
      QFile file(LogDir() + QString::fromLatin1(name));
      if (file.open(QIODevice::ReadOnly)) text += file.readAll();
    }
    return text;
  }

 private:
  // Both keys are written under "debug", and ApplyLogSwitches then makes the running client use
  // the new values.
  static void Switch(bool on) {
    TSettings settings = ProgramSettings();
    for (const char* key : {"lmrapiLogRequest", "lmrapiLogError"})
      settings.WriteBool(QStringLiteral("debug"), QString::fromLatin1(key), on);
    ApplyLogSwitches();
  }
};

TEST_F(ChangePass, TheLoginPasswordChangedFromTheMenuRefusesTheOldOneAndSignsInWithTheNew) {
  const QString newPassword = QStringLiteral("fresh9876");
  // Logging is switched on before the window opens, so the change call is recorded in the log
  // files.
  TPlatformLogs logs;
  TFrmMain main;
  QAction* entry = Find<QAction>(main, "miChangeLoginPassword");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->isEnabled());
  entry->trigger();
  QPointer<TFrmChangePass> window = OpenWindow<TFrmChangePass>();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("修改密码"));
  EXPECT_EQ(Find<QLabel>(*window, "Label2")->text(), QStringLiteral("新登录密码："));
  auto* oldBox = Find<QLineEdit>(*window, "EdPassOld");
  // The box allows 16 characters, the top of the 6 to 16 range that validation enforces.
  EXPECT_EQ(oldBox->maxLength(), 16);
  EXPECT_EQ(oldBox->echoMode(), QLineEdit::Password);

  // A blank typed into a box is dropped.
  QTest::keyClicks(oldBox, QStringLiteral("demo 1234"));
  EXPECT_EQ(oldBox->text(), kDemoPassword);
  QTest::keyClicks(Find<QLineEdit>(*window, "EdPassNew"), newPassword);
  QTest::keyClicks(Find<QLineEdit>(*window, "EdPassNew2"), newPassword);
  Find<QPushButton>(*window, "BtnPost")->click();
  // While the call runs, the post button is disabled and the old password box is read-only, so the
  // submitted values cannot change mid-call.
  EXPECT_FALSE(Find<QPushButton>(*window, "BtnPost")->isEnabled()) << "locked while the call runs";
  EXPECT_TRUE(oldBox->isReadOnly());
  ASSERT_TRUE(Finish(window->Logic()));
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("提示"));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("修改成功！"));
  // A null QPointer means the window deleted itself after the success box.
  EXPECT_FALSE(window) << "closed after the change";
  // The program's record and the platform's column both hold the digest of the new password.
  EXPECT_EQ(ProgramUser().PassDigest, PasswordDigest(newPassword.toUtf8()));
  EXPECT_EQ(PlatformDigest("pass_digest"), PasswordDigest(newPassword.toUtf8()));
  // The logs hold the call without its passwords in any form.
  const QByteArray logged = TPlatformLogs::Text();
  EXPECT_TRUE(logged.contains("/es/pass_edit")) << "the call was logged";
  // The log is searched for every form a password can take: the new plain text, its digest and its
  // transform, and the old plain text and its digest.
  for (const QByteArray& secret :
       {newPassword.toUtf8(), PasswordDigest(newPassword.toUtf8()), PasswordTransform(newPassword.toUtf8()),
        kDemoPassword.toUtf8(), PasswordDigest(kDemoPassword.toUtf8())})
    EXPECT_FALSE(logged.contains(secret)) << secret.constData();

  QString message;
  // The old password is refused with the platform's wrong-password text.
  EXPECT_FALSE(SignsIn(kDemoPassword, message));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsWrongPassword));
  EXPECT_TRUE(SignsIn(newPassword, message)) << message.toStdString();
  // The next signed call of this run goes with the new digest.
  int cart = 0;
  // This call is made with the digest now held in the program's record. It succeeds only if the
  // record was updated to the new password in the same run.
  EXPECT_TRUE(LoadUserInfo(ProgramUser().UserName, ProgramUser().PassDigest, message, cart, ProgramUser()))
      << message.toStdString();
}

TEST_F(ChangePass, AWrongOldPasswordChangesNothing) {
  // The logic is driven without a window. A wrong old password makes the platform answer with the
  // bad-signature text, because the call is signed with the old password's digest, as EditCall
  // below also does.
  TChangePassLogic logic(TPasswordKind::Login);
  logic.PostClick(QStringLiteral("wrong1234"), QStringLiteral("fresh9876"), QStringLiteral("fresh9876"));
  ASSERT_TRUE(Finish(logic));
  // After the failure the logic is no longer locked, so the user can correct the input and post
  // again.
  EXPECT_FALSE(logic.Locked());
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsBadSignature));
  EXPECT_EQ(ProgramUser().PassDigest, PasswordDigest(kDemoPassword.toUtf8()));
  QString message;
  EXPECT_TRUE(SignsIn(kDemoPassword, message)) << message.toStdString();
}

TEST_F(ChangePass, TheNewPaymentPasswordIsTheOnePhoneBindingTakes) {
  const QString newPay = QStringLiteral("paynew2468");
  TFrmMain main;
  Find<QAction>(main, "miChangePayPassword")->trigger();
  QPointer<TFrmChangePayPass> window = OpenWindow<TFrmChangePayPass>();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("修改交易密码"));
  EXPECT_EQ(Find<QLabel>(*window, "Label3")->text(), QStringLiteral("重复新交易密码："));
  // The program's record has no payment digest until the payment password has been verified in
  // this run.
  ASSERT_TRUE(ProgramUser().PayPassDigest.isEmpty()) << "not verified since the sign-in";

  QTest::keyClicks(Find<QLineEdit>(*window, "EdPassOld"), QString::fromLatin1(kDemoPay));
  QTest::keyClicks(Find<QLineEdit>(*window, "EdPassNew"), newPay);
  QTest::keyClicks(Find<QLineEdit>(*window, "EdPassNew2"), newPay);
  QTest::keyClick(Find<QLineEdit>(*window, "EdPassNew2"), Qt::Key_Return);
  ASSERT_TRUE(Finish(window->Logic()));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("修改成功！"));
  EXPECT_FALSE(window);
  // Because the payment password was never verified, the record stays empty after the change
  // instead of taking the new digest.
  EXPECT_TRUE(ProgramUser().PayPassDigest.isEmpty()) << "an unverified payment password stays unknown";
  EXPECT_EQ(PlatformDigest("pay_pass_digest"), PayPasswordDigest(newPay.toUtf8()));
  EXPECT_EQ(ProgramUser().PassDigest, PasswordDigest(kDemoPassword.toUtf8())) << "the login password is kept";

  // Phone binding refuses the old payment password and sends the code with the new one.
  TBindPhoneLogic bind;
  // Binding a phone with the old payment password is refused with the bad-signature text, and no
  // code is sent.
  bind.NextClick(QString::fromLatin1(kNewPhone), QString::fromLatin1(kDemoPay));
  ASSERT_TRUE(Finish(bind));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsBadSignature));
  EXPECT_TRUE(LastSentCode(kPhoneAccount).code.isEmpty());
  const int boxes = MessageBoxes::shownCount();
  // The new payment password goes through with no new box, the code group appears and the code is
  // addressed to the new number.
  bind.NextClick(QString::fromLatin1(kNewPhone), newPay);
  ASSERT_TRUE(Finish(bind));
  EXPECT_EQ(MessageBoxes::shownCount(), boxes) << MessageBoxes::lastText().toStdString();
  EXPECT_TRUE(bind.CodeGroupVisible());
  EXPECT_EQ(LastSentCode(kPhoneAccount).phone, kNewPhone);

  // Once verified in this run, the record follows a second change.
  ProgramUser().PayPassDigest = PayPasswordDigest(newPay.toUtf8());
  // Now that the record holds a verified digest, a successful change replaces it with the digest
  // of the new password, as the final check shows.
  TChangePassLogic logic(TPasswordKind::Payment);
  logic.PostClick(newPay, QString::fromLatin1(kDemoPay), QString::fromLatin1(kDemoPay));
  ASSERT_TRUE(Finish(logic));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("修改成功！"));
  EXPECT_EQ(ProgramUser().PayPassDigest, PayPasswordDigest(kDemoPay));
}

// RunWorker is stubbed in every case, so even input that passed validation would never reach the
// platform. Each case also expects exactly one warning box and one focus request.
TEST_F(ChangePass, BadInputIsRefusedWithTheFocusOnTheBoxAndNothingSent) {
  struct TCase {
    const char* name;
    TPasswordKind kind;
    const char16_t* oldPassword;
    const char16_t* newPassword;
    const char16_t* repeat;
    const char16_t* warning;
    TChangePassLogic::TField focus;
  };
  using F = TChangePassLogic;
  constexpr TPasswordKind L = TPasswordKind::Login;
  constexpr TPasswordKind P = TPasswordKind::Payment;
  // Lengths are counted at two bytes per Chinese character, as the case names show: nine
  // characters are 18 bytes, over 16, and three are 6, under 8. The repetition check is
  // case-sensitive ("Fresh9876").
  const TCase cases[] = {
      {"old login of 5", L, u"demo1", u"fresh9876", u"fresh9876",
       u"您输入的【旧登录密码】长度不符合规定（6～16位），请重新输入！", F::Old},
      {"old login blanks only", L, u"        ", u"fresh9876", u"fresh9876",
       u"您输入的【旧登录密码】长度不符合规定（6～16位），请重新输入！", F::Old},
      {"new login of 17", L, u"demo1234", u"fresh9876fresh987", u"fresh9876fresh987",
       u"您输入的【新登录密码】长度不符合规定（6～16位），请重新输入！", F::New},
      {"new login of 9 Chinese (18 bytes)", L, u"demo1234", u"新密码新密码新密码", u"新密码新密码新密码",
       u"您输入的【新登录密码】长度不符合规定（6～16位），请重新输入！", F::New},
      {"login repetition differs", L, u"demo1234", u"fresh9876", u"Fresh9876",
       u"两次输入的新登录密码不一致，请重新设置！", F::New},
      {"old payment of 7", P, u"demo567", u"paynew2468", u"paynew2468",
       u"您输入的【旧交易密码】长度不符合规定（8～16位），请重新输入！", F::Old},
      {"new payment of 3 Chinese (6 bytes)", P, u"demo5678", u"新密码", u"新密码",
       u"您输入的【新交易密码】长度不符合规定（8～16位），请重新输入！", F::New},
      {"new payment of 17", P, u"demo5678", u"paynew2468paynew2", u"paynew2468paynew2",
       u"您输入的【新交易密码】长度不符合规定（8～16位），请重新输入！", F::New},
      {"payment repetition differs", P, u"demo5678", u"paynew2468", u"paynew2469",
       u"两次输入的新交易密码不一致，请重新设置！", F::New},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TChangePassLogic logic(c.kind);
    int started = 0;
    // The stub counts calls and runs neither function it is given, so started equals the number of
    // sends that were attempted.
    logic.RunWorker = [&started](std::function<void()>, std::function<void()>) { ++started; };
    QList<F::TField> focus;
    QObject::connect(&logic, &F::FocusRequested, &logic, [&focus](F::TField field) { focus.append(field); });
    const int before = MessageBoxes::shownCount();
    logic.PostClick(QString::fromUtf16(c.oldPassword), QString::fromUtf16(c.newPassword),
                    QString::fromUtf16(c.repeat));
    EXPECT_EQ(started, 0) << "nothing sent";
    EXPECT_FALSE(logic.Locked());
    EXPECT_EQ(MessageBoxes::shownCount(), before + 1);
    EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("警告"));
    EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf16(c.warning));
    EXPECT_EQ(focus, QList<F::TField>{c.focus});
  }

  // Four Chinese characters are eight bytes: a payment password of the shortest length goes.
  TChangePassLogic logic(TPasswordKind::Payment);
  // " demo5678 " passes once its blanks are dropped, and the repetition "交易密码 " matches the new
  // password without its trailing blank. The stub still sends nothing, so the platform keeps both
  // original digests.
  int started = 0;
  logic.RunWorker = [&started](std::function<void()>, std::function<void()>) { ++started; };
  logic.PostClick(QStringLiteral(" demo5678 "), QStringLiteral("交易密码"), QStringLiteral("交易密码 "));
  EXPECT_EQ(started, 1);
  EXPECT_EQ(PlatformDigest("pass_digest"), PasswordDigest(kDemoPassword.toUtf8()))
      << "the platform kept both";
  EXPECT_EQ(PlatformDigest("pay_pass_digest"), PayPasswordDigest(kDemoPay));
}

// Calls "/es/pass_edit" or "/es/payment_edit" for the dealer with "new" and "new2" as given.
bool EditCall(TPasswordKind kind, const QByteArray& oldPassword, const QByteArray& newDigest,
              const QByteArray& transform, QString& tips) {
  const bool login = kind == TPasswordKind::Login;
  // The call is signed with "signpass" or "signpayment" and the digest of the old password. It
  // sends the new digest as "new" and the transform as "new2", and the platform compares the two.
  const QString reply = Platform().CallPlatform(
      login ? QStringLiteral("/es/pass_edit") : QStringLiteral("/es/payment_edit"), QByteArray(ClientId),
      login ? QByteArrayLiteral("signpass") : QByteArrayLiteral("signpayment"), DigestOf(kind, oldPassword),
      {"username", "new", "new2"}, {kPhoneAccount, newDigest, transform});
  tips = TagText(reply, "<tips>", "</tips>");
  // Only a reply that carries status 1 counts as success; the tips text is returned either way.
  return reply.contains(QLatin1String("<status>1</status>"));
}

// Every case is refused with its own tips, and the columns are checked afterwards to show that no
// refusal changed either digest.
TEST_F(ChangePass, ThePlatformTakesOnlyATransformOfTheDigestsPasswordOfTheRightLength) {
  struct TCase {
    const char* name;
    TPasswordKind kind;
    QByteArray digestOf;
    QByteArray transformOf;
    const char* tips;
  };
  constexpr TPasswordKind L = TPasswordKind::Login;
  constexpr TPasswordKind P = TPasswordKind::Payment;
  const TCase cases[] = {
      {"login: transform of another password", L, "fresh9876", "fresh9875", "两次提交的密码不一致！"},
      {"login of 5", L, "short", "short", "您输入的新登录密码长度不符合规定（6～16位），请重新输入！"},
      {"login of 17", L, "fresh9876fresh987", "fresh9876fresh987",
       "您输入的新登录密码长度不符合规定（6～16位），请重新输入！"},
      {"payment of 7", P, "paynew2", "paynew2", "您输入的新交易密码长度不符合规定（8～16位），请重新输入！"},
      {"payment: digest with the login salt", P, "", "paynew2468", "两次提交的密码不一致！"},
      {"no transform", L, "fresh9876", "", "密码格式不正确！"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray old = c.kind == L ? kDemoPassword.toUtf8() : kDemoPay;
    // An empty digestOf stands for the case that salts a payment password like a login one. The
    // digest is then the login digest of the transform's password, which the platform reports as
    // two passwords that differ.
    const QByteArray digest =
        c.digestOf.isEmpty() ? PasswordDigest(c.transformOf) : DigestOf(c.kind, c.digestOf);
    // An empty transformOf sends an empty "new2", which the platform refuses as a bad format.
    const QByteArray transform = c.transformOf.isEmpty() ? QByteArray() : PasswordTransform(c.transformOf);
    QString tips;
    EXPECT_FALSE(EditCall(c.kind, old, digest, transform, tips));
    EXPECT_EQ(tips, QString::fromUtf8(c.tips));
  }
  EXPECT_EQ(PlatformDigest("pass_digest"), PasswordDigest(kDemoPassword.toUtf8()));
  EXPECT_EQ(PlatformDigest("pay_pass_digest"), PayPasswordDigest(kDemoPay));

  // A change goes through once; the old digest then signs nothing, the new one does.
  QString tips;
  // A valid change of the payment password goes through.
  ASSERT_TRUE(EditCall(P, kDemoPay, PayPasswordDigest("paynew2468"), PasswordTransform("paynew2468"), tips))
      << tips.toStdString();
  // The old payment digest no longer signs anything.
  EXPECT_FALSE(EditCall(P, kDemoPay, PayPasswordDigest(kDemoPay), PasswordTransform(kDemoPay), tips));
  EXPECT_EQ(tips, QString::fromUtf8(sb::kTipsBadSignature));
  // The new password signs a change back to kDemoPay, which leaves the record as the other tests
  // expect it.
  EXPECT_TRUE(EditCall(P, "paynew2468", PayPasswordDigest(kDemoPay), PasswordTransform(kDemoPay), tips))
      << tips.toStdString();
}

}  // namespace
}  // namespace lumora
