// The security card window and its logic against lumora-sandbox: a card generated from the main
// menu, its picture saved as a JPEG of the picture's size through the save-file dialog, bound
// with the payment password for the fee (balance −20, the card on the record, the window
// closed); binding impossible before the save and refused for a short serial or a short payment
// password before any question; removal with the outbox code, and without a phone nothing sent.

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>

#include "common/security/mobile.h"
#include "forms/controls/savefiledialog.h"
#include "forms/main/frmmain.h"
#include "forms/security/frmsafecard.h"
#include "gui/security/securityfixture.h"
#include "sandbox/platform/faults.h"
#include "sandbox/platform/smsoutbox.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using namespace test;

class SafeCard : public SecurityFixture {
 protected:
  void SetUp() override {
    SecurityFixture::SetUp();
    if (HasFatalFailure()) return;
    // The card tables are reset before the sign-in, so the record read at sign-in has no card.
    CleanCard();
    SignInWithProfile();
    // The save-file dialog is replaced by a lambda that records the proposed name, filter and
    // suffix and returns saveAs_; the previous function is kept for TearDown.
    savedDialog_ = SaveFileDialog();
    SaveFileDialog() = [this](QWidget*, const QString& proposed, const QString& filter,
                              const QString& suffix) {
      proposed_ = proposed;
      filter_ = filter;
      suffix_ = suffix;
      return saveAs_;
    };
    // saveAs_ is read when the lambda runs, so setting it after installing the lambda still takes
    // effect.
    saveAs_ = dir_.file(QStringLiteral("card.jpg"));
    MessageBoxes::clearAnswers();
  }
  void TearDown() override {
    // An open card window is closed and its events processed before the dialog function and the
    // card state are restored.
    if (QPointer<TFrmSafeCard> window = OpenWindow<TFrmSafeCard>()) window->close();
    DrainEvents();
    SaveFileDialog() = savedDialog_;
    CleanCard();
    SecurityFixture::TearDown();
  }
  // Puts the dealer back to no card (N) and a balance column of 100000, and deletes every card and
  // card check, so each test starts alike.
  static void CleanCard() {
    SharedSandbox::Sql("UPDATE accounts SET safe_card = 'N', balance = 100000 WHERE username = '" +
                       kPhoneAccount + "'; DELETE FROM safe_cards; DELETE FROM card_checks;");
  }
  // Generates a card (the question to save it answered) and waits for it.
  static void Generate(TSafeCardLogic& logic, QMessageBox::StandardButton saveNow) {
    // The first answer goes to the question whether to save now, the second to the Ok of the
    // notice that may follow.
    MessageBoxes::setNextAnswer(saveNow);
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    logic.MakeClick();
    ASSERT_TRUE(Finish(logic));
  }

  // Filled by the replaced dialog; an empty proposed_ means no save dialog was opened.
  TSaveFileDialogFn savedDialog_;
  QString saveAs_;
  QString proposed_, filter_, suffix_;
};

// The mean difference of the two pictures' pixels, 0–255.
double MeanDifference(const QImage& a, const QImage& b) {
  // Both pictures are converted to RGB32 so pixel() gives comparable values; the caller passes
  // pictures of the same size.
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  // Three channels per pixel are summed, so dividing by 3·width·height gives the mean channel
  // difference: identical pictures give 0, black against white 255.
  return sum / (3.0 * x.width() * x.height());
}

TEST_F(SafeCard, GeneratedSavedAsAJpegAndBoundForTheFeeFromTheMainMenu) {
  TFrmMain main;
  QAction* entry = Find<QAction>(main, "miSafeCard");
  ASSERT_TRUE(entry->isEnabled());
  entry->trigger();
  QPointer<TFrmSafeCard> window = OpenWindow<TFrmSafeCard>();
  ASSERT_TRUE(window);
  TSafeCardLogic& logic = window->Logic();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("绑定密保卡"));
  EXPECT_EQ(Find<QLabel>(*window, "LbBindCardStatus")->text(), QStringLiteral("未绑定"));
  EXPECT_EQ(Find<QLabel>(*window, "LbUser")->text(), kDealer);
  EXPECT_TRUE(Find<QWidget>(*window, "pnlBind")->isVisible());
  EXPECT_FALSE(Find<QWidget>(*window, "pnlUnbind")->isVisible());
  EXPECT_FALSE(Find<QLabel>(*window, "LbSafeCardSerial")->isVisible());
  EXPECT_TRUE(Find<QPushButton>(*window, "BtnMake")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>(*window, "BtnSave")->isVisible());
  QPushButton* bind = Find<QPushButton>(*window, "BtnBind");
  EXPECT_EQ(bind->text(), QStringLiteral("绑定密保卡"));
  EXPECT_FALSE(bind->isEnabled());

  // Generated; the question to save now answered No: nothing to bind with yet.
  MessageBoxes::setNextAnswer(QMessageBox::No);
  Find<QPushButton>(*window, "BtnMake")->click();
  ASSERT_TRUE(Finish(logic));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("保存密保卡图片后才能进行绑定，是否要现在保存？"));
  const QString serial = Find<QLineEdit>(*window, "EdCardSerial")->text();
  // The serial shown is twelve characters, the length binding requires.
  ASSERT_EQ(serial.size(), 12);
  EXPECT_EQ(logic.Serial(), serial);
  EXPECT_TRUE(logic.PictureData().startsWith("BM")) << "kept as the platform sent it";
  EXPECT_FALSE(Find<QLabel>(*window, "Image1")->pixmap().isNull());
  EXPECT_TRUE(Find<QPushButton>(*window, "BtnSave")->isVisible());
  EXPECT_FALSE(Find<QPushButton>(*window, "BtnMake")->isVisible());
  EXPECT_FALSE(bind->isEnabled()) << "binding waits for the saved picture";
  const int boxes = BoxesShown();
  // Binding before the save shows no box and sends nothing, so the card column stays N.
  logic.BindClick(serial, QString::fromLatin1(kDemoPay));
  EXPECT_EQ(BoxesShown(), boxes) << "no question, nothing sent";
  EXPECT_EQ(PlatformColumn("safe_card"), "N");

  // Saved as a JPEG of the picture's size showing the card.
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  Find<QPushButton>(*window, "BtnSave")->click();
  // The proposed name is the fixed prefix, the serial and .jpg.
  EXPECT_EQ(proposed_, QStringLiteral("密保卡_") + serial + QStringLiteral(".jpg"));
  EXPECT_EQ(filter_, QStringLiteral("JPEG Image File (*.jpg)"));
  EXPECT_EQ(suffix_, QStringLiteral("jpg"));
  // Only the start of the notice is compared: the chosen path, then a blank line before further
  // text.
  EXPECT_TRUE(MessageBoxes::lastText().startsWith(QStringLiteral("文件已成功保存到“") + saveAs_ +
                                                  QStringLiteral("”！\r\n\r\n注：")))
      << MessageBoxes::lastText().toStdString();
  QFile file(saveAs_);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.read(3).startsWith("\xFF\xD8\xFF")) << "a JPEG";
  QImage saved;
  ASSERT_TRUE(saved.load(saveAs_, "JPG"));
  // The saved picture has the fixed kPictureSize whatever size the platform sent.
  EXPECT_EQ(saved.size(), TSafeCardLogic::kPictureSize);
  QImage sent;
  ASSERT_TRUE(sent.loadFromData(logic.PictureData()));
  // The platform's picture is scaled to the saved size; a mean difference below 8 of 255 allows
  // for JPEG loss.
  EXPECT_LT(MeanDifference(saved, sent.scaled(saved.size())), 8.0) << "the platform's card, drawn stretched";
  EXPECT_TRUE(bind->isEnabled());

  // Bound with the payment password: the fee taken, the card on the record, the window closed.
  TNotifications notes;
  // Notifications raised during the bind are recorded in order.
  app_->Subscribe(&notes, &TNotifications::On);
  QLineEdit* payPass = Find<QLineEdit>(*window, "EdPayPass");
  QTest::keyClicks(payPass, QString::fromLatin1(kDemoPay));
  // Yes confirms the fee question and Ok dismisses the success message.
  MessageBoxes::setNextAnswer(QMessageBox::Yes);
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  bind->click();
  EXPECT_TRUE(payPass->text().isEmpty()) << "the typed payment password does not stay";
  ASSERT_TRUE(Finish(logic));
  app_->Unsubscribe(&notes, &TNotifications::On);
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("绑定密保卡成功！"));
  EXPECT_EQ(ProgramUser().SafeCard, serial.toLatin1());
  // The fee of 20 takes the record from 1000 to 980, which the platform column holds in
  // hundredths: 100000 − 2000 = 98000.
  EXPECT_DOUBLE_EQ(ProgramUser().Balance, 980.0);
  EXPECT_EQ(PlatformColumn("safe_card"), serial.toLatin1());
  EXPECT_EQ(PlatformColumn("balance"), "98000");
  const qsizetype balanceAt = notes.types.indexOf(mmtBalanceChanged);
  // indexOf gives −1 for a missing type, so the balance notification must be present before the
  // order is compared.
  ASSERT_GE(balanceAt, 0);
  EXPECT_GT(notes.types.indexOf(mmtSafeCardChanged), balanceAt) << "the balance first, then the card";
  DrainEvents();
  EXPECT_FALSE(window) << "the window closes";
  // The menu entry now offers to unbind.
  EXPECT_EQ(entry->text(), QStringLiteral("解绑密保卡"));
}

TEST_F(SafeCard, ShortSerialsAndPaymentPasswordsAreRefusedBeforeAnyQuestion) {
  TSafeCardLogic logic;
  // Yes to the save question saves the picture and enables binding.
  Generate(logic, QMessageBox::Yes);
  ASSERT_TRUE(logic.BindEnabled()) << MessageBoxes::lastText().toStdString();
  struct TCase {
    QString serial;
    QString payPassword;
    QString refusal;
  };
  // Eleven and thirteen characters fail the twelve-character rule; the payment passwords, seven
  // characters and blank once trimmed, are refused with a text that is not compared.
  const TCase cases[] = {
      {logic.Serial().left(11), QString::fromLatin1(kDemoPay),
       QStringLiteral("您输入的密保卡序列号不等于12位，请重新输入！")},
      {logic.Serial() + QLatin1Char('0'), QString::fromLatin1(kDemoPay),
       QStringLiteral("您输入的密保卡序列号不等于12位，请重新输入！")},
      {logic.Serial(), QStringLiteral("demo567"), QString()},  // 7 characters
      {logic.Serial(), QStringLiteral(" \t "), QString()},     // empty once trimmed
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.serial.toStdString() + " / " + c.payPassword.toStdString());
    // Ok dismisses the refusal.
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    MessageBoxes::setNextAnswer(QMessageBox::No);  // taken only if a question came
    const int boxes = BoxesShown();
    logic.BindClick(c.serial, c.payPassword);
    EXPECT_FALSE(logic.Busy()) << "nothing sent";
    // Exactly one box: the refusal, never the fee question.
    EXPECT_EQ(BoxesShown(), boxes + 1) << "one refusal and no question";
    EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
    if (!c.refusal.isEmpty()) {
      EXPECT_EQ(MessageBoxes::lastText(), c.refusal);
    }
    EXPECT_FALSE(MessageBoxes::lastText().contains(QStringLiteral("确定")))
        << MessageBoxes::lastText().toStdString();
    // Drops the unused No so it cannot answer a box in the next case.
    MessageBoxes::clearAnswers();
  }
  // Neither the card nor the balance column changed.
  EXPECT_EQ(PlatformColumn("safe_card"), "N");
  EXPECT_EQ(PlatformColumn("balance"), "100000");
}

TEST_F(SafeCard, ARefusalInsteadOfThePictureIsShownAsItsMessageAndNothingCanBeSaved) {
  // The sandbox refuses the card path, so the platform answers with a message instead of a
  // picture.
  SharedSandbox::Admin("/admin/refuse", {{"path", "/es/safecard_marker"}, {"on", "1"}});
  TSafeCardLogic logic;
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  MessageBoxes::setNextAnswer(QMessageBox::Yes);  // taken only by a wrong question to save
  logic.MakeClick();
  const bool finished = Finish(logic);
  // The refusal is switched off before the assertion, so a failed Finish cannot leave the sandbox
  // refusing in later tests.
  SharedSandbox::Admin("/admin/refuse", {{"path", "/es/safecard_marker"}, {"on", "0"}});
  ASSERT_TRUE(finished);
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsStoreOff));
  EXPECT_EQ(BoxesShown(), 1);
  // Nothing was kept: no bytes, no picture, Save hidden, and Generate visible and enabled for
  // another try.
  EXPECT_TRUE(logic.PictureData().isEmpty());
  EXPECT_TRUE(logic.Picture().IsEmpty());
  EXPECT_FALSE(logic.SaveVisible());
  EXPECT_TRUE(logic.MakeVisible());
  EXPECT_TRUE(logic.MakeEnabled()) << "a new try";
  EXPECT_FALSE(logic.BindEnabled());
  EXPECT_TRUE(proposed_.isEmpty()) << "no save was offered";
}

TEST_F(SafeCard, APictureThatDoesNotLoadHidesTheGenerateButton) {
  // The sandbox sends picture data that does not load.
  SharedSandbox::Admin("/admin/safecard/fault", {{"picture", "broken"}});
  QPointer<TFrmSafeCard> window = OpenSafeCard();
  TSafeCardLogic& logic = window->Logic();
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  MessageBoxes::setNextAnswer(QMessageBox::Yes);  // taken only by a wrong question to save
  Find<QPushButton>(*window, "BtnMake")->click();
  const bool finished = Finish(logic);
  // The fault is cleared before any assertion can end the test early.
  SharedSandbox::Admin("/admin/safecard/fault", {{"picture", "ok"}});
  ASSERT_TRUE(finished);
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("密保卡图片加载失败！"));
  EXPECT_EQ(BoxesShown(), 1);
  // With no picture, Generate and Save are hidden, Bind is disabled and the label shows nothing.
  EXPECT_FALSE(Find<QPushButton>(*window, "BtnMake")->isVisible());
  EXPECT_FALSE(Find<QPushButton>(*window, "BtnSave")->isVisible());
  EXPECT_FALSE(Find<QPushButton>(*window, "BtnBind")->isEnabled());
  EXPECT_TRUE(Find<QLabel>(*window, "Image1")->pixmap().isNull());
  logic.SaveClick();
  EXPECT_TRUE(proposed_.isEmpty()) << "nothing to save";
}

TEST_F(SafeCard, ABindWithoutTheServicesAnswerIsReportedAsUnknown) {
  TSafeCardLogic logic;
  Generate(logic, QMessageBox::Yes);
  ASSERT_TRUE(logic.BindEnabled()) << MessageBoxes::lastText().toStdString();
  // Both sandbox hosts answer with HTML instead of the service's answer, so the bind cannot tell
  // whether it succeeded.
  for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox_->setFault(host, "html"));
  MessageBoxes::setNextAnswer(QMessageBox::Yes);
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  logic.BindClick(logic.Serial(), QString::fromLatin1(kDemoPay));
  const bool finished = Finish(logic);
  // The faults are cleared before the assertion can end the test.
  for (char host : {'a', 'b'}) sandbox_->setFault(host, "none");
  ASSERT_TRUE(finished);
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("网络连接超时，请重新登录软件查看是否已经操作成功！"));
  // The local record keeps N and the button is enabled for another try.
  EXPECT_EQ(ProgramUser().SafeCard, QByteArray("N"));
  EXPECT_TRUE(logic.BindEnabled()) << "the button is back";
}

TEST_F(SafeCard, RemovedWithTheCodeSentToTheBoundPhone) {
  ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, "13800000001"));
  // The admin call binds a card to the dealer; the first space-separated field of its reply is the
  // serial.
  const QByteArray serial = SharedSandbox::Admin("/admin/safecard", {{"account", kDealer}}).split(' ')[0];
  // Signing in after the binding loads the card onto the record, so the window opens in removal
  // mode.
  SignInWithProfile();
  ASSERT_EQ(ProgramUser().SafeCard, serial);
  QPointer<TFrmSafeCard> window = OpenSafeCard();
  TSafeCardLogic& logic = window->Logic();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("解绑密保卡"));
  EXPECT_EQ(Find<QLabel>(*window, "LbBindCardStatus")->text(), QStringLiteral("已绑定"));
  EXPECT_TRUE(Find<QWidget>(*window, "pnlUnbind")->isVisible());
  EXPECT_FALSE(Find<QWidget>(*window, "pnlBind")->isVisible());
  EXPECT_EQ(Find<QLabel>(*window, "LbSafeCardSerial")->text(), QString::fromLatin1(serial));
  EXPECT_FALSE(Find<QPushButton>(*window, "BtnMake")->isEnabled());
  // The same BtnBind button becomes the removal button when a card is bound.
  QPushButton* remove = Find<QPushButton>(*window, "BtnBind");
  EXPECT_EQ(remove->text(), QStringLiteral("解除密保卡"));
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_TRUE(Find<QLabel>(*window, "LbPhone")->text().contains(QStringLiteral("13800****01")));

  emit Find<QLabel>(*window, "LbGetCode")->linkActivated(QStringLiteral("link"));
  ASSERT_TRUE(Finish(logic));
  EXPECT_EQ(BoxesShown(), 0) << MessageBoxes::lastText().toStdString();
  EXPECT_TRUE(Find<QLabel>(*window, "LbSleep")->isVisible());
  EXPECT_EQ(Find<QLabel>(*window, "LbSleep")->text(), QStringLiteral("79秒后重新获取..."));
  const TSentCode sent = LastSentCode(kPhoneAccount);
  // The first request goes by channel 1.
  EXPECT_EQ(sent.channel, 1);
  EXPECT_EQ(sent.purpose, QByteArray("bound_phone"));

  // Five characters are not a code.
  QLineEdit* code = Find<QLineEdit>(*window, "EdCode");
  // Ok dismisses the refusal of the five-character code, which starts no call.
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  QTest::keyClicks(code, QString::fromLatin1(sent.code.left(5)));
  remove->click();
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("您输入的短信验证码小于6位！"));
  EXPECT_FALSE(logic.Busy());

  TNotifications notes;
  // Notifications during the removal are recorded to check that the card change is announced.
  app_->Subscribe(&notes, &TNotifications::On);
  QTest::keyClicks(code, QString::fromLatin1(sent.code));
  // Yes confirms the removal and Ok dismisses the success message.
  MessageBoxes::setNextAnswer(QMessageBox::Yes);
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  remove->click();
  ASSERT_TRUE(Finish(logic));
  app_->Unsubscribe(&notes, &TNotifications::On);
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("解绑密保卡成功！"));
  // The record and the platform both show N again.
  EXPECT_EQ(ProgramUser().SafeCard, QByteArray("N"));
  EXPECT_EQ(PlatformColumn("safe_card"), "N");
  EXPECT_TRUE(notes.types.contains(mmtSafeCardChanged));
  DrainEvents();
  EXPECT_FALSE(window) << "the window closes";
}

TEST_F(SafeCard, RemovalWithoutABoundPhoneAsksForOneAndSendsNothing) {
  // The dealer gets a card but no phone in this test.
  SharedSandbox::Admin("/admin/safecard", {{"account", kDealer}});
  SignInWithProfile();
  ASSERT_FALSE(HasBoundMobile(ProgramUser().Mobile));
  TSafeCardLogic logic;
  ASSERT_TRUE(logic.CardBound());
  // With a card bound and no phone, the phone line is plain text, not a link.
  EXPECT_EQ(logic.PhoneLine(), QStringLiteral("已绑定"));
  EXPECT_FALSE(logic.PhoneLineIsLink());
  int bindWindows = 0;
  // The bind-phone window is replaced by a counter, expected to reach exactly one.
  logic.OpenBindPhone = [&bindWindows] { ++bindWindows; };
  // Ok dismisses the warning.
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  logic.GetCodeClick();
  EXPECT_FALSE(logic.Busy());
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("警告"));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("请先绑定手机！"));
  EXPECT_EQ(bindWindows, 1);
  // The outbox has no code for the account, so nothing was sent.
  EXPECT_TRUE(LastSentCode(kPhoneAccount).code.isEmpty());
}

}  // namespace
}  // namespace lumora
