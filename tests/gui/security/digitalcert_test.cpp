// The digital certificate window and its logic against lumora-sandbox: installed from the main
// menu with the outbox's code, kept for the account across a restart with the same home and
// only enciphered, absent for another account, removed locally; without a phone the request
// link asks for one; a code of three characters is refused before anything is sent.

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/security/mobile.h"
#include "common/settings/protected.h"
#include "forms/main/frmmain.h"
#include "forms/security/frmdigitalcert.h"
#include "gui/security/securityfixture.h"
#include "sandbox/platform/smsoutbox.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using namespace test;

// SecurityFixture supplies the sandbox, the signed-in dealer, the message-box recorder and the
// certificate helpers used below.
class DigitalCert : public SecurityFixture {};

TEST_F(DigitalCert, InstalledWithTheOutboxCodeKeptForTheAccountThenRemoved) {
  // The phone is set on the platform before the sign-in, so the record read at sign-in carries the
  // number that the masked line below shows.
  ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, "13800000001"));
  SignInWithProfile();
  // Loading the dealer's stored certificate first and finding it empty makes sure the test starts
  // with no certificate installed.
  LoadInstalledCert(kDealer);
  ASSERT_TRUE(InstalledCert().isEmpty());

  TFrmMain main;
  Find<QAction>(main, "miInstallCert")->trigger();
  QPointer<TFrmDigitalCert> window = OpenWindow<TFrmDigitalCert>();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("数字证书"));
  EXPECT_EQ(Find<QLabel>(*window, "LbStatus")->text(), QStringLiteral("未安装，不支持大额交易"));
  EXPECT_TRUE(Find<QWidget>(*window, "pnlInstall")->isVisible());
  EXPECT_FALSE(Find<QPushButton>(*window, "BtnDel")->isVisible());
  EXPECT_TRUE(Find<QLabel>(*window, "Image_uninstall")->isVisible());
  // 13800000001 is shown as its first five digits, four asterisks and its last two: 13800 + **** +
  // 01.
  EXPECT_TRUE(Find<QLabel>(*window, "LbBindPhone")->text().contains(QStringLiteral("13800****01")));

  // Emitting linkActivated acts as a click on the link; Finish then waits for the logic's send to
  // complete.
  emit Find<QLabel>(*window, "LbGetCode")->linkActivated(QStringLiteral("link"));
  ASSERT_TRUE(Finish(window->Logic()));
  // A successful send shows no box; if one appeared, its text is printed with the failure.
  EXPECT_EQ(BoxesShown(), 0) << MessageBoxes::lastText().toStdString();
  EXPECT_TRUE(Find<QLabel>(*window, "LbSleep")->isVisible());
  EXPECT_EQ(Find<QLabel>(*window, "LbSleep")->text(), QStringLiteral("80秒后重新获取..."));
  // The code is read from the sandbox outbox for the account, as the user would read it off the
  // phone, and typed into the field.
  const TSentCode sent = LastSentCode(kPhoneAccount);
  EXPECT_EQ(sent.purpose, QByteArray("bound_phone"));
  QTest::keyClicks(Find<QLineEdit>(*window, "EdCode"), QString::fromLatin1(sent.code));
  Find<QPushButton>(*window, "BtnBind")->click();
  ASSERT_TRUE(Finish(window->Logic()));
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("提示"));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsCertInstalled));
  ASSERT_TRUE(window) << "the window stays open";
  EXPECT_EQ(Find<QLabel>(*window, "LbStatus")->text(), QStringLiteral("已安装，支持大额交易"));
  EXPECT_FALSE(Find<QWidget>(*window, "pnlInstall")->isVisible());
  EXPECT_TRUE(Find<QPushButton>(*window, "BtnDel")->isVisible());
  EXPECT_TRUE(Find<QLabel>(*window, "Image_install")->isVisible());
  // The installed certificate must equal, byte for byte, what the platform issued to the account.
  const QByteArray issued = IssuedCertificate(kPhoneAccount);
  ASSERT_FALSE(issued.isEmpty());
  EXPECT_EQ(InstalledCert(), issued);

  // A new start with the same home: the sign-in reads it back; another account has none.
  InstalledCert().clear();
  // With the in-memory copy cleared, as at a new start, the supplier's load finds nothing while
  // the dealer's load restores the same bytes from the home directory.
  LoadInstalledCert(kSupplier);
  EXPECT_TRUE(InstalledCert().isEmpty());
  LoadInstalledCert(kDealer);
  EXPECT_EQ(InstalledCert(), issued);
  // The registry file under the test home must hold the _CertKey entry but never the plain
  // certificate bytes.
  QFile registry(dir_.file(QStringLiteral("config/lumora/registry.ini")));
  ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
  const QByteArray stored = registry.readAll();
  EXPECT_TRUE(stored.contains("_CertKey"));
  EXPECT_FALSE(stored.contains(issued)) << "kept only enciphered";
  // Masking the permissions with every group and other read and write bit must leave nothing, so
  // only the owner can read or write the file.
  EXPECT_EQ(registry.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                      QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions())
      << "owner-only";

  // Removed from this computer only, after the question.
  MessageBoxes::clearAnswers();
  // Answers are consumed in order: No to the removal question keeps the certificate; then Yes
  // confirms the second click and Ok closes the notice that follows it.
  MessageBoxes::setNextAnswer(QMessageBox::No);
  Find<QPushButton>(*window, "BtnDel")->click();
  EXPECT_EQ(InstalledCert(), issued) << "No keeps it";
  MessageBoxes::setNextAnswer(QMessageBox::Yes);
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  Find<QPushButton>(*window, "BtnDel")->click();
  // Pending events are processed so the notice and the window's refresh have happened before the
  // checks.
  DrainEvents();
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("数字证书已卸除！"));
  EXPECT_TRUE(InstalledCert().isEmpty());
  // Both the in-memory certificate and the stored key are gone.
  EXPECT_TRUE(ReadCertKey(kDealer).isEmpty());
  EXPECT_EQ(Find<QLabel>(*window, "LbStatus")->text(), QStringLiteral("未安装，不支持大额交易"));
  // The platform still holds the issued certificate, so the removal changed only the local copy.
  EXPECT_EQ(IssuedCertificate(kPhoneAccount), issued) << "the platform was not asked";
}

TEST_F(DigitalCert, TheMainWindowTakesTheAccountsCertificateAtSignIn) {
  // Two accounts have stored keys and the in-memory certificate holds a stale value; the sign-in
  // must replace it with the dealer's key and ignore the supplier's.
  WriteCertKey(kSupplier, "OtherAccount1");
  WriteCertKey(kDealer, "Installed2Here");
  InstalledCert() = "LeftFromBefore";
  TFrmMain main;
  main.SetLoginRunner([] { return true; });  // the fixture has signed the dealer in
  main.show();
  ASSERT_TRUE(main.SignedIn());
  EXPECT_EQ(InstalledCert(), QByteArray("Installed2Here"));
  // The sign-in's own loads end before the window goes.
  auto* user = main.findChild<QLabel*>(QStringLiteral("lblUsername"));
  ASSERT_NE(user, nullptr);
  // The wait allows up to 20000 ms for the label to show the dealer.
  EXPECT_TRUE(WaitFor([&] { return user->text() == kDealer; }, 20000));
}

TEST_F(DigitalCert, WithoutAPhoneTheRequestLinkAsksForOneAndSendsNothing) {
  // The test relies on the fixture's default user having no bound phone.
  ASSERT_FALSE(HasBoundMobile(ProgramUser().Mobile));
  TDigitalCertLogic logic;
  int bindWindows = 0;
  // The bind-phone window is replaced by a counter, so the test can check it is asked for exactly
  // once.
  logic.OpenBindPhone = [&bindWindows] { ++bindWindows; };
  EXPECT_EQ(logic.PhoneLine(), QStringLiteral("未绑定手机"));
  logic.GetCodeClick();
  EXPECT_FALSE(logic.Busy());
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("警告"));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("请先绑定手机！"));
  EXPECT_EQ(bindWindows, 1);
  // The outbox has no code for the account, so nothing reached the platform.
  EXPECT_TRUE(LastSentCode(kPhoneAccount).code.isEmpty());
}

TEST_F(DigitalCert, ACodeOfThreeCharactersIsRefusedAndOneOfFourIsSent) {
  ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, "13800000001"));
  SignInWithProfile();
  TDigitalCertLogic logic;
  int focus = 0;
  QObject::connect(&logic, &TDigitalCertLogic::FocusCodeRequested, &logic, [&focus] { ++focus; });
  // The input is five characters with its spaces and three once trimmed; it is refused locally,
  // the warning shown and the code field asked for focus once.
  logic.InstallClick(QStringLiteral(" 123 "));
  EXPECT_FALSE(logic.Busy());
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("请输入正确的短信验证码！"));
  EXPECT_EQ(focus, 1);

  // Four characters go to the platform, which has sent no code: nothing is installed.
  logic.InstallClick(QStringLiteral("1234"));
  // Busy turns true at once and Enabled false, and both stay so until the answer arrives.
  EXPECT_TRUE(logic.Busy());
  EXPECT_FALSE(logic.Enabled()) << "the link and the button wait for the answer";
  ASSERT_TRUE(Finish(logic));
  EXPECT_TRUE(logic.Enabled());
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  // No code was issued to the account, so the platform answers that the code has expired, shown
  // under the error caption, and nothing is stored locally.
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsCodeExpired));
  EXPECT_TRUE(InstalledCert().isEmpty());
  EXPECT_TRUE(ReadCertKey(kDealer).isEmpty());
}

}  // namespace
}  // namespace lumora
