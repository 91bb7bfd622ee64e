// The order counts of /kd/notify against lumora-sandbox, through lumora-cli orders: what each
// side of an order sees, and how adding and moving orders changes it.

#include <gtest/gtest.h>

#include <QStringList>

#include "support/clirunner.h"
#include "support/sharedsandbox.h"

namespace lumora {
namespace {

using test::CliResult;
using test::RunCli;
using test::SharedSandbox;

// Every test here runs against the one shared sandbox. Changes made through the admin routes stay
// in place for the tests that follow.
class OrdersCli : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_ = SharedSandbox::Get();
    // Get returns null when the sandbox could not be started, and StartError then explains why.
    ASSERT_TRUE(sandbox_) << SharedSandbox::StartError().toStdString();
  }

  // This runs the orders command for the account, with the demo password sent on stdin.
  CliResult Orders(const QString& account) {
    return RunCli({"--home", sandbox_->homeDir(), "orders", "--account", account, "--password-stdin"},
                  "demo1234\n");
  }

  test::SandboxProcess* sandbox_ = nullptr;
};

TEST_F(OrdersCli, EachSideCountsItsOwnStatesAndAdminChangesShowAtOnce) {
  CliResult dealer = Orders(QStringLiteral("dealer@example.com"));
  ASSERT_EQ(dealer.exitCode, 0) << dealer.err.toStdString();
  // The dealer gets exactly six lines, in a fixed order. The numbers come from the sandbox's
  // seeded orders.
  EXPECT_EQ(dealer.lines(), (QStringList{"new orders: 0", "refunds pending: 0", "returns pending: 0",
                                         "shipped: 1", "refunds failed: 2", "returns failed: 3"}));
  CliResult supplier = Orders(QStringLiteral("supplier@example.com"));
  ASSERT_EQ(supplier.exitCode, 0) << supplier.err.toStdString();
  EXPECT_EQ(supplier.lines(), (QStringList{"new orders: 0", "refunds pending: 2", "returns pending: 0",
                                           "shipped: 0", "refunds failed: 0", "returns failed: 0"}));

  // Three new orders for the supplier, and one of its refund requests handled.
  const QByteArray added = SharedSandbox::Admin("/admin/orders", {{"supplier", "supplier@example.com"},
                                                                  {"dealer", "dealer@example.com"},
                                                                  {"state", "new"},
                                                                  {"count", "3"}});
  // A successful admin reply starts with "ids=" followed by the new order ids.
  EXPECT_TRUE(added.startsWith("ids=")) << added.toStdString();
  const QByteArray refund =
      SharedSandbox::Value("SELECT id FROM orders WHERE state = 'refund_pending' ORDER BY id LIMIT 1");
  ASSERT_FALSE(refund.isEmpty());
  SharedSandbox::Admin("/admin/orders/state", {{"id", QString::fromLatin1(refund)}, {"state", "done"}});

  supplier = Orders(QStringLiteral("supplier@example.com"));
  ASSERT_EQ(supplier.exitCode, 0) << supplier.err.toStdString();
  // Only the changed counts are checked, so contains is used rather than comparing the whole list.
  EXPECT_TRUE(supplier.lines().contains(QStringLiteral("new orders: 3")));
  EXPECT_TRUE(supplier.lines().contains(QStringLiteral("refunds pending: 1")));
  // The new orders are the supplier's to handle: the dealer's counts stay.
  dealer = Orders(QStringLiteral("dealer@example.com"));
  // The dealer is also a party to the three new orders, yet its new-orders count stays at 0.
  EXPECT_TRUE(dealer.lines().contains(QStringLiteral("new orders: 0")));
  EXPECT_TRUE(dealer.lines().contains(QStringLiteral("shipped: 1")));
}

// With a wrong password the command exits with code 1 and prints no counts.
TEST_F(OrdersCli, AWrongPasswordGetsNoCounts) {
  const CliResult r =
      RunCli({"--home", sandbox_->homeDir(), "orders", "--account", "dealer@example.com", "--password-stdin"},
             "wrong-password\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(r.out.contains(QStringLiteral("shipped")));
}

TEST_F(OrdersCli, ShopOptionsAreChangedAndReadBackWithTheirLineBreaks) {
  // These are the shared arguments for reading and changing the options of the dealer's demo shop.
  // Each test case appends its own --set arguments.
  const QStringList base{"--home",
                         sandbox_->homeDir(),
                         "shops",
                         "options",
                         "--account",
                         "dealer@example.com",
                         "--password-stdin",
                         "--shop",
                         "lumora_demo_shop"};
  // In C++ "\\n" is a backslash followed by n, not a line break. The CLI turns that pair into a
  // line break before it sends the comment.
  CliResult r = RunCli(base + QStringList{"--set", "delay=120", "--set", "partsend=1", "--set",
                                          "comment=第一行 & more\\n第二行"},
                       "demo1234\n");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The read-back also shows autocomment, which was not set here, and prints the stored line break
  // as a backslash and n again.
  EXPECT_EQ(r.lines(), (QStringList{"delay: 120", "partsend: 1", "autocomment: 1",
                                    QStringLiteral("comment: 第一行 & more\\n第二行")}));
  // In the sandbox's table the line break appears as the text "#13#10" between the two Chinese
  // lines. The "&" is stored as is.
  EXPECT_EQ(SharedSandbox::Value("SELECT comment_text FROM shop_configs"),
            QStringLiteral("第一行 & more#13#10第二行").toUtf8());

  // The platform's range check, and a shop that is not the account's.
  r = RunCli(base + QStringList{"--set", "delay=241"}, "demo1234\n");
  // The platform refuses 241 with exit code 1, and its message names 240.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(QStringLiteral("240"))) << r.err.toStdString();
  r = RunCli({"--home", sandbox_->homeDir(), "shops", "options", "--account", "dealer@example.com",
              "--password-stdin", "--shop", "somebody_else"},
             "demo1234\n");
  // A shop that does not belong to the account is refused the same way, with exit code 1.
  EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
}  // namespace lumora
