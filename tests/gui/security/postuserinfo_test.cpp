// The profile form "完善资料" and its logic against lumora-sandbox: a new account completes its
// profile once (the record then keeps the name and the number masked, the platform refuses a
// second submission); the identity rules, the QQ number and the payment password's 8–16 bytes
// refuse bad input before anything is sent.

#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/platform/envelope.h"
#include "common/platform/signup.h"
#include "forms/main/frmmain.h"
#include "forms/security/frmpostuserinfo.h"
#include "forms/security/frmuserinfo.h"
#include "gui/security/securityfixture.h"
#include "sandbox/platform/platformservice.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using namespace test;

class PostUserInfo : public SecurityFixture {
 protected:
  // A profile form left open as a top-level window is closed and its events processed before the
  // fixture is torn down.
  void TearDown() override {
    if (QPointer<TFrmPostUserInfo> window = OpenWindow<TFrmPostUserInfo>()) window->close();
    DrainEvents();
    SecurityFixture::TearDown();
  }
};

TEST_F(PostUserInfo, ANewAccountCompletesItsProfileOnce) {
  // An address built from the current time in milliseconds gives each run a new account in the
  // shared sandbox, so the sign-up does not collide with an earlier run.
  const QByteArray account = "p" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "@example.com";
  QString message;
  ASSERT_TRUE(RunSignUpCall(account, "newpass1", message)) << message.toStdString();
  // The program user is emptied and then filled by a real login of the new account.
  ProgramUser() = TUserInfo();
  ASSERT_TRUE(Login(QByteArray(AppVersion), account, "newpass1", message, ProgramUser()))
      << message.toStdString();
  int cart = 0;
  // LoadUserInfo fills the rest of the record; a new account must not have its profile complete
  // yet.
  ASSERT_TRUE(LoadUserInfo(ProgramUser().UserName, ProgramUser().PassDigest, message, cart, ProgramUser()));
  ASSERT_FALSE(ProgramUser().ProfileComplete);

  TFrmMain main;
  app_->Notify(mmtUserInfoChanged);  // the record of the new account reaches the main window
  DrainEvents();
  QAction* entry = Find<QAction>(main, "miPostUserInfo");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->isVisible()) << "the profile is incomplete";
  EXPECT_TRUE(entry->isEnabled());
  entry->trigger();  // as clicking the account tab: the profile form while it is incomplete
  // The profile form is a page inside the main window, not a separate window, and no account page
  // exists yet.
  QPointer<TFrmPostUserInfo> window = main.PostUserInfoPage();
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->isWindow()) << "a page of the main window";
  EXPECT_TRUE(window->isVisibleTo(&main));
  EXPECT_FALSE(main.UserInfoPage()) << "no account page before the profile is complete";
  TFrmPostUserInfo& form = *window;
  auto* name = Find<QLineEdit>(form, "edtRealName");
  // One character leaves the name check mark hidden; two Chinese characters show it.
  name->setText(QStringLiteral("张"));
  EXPECT_FALSE(Find<QLabel>(form, "imgNameOk")->isVisibleTo(&form));
  name->setText(QStringLiteral("张三"));
  EXPECT_TRUE(Find<QLabel>(form, "imgNameOk")->isVisibleTo(&form));
  auto* idCard = Find<QLineEdit>(form, "edtIdCard");
  // Typing 1101a0519491231002x drops the letter a and keeps the trailing x, giving the 18
  // characters 11010519491231002x.
  QTest::keyClicks(idCard, QStringLiteral("1101a0519491231002x"));
  EXPECT_EQ(idCard->text(), QStringLiteral("11010519491231002x")) << "digits and X only";
  // The city and the Wangwang name both carry spaces; the record later keeps the city as typed but
  // the name trimmed.
  Find<QLineEdit>(form, "edtCity")->setText(QStringLiteral(" 北京 "));
  QTest::keyClicks(Find<QLineEdit>(form, "edtTBUsername"), QStringLiteral(" wang "));
  QTest::keyClicks(Find<QLineEdit>(form, "edtQQuid"), QStringLiteral("12q345"));
  EXPECT_EQ(Find<QLineEdit>(form, "edtQQuid")->text(), QStringLiteral("12345"));
  auto* pay = Find<QLineEdit>(form, "edtPayPassword");
  // maxLength caps the field at 16 characters; the 8–16 byte rule is checked on submission.
  EXPECT_EQ(pay->maxLength(), 16);
  EXPECT_FALSE(Find<QLabel>(form, "imgStrength")->isVisibleTo(&form)) << "no bar while blank";
  QTest::keyClicks(pay, QStringLiteral("profile2468"));
  EXPECT_TRUE(Find<QLabel>(form, "imgStrength")->isVisibleTo(&form));
  EXPECT_FALSE(Find<QLabel>(form, "imgStrength")->property("picture").toString().isEmpty());
  QTest::keyClicks(Find<QLineEdit>(form, "edtPayPassword2"), QStringLiteral("profile2468"));
  // Return in the repeat field submits the form as the button would.
  QTest::keyClick(Find<QLineEdit>(form, "edtPayPassword2"), Qt::Key_Return);
  EXPECT_FALSE(Find<QPushButton>(form, "btnPost")->isEnabled()) << "while the call runs";
  TPostUserInfoLogic& logic = form.Logic();
  ASSERT_TRUE(Finish(logic));
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("提示"));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("资料提交成功！"));
  EXPECT_TRUE(ProgramUser().ProfileComplete);
  // The account tab now shows the account page, with the name and the number masked.
  ASSERT_TRUE(main.UserInfoPage());
  EXPECT_TRUE(main.UserInfoPage()->isVisibleTo(&main));
  EXPECT_FALSE(window->isVisibleTo(&main));
  // The record now holds masked values: 张三 becomes 张*, and 11010519491231002x keeps its first
  // eight and last two characters with eight asterisks between.
  EXPECT_EQ(main.UserInfoPage()->View().realName, QStringLiteral("张*"));
  EXPECT_EQ(Find<QLabel>(*main.UserInfoPage(), "lblIdCard")->text(), QStringLiteral("11010519********2x"));
  EXPECT_FALSE(entry->isVisible()) << "no profile entry once it is complete";
  EXPECT_EQ(ProgramUser().RealName, QStringLiteral("张*"));
  EXPECT_EQ(ProgramUser().IdCard, QByteArray("11010519********2x"));
  EXPECT_EQ(ProgramUser().City, QStringLiteral(" 北京 ")) << "the city as typed";
  EXPECT_EQ(ProgramUser().Wangwang, QStringLiteral("wang"));
  const QByteArray where = "FROM accounts WHERE username = '" + account + "'";
  // The query joins profile_complete, the payment digest, the real name and sex; the platform
  // keeps the unmasked 张三, after 1 and the digest of profile2468, and sex reads 1.
  EXPECT_EQ(SharedSandbox::Value("SELECT profile_complete || pay_pass_digest || real_name || sex " + where)
                .trimmed(),
            "1" + PayPasswordDigest("profile2468") + QStringLiteral("张三1").toUtf8());

  // Complete now: the platform takes no second profile, and the record keeps what it has.
  TPostUserInfoLogic again;
  // A second logic submits another name, ID number and payment password for the account that is
  // now complete.
  again.PostClick({QStringLiteral("李四"), QStringLiteral("110105990228123"), QString(), QString(),
                   QStringLiteral("54321"), QStringLiteral("other2468"), QStringLiteral("other2468")});
  ASSERT_TRUE(Finish(again));
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsProfileComplete));
  // The platform record still holds the first name and payment digest.
  EXPECT_EQ(SharedSandbox::Value("SELECT real_name || pay_pass_digest " + where).trimmed(),
            QStringLiteral("张三").toUtf8() + PayPasswordDigest("profile2468"));
}

TEST_F(PostUserInfo, TheIdentityRulesAndPasswordLengthsRefuseBeforeSending) {
  // Each case is built to fail one check, named by field, and expects that field's warning and a
  // single focus request for it.
  struct TCase {
    const char16_t* name;
    const char* idCard;
    const char* qq;
    const char16_t* pay;
    const char16_t* pay2;
    TProfileField field;
  };
  using F = TProfileField;
  // An 18-character number ending in an uppercase X that passes the identity check.
  const char* valid18 = "11010519491231002X";
  // Names of one character, five characters or with a Latin letter fail; 110105990230123 has
  // 990230, no calendar date, and 11010519491231002 is 17 characters; QQ 1234 is four digits;
  // profile is 7 characters and profile2468profil 17; nine Chinese characters are 18 bytes at two
  // bytes each.
  const TCase cases[] = {
      {u"张", valid18, "12345", u"profile2468", u"profile2468", F::RealName},
      {u"欧阳明月亮", valid18, "12345", u"profile2468", u"profile2468", F::RealName},
      {u"张a", valid18, "12345", u"profile2468", u"profile2468", F::RealName},
      {u"张三", "110105194912310021", "12345", u"profile2468", u"profile2468", F::IdCard},
      {u"张三", "110105990230123", "12345", u"profile2468", u"profile2468", F::IdCard},
      {u"张三", "11010519491231002", "12345", u"profile2468", u"profile2468", F::IdCard},
      // Valid numbers pass on to the QQ check.
      {u"张三", "11010519491231002x", "1234", u"profile2468", u"profile2468", F::QQ},
      {u"张三", "110105990228123", "1234", u"profile2468", u"profile2468", F::QQ},
      {u"张三", valid18, "12345", u"profile", u"profile", F::PayPassword},
      {u"张三", valid18, "12345", u"profile2468profil", u"profile2468profil", F::PayPassword},
      {u"张三", valid18, "12345", u"交易密码交易密码交", u"交易密码交易密码交", F::PayPassword},
      {u"张三", valid18, "12345", u"profile2468", u"profile", F::PayPassword2},
      {u"张三", valid18, "12345", u"profile2468", u"Profile2468", F::PayPassword},
  };
  // Warnings are picked by static_cast<int>(c.field), so they stand in the numeric order of
  // RealName, IdCard, QQ, PayPassword and PayPassword2.
  const QString warnings[] = {
      QStringLiteral("您的输入的真实姓名不正确，请重新输入！（注：必须填写真实姓名！）"),
      QStringLiteral("请输入一个有效的身份证号码！"),
      QStringLiteral("您的联系QQ设置不正确，请重新输入！"),
      QStringLiteral("您输入的“交易密码”长度不符合规定（8～16位），请重新输入！"),
      QStringLiteral("您输入的“重复交易密码”长度不符合规定（8～16位），请重新输入！"),
  };
  // The record is copied first to show that a refused submission leaves it untouched.
  const TUserInfo before = ProgramUser();
  for (const TCase& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.name).toStdString() + " " + c.idCard + " " + c.qq + " " +
                 QString::fromUtf16(c.pay).toStdString() + " " + QString::fromUtf16(c.pay2).toStdString());
    TPostUserInfoLogic logic;
    int started = 0;
    // RunWorker is replaced by a counter, so a submission that passed the checks would count one
    // start instead of reaching the platform.
    logic.RunWorker = [&started](std::function<void()>, std::function<void()>) { ++started; };
    QList<F> focus;
    QObject::connect(&logic, &TPostUserInfoLogic::FocusRequested, &logic, [&focus](F f) { focus.append(f); });
    logic.PostClick({QString::fromUtf16(c.name), QString::fromLatin1(c.idCard), QString(), QString(),
                     QString::fromLatin1(c.qq), QString::fromUtf16(c.pay), QString::fromUtf16(c.pay2)});
    EXPECT_EQ(started, 0) << "nothing sent";
    EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("警告"));
    // Only the last case has two different 11-character passwords, so it expects the mismatch
    // warning instead of the length warning; profile2468 against profile fails the repeat field's
    // length.
    const bool mismatch = c.field == F::PayPassword && QString::fromUtf16(c.pay).size() == 11 &&
                          QString::fromUtf16(c.pay) != QString::fromUtf16(c.pay2);
    EXPECT_EQ(MessageBoxes::lastText(), mismatch ? QStringLiteral("两次输入的“交易密码”不一致，请重新输入！")
                                                 : warnings[static_cast<int>(c.field)]);
    EXPECT_EQ(focus, QList<F>{c.field});
    EXPECT_EQ(ProgramUser().RealName, before.RealName) << "the record is written only for a submission";
    EXPECT_EQ(ProgramUser().IdCard, before.IdCard);
  }

  // Four Chinese characters are eight bytes: the shortest payment password goes.
  TPostUserInfoLogic logic;
  int started = 0;
  // With every field valid, the replaced worker counts exactly one start.
  logic.RunWorker = [&started](std::function<void()>, std::function<void()>) { ++started; };
  logic.PostClick({QStringLiteral("张三"), QString::fromLatin1(valid18), QString(), QString(),
                   QStringLiteral("12345"), QStringLiteral("交易密码"), QStringLiteral("交易密码")});
  EXPECT_EQ(started, 1);
}

}  // namespace
}  // namespace lumora
