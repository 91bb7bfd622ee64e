// lumora-cli shops bind against lumora-sandbox: a new shop, a member without a shop, the limit.

#include <gtest/gtest.h>

#include <QStringList>

#include "common/crypto/base64.h"
#include "integration/shops/shopsandbox.h"
#include "sandbox/top/topstore.h"
#include "sandbox/web/webaccounts.h"
#include "support/clirunner.h"
#include "support/sharedsandbox.h"

namespace lumora {
namespace {

using test::CliResult;
using test::RunCli;

// Each test starts from a reset shop sandbox. Any earlier authorization for lumora_new_shop is
// removed and the container counters are reset, so the gets and posts counts start at zero.
class BindCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ShopSandbox::Start()) << test::ShopSandbox::Process().errorText().toStdString();
    ASSERT_TRUE(test::ShopSandbox::Reset());
    ASSERT_TRUE(test::ShopSandbox::Sql("DELETE FROM top_authorizations WHERE nick = 'lumora_new_shop'"));
    test::SharedSandbox::Admin("/admin/top/container", {{"reset", QStringLiteral("1")}});
  }
  static QString Home() { return test::ShopSandbox::Process().homeDir(); }
  // stdin carries the account password first, then the shop's password.
  static CliResult Bind(const char* nick) {
    return RunCli({"--home", Home(), "shops", "bind", "--account", "dealer@example.com", "--password-stdin",
                   "--taobao", nick},
                  "demo1234\ndemo1234\n");
  }
  // Lists the dealer's shops one per line; the test fails if the command does not exit with 0.
  static QStringList Shops() {
    const CliResult r = RunCli(
        {"--home", Home(), "shops", "--account", "dealer@example.com", "--password-stdin"}, "demo1234\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.lines();
  }
  // The counts in the container's stats show whether any request reached it.
  static QByteArray ContainerStats() {
    return test::LoopbackRequest(test::ShopSandbox::Process().adminPort(), "GET", "/admin/top/container")
        .body.trimmed();
  }
};

// Bind must print one line of seven tab fields, with the nick first and the hosting state third.
// The listing then shows three shops, and its last line equals the line bind printed.
TEST_F(BindCli, BindsANewShopThatShopsThenLists) {
  const CliResult r = Bind(sandbox::kWebNewShop);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  ASSERT_EQ(r.lines().size(), 1) << r.out.toStdString();
  const QStringList fields = r.lines()[0].split(u'\t');
  ASSERT_EQ(fields.size(), 7);
  EXPECT_EQ(fields[0], QString::fromUtf8(sandbox::kWebNewShop));
  EXPECT_EQ(fields[2], QStringLiteral("not hosted (0)"));

  const QStringList shops = Shops();
  ASSERT_EQ(shops.size(), 3);
  EXPECT_EQ(shops[2], r.lines()[0]);
  // The platform holds a session TOP issued for the shop.
  const QByteArray stored =
      Base64Decode(test::ShopSandbox::Value("SELECT session FROM shops WHERE nick = 'lumora_new_shop'"));
  // The stored value is Base64. After decoding, the text after "&session=" (9 characters) up to
  // the next & must be a session that top_sessions holds for the new shop.
  const QByteArray session = stored.mid(stored.indexOf("&session=") + 9).split('&').first();
  EXPECT_EQ(test::ShopSandbox::Value("SELECT nick FROM top_sessions WHERE session = '" + session + "'"),
            QByteArray(sandbox::kWebNewShop));
}

TEST_F(BindCli, AMemberWithoutShopIsRefusedAndNothingIsAdded) {
  // A member without a shop is refused with exit code 1, and the dealer's list stays at two shops.
  const CliResult r = Bind(sandbox::kWebBuyer);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(QStringLiteral("该帐号没有开店！"))) << r.err.toStdString();
  EXPECT_EQ(Shops().size(), 2);
}

TEST_F(BindCli, ASixthShopIsRefusedBeforeTaobaoIsAsked) {
  // Three inserted shops bring the dealer to five. The sixth is then refused with exit code 1,
  // while the container counts stay at zero.
  ASSERT_TRUE(
      test::ShopSandbox::Sql("INSERT INTO shops (account_id, nick) SELECT id, 'cli_shop_3' FROM accounts "
                             "WHERE username = 'dealer@example.com';"
                             "INSERT INTO shops (account_id, nick) SELECT id, 'cli_shop_4' FROM accounts "
                             "WHERE username = 'dealer@example.com';"
                             "INSERT INTO shops (account_id, nick) SELECT id, 'cli_shop_5' FROM accounts "
                             "WHERE username = 'dealer@example.com';"));
  const CliResult r = Bind(sandbox::kWebNewShop);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(QStringLiteral("绑定店铺数量超限，最多5个！"))) << r.err.toStdString();
  EXPECT_EQ(ContainerStats(), "container gets=0 posts=0 quote=single");
  EXPECT_EQ(Shops().size(), 5);
}

TEST_F(BindCli, WithoutTheTaobaoPasswordLineItIsAUsageError) {
  // With only the account password line, the command fails with exit code 2 and the container
  // receives no request.
  const CliResult r = RunCli({"--home", Home(), "shops", "bind", "--account", "dealer@example.com",
                              "--password-stdin", "--taobao", sandbox::kWebNewShop},
                             "demo1234\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("no Taobao password"))) << r.err.toStdString();
  EXPECT_EQ(ContainerStats(), "container gets=0 posts=0 quote=single");
}

}  // namespace
}  // namespace lumora
