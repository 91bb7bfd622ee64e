// Withdrawals and transfers through the library calls and lumora-cli against lumora-sandbox:
// the transfer's reply as the platform writes it, the fees in the ledger, the certificate above
// the limit, the payment-password lock, and many transfers at once with replies lost after the
// commit: each moves exactly once and every record matches the ledger.

#include <gtest/gtest.h>

#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "common/money/cashcalls.h"
#include "common/platform/envelope.h"
#include "common/platform/serverclock.h"
#include "integration/account/accountsandbox.h"
#include "integration/money/cashsandbox.h"
#include "sandbox/platform/moneymoves.h"
#include "sandbox/platform/paylock.h"
#include "support/clirunner.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using namespace test;

// The sandbox account that the fixtures fund and use for sign-in. kDealerId is its user id, and it
// ends every money serial; the form at 221 expects "v10001".
const QByteArray kDealer = "dealer@example.com";
const QByteArray kDealerId = "10001";
const QByteArray kSupplier = "supplier@example.com";

// Each platform reply is paired with the outcome TransferOutcome must give. Status 1 counts as
// done even with empty tips. Status 0 with missing or empty tips is uncertain rather than refused.
// A duplicate element wins over status 1. The tips text alone can decide either way.
TEST(TransferReply, DoneOnlyWhenTheStatusOrTheTipsSaySoWithoutANegation) {
  const struct {
    const char* reply;
    TMoneyOutcome outcome;
  } cases[] = {
      {"<lumora><status>1</status><tips>转账成功！</tips></lumora>", TMoneyOutcome::Done},
      {"<lumora><status>1</status><tips></tips></lumora>", TMoneyOutcome::Done},
      {"<lumora><status>0</status><tips>转账成功！</tips></lumora>", TMoneyOutcome::Done},
      {"<lumora><tips>成功转入</tips></lumora>", TMoneyOutcome::Done},
      {"<lumora><status>0</status><tips>转账不成功</tips></lumora>", TMoneyOutcome::Refused},
      {"<lumora><tips>余额不足，转账未成功！</tips></lumora>", TMoneyOutcome::Refused},
      {"<lumora><tips>没成功</tips></lumora>", TMoneyOutcome::Refused},
      {"<lumora><tips>成功了一半，转账失败</tips></lumora>", TMoneyOutcome::Refused},
      {"<lumora><status>0</status><tips>转入账号不存在！</tips></lumora>", TMoneyOutcome::Refused},
      {"<lumora><status>0</status><tips>订单已存在</tips></lumora>", TMoneyOutcome::Duplicate},
      {"<lumora><status>1</status><tips>重复提交</tips><duplicate>1</duplicate></lumora>",
       TMoneyOutcome::Duplicate},
      {"<lumora><status>0</status><tips></tips></lumora>", TMoneyOutcome::Uncertain},
      {"<lumora><status>0</status></lumora>", TMoneyOutcome::Uncertain},
  };
  // The raw reply is streamed on failure so the failing row of the table can be found.
  for (const auto& c : cases) EXPECT_EQ(TransferOutcome(QString::fromUtf8(c.reply)), c.outcome) << c.reply;
}

// Eight threads each take 500 serials from one shared clock, so many calls fall in the same
// millisecond. The test passes only if those calls still get distinct serials.
TEST(MoneySerial, NoTwoRequestsShareOneEvenInTheSameMillisecond) {
  TServerClock clock;
  // Each thread has its own list, and each lambda captures only its own list by reference. This
  // way no two threads push into one container.
  std::vector<std::vector<QByteArray>> made(8);
  std::vector<std::thread> threads;
  for (auto& list : made)
    threads.emplace_back([&clock, &list] {
      for (int i = 0; i < 500; ++i) list.push_back(NewMoneySerial(clock, kDealerId));
    });
  for (auto& t : threads) t.join();
  QSet<QByteArray> all;
  // A serial is exactly 17 digits, then "v", then the dealer's user id.
  const QRegularExpression form(QStringLiteral("^\\d{17}v10001$"));
  for (const auto& list : made)
    for (const QByteArray& serial : list) {
      EXPECT_TRUE(form.match(QString::fromLatin1(serial)).hasMatch()) << serial.constData();
      all.insert(serial);
    }
  // The set drops repeats, so any collision leaves it smaller than 8 × 500 = 4000.
  EXPECT_EQ(all.size(), 8 * 500);
}

class CashCalls : public AccountSandboxTest {
 protected:
  // Every test starts from a balance of 60000.00 and an empty request log. If the base setup
  // failed fatally, the ledger is left untouched.
  void SetUp() override {
    AccountSandboxTest::SetUp();
    if (HasFatalFailure()) return;
    SetLedgerBalance(kDealer, "60000.00");
    MoneyRequests().Clear();
  }
  // Removes what a test may leave on the shared sandbox, so later tests don't inherit it:
  // lost-reply faults on both money paths, issued certificates, and a payment-password lock on the
  // dealer.
  void TearDown() override {
    KeepReplies("/es/transfer_accounts");
    KeepReplies("/exe/withdraw_cash");
    SharedSandbox::Sql("DELETE FROM certificates");
    LoopbackRequest(sandbox_->adminPort(), "POST",
                    "/admin/payment/unlock?account=" + kDealer.toPercentEncoding());
  }

  // Builds a withdrawal from the dealer with the right payment password. The cert is empty unless
  // a test passes one, so amounts above the limit are refused without it.
  TWithdrawal Withdrawal(qint64 yuan, TCashSpeed speed, const QByteArray& cert = {}) const {
    TWithdrawal w;
    w.userName = kDealer;
    w.userId = kDealerId;
    w.payDigest = PayPasswordDigest("demo5678");
    w.to = "payee@example.com";
    w.yuan = yuan;
    w.speed = speed;
    w.cert = cert;
    return w;
  }
};

// Expected fees: 0.5% with a 5.00 floor for one minute, and 0.2% with a 1.00 floor for two days.
// For example, 2001 × 0.5% = 10.005 gives 10.01, 1999 gives 10.00, and 6 gives the floor of 5.00.
TEST_F(CashCalls, WithdrawalFeesAreInsideTheAmount) {
  // Several amounts are above the 500 limit, so a certificate is issued first and passed to every
  // case.
  ASSERT_TRUE(IssueCertificate(kDealer, "FEECERT"));
  const struct {
    qint64 yuan;
    TCashSpeed speed;
    const char* fee;
  } cases[] = {
      {6, TCashSpeed::OneMinute, "5.00"},       {1000, TCashSpeed::OneMinute, "5.00"},
      {1999, TCashSpeed::OneMinute, "10.00"},   {2001, TCashSpeed::OneMinute, "10.01"},
      {50000, TCashSpeed::OneMinute, "250.00"}, {2, TCashSpeed::TwoDays, "1.00"},
      {501, TCashSpeed::TwoDays, "1.01"},       {3000, TCashSpeed::TwoDays, "6.00"},
  };
  for (const auto& c : cases) {
    // The balance before each case. The drop afterwards must equal the amount itself, because the
    // fee is taken out of the amount, not added to it.
    const QByteArray before = LedgerBalance(kDealer);
    TWithdrawal w = Withdrawal(c.yuan, c.speed, "FEECERT");
    const TMoneyResult result = WithdrawCash(*client_, w);
    ASSERT_EQ(result.Outcome, TMoneyOutcome::Done) << c.yuan << ": " << result.Message.toStdString();
    const QByteArrayList records = LedgerRecords(kDealer);
    ASSERT_GE(records.size(), 2);
    // The newest ledger record is the fee, negative and of kind "fee".
    EXPECT_EQ(records.last(), "-" + QByteArray(c.fee) + " fee 提现手续费") << c.yuan;
    // ParseYuan yields fen, so the drop is compared with yuan × 100. For example, 1000 yuan must
    // drop the balance by 100000 fen, fee included.
    const qint64 moved =
        *ParseYuan(QString::fromLatin1(before)) - *ParseYuan(QString::fromLatin1(LedgerBalance(kDealer)));
    EXPECT_EQ(moved, c.yuan * 100) << c.yuan;
    ASSERT_TRUE(result.Balance);
    // The reply's balance is a floating yuan value. It is rounded to whole fen and formatted, and
    // must match the ledger text exactly.
    EXPECT_EQ(YuanText(std::llround(*result.Balance * 100)), QString::fromLatin1(LedgerBalance(kDealer)));
  }
  // A fee as large as the amount is refused; so is more than the balance.
  SetLedgerBalance(kDealer, "100.00");
  // With 100.00 left, 5 yuan at one minute has a fee of 5.00, equal to the amount, and 101 exceeds
  // the balance. Both must be refused without writing any record.
  for (qint64 yuan : {5, 101}) {
    TWithdrawal w = Withdrawal(yuan, TCashSpeed::OneMinute);
    EXPECT_EQ(WithdrawCash(*client_, w).Outcome, TMoneyOutcome::Refused) << yuan;
  }
  EXPECT_EQ(LedgerBalance(kDealer), "100.00");
  // LedgerCheck answers 200 only when every balance equals the sum of its records.
  EXPECT_EQ(LedgerCheck({kDealer}).status, 200);
}

// 500 is the largest amount that needs no certificate. Above it, only the certificate issued to
// this account is accepted, and every refusal must carry the certificate wording rather than a
// generic one.
TEST_F(CashCalls, AboveTheLimitOnlyTheIssuedCertificateWillDo) {
  const struct {
    qint64 yuan;
    const char* cert;
    bool done;
  } cases[] = {
      {500, "", true},  // the limit itself needs none
      {501, "", false},
      {501, "FORGED", false},
      {501, "ISSUEDCERT", true},
  };
  // Issued before the loop so the forged case is refused while a real certificate exists for the
  // account.
  ASSERT_TRUE(IssueCertificate(kDealer, "ISSUEDCERT"));
  for (const auto& c : cases) {
    TWithdrawal w = Withdrawal(c.yuan, TCashSpeed::TwoDays, c.cert);
    const TMoneyResult result = WithdrawCash(*client_, w);
    EXPECT_EQ(result.Outcome, c.done ? TMoneyOutcome::Done : TMoneyOutcome::Refused)
        << c.yuan << " " << c.cert;
    if (!c.done) {
      EXPECT_TRUE(result.Message.contains(QStringLiteral("证书"))) << result.Message.toStdString();
    }
  }
}

// Every wrong try is refused, and the last allowed one returns the locked tips. After that, even
// the right password gets the locked tips and no money moves.
TEST_F(CashCalls, WrongPaymentPasswordsAreCountedAndLockTheTransfers) {
  TTransfer t;
  t.userName = kDealer;
  t.userId = kDealerId;
  t.to = kSupplier;
  t.fen = 100;
  t.remark = QStringLiteral("lock");
  const QByteArray balance = LedgerBalance(kDealer);
  for (int i = 1; i <= sb::kPayPasswordTries; ++i) {
    t.payDigest = PayPasswordDigest("wrong5678");
    // Cleared so TransferAccounts picks the order id itself rather than reusing the one written
    // back by the previous call.
    t.orderId.clear();
    const TMoneyResult result = TransferAccounts(*client_, t);
    EXPECT_EQ(result.Outcome, TMoneyOutcome::Refused) << i;
    if (i == sb::kPayPasswordTries) {
      EXPECT_EQ(result.Message, QString::fromUtf8(sb::kTipsPayPasswordLocked));
    }
  }
  t.payDigest = PayPasswordDigest("demo5678");
  t.orderId.clear();
  // The lock outlasts a correct password.
  EXPECT_EQ(TransferAccounts(*client_, t).Message, QString::fromUtf8(sb::kTipsPayPasswordLocked)) << "locked";
  // None of the refused or locked attempts touched the balance.
  EXPECT_EQ(LedgerBalance(kDealer), balance);
}

// A kept connection that dies after the platform carried the transfer out is no reason to send
// it again: the outcome is uncertain, one request arrived, and sending the same values again
// is answered as already submitted.
TEST_F(CashCalls, ALostReplyOnAKeptConnectionIsNotSentAgain) {
  TTransfer t;
  t.userName = kDealer;
  t.userId = kDealerId;
  t.payDigest = PayPasswordDigest("demo5678");
  t.to = kSupplier;
  t.fen = 150;
  t.remark = QStringLiteral("first");
  // This call must succeed so the next one travels on the kept connection.
  ASSERT_EQ(TransferAccounts(*client_, t).Outcome, TMoneyOutcome::Done);  // the connection is kept
  // Both hosts lose their next reply, so the reply is lost whichever host serves the call.
  for (char host : {'a', 'b'}) LoseRepliesAfterCommit(host, "/es/transfer_accounts", "drop", 1);
  // Counts are summed over both hosts, so a request that switched host is still counted.
  const qint64 before = sandbox_->requestCount('a') + sandbox_->requestCount('b');
  t.remark = QStringLiteral("second");
  t.orderId.clear();
  // Uncertain, and exactly one more request arrived: the client did not resend on its own.
  EXPECT_EQ(TransferAccounts(*client_, t).Outcome, TMoneyOutcome::Uncertain);
  EXPECT_EQ(sandbox_->requestCount('a') + sandbox_->requestCount('b'), before + 1) << "sent once";
  KeepReplies("/es/transfer_accounts");
  // The id the uncertain call used. Sent again with the same values after clearing, the call must
  // find the same id, and the platform answers duplicate.
  const QByteArray orderId = t.orderId;
  t.orderId.clear();
  EXPECT_EQ(TransferAccounts(*client_, t).Outcome, TMoneyOutcome::Duplicate);
  EXPECT_EQ(t.orderId, orderId) << "the kept order id";
  // A second execution would have added two more records under the same id.
  EXPECT_EQ(LedgerOrderIds(kDealer).count(orderId), 2) << "one debit and its fee";
}

// Many transfers at once between two fresh accounts, with replies lost after the commit at
// random: each uncertain one is sent again with the same values until the platform answers,
// and in the end each moved exactly once.
TEST_F(CashCalls, ManyTransfersAtOnceWithLostRepliesEachMoveExactlyOnce) {
  // Fresh accounts make the totals known from the start and keep other tests' records out of the
  // sums.
  const QByteArray a = "cash-stress-a@example.com";
  const QByteArray b = "cash-stress-b@example.com";
  // Recreates both accounts, copying the dealer's digests so the same sign-in and payment
  // passwords work for them.
  ASSERT_TRUE(SharedSandbox::Sql(
      "DELETE FROM accounts WHERE username IN ('" + a + "', '" + b +
      "'); INSERT INTO accounts (username, user_id, pass_digest, pay_pass_digest) SELECT '" + a +
      "', '30001', pass_digest, pay_pass_digest FROM accounts WHERE username = 'dealer@example.com'; "
      "INSERT INTO accounts (username, user_id, pass_digest, pay_pass_digest) SELECT '" +
      b + "', '30002', pass_digest, pay_pass_digest FROM accounts WHERE username = 'dealer@example.com';"));
  SetLedgerBalance(a, "1000.00");
  SetLedgerBalance(b, "1000.00");

  // 8 threads × 50 transfers = 400 transfers in all.
  constexpr int kThreads = 8;
  constexpr int kTransfers = 50;
  std::atomic<qint64> movedFen{0};
  std::atomic<int> uncertain{0};
  std::atomic<int> duplicates{0};
  std::atomic<int> failures{0};
  std::atomic<int> withLostReply{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread builds its own client over both hosts, so no connection is shared between
      // threads.
      THostList hosts;
      hosts.AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('a'));
      hosts.AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('b'));
      TPlatformClient platform(hosts);
      // Seeded by thread index, so amounts and injected faults repeat from run to run.
      QRandomGenerator random(static_cast<quint32>(t + 1));
      // Even threads send a→b and odd threads b→a. At most 4 × 50 × 200 fen = 400.00 plus fees
      // leaves each side, so neither 1000.00 balance runs dry.
      const bool fromA = t % 2 == 0;
      for (int i = 0; i < kTransfers; ++i) {
        TTransfer request;
        request.userName = fromA ? a : b;
        request.userId = fromA ? "30001" : "30002";
        request.payDigest = PayPasswordDigest("demo5678");
        request.to = fromA ? b : a;
        // bounded(200) yields 0 to 199, so amounts run from 1 to 200 fen.
        request.fen = 1 + random.bounded(200);
        request.remark = QStringLiteral("stress %1-%2").arg(t).arg(i);
        // Now and then the next reply of a host is lost after the money moved.
        if (random.bounded(4) == 0)
          LoseRepliesAfterCommit(random.bounded(2) == 0 ? 'a' : 'b', "/es/transfer_accounts",
                                 random.bounded(2) == 0 ? "drop" : "html", 1);
        // An uncertain result is retried up to attempt 19. An uncertain answer on attempt 20 falls
        // through and is counted as a failure.
        for (int attempt = 0;; ++attempt) {
          request.orderId.clear();  // the same values find the kept order id
          const TMoneyResult result = TransferAccounts(platform, request);
          if (result.Outcome == TMoneyOutcome::Uncertain && attempt < 20) {
            ++uncertain;
            continue;
          }
          if (result.Outcome == TMoneyOutcome::Duplicate) ++duplicates;
          // Any retry means an earlier reply was lost, so the final answer should be Duplicate;
          // 433 compares the two counts.
          if (attempt > 0) ++withLostReply;
          // Duplicate counts as moved, because the platform already carried out the earlier try.
          if (result.Outcome == TMoneyOutcome::Done || result.Outcome == TMoneyOutcome::Duplicate)
            movedFen += request.fen;
          else
            ++failures;
          break;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Switches off faults that were armed but never consumed by a call.
  KeepReplies("/es/transfer_accounts");

  EXPECT_EQ(failures.load(), 0);
  // With roughly one transfer in four arming a fault, 400 transfers should hit at least one lost
  // reply.
  EXPECT_GT(uncertain.load(), 0) << "some replies were lost";
  EXPECT_EQ(duplicates.load(), withLostReply.load())
      << "each transfer whose reply was lost is a duplicate once";
  // The two balances together lost exactly the fees: nothing moved twice, nothing was lost.
  const qint64 sum =
      *ParseYuan(QString::fromLatin1(LedgerBalance(a))) + *ParseYuan(QString::fromLatin1(LedgerBalance(b)));
  // 200000 fen is the two opening balances. Transfers between the accounts cancel out, so only one
  // fee per transfer is gone.
  EXPECT_EQ(sum, 200000 - kThreads * kTransfers * sb::kTransferFeeFen);
  const LoopbackReply check = LedgerCheck({a, b});
  EXPECT_EQ(check.status, 200) << check.body.constData();
  // Every transfer is one debit, one fee and one credit, under one order id.
  int transfersOut = 0;
  for (const QByteArray& account : {a, b})
    for (const QByteArray& record : LedgerRecords(account))
      if (record.startsWith('-') && record.contains(" transfer stress ")) ++transfersOut;
  EXPECT_EQ(transfersOut, kThreads * kTransfers);
  const QByteArrayList ids = LedgerOrderIds(a) + LedgerOrderIds(b);
  QMap<QByteArray, int> perOrder;
  // Only ids containing 'v', the serial form checked at 221, are counted, so records with other
  // ids are left out.
  for (const QByteArray& id : ids)
    if (id.contains('v')) ++perOrder[id];
  EXPECT_EQ(perOrder.size(), kThreads * kTransfers);
  for (auto it = perOrder.cbegin(); it != perOrder.cend(); ++it)
    EXPECT_EQ(it.value(), 3) << it.key().constData();
}

// The command line runs against the same fixture, so it shares the setup balance and the teardown
// that lifts faults and locks.
class CashCli : public CashCalls {
 protected:
  // Adds the sandbox home, the dealer account and reading passwords from stdin. The stdin text
  // gives the sign-in password, then the payment password for money commands.
  QStringList Args(const QStringList& command) const {
    return QStringList{"--home", sandbox_->homeDir()} + command +
           QStringList{"--account", QString::fromLatin1(kDealer), "--password-stdin"};
  }
};

TEST_F(CashCli, BalanceWithdrawAndTransferSayDoneRefusedOrUncertain) {
  SetLedgerBalance(kDealer, "100.00");
  // A balance query needs only the sign-in password.
  CliResult r = RunCli(Args({"balance"}), "demo1234\n");
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.lines(), QStringList{QStringLiteral("balance: 100.00")});

  r = RunCli(Args({"transfer", "--to", "supplier@example.com", "--amount", "1.5", "--remark", "cli"}),
             "demo1234\ndemo5678\n");
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // 100.00 − 1.50 = 98.50 and the balance is 98.40, so the transfer fee is 0.10.
  EXPECT_EQ(r.lines(), (QStringList{QStringLiteral("done: 转账成功！"), QStringLiteral("balance: 98.40")}));

  r = RunCli(Args({"withdraw", "--to", "payee@example.com", "--amount", "10", "--channel", "alipay",
                   "--speed", "48h"}),
             "demo1234\ndemo5678\n");
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The 10.00 withdrawal's fee sits inside the amount, so the balance drops by exactly 10.00, from
  // 98.40 to 88.40.
  EXPECT_EQ(r.lines().value(1), QStringLiteral("balance: 88.40"));

  r = RunCli(Args({"transfer", "--to", "supplier@example.com", "--amount", "90"}), "demo1234\ndemo5678\n");
  // 90.00 plus the fee exceeds 88.40. Exit code 1 marks a refusal by the platform.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.lines(),
            QStringList{QStringLiteral("refused: ") + QString::fromUtf8(sb::kTipsTransferNoFunds)});

  // Refused input: nothing is sent, not even the sign-in.
  r = RunCli(Args({"withdraw", "--to", "1234", "--amount", "10", "--channel", "tenpay", "--speed", "1m"}),
             "demo1234\ndemo5678\n");
  // Exit code 2 marks input refused locally: "1234" is rejected for the tenpay channel, and stderr
  // carries that channel's account wording.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("财付通账号"))) << r.err.toStdString();

  // A lost reply: uncertain with its order id; sent again with it, already submitted.
  for (char host : {'a', 'b'}) LoseRepliesAfterCommit(host, "/es/transfer_accounts", "drop", 1);
  r = RunCli(Args({"transfer", "--to", "supplier@example.com", "--amount", "2"}), "demo1234\ndemo5678\n");
  // Exit code 5 marks an uncertain outcome, and the output prints the order id to send again.
  EXPECT_EQ(r.exitCode, 5) << r.out.toStdString();
  const QRegularExpressionMatch id =
      QRegularExpression(QStringLiteral("order id (\\d{17}v10001)")).match(r.out);
  ASSERT_TRUE(id.hasMatch()) << r.out.toStdString();
  KeepReplies("/es/transfer_accounts");
  // Passing the printed id with --order-id makes the platform see the same order, so it answers
  // already submitted.
  r = RunCli(
      Args({"transfer", "--to", "supplier@example.com", "--amount", "2", "--order-id", id.captured(1)}),
      "demo1234\ndemo5678\n");
  EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("已经提交过"))) << r.out.toStdString();
  // 88.40 − 2.00 − 0.10 = 86.30 means the resend moved no money.
  EXPECT_EQ(LedgerBalance(kDealer), "86.30") << "one debit of 2.10";
  EXPECT_EQ(LedgerCheck({kDealer, kSupplier}).status, 200);
}

}  // namespace
}  // namespace lumora
