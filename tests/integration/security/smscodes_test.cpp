// The SMS code calls against lumora-sandbox: binding and unbinding the demo dealer's phone
// with the codes of the platform's outbox, and the outbox's rules (spacing, daily cap,
// lifetime, five wrong tries, what a code may confirm, a refused route), the payment-signed
// send without a payment password, and the request log without the secrets.

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <cctype>
#include <functional>

#include "common/log/platformlog.h"
#include "common/platform/accountcalls.h"
#include "common/platform/envelope.h"
#include "common/security/smscode.h"
#include "integration/security/securitysandbox.h"
#include "sandbox/platform/platformservice.h"
#include "sandbox/platform/smsoutbox.h"
#include "support/tempdir.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using namespace test;

// Each test starts with no phone bound and an empty outbox and certificate table. TearDown lifts
// the refusal of channel 1 and binds 13800000001 again, the number the card removal test expects
// its code to go to.
class SmsCodes : public AccountSandboxTest {
 protected:
  void SetUp() override {
    AccountSandboxTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, ""));
  }
  void TearDown() override {
    RefuseChannel(1, false);
    SetPlatformMobile(kPhoneAccount, "13800000001");
  }

  // A request serial carrying the phone account's user id.
  QByteArray Serial() const { return RequestSerial(client_->Clock(), kPhoneAccountId); }

  // A send to a new number is signed with the payment password's digest; channel 1 unless given.
  bool SendNew(const QByteArray& phone, QString& message, int channel = 1) {
    return SendCodeToNewPhone(*client_, kPhoneAccount, phone, channel, Serial(), PayPasswordDigest(kDemoPay),
                              message);
  }
  bool SendBound(QString& message, int channel = 1) {
    return SendCode(*client_, kPhoneAccount, channel, Serial(), message);
  }
  // param is the phone number for BindPhone and empty for the other actions.
  bool Check(const char* action, const QByteArray& code, const QByteArray& param, QString& message) {
    return CheckCode(*client_, kPhoneAccount, action, code, param, message);
  }

  QByteArray ProfileMobile() {
    TUserInfo user;
    QString message;
    int cart = 0;
    // Uses EXPECT rather than ASSERT because the helper returns a value, so a failure still
    // returns the empty number.
    EXPECT_TRUE(LoadUserInfo(*client_, kPhoneAccount, PasswordDigest("demo1234"), message, cart, user))
        << message.toStdString();
    return user.Mobile;
  }
};

TEST_F(SmsCodes, BindWithTheOutboxCodeThenUnbindWithACodeToTheBoundPhone) {
  QString message;
  ASSERT_TRUE(SendNew(kNewPhone, message)) << message.toStdString();
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsCodeSent));
  const TSentCode first = LastSentCode(kPhoneAccount);
  EXPECT_EQ(first.phone, kNewPhone);
  EXPECT_EQ(first.channel, 1);
  EXPECT_EQ(first.purpose, QByteArray("new_phone"));
  ASSERT_EQ(first.code.size(), 6);

  ASSERT_TRUE(Check(code_action::BindPhone, first.code, kNewPhone, message)) << message.toStdString();
  EXPECT_EQ(PlatformMobile(kPhoneAccount), kNewPhone);
  // The mask keeps the first five and last two digits: 13812345678 becomes 13812****78.
  EXPECT_EQ(ProfileMobile(), QByteArray("13812****78")) << "the profile shows the number masked";
  // A code is good once.
  EXPECT_FALSE(Check(code_action::BindPhone, first.code, kNewPhone, message));

  // Aging the codes by 61 s clears the one-minute spacing, so the second send is accepted.
  AgeCodes(kPhoneAccount, 61);
  ASSERT_TRUE(SendBound(message, 2)) << message.toStdString();
  const TSentCode second = LastSentCode(kPhoneAccount);
  EXPECT_EQ(second.phone, kNewPhone) << "sent to the bound number";
  EXPECT_EQ(second.channel, 2);
  EXPECT_EQ(second.purpose, QByteArray("bound_phone"));
  // Unbinding takes an empty param and clears both the stored and the profile number.
  ASSERT_TRUE(Check(code_action::UnbindPhone, second.code, QByteArray(), message)) << message.toStdString();
  EXPECT_EQ(PlatformMobile(kPhoneAccount), QByteArray());
  EXPECT_EQ(ProfileMobile(), QByteArray());
}

TEST_F(SmsCodes, ACodeToTheBoundPhoneInstallsACertificateOnce) {
  ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, "13800000001"));
  QString message;
  ASSERT_TRUE(SendBound(message)) << message.toStdString();
  const QByteArray code = LastSentCode(kPhoneAccount).code;
  QByteArray cert;
  ASSERT_TRUE(
      CheckCode(*client_, kPhoneAccount, code_action::Certificate, code, QByteArray(), message, &cert))
      << message.toStdString();
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsCertInstalled));
  // The certificate is 40 alphanumeric characters.
  EXPECT_EQ(cert.size(), 40);
  EXPECT_TRUE(std::all_of(cert.begin(), cert.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c));
  })) << cert.toStdString();
  EXPECT_EQ(IssuedCertificate(kPhoneAccount), cert) << "the platform keeps what it issued";
  QByteArray again;
  // Reusing the code is refused, leaves `again` empty and keeps the first certificate on the
  // platform.
  EXPECT_FALSE(
      CheckCode(*client_, kPhoneAccount, code_action::Certificate, code, QByteArray(), message, &again));
  EXPECT_TRUE(again.isEmpty());
  EXPECT_EQ(IssuedCertificate(kPhoneAccount), cert);
}

TEST_F(SmsCodes, AMinuteBetweenSendsAndADailyCap) {
  QString message;
  ASSERT_TRUE(SendNew(kNewPhone, message)) << message.toStdString();
  EXPECT_FALSE(SendNew(kNewPhone, message));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsSendTooSoon));
  // The platform counts in whole seconds of its own clock, which goes on meanwhile: a few seconds
  // short of the minute, so that a slow run crossing a second does not make it one.
  AgeCodes(kPhoneAccount, 55);
  EXPECT_FALSE(SendNew(kNewPhone, message)) << "55 s are not a minute";
  // 55 + 5 makes the minute. The loop adds kDailySends - 1 accepted sends, so with the first one
  // there are kDailySends and the next send hits the cap; the refused sends above do not count
  // toward it.
  AgeCodes(kPhoneAccount, 5);
  for (int sent = 1; sent < sb::kDailySends; ++sent) {
    ASSERT_TRUE(SendNew(kNewPhone, message)) << sent << ' ' << message.toStdString();
    AgeCodes(kPhoneAccount, 61);
  }
  EXPECT_FALSE(SendNew(kNewPhone, message));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsDailyCap));
  // 86400 s is one day, which clears the cap.
  AgeCodes(kPhoneAccount, 86400);
  EXPECT_TRUE(SendNew(kNewPhone, message)) << "a day later: " << message.toStdString();
}

TEST_F(SmsCodes, FiveWrongChecksVoidTheCode) {
  QString message;
  ASSERT_TRUE(SendNew(kNewPhone, message)) << message.toStdString();
  const QByteArray code = LastSentCode(kPhoneAccount).code;
  // The first kMaxWrongTries - 1 wrong checks each answer "wrong". The next wrong one voids the
  // code, and after that even the right code is answered as expired.
  for (int wrong = 1; wrong < sb::kMaxWrongTries; ++wrong) {
    EXPECT_FALSE(Check(code_action::BindPhone, WrongCode(code), kNewPhone, message));
    EXPECT_EQ(message, QString::fromUtf8(sb::kTipsCodeWrong)) << wrong;
  }
  EXPECT_FALSE(Check(code_action::BindPhone, WrongCode(code), kNewPhone, message));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsCodeVoid));
  EXPECT_FALSE(Check(code_action::BindPhone, code, kNewPhone, message)) << "the right code comes too late";
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsCodeExpired));
  EXPECT_EQ(PlatformMobile(kPhoneAccount), QByteArray());
}

TEST_F(SmsCodes, ACodeLivesTenMinutes) {
  QString message;
  ASSERT_TRUE(SendNew(kNewPhone, message)) << message.toStdString();
  const QByteArray code = LastSentCode(kPhoneAccount).code;
  // 601 s is one second past ten minutes.
  AgeCodes(kPhoneAccount, 601);
  EXPECT_FALSE(Check(code_action::BindPhone, code, kNewPhone, message));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsCodeExpired));
  EXPECT_EQ(PlatformMobile(kPhoneAccount), QByteArray());
}

TEST_F(SmsCodes, ACodeConfirmsOnlyWhatItWasSentFor) {
  QString message;
  // A code sent to a new number binds that number and no other, and unbinds nothing.
  ASSERT_TRUE(SendNew(kNewPhone, message)) << message.toStdString();
  const QByteArray forNew = LastSentCode(kPhoneAccount).code;
  // The code is tied to its number: another number is refused.
  EXPECT_FALSE(Check(code_action::BindPhone, forNew, "13912345678", message));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsCodeNotForThis));
  EXPECT_FALSE(Check(code_action::UnbindPhone, forNew, QByteArray(), message));
  // Only the certificate refusal's message is checked below; the unbind refusal is checked by its
  // result.
  EXPECT_FALSE(Check(code_action::Certificate, forNew, QByteArray(), message))
      << "nor installs a certificate";
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsCodeNotForThis));
  EXPECT_TRUE(IssuedCertificate(kPhoneAccount).isEmpty());
  EXPECT_EQ(PlatformMobile(kPhoneAccount), QByteArray());

  // A code sent to the bound number never binds one.
  ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, "13800000001"));
  ASSERT_TRUE(SendBound(message)) << message.toStdString();
  const QByteArray forBound = LastSentCode(kPhoneAccount).code;
  // A code sent to the bound phone cannot bind even that same number.
  EXPECT_FALSE(Check(code_action::BindPhone, forBound, "13800000001", message));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsCodeNotForThis));
  EXPECT_FALSE(Check(code_action::BindPhone, forBound, kNewPhone, message));
  EXPECT_EQ(PlatformMobile(kPhoneAccount), QByteArray("13800000001"));
}

TEST_F(SmsCodes, SendsAreRefusedForWhatTheAccountCannotHave) {
  QString message;
  EXPECT_FALSE(SendBound(message)) << "no bound number to send to";
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsNoPhone));
  // Ten digits, one short of the eleven in kNewPhone.
  EXPECT_FALSE(SendNew("1381234567", message));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsBadPhone));
  EXPECT_FALSE(SendNew(kNewPhone, message, 3));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsBadChannel));
  // A serial carrying user 10002 is refused as a bad order id.
  EXPECT_FALSE(SendCodeToNewPhone(*client_, kPhoneAccount, kNewPhone, 1, "20130610120000123v10002",
                                  PayPasswordDigest(kDemoPay), message))
      << "a serial of another user";
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsBadOrderId));
  EXPECT_FALSE(SendCodeToNewPhone(*client_, kPhoneAccount, kNewPhone, 1, Serial(),
                                  PayPasswordDigest("demo5679"), message))
      << "a wrong payment password";
  // A wrong payment password answers with this literal signature message.
  EXPECT_EQ(message, QStringLiteral("签名错误"));
  EXPECT_TRUE(LastSentCode(kPhoneAccount).code.isEmpty()) << "nothing was sent";

  // Once a number is bound, sending to a new number is refused.
  ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, "13800000001"));
  EXPECT_FALSE(SendNew(kNewPhone, message)) << "a number is bound already";
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsAlreadyBound));
}

TEST_F(SmsCodes, PaymentSignedCallsAreRefusedWithoutAPaymentPassword) {
  const QByteArray saved =
      SharedSandbox::Value("SELECT pay_pass_digest FROM accounts WHERE username = '" + kPhoneAccount + "'");
  ASSERT_FALSE(saved.isEmpty());
  // Clears the payment password digest; it is written back right after the call, before any check,
  // so the shared account gets its digest back.
  ASSERT_TRUE(SharedSandbox::Sql("UPDATE accounts SET pay_pass_digest = '' WHERE username = '" +
                                 kPhoneAccount + "'"));
  QString message;
  // An empty secret would otherwise sign like a "sign" call.
  const bool sent =
      SendCodeToNewPhone(*client_, kPhoneAccount, kNewPhone, 1, Serial(), QByteArray(), message);
  ASSERT_TRUE(SharedSandbox::Sql("UPDATE accounts SET pay_pass_digest = '" + saved + "' WHERE username = '" +
                                 kPhoneAccount + "'"));
  EXPECT_FALSE(sent);
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsNoPayPassword));
  EXPECT_TRUE(LastSentCode(kPhoneAccount).code.isEmpty());
}

TEST_F(SmsCodes, ARefusedRouteSaysSoAndTheOtherOneSends) {
  RefuseChannel(1, true);
  QString message;
  EXPECT_FALSE(SendNew(kNewPhone, message, 1));
  EXPECT_TRUE(message.contains(QLatin1String("refused"))) << message.toStdString();
  TSmsChannel channel;
  // After one failed request with the refused-route message, the channel's value is 2.
  channel.AfterRequest(false, message);
  ASSERT_EQ(channel.Value(), 2);
  EXPECT_TRUE(SendNew(kNewPhone, message, channel.Value())) << message.toStdString();
  EXPECT_EQ(LastSentCode(kPhoneAccount).channel, 2);
}

TEST_F(SmsCodes, TheRequestLogKeepsNoCodeNorPaymentSecret) {
  QString message;
  const QByteArray payDigest = PayPasswordDigest(kDemoPay);
  bool sent = false, bound = false;
  QByteArray code;
  // The lambda only records its results; they are asserted after the log is switched back.
  const QByteArray text = RequestLogOf([&] {
    sent = SendNew(kNewPhone, message);
    code = LastSentCode(kPhoneAccount).code;
    bound = Check(code_action::BindPhone, code, kNewPhone, message);
  });
  ASSERT_TRUE(sent && bound) << message.toStdString();
  EXPECT_TRUE(text.contains("msg_code_check")) << "the calls were logged";
  EXPECT_TRUE(text.contains("code=&")) << text.toStdString();
  EXPECT_FALSE(text.contains(code));
  EXPECT_FALSE(text.contains(payDigest));
  EXPECT_FALSE(text.contains(kDemoPay));
}

TEST_F(SmsCodes, TheRequestLogKeepsNoCertificate) {
  ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, "13800000001"));
  QString message;
  QByteArray cert;
  bool sent = false, installed = false;
  const QByteArray text = RequestLogOf([&] {
    sent = SendBound(message);
    installed = CheckCode(*client_, kPhoneAccount, code_action::Certificate, LastSentCode(kPhoneAccount).code,
                          QByteArray(), message, &cert);
  });
  ASSERT_TRUE(sent && installed) << message.toStdString();
  ASSERT_FALSE(cert.isEmpty());
  // The certificate's element is logged empty.
  EXPECT_TRUE(text.contains("<cert></cert>")) << text.toStdString();
  EXPECT_FALSE(text.contains(cert));
}

}  // namespace
}  // namespace lumora
