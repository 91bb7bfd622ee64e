// lumora-cli phone bind and unbind against lumora-sandbox: the code is typed once the platform
// has sent it.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "common/platform/envelope.h"
#include "integration/security/securitysandbox.h"
#include "sandbox/platform/smsoutbox.h"
#include "support/clirunner.h"
#include "support/tempdir.h"
#include "support/testmain.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using namespace test;

// One run whose code line is written only after the command says the code was sent; the
// code is the outbox's, or what wrongCode makes of it.
CliResult RunWithCode(const QStringList& args, const QByteArray& firstLines,
                      QByteArray (*makeCode)(const QByteArray&)) {
  QProcess process;
  // Runs the program directly rather than through RunCli, so standard input can be written while
  // the program is still running.
  process.start(BuildDir() + QStringLiteral("/src/cli/lumora-cli"), args);
  CliResult result;
  if (!process.waitForStarted(10000)) return result;
  // The password lines are written at once; only the code has to wait for the program to send it.
  process.write(firstLines);
  QByteArray out;
  QElapsedTimer timer;
  timer.start();
  // Reads standard output in steps of at most 200 ms until "code sent to" appears, the program
  // ends, or 60 s have passed.
  while (!out.contains("code sent to") && process.state() == QProcess::Running && timer.elapsed() < 60000) {
    process.waitForReadyRead(200);
    out += process.readAllStandardOutput();
  }
  // The code is taken from the sandbox's outbox only once the program says it was sent; if that
  // line never appeared, no code is written.
  if (out.contains("code sent to")) process.write(makeCode(LastSentCode(kPhoneAccount).code) + '\n');
  // Closing standard input makes any further read by the program see its end instead of waiting.
  process.closeWriteChannel();
  process.waitForFinished(60000);
  // A crash is reported as exit code -1.
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  // Output already read in the loop is joined with what came after it.
  result.out = QString::fromUtf8(out + process.readAllStandardOutput());
  result.err = QString::fromUtf8(process.readAllStandardError());
  return result;
}

// Passes the outbox code through unchanged, for runs that should succeed.
QByteArray SameCode(const QByteArray& code) { return code; }

class PhoneCli : public AccountSandboxTest {
 protected:
  // If the base SetUp failed fatally, the account is left untouched; otherwise its phone is
  // cleared so that bind has nothing bound yet.
  void SetUp() override {
    AccountSandboxTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, ""));
  }
  // Puts the account's usual number back for the tests that follow.
  void TearDown() override { SetPlatformMobile(kPhoneAccount, "13800000001"); }

  QStringList Args(const char* action) const {
    QStringList args{"--home",          sandbox_->homeDir(),
                     "phone",           QString::fromLatin1(action),
                     "--account",       QString::fromLatin1(kPhoneAccount),
                     "--password-stdin"};
    // The new phone number goes last, which is what BadInputSendsNothing relies on when it
    // replaces the last argument.
    if (QByteArrayView(action) == "bind") args << "--phone" << QString::fromLatin1(kNewPhone);
    return args;
  }
};

TEST_F(PhoneCli, BindsWithTheTypedCodeThenUnbinds) {
  CliResult r = RunWithCode(Args("bind"), "demo1234\n" + kDemoPay + '\n', SameCode);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Before the bind, the code goes to the full new number.
  EXPECT_TRUE(r.out.contains(QStringLiteral("code sent to 13812345678")));
  EXPECT_TRUE(r.lines().contains(QStringLiteral("phone bound: 13812****78"))) << r.out.toStdString();
  EXPECT_EQ(PlatformMobile(kPhoneAccount), kNewPhone);

  AgeCodes(kPhoneAccount, 61);
  r = RunWithCode(Args("unbind"), "demo1234\n", SameCode);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The unbind sends its code to the number now bound, shown masked as in the profile.
  EXPECT_TRUE(r.out.contains(QStringLiteral("code sent to 13812****78"))) << "the profile's masked number";
  EXPECT_TRUE(r.lines().contains(QStringLiteral("phone unbound")));
  EXPECT_EQ(PlatformMobile(kPhoneAccount), QByteArray());
}

TEST_F(PhoneCli, AWrongCodeIsThePlatformsRefusal) {
  // The wrong code is the platform's to refuse: exit code 1, its tip on standard error, and no
  // phone bound.
  const CliResult r = RunWithCode(Args("bind"), "demo1234\n" + kDemoPay + '\n', WrongCode);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(QString::fromUtf8(sb::kTipsCodeWrong))) << r.err.toStdString();
  EXPECT_EQ(PlatformMobile(kPhoneAccount), QByteArray());
}

TEST_F(PhoneCli, CertificateInstalledWithTheTypedCodeThenRemoved) {
  // The registry of the child programs lives in a folder of this test.
  TempDir registryRoot;
  const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(registryRoot.path()));
  // SetUp left the account without a phone; one is bound again before the install asks for a code.
  ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, "13800000001"));
  const QString home = sandbox_->homeDir();
  const auto status = [&home](const QByteArray& account) {
    return RunCli({"--home", home, "cert", "status", "--account", QString::fromLatin1(account)})
        .out.trimmed();
  };

  const CliResult r = RunWithCode({"--home", home, "cert", "install", "--account",
                                   QString::fromLatin1(kPhoneAccount), "--password-stdin"},
                                  "demo1234\n", SameCode);
  const QString installed = status(kPhoneAccount);
  const QString other = status("supplier@example.com");
  QFile registry(registryRoot.file(QStringLiteral("lumora/registry.ini")));
  const bool registryRead = registry.open(QIODevice::ReadOnly);
  const QByteArray stored = registry.readAll();
  const QFileDevice::Permissions permissions = registry.permissions();
  const CliResult removed =
      RunCli({"--home", home, "cert", "remove", "--account", QString::fromLatin1(kPhoneAccount)});
  const QString afterRemoval = status(kPhoneAccount);
  qputenv("XDG_CONFIG_HOME", savedConfig);

  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.lines().contains(QStringLiteral("certificate installed")));
  EXPECT_EQ(installed, QStringLiteral("installed"));
  EXPECT_EQ(other, QStringLiteral("not installed")) << "another account has none";
  const QByteArray cert = IssuedCertificate(kPhoneAccount);
  ASSERT_FALSE(cert.isEmpty());
  ASSERT_TRUE(registryRead);
  // The registry holds a "_CertKey" entry, but never the issued certificate's bytes as they are.
  EXPECT_TRUE(stored.contains("_CertKey")) << stored.toStdString();
  EXPECT_FALSE(stored.contains(cert)) << "kept only enciphered";
  // Clearing the owner and user read and write bits must leave nothing: the registry file has no
  // group or other permission.
  EXPECT_EQ(permissions & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                            QFileDevice::WriteUser),
            QFileDevice::Permissions())
      << "owner-only";
  EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
  EXPECT_EQ(afterRemoval, QStringLiteral("not installed"));
}

TEST_F(PhoneCli, BadInputSendsNothing) {
  struct TCase {
    const char* name;
    QStringList args;
    QByteArray input;
    int exitCode;
  };
  QStringList badNumber = Args("bind");
  // Replaces the value of --phone, which Args puts last.
  badNumber.last() = QStringLiteral("14012345678");
  // Exit code 2 marks input refused before any platform call (a number of no carrier, a payment
  // password of 7 characters); 1 marks refusals that come from the platform.
  const TCase cases[] = {
      {"a number of no carrier", badNumber, "demo1234\n" + kDemoPay + '\n', 2},
      {"a payment password of 7 characters", Args("bind"), "demo1234\ndemo567\n", 2},
      {"no phone bound to unbind", Args("unbind"), "demo1234\n", 1},
      {"a wrong login password", Args("bind"), "demo12345\n" + kDemoPay + '\n', 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = RunCli(c.args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    EXPECT_FALSE(r.err.trimmed().isEmpty());
    // In every case the outbox must hold no code for the account.
    EXPECT_TRUE(LastSentCode(kPhoneAccount).code.isEmpty()) << "nothing was sent";
  }
}

// Nobody signed in: the code goes to the account's bound phone and sets the new password.
TEST_F(PhoneCli, PasswordResetWithTheTypedCode) {
  ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, "13800000001"));
  const QStringList args{"--home", sandbox_->homeDir(), "password",
                         "reset",  "--account",         QString::fromLatin1(kPhoneAccount)};
  // A wrong code first: the platform refuses and the password is not changed.
  CliResult r = RunWithCode(args, "newpass77\nnewpass77\n", WrongCode);
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QString::fromUtf8(sb::kTipsCodeWrong))) << r.err.toStdString();

  AgeCodes(kPhoneAccount, 61);
  r = RunWithCode(args, "newpass77\nnewpass77\n", SameCode);
  // The digest is read before the demo password is written back, and that restore comes before the
  // ASSERT, so a failure still leaves the demo password for the tests that follow.
  const QByteArray digest =
      SharedSandbox::Value("SELECT pass_digest FROM accounts WHERE username = 'dealer@example.com'");
  // The demo password again for the tests that follow.
  SharedSandbox::Sql("UPDATE accounts SET pass_digest = '" + PasswordDigest("demo1234") +
                     "' WHERE username = 'dealer@example.com'");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(digest, PasswordDigest("newpass77"));

  // Two different new passwords are refused locally with exit code 2, before any code is asked
  // for.
  r = RunCli(args, "newpass77\nnewpass78\n");
  EXPECT_EQ(r.exitCode, 2) << "refused before anything is sent";
  EXPECT_FALSE(r.out.contains(QStringLiteral("code sent")));
}

// lumora-cli safecard: the dealer (its phone bound) binds a new card for the fee, its picture
// saved as the platform sent it, then removes it with the typed code.
class SafeCardCli : public AccountSandboxTest {
 protected:
  void SetUp() override {
    AccountSandboxTest::SetUp();
    if (HasFatalFailure()) return;
    // Clean runs on both ends of each test, so every test starts and ends with no card, a balance
    // of 100000, the usual phone and an empty outbox.
    Clean();
  }
  void TearDown() override { Clean(); }
  static void Clean() {
    SharedSandbox::Sql(
        "UPDATE accounts SET safe_card = 'N', balance = 100000, mobile = '13800000001' WHERE username = '" +
        kPhoneAccount + "'; DELETE FROM safe_cards; DELETE FROM sms_outbox;");
  }
  QStringList Args(const char* action) const {
    return {"--home",          sandbox_->homeDir(),
            "safecard",        QString::fromLatin1(action),
            "--account",       QString::fromLatin1(kPhoneAccount),
            "--password-stdin"};
  }
  // The account's safe_card column: "N" while no card is bound, otherwise the card's serial.
  static QByteArray Card() {
    return SharedSandbox::Value("SELECT safe_card FROM accounts WHERE username = '" + kPhoneAccount + "'");
  }
};

TEST_F(SafeCardCli, BindsANewCardForTheFeeThenRemovesItWithTheTypedCode) {
  CliResult r = RunCli(Args("status"), "demo1234\n");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.lines(), QStringList{QStringLiteral("not bound")});

  TempDir dir;
  const QString picture = dir.file(QStringLiteral("card.bmp"));
  r = RunCli(Args("bind") << "--save" << picture, "demo1234\n" + kDemoPay + '\n');
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QByteArray serial = Card();
  // A bound card's serial is 12 characters long.
  ASSERT_EQ(serial.size(), 12);
  // The balance falls from 100000 to 98000 in the database (a fee of 2000) and is printed as
  // 980.00, so the column counts hundredths.
  EXPECT_TRUE(r.lines().contains(QStringLiteral("security card bound: ") + QString::fromLatin1(serial) +
                                 QStringLiteral("; balance 980.00")))
      << r.out.toStdString();
  QFile saved(picture);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // "BM" is the signature at the start of a BMP file, so the saved bytes are the picture itself.
  EXPECT_TRUE(saved.read(2) == "BM") << "the picture as the platform sent it";
  EXPECT_EQ(SharedSandbox::Value("SELECT balance FROM accounts WHERE username = '" + kPhoneAccount + "'"),
            "98000");
  r = RunCli(Args("status"), "demo1234\n");
  EXPECT_EQ(r.lines(), QStringList{QStringLiteral("bound ") + QString::fromLatin1(serial)});
  r = RunCli(Args("bind") << "--save" << picture, "demo1234\n" + kDemoPay + '\n');
  // A second bind while a card is bound is refused by the platform with exit code 1.
  EXPECT_EQ(r.exitCode, 1) << "one card at a time";

  // Removal needs the code sent to the bound phone, typed once the program says it was sent.
  r = RunWithCode(Args("remove"), "demo1234\n", SameCode);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.lines().contains(QStringLiteral("security card removed"))) << r.out.toStdString();
  EXPECT_EQ(Card(), "N");
}

TEST_F(SafeCardCli, BadInputSendsNothing) {
  struct TCase {
    const char* name;
    QStringList extra;
    QByteArray input;
  };
  TempDir dir;
  const QString picture = dir.file(QStringLiteral("card.bmp"));
  const TCase cases[] = {
      {"no --save", {}, "demo1234\n" + kDemoPay + '\n'},
      {"payment password of 7", {"--save", picture}, "demo1234\ndemo567\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = RunCli(Args("bind") << c.extra, c.input);
    // Both cases are refused locally with exit code 2: no picture is written and no card is bound.
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(picture));
    EXPECT_EQ(Card(), "N");
  }
  // A wrong payment password is the platform's refusal, after the picture.
  const CliResult r = RunCli(Args("bind") << "--save" << picture, "demo1234\nwrong5678\n");
  // The wrong payment password gets exit code 1, and both the card and the balance of 100000 stay
  // as they were.
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_EQ(Card(), "N");
  EXPECT_EQ(SharedSandbox::Value("SELECT balance FROM accounts WHERE username = '" + kPhoneAccount + "'"),
            "100000");
}

}  // namespace
}  // namespace lumora
