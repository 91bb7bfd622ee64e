// The security card's platform side against lumora-sandbox: a card issued by its picture (a
// bitmap of the card) with a grid of its own, bound once for the fee in one step with a finance
// entry, a repeated order id never debited twice, the refusals before anything is taken, and
// the removal with a code sent to the bound phone, also while a sign-in waits for the card.

#include "common/security/safecard.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

#include "common/base/report.h"
#include "common/platform/accountcalls.h"
#include "common/platform/envelope.h"
#include "common/security/smscode.h"
#include "common/settings/programvalues.h"
#include "integration/security/securitysandbox.h"
#include "sandbox/platform/cardpicture.h"
#include "sandbox/platform/platformservice.h"
#include "sandbox/platform/safecard.h"
#include "sandbox/platform/smsoutbox.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using namespace test;

// A second account, used to show that a serial issued to it cannot be bound by the phone account,
// and that a serial already bound is refused to this account too.
const QByteArray kOtherAccount = "supplier@example.com";

// Fixture on the shared sandbox's phone account. Every test starts and ends with no card bound and
// the balance at 100000. It also starts and ends with no cards, checks, orders or outbox rows, and
// with only the opening finance entries kept. So a card or debit from one test never shows up in
// the next.
class SafeCardPlatform : public AccountSandboxTest {
 protected:
  void SetUp() override {
    AccountSandboxTest::SetUp();
    // Returns before Clean when the base setup failed fatally, so nothing is written to a sandbox
    // that is not there.
    if (HasFatalFailure()) return;
    // Clean runs here as well as in TearDown, so leftovers in the shared database are cleared
    // before a test relies on an unbound account.
    Clean();
    // A prefix of 14 time digits of this run; each order id adds three of its own.
    orderBase_ = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1();
  }
  void TearDown() override { Clean(); }

  // Balances are kept in hundredths. 100000 is 1000.00, and the 20.00 fee is the -2000 entry that
  // leaves 98000, which Bind reports as 980.0.
  static void Clean() {
    EXPECT_TRUE(SharedSandbox::Sql(
        "UPDATE accounts SET safe_card = 'N', balance = 100000 WHERE username = '" + kPhoneAccount +
        "'; DELETE FROM safe_cards; DELETE FROM card_checks; DELETE FROM finance_entries WHERE kind <> "
        "'opening'; "
        "DELETE FROM card_orders; DELETE FROM sms_outbox;"));
  }

  // With n = 1 this appends "101", then 'v' and the user id, giving the 14 run digits followed by
  // "101v10001". Passing another user id gives an order the account does not own. 100 + n keeps
  // the suffix at three digits for n up to 899.
  QByteArray OrderId(int n, const QByteArray& userId = kPhoneAccountId) const {
    return orderBase_ + QByteArray::number(100 + n) + 'v' + userId;
  }
  // Fetches the card's picture with the account's password digest. The tests catch refusals as
  // std::exception.
  QByteArray Issue(const QByteArray& serial, const QByteArray& account = kPhoneAccount) {
    return FetchCardPicture(*client_, account, PasswordDigest("demo1234"), serial);
  }
  // Signs with the payment password's digest. The call fills message and balance, and the result
  // tells whether the card was bound.
  bool Bind(const QByteArray& serial, const QByteArray& orderId, QString& message, double& balance,
            const QByteArray& payPassword = kDemoPay) {
    return BindSafeCard(*client_, kPhoneAccount, PayPasswordDigest(payPassword), serial, orderId, message,
                        balance);
  }
  // Reads one column of the phone account, trimmed so it compares directly with "N", a serial or a
  // balance string.
  static QByteArray Column(const QByteArray& column) {
    return SharedSandbox::Value("SELECT " + column + " FROM accounts WHERE username = '" + kPhoneAccount +
                                "'")
        .trimmed();
  }
  // Counts only the card fee entries, so the opening entries that Clean keeps do not count.
  static int FinanceEntries() {
    return SharedSandbox::Value("SELECT COUNT(*) FROM finance_entries WHERE kind = 'safecard'")
        .trimmed()
        .toInt();
  }
  // "SERIAL GRID" of an issued card.
  static QByteArray IssuedGrid(const QByteArray& serial) {
    const LoopbackReply reply = LoopbackRequest(SharedSandbox::Process().adminPort(), "GET",
                                                "/admin/safecard?serial=" + serial.toPercentEncoding());
    // The admin route answers "SERIAL GRID". Any other status, field count or serial gives an
    // empty result, so a failed lookup fails the grid's pattern check instead of matching.
    const QList<QByteArray> fields = reply.body.trimmed().split(' ');
    return reply.status == 200 && fields.size() == 2 && fields[0] == serial ? fields[1] : QByteArray();
  }
  // Takes the amount as decimal text. "19.99" is one hundredth under the fee and "20" is exactly
  // the fee.
  static void SetBalance(const char* amount) {
    Admin("/admin/balance",
          {{"account", QString::fromLatin1(kPhoneAccount)}, {"amount", QString::fromLatin1(amount)}});
  }

  QByteArray orderBase_;
};

// Builds the value from byte at+3 down to byte at, so byte at ends up lowest; bytes 36 00 00 00
// give 54. Needs at+3 inside data, which the size assertion before its use keeps.
quint32 LittleEndian(const QByteArray& data, int at) {
  quint32 value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<quint8>(data[at + i]);
  return value;
}

TEST_F(SafeCardPlatform, AnIssuedCardIsABitmapWithAGridOfItsOwnBoundOnceForTheFee) {
  const QByteArray serial = NewCardSerial();
  const QByteArray other = NewCardSerial();
  ASSERT_NE(serial, other);
  const QByteArray picture = Issue(serial);
  // 54 bytes is a BMP file header (14) plus its info header (40), so the offsets read below all
  // lie inside the picture.
  ASSERT_GT(picture.size(), 54);
  EXPECT_TRUE(picture.startsWith("BM"));
  // In the BMP header, offset 2 holds the file size, 18 the width and 22 the height.
  EXPECT_EQ(LittleEndian(picture, 2), static_cast<quint32>(picture.size())) << "the file size in the header";
  EXPECT_EQ(LittleEndian(picture, 18), static_cast<quint32>(sb::kCardPictureWidth));
  EXPECT_EQ(LittleEndian(picture, 22), static_cast<quint32>(sb::kCardPictureHeight));
  const QByteArray grid = IssuedGrid(serial);
  // The grid is exactly 160 decimal digits.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{160}$")).match(QString::fromLatin1(grid)).hasMatch());
  EXPECT_EQ(Issue(serial), picture) << "the same card asked for again by its account";
  Issue(other);
  EXPECT_NE(IssuedGrid(other), grid) << "each card draws its own grid";
  EXPECT_EQ(Column("safe_card"), "N") << "issuing binds nothing";

  QString message;
  double balance = 0;
  // Binding takes 1000.00 - 20.00 = 980.00, stored as 98000. The single finance entry records the
  // order id, -2000 and that balance after it.
  ASSERT_TRUE(Bind(serial, OrderId(1), message, balance)) << message.toStdString();
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsCardBound));
  EXPECT_DOUBLE_EQ(balance, 980.0);
  EXPECT_EQ(Column("safe_card"), serial);
  EXPECT_EQ(Column("balance"), "98000");
  EXPECT_EQ(SharedSandbox::Value("SELECT account || ' ' || orderid || ' ' || amount || ' ' || kind || ' ' || "
                                 "balance_after FROM finance_entries WHERE kind = 'safecard'")
                .trimmed(),
            kPhoneAccount + ' ' + OrderId(1) + " -2000 safecard 98000");

  // The same order again: the first outcome, nothing taken twice.
  double again = 0;
  // Replaying order 1 returns the first outcome; the balance and the entry count stay as they
  // were.
  ASSERT_TRUE(Bind(serial, OrderId(1), message, again)) << message.toStdString();
  EXPECT_DOUBLE_EQ(again, 980.0);
  EXPECT_EQ(Column("balance"), "98000");
  EXPECT_EQ(FinanceEntries(), 1);

  // A new order for a card already bound, or for the other card while one is bound.
  EXPECT_FALSE(Bind(serial, OrderId(2), message, again));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsCardSerialTaken));
  EXPECT_FALSE(Bind(other, OrderId(3), message, again));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsCardAlreadyBound));
  EXPECT_EQ(Column("balance"), "98000");
  EXPECT_EQ(FinanceEntries(), 1);
  // The bound card's serial cannot be issued again, to anybody.
  QString refusal;
  // If Issue does not throw, refusal stays empty and the contains check below fails.
  try {
    Issue(serial, kOtherAccount);
  } catch (const std::exception& e) {
    refusal = ExceptionMessage(e);
  }
  EXPECT_TRUE(refusal.contains(QString::fromUtf8(sb::kTipsCardSerialTaken))) << refusal.toStdString();
}

// Runs every refusal case against its own balance and checks that no balance changed, no card was
// bound and no fee entry was written. It ends by binding at a balance equal to the fee.
TEST_F(SafeCardPlatform, RefusedBindsTakeNothing) {
  const QByteArray serial = NewCardSerial();
  Issue(serial);
  const QByteArray otherAccountsCard = NewCardSerial();
  Issue(otherAccountsCard, kOtherAccount);
  struct TCase {
    const char* name;
    QByteArray serial;
    QByteArray orderId;
    QByteArray payPassword;
    const char* balance;
    QString tips;
  };
  // The bad serials are the 11-character prefix of a real serial, a serial never issued, and one
  // issued to the other account. The other cases are a balance one hundredth short, an order id
  // carrying user 10002, and a wrong payment password.
  const TCase cases[] = {
      {"never issued", "ZZZZ00000000", OrderId(1), kDemoPay, "1000",
       QString::fromUtf8(sb::kTipsCardNotIssued)},
      {"issued to another account", otherAccountsCard, OrderId(2), kDemoPay, "1000",
       QString::fromUtf8(sb::kTipsCardNotIssued)},
      {"eleven characters", serial.left(11), OrderId(3), kDemoPay, "1000",
       QString::fromUtf8(sb::kTipsCardSerialBad)},
      {"balance under the fee", serial, OrderId(4), kDemoPay, "19.99",
       QString::fromUtf8(sb::kTipsCardBalance)},
      {"order id of another user", serial, OrderId(5, "10002"), kDemoPay, "1000",
       QString::fromUtf8(sb::kTipsCardOrderBad)},
      {"wrong payment password", serial, OrderId(6), "wrong5678", "1000",
       QString::fromUtf8(sb::kTipsBadSignature)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The balance is set before `before` is read, so each case compares against its own starting
    // balance.
    SetBalance(c.balance);
    const QByteArray before = Column("balance");
    QString message;
    double balance = 0;
    EXPECT_FALSE(Bind(c.serial, c.orderId, message, balance, c.payPassword));
    EXPECT_EQ(message.toStdString(), c.tips.toStdString());
    EXPECT_EQ(Column("balance"), before);
    EXPECT_EQ(Column("safe_card"), "N");
  }
  EXPECT_EQ(FinanceEntries(), 0);
  // Exactly the fee is enough.
  SetBalance("20");
  QString message;
  // Starts at -1 so a call that never writes the balance fails the 0.0 check.
  double balance = -1;
  EXPECT_TRUE(Bind(serial, OrderId(7), message, balance)) << message.toStdString();
  EXPECT_DOUBLE_EQ(balance, 0.0);
}

TEST_F(SafeCardPlatform, IssuingChecksTheSerial) {
  // Refused forms: one character short, lowercase, a hyphen, one character long.
  for (const QByteArray& serial : {QByteArray("ABCDEF12345"), QByteArray("abcdef123456"),
                                   QByteArray("ABCDEF-12345"), QByteArray("ABCDEF1234567")}) {
    SCOPED_TRACE(serial.constData());
    QString refusal;
    try {
      Issue(serial);
    } catch (const std::exception& e) {
      refusal = ExceptionMessage(e);
    }
    EXPECT_TRUE(refusal.contains(QString::fromUtf8(sb::kTipsCardSerialBad))) << refusal.toStdString();
  }
}

TEST_F(SafeCardPlatform, RemovedWithACodeToTheBoundPhoneAlsoWhileASignInWaitsForTheCard) {
  QString message;
  // A request serial built with no user id.
  const QByteArray signedOut = RequestSerial(client_->Clock(), QByteArray());
  // Before any card is bound, a removal check is refused for lack of a card.
  EXPECT_FALSE(CheckCode(*client_, kPhoneAccount, code_action::UnbindSafeCard, "123456", {}, message));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsNoSafeCard)) << "no card, nothing to remove";

  // The admin route binds a card and answers with its serial first.
  const QByteArray serial =
      Admin("/admin/safecard", {{"account", QString::fromLatin1(kPhoneAccount)}}).split(' ')[0];
  ASSERT_EQ(Column("safe_card"), serial);
  // A sign-in from another address: it waits for the card.
  ASSERT_TRUE(SharedSandbox::Sql("UPDATE accounts SET last_login_ip = '10.9.8.7' WHERE username = '" +
                                 kPhoneAccount + "'"));
  TUserInfo user;
  ASSERT_TRUE(Login(*client_, QByteArray(AppVersion), kPhoneAccount, "demo1234", message, user))
      << message.toStdString();
  // Meanwhile the codes serve only the card's removal.
  EXPECT_FALSE(SendCode(*client_, kPhoneAccount, 2, signedOut, message));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsCardCheckFirst));
  ASSERT_TRUE(SendCode(*client_, kPhoneAccount, 1, signedOut, message)) << message.toStdString();
  const TSentCode sent = LastSentCode(kPhoneAccount);
  EXPECT_EQ(sent.phone, QByteArray("13800000001"));
  // The certificate action is refused while the card check is pending, and the code stays usable,
  // as the removal that follows shows.
  EXPECT_FALSE(CheckCode(*client_, kPhoneAccount, code_action::Certificate, sent.code, {}, message));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsCardCheckFirst));
  ASSERT_TRUE(CheckCode(*client_, kPhoneAccount, code_action::UnbindSafeCard, sent.code, {}, message))
      << message.toStdString();
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsSafeCardRemoved));
  EXPECT_EQ(Column("safe_card"), "N");
  // The sign-in goes on: the profile loads.
  int cart = 0;
  EXPECT_TRUE(LoadUserInfo(*client_, kPhoneAccount, PasswordDigest("demo1234"), message, cart, user))
      << message.toStdString();
  // The code was spent.
  EXPECT_FALSE(CheckCode(*client_, kPhoneAccount, code_action::UnbindSafeCard, sent.code, {}, message));
}

TEST_F(SafeCardPlatform, TheRequestLogHoldsNeitherThePaymentPasswordNorTheCode) {
  const QByteArray serial = NewCardSerial();
  Issue(serial);
  QByteArray code;
  // A failed ASSERT inside the lambda returns from the lambda only, so code may still be empty
  // afterwards; the size assertion below guards the log checks.
  const QByteArray text = RequestLogOf([&] {
    QString message;
    double balance = 0;
    ASSERT_TRUE(Bind(serial, OrderId(1), message, balance)) << message.toStdString();
    ASSERT_TRUE(
        SendCode(*client_, kPhoneAccount, 1, RequestSerial(client_->Clock(), kPhoneAccountId), message))
        << message.toStdString();
    code = LastSentCode(kPhoneAccount).code;
    ASSERT_TRUE(CheckCode(*client_, kPhoneAccount, code_action::UnbindSafeCard, code, {}, message))
        << message.toStdString();
  });
  ASSERT_EQ(code.size(), 6);
  EXPECT_TRUE(text.contains("/es/safecard_bind"));
  EXPECT_TRUE(text.contains("unbindsafecard"));
  // "code=" followed directly by "&" shows that the code's value was written blank.
  EXPECT_TRUE(text.contains("code=&")) << "the code's place is logged blank";
  EXPECT_FALSE(text.contains(QByteArray("code=" + code)));
  EXPECT_FALSE(text.contains(PayPasswordDigest(kDemoPay)));
  EXPECT_FALSE(text.contains(kDemoPay));
}

}  // namespace
}  // namespace lumora
