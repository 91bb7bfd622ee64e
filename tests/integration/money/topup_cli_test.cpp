// lumora-cli topup against the shared lumora-sandbox: done, refused, uncertain and pending with
// their exit codes; the same order after a lost reply credits once; the Taobao buyer check.

#include <gtest/gtest.h>

#include <QStringList>

#include "integration/account/accountsandbox.h"
#include "integration/money/topupadmin.h"
#include "sandbox/platform/topup.h"
#include "support/clirunner.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using test::CliResult;
using test::RunCli;

class TopUpCli : public test::AccountSandboxTest {
 protected:
  // TearDown clears the lost-reply fault after every test, so a drop left behind by a test or by a
  // failed assertion does not reach later tests on the shared sandbox.
  void TearDown() override { NoLostReplies(); }
  static void NoLostReplies() {
    // The fault is reset on both hosts because the client may send a top-up to either one.
    for (const char* host : {"a", "b"})
      Admin("/admin/fault/after", {{"host", QString::fromLatin1(host)},
                                   {"path", QStringLiteral("/exe/saving_used_2")},
                                   {"mode", QStringLiteral("none")}});
  }
  // Every order from this fixture starts with '7'. NewTopUpOrder then appends 13 clock digits and
  // a two-digit serial, which gives a 16-character number.
  static QString NewOrder(const QString& amount, const QString& mode, const test::TAdminParams& more = {}) {
    return test::NewTopUpOrder(QLatin1Char('7'), amount, mode, more);
  }
  // This runs lumora-cli topup as the dealer, with the password sent on stdin. The extra arguments
  // in `more` follow the fixed ones, and `input` can hold more than one line when a second
  // password is needed.
  CliResult TopUp(const QString& order, const QStringList& more = {},
                  const QByteArray& input = "demo1234\n") const {
    return RunCli(QStringList{"--home", sandbox_->homeDir(), "topup", order, "--account",
                              "dealer@example.com", "--password-stdin"} +
                      more,
                  input);
  }
  // This counts the dealer's ledger lines of kind topup for the order. A result of 1 means the
  // order was credited once, and 0 means it was not credited.
  static int TopUpRecords(const QString& order) {
    return static_cast<int>(
        test::TopUpRecords(sandbox_->adminPort(), "dealer@example.com", order.toUtf8()).size());
  }
};

TEST_F(TopUpCli, DoneRefusedAndTheSameOrderAgain) {
  const QString number = NewOrder(QStringLiteral("8.80"), QStringLiteral("instant"));
  // The number is wrapped in Chinese text, so the CLI must pull the order number out of what was
  // typed before it sends anything.
  CliResult r = TopUp(QStringLiteral("订单号") + number);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith(QStringLiteral("done: ") + QString::fromUtf8(sb::kTipsTopUpCredited) +
                               QStringLiteral("; balance ")))
      << r.out.toStdString();
  r = TopUp(number);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith(QStringLiteral("done: (already submitted) "))) << r.out.toStdString();
  EXPECT_EQ(TopUpRecords(number), 1);

  // The demo order was already used by another account. The CLI reports this as a refusal and
  // exits with code 1.
  r = TopUp(QString::fromLatin1(sb::kTopUpDemoUsed));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out.trimmed(), QStringLiteral("refused: ") + QString::fromUtf8(sb::kTipsTopUpUsed));
  // Too short: a usage error, nothing sent.
  EXPECT_EQ(TopUp(QStringLiteral("123456789")).exitCode, 2);
}

TEST_F(TopUpCli, ALostReplyIsUncertainAndTheSameOrderAgainCreditsOnce) {
  const QString number = NewOrder(QStringLiteral("3"), QStringLiteral("instant"));
  // This sets count 1 on both hosts, so whichever host gets the call loses exactly one reply.
  for (const char* host : {"a", "b"})
    Admin("/admin/fault/after", {{"host", QString::fromLatin1(host)},
                                 {"path", QStringLiteral("/exe/saving_used_2")},
                                 {"mode", QStringLiteral("drop")},
                                 {"count", QStringLiteral("1")}});
  CliResult r = TopUp(number);
  // The platform commits the credit before the reply is lost. The CLI cannot tell this happened,
  // so it reports uncertain with exit code 5, yet the ledger already holds the record.
  EXPECT_EQ(r.exitCode, 5) << r.out.toStdString() << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith(QStringLiteral("uncertain: "))) << r.out.toStdString();
  EXPECT_EQ(TopUpRecords(number), 1);
  // The fault is cleared before the retry, so the second reply arrives and shows the order as
  // already submitted.
  NoLostReplies();
  r = TopUp(number);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith(QStringLiteral("done: (already submitted) "))) << r.out.toStdString();
  EXPECT_EQ(TopUpRecords(number), 1);
}

TEST_F(TopUpCli, APendingOrderIsPolledUntilCreditedOrReportedPending) {
  // This order needs two polls before it is credited. With --poll-seconds 0 the CLI polls without
  // waiting, so the output is one pending line followed by one done line.
  const QString number =
      NewOrder(QStringLiteral("2"), QStringLiteral("pending"), {{"polls", QStringLiteral("2")}});
  CliResult r = TopUp(number, {"--poll-seconds", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  ASSERT_EQ(r.lines().size(), 2) << r.out.toStdString();
  EXPECT_EQ(r.lines()[0], QStringLiteral("pending: ") + QString::fromUtf8(sb::kTipsTopUpAccepted));
  EXPECT_TRUE(r.lines()[1].startsWith(QStringLiteral("done: "))) << r.out.toStdString();
  EXPECT_EQ(TopUpRecords(number), 1);

  const QString slow =
      NewOrder(QStringLiteral("2"), QStringLiteral("pending"), {{"polls", QStringLiteral("1000")}});
  r = TopUp(slow, {"--poll-seconds", "0"});
  EXPECT_EQ(r.exitCode, 6) << r.out.toStdString();
  // value(1) returns an empty string when there is only one line, so a short output fails this
  // check instead of reading past the end of the list.
  EXPECT_TRUE(r.lines().value(1).startsWith(QStringLiteral("pending: "))) << r.out.toStdString();
  EXPECT_EQ(TopUpRecords(slow), 0);
}

TEST_F(TopUpCli, TheBuyerCheckSignsInToTaobaoAsTheBuyer) {
  // In verify mode, shop 1 means a buyer check for a Taobao buyer. Without --buyer-password-stdin
  // the CLI stops with exit code 1, names that option on stderr, and nothing is credited.
  const QString number = NewOrder(QStringLiteral("4"), QStringLiteral("verify"),
                                  {{"shop", QStringLiteral("1")}, {"buyer", QStringLiteral("lumora_buyer")}});
  CliResult r = TopUp(number);
  EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("--buyer-password-stdin"))) << r.err.toStdString();
  EXPECT_EQ(TopUpRecords(number), 0);
  // The first stdin line is the dealer's password and the second is the buyer's.
  r = TopUp(number, {"--buyer-password-stdin"}, "demo1234\ndemo1234\n");
  ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  EXPECT_TRUE(r.lines().last().startsWith(QStringLiteral("done: "))) << r.out.toStdString();
  EXPECT_EQ(TopUpRecords(number), 1);

  // A Paipai buyer needs the window: nothing is sent for step 2.
  const QString paipai = NewOrder(QStringLiteral("4"), QStringLiteral("verify"),
                                  {{"shop", QStringLiteral("2")}, {"buyer", QStringLiteral("10001234")}});
  // For a shop 2 buyer the CLI still exits with code 1 even though a buyer password is given, and
  // the order is not credited.
  r = TopUp(paipai, {"--buyer-password-stdin"}, "deha0196\njyvt2187yg\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(TopUpRecords(paipai), 0);
}

}  // namespace
}  // namespace lumora
