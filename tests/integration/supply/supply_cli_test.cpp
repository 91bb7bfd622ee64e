// lumora-cli supply against lumora-sandbox.

#include <gtest/gtest.h>

#include "sandbox/top/topitemstore.h"
#include "support/clirunner.h"
#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"

namespace lumora {
namespace {

using test::CliResult;
using test::RunCli;

// Each test runs the lumora-cli supply command as a child process against the shared sandbox and
// then checks its exit code, its stdout or stderr text, and the sandbox's products table.
class SupplyCliTest : public testing::Test {
 protected:
  void SetUp() override {
    sandbox_ = test::SharedSandbox::Get();
    ASSERT_TRUE(sandbox_) << test::SharedSandbox::StartError().toStdString();
    // SKU rows are deleted first because their subquery finds codes through the listed products;
    // deleting the products first would leave those SKUs behind with nothing left to match them.
    ASSERT_TRUE(
        test::SharedSandbox::Sql("DELETE FROM product_skus WHERE code IN "
                                 "(SELECT code FROM products WHERE listed = 1)"));
    ASSERT_TRUE(test::SharedSandbox::Sql("DELETE FROM products WHERE listed = 1"));
  }

  // The item is always passed as a tmall link built from its numeric id. The default input is a
  // single password line for --password-stdin, and a test can pass a second line when the item
  // needs another sign-in.
  CliResult Supply(const char* account, int64_t item, const char* price, const char* category,
                   const QByteArray& input = "demo1234\n") {
    return RunCli(QStringList{"--home", sandbox_->homeDir(), "supply", "--account",
                              QString::fromLatin1(account), "--password-stdin", "--link",
                              QStringLiteral("https://detail.tmall.com/item.htm?id=%1").arg(item), "--price",
                              QString::fromLatin1(price), "--category", QString::fromUtf8(category)},
                  input);
  }
  // Gives one "shop_product_id:supplier:type_big" entry for each listed product still pending,
  // joined by spaces, so a test can compare every listing at once.
  static QByteArray Listed() {
    return test::SharedSandbox::Value(
        "SELECT group_concat(shop_product_id || ':' || supplier || ':' || type_big, ' ') "
        "FROM products WHERE listed = 1 AND pending = 1");
  }

  test::SandboxProcess* sandbox_ = nullptr;
};

TEST_F(SupplyCliTest, ListsAnItemOfTheOwnShopByCategoryNameOrId) {
  const CliResult r = Supply("supplier@example.com", sandbox::kTopSupplyLightItem, "99.99", "服装/女装");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("供货成功，商品正在审核中！"))) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("code: LMR"))) << r.out.toStdString();
  EXPECT_EQ(Listed(), QByteArray::number(qint64(sandbox::kTopSupplyLightItem)) + ":supplier@example.com:1");

  // The category is given as ids this time, and a different item is used so the first listing
  // cannot make the platform refuse it as a duplicate.
  const CliResult again = Supply("supplier@example.com", sandbox::kTopSupplySkuItem, "50", "2/201");
  ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
}

TEST_F(SupplyCliTest, RefusalsExitOneAndSendNothing) {
  // The cases cover four refusals: a dealer with no supply right, a forbidden category, a price
  // not below market, and a price with three decimals.
  const struct {
    const char* account;
    int64_t item;
    const char* price;
    const char* text;
  } cases[] = {
      {"dealer@example.com", sandbox::kTopSupplySkuItem, "50", "您没有供货权限，请联系Lumora官方申请！"},
      {"supplier@example.com", sandbox::kTopSupplyForbiddenItem, "50", "该类目商品禁止供货！"},
      {"supplier@example.com", sandbox::kTopSupplySkuItem, "100", "供货价必须小于市场价！"},
      {"supplier@example.com", sandbox::kTopSupplySkuItem, "99.999", "请设置正确的进价（最多两位小数）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Every case uses the valid category "1/101", so the refusal can only come from the field that
    // case changes.
    const CliResult r = Supply(c.account, c.item, c.price, "1/101");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.text))) << r.err.toStdString();
  }
  EXPECT_EQ(Listed(), "");
}

// The second stdin line is the Taobao password for the seller of an item from another shop.
TEST_F(SupplyCliTest, AnotherSellersItemNeedsItsTaobaoSignInFromTheSecondLine) {
  // Signed in, the item is read and then refused for its platform outer id.
  const CliResult signedIn =
      Supply("supplier@example.com", sandbox::kTopSecondShopItem, "20", "1/101", "demo1234\ndemo1234\n");
  EXPECT_EQ(signedIn.exitCode, 1);
  EXPECT_TRUE(signedIn.err.contains(QStringLiteral("Lumora铺货商品禁止二次供货！")))
      << signedIn.err.toStdString();

  // A refused sign-in stops before the item is read.
  const CliResult refused =
      Supply("supplier@example.com", sandbox::kTopSecondShopItem, "20", "1/101", "demo1234\nwrong-pass\n");
  EXPECT_EQ(refused.exitCode, 1);
  // A refused sign-in must fail before the item is read, so no item refusal text, which contains
  // "禁止", may appear.
  EXPECT_FALSE(refused.err.contains(QStringLiteral("禁止"))) << refused.err.toStdString();

  // Without the second line the command cannot go on.
  EXPECT_EQ(Supply("supplier@example.com", sandbox::kTopSecondShopItem, "20", "1/101").exitCode, 2);
  EXPECT_EQ(Listed(), "");
}

TEST_F(SupplyCliTest, UsageErrors) {
  // "1" has no sub-category part and "1/999" names an unknown sub-category; both are usage errors
  // with exit code 2, and neither lists anything.
  EXPECT_EQ(Supply("supplier@example.com", sandbox::kTopSupplySkuItem, "50", "1").exitCode, 2);
  EXPECT_EQ(Supply("supplier@example.com", sandbox::kTopSupplySkuItem, "50", "1/999").exitCode, 2);
  EXPECT_EQ(Listed(), "");
}

}  // namespace
}  // namespace lumora
