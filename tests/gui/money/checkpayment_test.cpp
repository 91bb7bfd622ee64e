// The dialog "验证交易密码" and its logic against lumora-sandbox: a wrong password is refused and
// nothing kept; the right one fills the record's verified digest, is remembered only with
// "记住密码" ticked (unticked at the start), fills the next dialog, and a payment-password change
// forgets it; refused input sends nothing; five wrong passwords in a row lock the payment calls.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/platform/envelope.h"
#include "common/security/passwordchange.h"
#include "common/settings/protected.h"
#include "common/settings/settings.h"
#include "forms/money/frmcheckpayment.h"
#include "forms/security/changepasslogic.h"
#include "gui/security/securityfixture.h"
#include "sandbox/platform/envelope.h"
#include "sandbox/platform/paylock.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using namespace test;

constexpr const char* kDemoPay = "demo5678";

class CheckPayment : public SecurityFixture {
 protected:
  void SetUp() override {
    SecurityFixture::SetUp();
    if (HasFatalFailure()) return;
    // The signed-in account's own settings, where a remembered payment password is kept.
    ASSERT_TRUE(OpenUserSettings(QString::fromUtf8(ProgramUser().UserName)));
    SavePayPassword({});
    ProgramUser().PayPassDigest.clear();
  }
  void TearDown() override {
    SavePayPassword({});
    UnlockPayment();
    SecurityFixture::TearDown();
  }
  static void UnlockPayment() {
    LoopbackRequest(SharedSandbox::Process().adminPort(), "POST",
                    "/admin/payment/unlock?account=" + kPhoneAccount.toPercentEncoding());
  }
  // Types the password into a new dialog, ticks "记住密码" or not, and presses Enter.
  static int CheckInDialog(const QString& password, bool remember) {
    TFrmCheckPayment dialog;
    auto* box = Find<QLineEdit>(dialog, "EdPayPass");
    box->clear();
    QTest::keyClicks(box, password);
    Find<QCheckBox>(dialog, "chkRememberPass")->setChecked(remember);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(Finish(dialog.Logic()));
    return dialog.result();
  }
};

TEST_F(CheckPayment, TheRightPasswordIsVerifiedOnceAndRememberedOnlyWhenAsked) {
  {
    TFrmCheckPayment dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("验证交易密码"));
    EXPECT_FALSE(Find<QCheckBox>(dialog, "chkRememberPass")->isChecked()) << "kept only when asked";
    EXPECT_TRUE(Find<QLineEdit>(dialog, "EdPayPass")->text().isEmpty());
    EXPECT_EQ(Find<QLineEdit>(dialog, "EdPayPass")->maxLength(), 16);
  }

  EXPECT_NE(CheckInDialog(QStringLiteral("wrong5678"), true), QDialog::Accepted);
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsBadSignature));
  EXPECT_TRUE(ProgramUser().PayPassDigest.isEmpty()) << "nothing kept after a refusal";
  EXPECT_TRUE(SavedPayPassword().isEmpty());

  // A blank typed into the box is ignored.
  EXPECT_EQ(CheckInDialog(QStringLiteral("demo 5678"), true), QDialog::Accepted);
  EXPECT_EQ(ProgramUser().PayPassDigest, PayPasswordDigest(kDemoPay));
  EXPECT_EQ(SavedPayPassword(), QByteArray(kDemoPay));
  {
    TFrmCheckPayment next;
    EXPECT_EQ(Find<QLineEdit>(next, "EdPayPass")->text(), QString::fromLatin1(kDemoPay)) << "remembered";
  }
  // Verified once: the next use asks nothing.
  const int boxes = MessageBoxes::shownCount();
  EXPECT_TRUE(EnsurePayPassword());
  EXPECT_EQ(MessageBoxes::shownCount(), boxes);

  // Unticked, a successful check forgets what was remembered.
  ProgramUser().PayPassDigest.clear();
  EXPECT_EQ(CheckInDialog(QString::fromLatin1(kDemoPay), false), QDialog::Accepted);
  EXPECT_TRUE(SavedPayPassword().isEmpty());

  // A changed payment password forgets the remembered one (it is the old one now).
  SavePayPassword(kDemoPay);
  TChangePassLogic change(TPasswordKind::Payment);
  change.PostClick(QString::fromLatin1(kDemoPay), QStringLiteral("paynew2468"), QStringLiteral("paynew2468"));
  ASSERT_TRUE(Finish(change));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("修改成功！"));
  EXPECT_TRUE(SavedPayPassword().isEmpty());
}

TEST_F(CheckPayment, RefusedInputSendsNothing) {
  const struct {
    const char* typed;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"1234567", "seven characters"},
      {"12345678901234567", "seventeen characters"},
      {"   ", "blanks only"},
  };
  for (const auto& c : cases) {
    TCheckPaymentLogic logic;
    const QByteArray log = RequestLogOf([&] { logic.CheckClick(QString::fromLatin1(c.typed), false); });
    EXPECT_FALSE(logic.Busy()) << c.why;
    EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("警告")) << c.why;
    EXPECT_FALSE(log.contains("payment_check")) << c.why;
  }
  EXPECT_TRUE(ProgramUser().PayPassDigest.isEmpty());
}

TEST_F(CheckPayment, FiveWrongPasswordsInARowLockThePaymentCalls) {
  QString message;
  const QByteArray user = ProgramUser().UserName;
  // A right one between wrong ones starts the count again.
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(lumora::CheckPayment(user, PayPasswordDigest("wrong5678"), message));
  EXPECT_TRUE(lumora::CheckPayment(user, PayPasswordDigest(kDemoPay), message)) << message.toStdString();
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(lumora::CheckPayment(user, PayPasswordDigest("wrong5678"), message));
    EXPECT_EQ(message, QString::fromUtf8(sb::kTipsBadSignature));
  }
  EXPECT_FALSE(lumora::CheckPayment(user, PayPasswordDigest("wrong5678"), message));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsPayPasswordLocked));
  EXPECT_FALSE(lumora::CheckPayment(user, PayPasswordDigest(kDemoPay), message)) << "locked";
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsPayPasswordLocked));
  UnlockPayment();
  EXPECT_TRUE(lumora::CheckPayment(user, PayPasswordDigest(kDemoPay), message)) << message.toStdString();
}

}  // namespace
}  // namespace lumora
