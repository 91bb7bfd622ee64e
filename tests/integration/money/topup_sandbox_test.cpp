// The platform's top-up orders as the sandbox keeps them: an order credits once, through the
// ledger with a finance record; step 2 only after a step-1 buyer check for the same account
// and order and after the buyer's web sign-in; a pending order credits after its polls.

#include <gtest/gtest.h>

#include <QByteArray>

#include "common/text/tags.h"
#include "integration/money/topupadmin.h"
#include "platformrequest.h"
#include "sandbox/platform/ledger.h"
#include "sandbox/platform/topup.h"

namespace lumora::test {
namespace {

namespace sb = lumora::sandbox;

class TopUpSandbox : public SandboxTest {
 protected:
  LoopbackReply Admin(const QByteArray& method, const QByteArray& path, const QByteArray& body = {}) const {
    return LoopbackRequest(sandbox.adminPort(), method, path, body);
  }
  void AddOrder(const QByteArray& form) const {
    const LoopbackReply reply = Admin("POST", "/admin/topup/order", form);
    ASSERT_EQ(reply.status, 200) << reply.body.constData();
  }
  LoopbackReply Redeem(const QByteArray& account, const QByteArray& order, const QByteArray& step) const {
    return Get("/exe/saving_used_2",
               SignedQuery("/exe/saving_used_2", "signpass", PasswordDigest(kDemoPassword),
                           {{"username", account}, {"orderid", order}, {"step", step}}));
  }
  LoopbackReply Ask(const QByteArray& account, const QByteArray& order) const {
    return Get("/exe/saving_tips", SignedQuery("/exe/saving_tips", "signpass", PasswordDigest(kDemoPassword),
                                               {{"username", account}, {"orderid", order}}));
  }
  QByteArrayList TopUpRecords(const QByteArray& account, const QByteArray& order) const {
    return test::TopUpRecords(sandbox.adminPort(), account, order);
  }
  QByteArray Balance(const QByteArray& account) const {
    const LoopbackReply ledger = Admin("GET", "/admin/ledger?account=" + account.toPercentEncoding());
    return ledger.body.split('\n').value(0);
  }
  void ExpectLedgerAddsUp() const {
    const LoopbackReply check = Admin("GET", "/admin/ledger/check");
    EXPECT_EQ(check.status, 200) << check.body.constData();
  }
  static QByteArray Status(const LoopbackReply& reply) {
    return TagText(reply.body, "<status>", "</status>");
  }
};

TEST_F(TopUpSandbox, AnInstantOrderCreditsOnceWithAFinanceRecord) {
  AddOrder("number=4000000000000001&amount=12.34&mode=instant");
  const LoopbackReply first = Redeem(kDealer, "4000000000000001", "1");
  EXPECT_EQ(Status(first), "1") << first.body.constData();
  EXPECT_EQ(TagText(first.body, "<balance>", "</balance>"), "1012.34");
  EXPECT_EQ(Balance(kDealer), "balance=1012.34");
  ASSERT_EQ(TopUpRecords(kDealer, "4000000000000001").size(), 1);
  EXPECT_TRUE(TopUpRecords(kDealer, "4000000000000001")[0].contains("\t12.34\t1012.34\ttopup\t"));

  // Sent again (a lost reply): the platform says it was done and moves nothing.
  const LoopbackReply again = Redeem(kDealer, "4000000000000001", "1");
  EXPECT_EQ(Status(again), "1");
  EXPECT_EQ(Tips(again), QByteArray(sb::kTipsDuplicateRequest));
  EXPECT_TRUE(again.body.contains("<duplicate>1</duplicate>"));
  EXPECT_EQ(TagText(again.body, "<balance>", "</balance>"), "1012.34");
  // Another account cannot use it.
  const LoopbackReply other = Redeem(kSupplier, "4000000000000001", "1");
  EXPECT_EQ(Status(other), "0");
  EXPECT_EQ(Tips(other), QByteArray(sb::kTipsTopUpUsed));
  EXPECT_EQ(Balance(kDealer), "balance=1012.34");
  EXPECT_EQ(TopUpRecords(kDealer, "4000000000000001").size(), 1);
  EXPECT_TRUE(TopUpRecords(kSupplier, "4000000000000001").isEmpty());
  ExpectLedgerAddsUp();
}

TEST_F(TopUpSandbox, RefusalsMoveNothing) {
  const struct {
    const char* account;
    const char* order;
    const char* step;
    const char* tips;
  } cases[] = {
      {"dealer@example.com", "4999999999999999", "1", sb::kTipsTopUpUnknown},
      {"dealer@example.com", "", "1", sb::kTipsTopUpUnknown},
      {"dealer@example.com", sb::kTopUpDemoInstant, "3", sb::kTipsTopUpBadStep},
      // An instant order has no step 2.
      {"dealer@example.com", sb::kTopUpDemoInstant, "2", sb::kTipsTopUpStep1First},
      // Used by the demo supplier before.
      {"dealer@example.com", sb::kTopUpDemoUsed, "1", sb::kTipsTopUpUsed},
  };
  for (const auto& c : cases) {
    const LoopbackReply reply = Redeem(c.account, c.order, c.step);
    EXPECT_EQ(Status(reply), "0") << c.order << " step " << c.step;
    EXPECT_EQ(Tips(reply), QByteArray(c.tips)) << c.order << " step " << c.step;
  }
  EXPECT_EQ(Balance(kDealer), "balance=1000.00");
}

TEST_F(TopUpSandbox, StepTwoOnlyAfterTheBuyerCheckAndTheBuyersSignIn) {
  AddOrder("number=4000000000000002&amount=20&mode=verify&shop=1&buyer=lumora_buyer");
  // Step 2 first: refused.
  EXPECT_EQ(Tips(Redeem(kDealer, "4000000000000002", "2")), QByteArray(sb::kTipsTopUpStep1First));
  const LoopbackReply check = Redeem(kDealer, "4000000000000002", "1");
  EXPECT_EQ(Status(check), "5") << check.body.constData();
  EXPECT_EQ(TagText(check.body, "<buyer>", "</buyer>"), "lumora_buyer");
  EXPECT_EQ(TagText(check.body, "<shop>", "</shop>"), "1");
  // The order is the dealer's now: the supplier's step 2 is refused.
  EXPECT_EQ(Tips(Redeem(kSupplier, "4000000000000002", "2")), QByteArray(sb::kTipsTopUpUsed));
  // Without the buyer's web sign-in: refused.
  EXPECT_EQ(Tips(Redeem(kDealer, "4000000000000002", "2")), QByteArray(sb::kTipsTopUpNotSignedIn));
  EXPECT_EQ(Balance(kDealer), "balance=1000.00");
  // A sign-in of another Taobao account proves nothing.
  ASSERT_EQ(Admin("POST", "/admin/web/signin_for_test", "nick=lumora_new_shop").status, 200);
  EXPECT_EQ(Tips(Redeem(kDealer, "4000000000000002", "2")), QByteArray(sb::kTipsTopUpNotSignedIn));
  ASSERT_EQ(Admin("POST", "/admin/web/signin_for_test", "nick=lumora_buyer").status, 200);
  const LoopbackReply credited = Redeem(kDealer, "4000000000000002", "2");
  EXPECT_EQ(Status(credited), "1") << credited.body.constData();
  EXPECT_EQ(Balance(kDealer), "balance=1020.00");
  // Step 1 again after the credit: the first answer, no second credit.
  EXPECT_EQ(Tips(Redeem(kDealer, "4000000000000002", "1")), QByteArray(sb::kTipsDuplicateRequest));
  EXPECT_EQ(TopUpRecords(kDealer, "4000000000000002").size(), 1);
  ExpectLedgerAddsUp();
}

TEST_F(TopUpSandbox, APendingOrderCreditsAfterItsPollsOrByTheAdmin) {
  AddOrder("number=4000000000000003&amount=5&mode=pending&polls=2");
  // Asked before it was submitted: nothing to tell.
  EXPECT_EQ(Status(Ask(kDealer, "4000000000000003")), "0");
  const LoopbackReply accepted = Redeem(kDealer, "4000000000000003", "1");
  EXPECT_EQ(Status(accepted), QByteArray::number(sb::kTopUpPendingStatus)) << accepted.body.constData();
  EXPECT_EQ(Tips(accepted), QByteArray(sb::kTipsTopUpAccepted));
  // Submitted again while pending: pending again, nothing moves.
  EXPECT_EQ(Status(Redeem(kDealer, "4000000000000003", "1")), QByteArray::number(sb::kTopUpPendingStatus));
  // Another account learns nothing of it.
  EXPECT_EQ(Status(Ask(kSupplier, "4000000000000003")), "0");

  const LoopbackReply firstPoll = Ask(kDealer, "4000000000000003");
  EXPECT_EQ(Status(firstPoll), "1");
  EXPECT_EQ(TagText(firstPoll.body, "<ok>", "</ok>"), "0");
  EXPECT_EQ(Balance(kDealer), "balance=1000.00");
  const LoopbackReply secondPoll = Ask(kDealer, "4000000000000003");
  EXPECT_EQ(TagText(secondPoll.body, "<ok>", "</ok>"), "1") << secondPoll.body.constData();
  EXPECT_EQ(TagText(secondPoll.body, "<balance>", "</balance>"), "1005.00");
  // Asked again: still complete, still once.
  EXPECT_EQ(TagText(Ask(kDealer, "4000000000000003").body, "<ok>", "</ok>"), "1");
  EXPECT_EQ(TopUpRecords(kDealer, "4000000000000003").size(), 1);

  // The admin route credits a pending order at once, and only a pending one.
  AddOrder("number=4000000000000004&amount=1.5&mode=pending&polls=100");
  EXPECT_EQ(Admin("POST", "/admin/topup/credit", "number=4000000000000004").status, 409) << "not submitted";
  Redeem(kDealer, "4000000000000004", "1");
  EXPECT_EQ(Admin("POST", "/admin/topup/credit", "number=4000000000000004").status, 200);
  EXPECT_EQ(Admin("POST", "/admin/topup/credit", "number=4000000000000004").status, 409) << "credited";
  EXPECT_EQ(Balance(kDealer), "balance=1006.50");
  ExpectLedgerAddsUp();
}

TEST_F(TopUpSandbox, ALostReplyThenTheSameOrderAgainCreditsOnce) {
  AddOrder("number=4000000000000005&amount=30&mode=instant");
  ASSERT_EQ(Admin("POST", "/admin/fault/after", "host=a&path=/exe/saving_used_2&mode=drop&count=1").status,
            200);
  const LoopbackReply lost = Redeem(kDealer, "4000000000000005", "1");
  EXPECT_FALSE(lost.received && lost.body.contains("<status>"));
  EXPECT_EQ(Balance(kDealer), "balance=1030.00") << "committed before the reply was lost";
  const LoopbackReply again = Redeem(kDealer, "4000000000000005", "1");
  EXPECT_EQ(Status(again), "1");
  EXPECT_TRUE(again.body.contains("<duplicate>1</duplicate>"));
  EXPECT_EQ(Balance(kDealer), "balance=1030.00");
  EXPECT_EQ(TopUpRecords(kDealer, "4000000000000005").size(), 1);
  ExpectLedgerAddsUp();
}

}  // namespace
}  // namespace lumora::test
