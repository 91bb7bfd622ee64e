// lumora-cli shops against lumora-sandbox.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include "sandbox/top/topstore.h"
#include "shopsandbox.h"
#include "support/clirunner.h"

namespace lumora {
namespace {

using test::CliResult;
using test::RunCli;

// Every test shares one sandbox per test binary; Start brings it up only on first use, and Reset
// puts the demo shops and sessions back and clears host faults, so no test sees another's rows.
class ShopsCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ShopSandbox::Start()) << test::ShopSandbox::Process().errorText().toStdString();
    ASSERT_TRUE(test::ShopSandbox::Reset());
  }
  // Runs lumora-cli's shops command against the sandbox's home folder, with the password fed on
  // stdin and ended by a newline as --password-stdin reads it.
  static CliResult Shops(const char* account, const QByteArray& password) {
    return RunCli(
        {"--home", test::ShopSandbox::Process().homeDir(), "shops", "--account", account, "--password-stdin"},
        password + '\n');
  }
};

// Anchored at both ends, so a field passes only if it is exactly one "YYYY-MM-DD HH:MM:SS"
// timestamp and nothing else.
const QRegularExpression kDate(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));

// Each shop prints seven tab-separated fields: nick, default mark, hosting text with the state in
// brackets, three date fields ("-" where there is none), and the session state.
TEST_F(ShopsCli, ListsEachShopOnOneLine) {
  const CliResult r = Shops("dealer@example.com", "demo1234");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  ASSERT_EQ(r.lines().size(), 2) << r.out.toStdString();

  const QStringList first = r.lines()[0].split(u'\t');
  ASSERT_EQ(first.size(), 7) << r.lines()[0].toStdString();
  EXPECT_EQ(first[0], QString::fromUtf8(sandbox::kTopDemoShop));
  EXPECT_EQ(first[1], QStringLiteral("default"));
  EXPECT_EQ(first[2], QStringLiteral("hosted (10)"));
  for (int field : {3, 4, 5}) EXPECT_TRUE(kDate.match(first[field]).hasMatch()) << first[field].toStdString();
  // Without --check the listing reports "unknown", even for a shop whose session lasts for many
  // days.
  EXPECT_EQ(first[6], QStringLiteral("unknown"));

  const QStringList second = r.lines()[1].split(u'\t');
  ASSERT_EQ(second.size(), 7) << r.lines()[1].toStdString();
  EXPECT_EQ(second[0], QString::fromUtf8(sandbox::kTopSecondShop));
  EXPECT_EQ(second[1], QStringLiteral("-"));
  EXPECT_EQ(second[2], QStringLiteral("not hosted (0)"));
  EXPECT_EQ(second[3], QStringLiteral("-"));
  for (int field : {4, 5}) EXPECT_TRUE(kDate.match(second[field]).hasMatch()) << second[field].toStdString();
  EXPECT_EQ(second[6], QStringLiteral("unknown"));
}

// A shop row with state -10 and an empty session: all three date fields print "-", and the empty
// session gives "needs authorisation" instead of "unknown".
TEST_F(ShopsCli, AShopWithoutSessionNeedsAuthorisation) {
  ASSERT_TRUE(test::ShopSandbox::Sql(
      "INSERT INTO shops (account_id, nick, state, session) SELECT id, '无授权的店', -10, '' FROM accounts "
      "WHERE username = 'supplier@example.com'"));
  const CliResult r = Shops("supplier@example.com", "demo1234");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  ASSERT_EQ(r.lines().size(), 1) << r.out.toStdString();
  EXPECT_EQ(r.lines()[0], QStringLiteral("无授权的店\t-\thosted (-10)\t-\t-\t-\tneeds authorisation"));
}

// Exit codes: 0 with no output for an account without shops, 1 with a message on stderr when
// sign-in is refused, 2 for a missing --password-stdin, 3 for a network failure.
TEST_F(ShopsCli, ExitCodes) {
  const CliResult none = Shops("13800138000", "demo1234");
  EXPECT_EQ(none.exitCode, 0) << none.err.toStdString();
  EXPECT_TRUE(none.lines().isEmpty());

  const CliResult refused = Shops("dealer@example.com", "wrong-password");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.lines().isEmpty());
  EXPECT_FALSE(refused.err.trimmed().isEmpty());

  const CliResult usage =
      RunCli({"--home", test::ShopSandbox::Process().homeDir(), "shops", "--account", "dealer@example.com"});
  EXPECT_EQ(usage.exitCode, 2);

  // Both hosts must drop, because the client can still get through while one host answers.
  ASSERT_TRUE(test::ShopSandbox::Process().setFault('a', "drop"));
  ASSERT_TRUE(test::ShopSandbox::Process().setFault('b', "drop"));
  const CliResult network = Shops("dealer@example.com", "demo1234");
  EXPECT_EQ(network.exitCode, 3) << network.err.toStdString();
}

}  // namespace
}  // namespace lumora
