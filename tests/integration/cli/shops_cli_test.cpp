// lumora-cli shops and top call against lumora-sandbox.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "integration/shops/shopsandbox.h"
#include "sandbox/platform/faults.h"
#include "sandbox/top/topstore.h"
#include "support/clirunner.h"

namespace lumora {
namespace {

using test::CliResult;
using test::RunCli;

class ShopsCli : public ::testing::Test {
 protected:
  // Reset runs before each test because tests here insert shops, set faults and refuse paths on
  // the shared sandbox.
  void SetUp() override {
    ASSERT_TRUE(test::ShopSandbox::Start()) << test::ShopSandbox::Process().errorText().toStdString();
    ASSERT_TRUE(test::ShopSandbox::Reset());
  }
  // The password is sent as the one line that --password-stdin reads.
  static CliResult Shops(const char* account, const QByteArray& password) {
    return RunCli(
        {"--home", test::ShopSandbox::Process().homeDir(), "shops", "--account", account, "--password-stdin"},
        password + '\n');
  }
};

// The anchors require the whole field to be one date and time, so a field with extra text around
// the date fails.
const QRegularExpression kDate(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));

TEST_F(ShopsCli, ListsEachShopOnOneLine) {
  const CliResult r = Shops("dealer@example.com", "demo1234");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The dealer's two shops come in a fixed order: the demo shop first, then the second shop.
  ASSERT_EQ(r.lines().size(), 2) << r.out.toStdString();

  const QStringList first = r.lines()[0].split(u'\t');
  ASSERT_EQ(first.size(), 7) << r.lines()[0].toStdString();
  EXPECT_EQ(first[0], QString::fromUtf8(sandbox::kTopDemoShop));
  EXPECT_EQ(first[1], QStringLiteral("default"));
  EXPECT_EQ(first[2], QStringLiteral("hosted (10)"));
  // The demo shop carries dates in fields 3 to 5. The last field stays "unknown" because a plain
  // listing does not probe sessions; --check fills it in
  // CheckProbesEverySessionAndRenewsAnExpiredOne.
  for (int field : {3, 4, 5}) EXPECT_TRUE(kDate.match(first[field]).hasMatch()) << first[field].toStdString();
  EXPECT_EQ(first[6], QStringLiteral("unknown"));

  const QStringList second = r.lines()[1].split(u'\t');
  ASSERT_EQ(second.size(), 7) << r.lines()[1].toStdString();
  EXPECT_EQ(second[0], QString::fromUtf8(sandbox::kTopSecondShop));
  EXPECT_EQ(second[1], QStringLiteral("-"));
  EXPECT_EQ(second[2], QStringLiteral("not hosted (0)"));
  // For the shop that is not hosted, field 3 is "-" instead of a date.
  EXPECT_EQ(second[3], QStringLiteral("-"));
  for (int field : {4, 5}) EXPECT_TRUE(kDate.match(second[field]).hasMatch()) << second[field].toStdString();
  EXPECT_EQ(second[6], QStringLiteral("unknown"));
}

TEST_F(ShopsCli, AShopWithoutSessionNeedsAuthorisation) {
  ASSERT_TRUE(test::ShopSandbox::Sql(
      "INSERT INTO shops (account_id, nick, state, session) SELECT id, '无授权的店', -10, '' FROM accounts "
      "WHERE username = 'supplier@example.com'"));
  const CliResult r = Shops("supplier@example.com", "demo1234");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // After the supplier's demo shop.
  ASSERT_EQ(r.lines().size(), 2) << r.out.toStdString();
  // With no session, all three date fields print "-" and the last field reads "needs
  // authorisation".
  EXPECT_EQ(r.lines()[1], QStringLiteral("无授权的店\t-\thosted (-10)\t-\t-\t-\tneeds authorisation"));
}

TEST_F(ShopsCli, ExitCodes) {
  // This account signs in but has no shops: nothing is printed and the exit code is still 0.
  const CliResult none = Shops("13800138000", "demo1234");
  EXPECT_EQ(none.exitCode, 0) << none.err.toStdString();
  EXPECT_TRUE(none.lines().isEmpty());

  const CliResult refused = Shops("dealer@example.com", "wrong-password");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.lines().isEmpty());
  EXPECT_FALSE(refused.err.trimmed().isEmpty());

  const CliResult usage =
      RunCli({"--home", test::ShopSandbox::Process().homeDir(), "shops", "--account", "dealer@example.com"});
  // Without --password-stdin the command is a usage error, as the other commands are.
  EXPECT_EQ(usage.exitCode, 2);

  ASSERT_TRUE(test::ShopSandbox::Process().setFault('a', "drop"));
  ASSERT_TRUE(test::ShopSandbox::Process().setFault('b', "drop"));
  const CliResult network = Shops("dealer@example.com", "demo1234");
  // With both faults set to drop, the listing cannot complete and exits 3. Reset in SetUp clears
  // these faults before the next test.
  EXPECT_EQ(network.exitCode, 3) << network.err.toStdString();
}

CliResult TopCall(const QStringList& callArgs) {
  // The account and password are fixed. callArgs supplies --shop, then the TOP method, then
  // NAME=VALUE parameters.
  return RunCli(QStringList{"--home", test::ShopSandbox::Process().homeDir(), "top", "call", "--account",
                            "dealer@example.com", "--password-stdin"} +
                    callArgs,
                "demo1234\n");
}

// The platform's session string of a shop, decoded.
QByteArray PlatformSession(const char* nick) {
  // The shops table keeps the session string Base64-encoded. Decoded, it starts "key=…&session=…",
  // the shape ARenewalThePlatformRefusesIsKeptLocallyAndSentAgain builds a prefix from.
  return QByteArray::fromBase64(
      test::ShopSandbox::Value(QByteArray("SELECT session FROM shops WHERE nick = '") + nick + "'"));
}

TEST_F(ShopsCli, CheckProbesEverySessionAndRenewsAnExpiredOne) {
  const QByteArray before = PlatformSession(sandbox::kTopSecondShop);
  ASSERT_TRUE(before.contains("session=")) << before.toStdString();
  const CliResult r = RunCli({"--home", test::ShopSandbox::Process().homeDir(), "shops", "--check",
                              "--account", "dealer@example.com", "--password-stdin"},
                             "demo1234\n");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  ASSERT_EQ(r.lines().size(), 2) << r.out.toStdString();
  // Both shops probe as valid, including the second one, whose session the check had to renew
  // first.
  EXPECT_TRUE(r.lines()[0].endsWith(QStringLiteral("\tvalid"))) << r.lines()[0].toStdString();
  EXPECT_TRUE(r.lines()[1].endsWith(QStringLiteral("\tvalid"))) << r.lines()[1].toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("lumora_demo_shop_2 was renewed and stored")))
      << r.err.toStdString();
  const QByteArray after = PlatformSession(sandbox::kTopSecondShop);
  EXPECT_NE(after, before) << "the renewed session reached the platform";
  EXPECT_TRUE(after.contains("session=6100")) << after.toStdString();
  // Storing the renewed session for the second shop must not move the default marker onto it.
  EXPECT_EQ(test::ShopSandbox::Value("SELECT is_default FROM shops WHERE nick = 'lumora_demo_shop_2'"), "0")
      << "the default shop stays where it was";
}

TEST_F(ShopsCli, TopCallSignsWithTheShopSessionAndPrintsTheReply) {
  struct Case {
    const char* name;
    QStringList args;
    int exitCode;
    const char* inOut;
    const char* inErr;
  };
  // Only a TOP refusal prints both the reply on standard output and a message on standard error.
  // The unknown shop exits 1 while naming the shop; a missing --shop or a parameter without '='
  // exits 2.
  const Case cases[] = {
      {"seller of the shop, nick in another letter case",
       {"--shop", "LUMORA_DEMO_SHOP", "taobao.user.seller.get", "fields=user_id,nick"},
       0,
       "<nick>lumora_demo_shop</nick>",
       ""},
      {"TOP refuses: reply printed, message and exit code 1",
       {"--shop", "lumora_demo_shop", "taobao.item.get", "num_iid=1", "fields=title"},
       1,
       "<error_response>",
       "商品不存在或已被删除"},
      {"a shop the account does not have", {"--shop", "nobody", "taobao.user.seller.get"}, 1, "", "nobody"},
      {"no shop given", {"taobao.user.seller.get"}, 2, "", "--shop"},
      {"parameter without a value",
       {"--shop", "lumora_demo_shop", "taobao.user.seller.get", "fields"},
       2,
       "",
       "NAME=VALUE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = TopCall(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.inOut))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.inErr))) << r.err.toStdString();
    // An empty inOut is tested as *c.inOut == 0. The empty-stderr check below therefore runs only
    // for the successful case with a reply, whose standard error must stay silent.
    if (c.exitCode != 0 || *c.inOut == 0) continue;
    EXPECT_TRUE(r.err.isEmpty()) << "nothing but the reply: " << r.err.toStdString();
  }
}

TEST_F(ShopsCli, TopCallRenewsAnExpiredSessionAndStoresIt) {
  const QByteArray before = PlatformSession(sandbox::kTopSecondShop);
  const CliResult r = TopCall({"--shop", "lumora_demo_shop_2", "taobao.user.seller.get", "fields=nick"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("<nick>lumora_demo_shop_2</nick>"))) << r.out.toStdString();
  // The second shop's expired session is renewed inside the call itself, with no --check run
  // first.
  EXPECT_TRUE(r.err.contains(QStringLiteral("renewed and stored"))) << r.err.toStdString();
  EXPECT_NE(PlatformSession(sandbox::kTopSecondShop), before);

  // The next call uses the stored session without renewing it again.
  const CliResult again = TopCall({"--shop", "lumora_demo_shop_2", "taobao.user.seller.get", "fields=nick"});
  ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
  // The second call finds the stored session valid, so it says nothing about renewing.
  EXPECT_FALSE(again.err.contains(QStringLiteral("renewed"))) << again.err.toStdString();
}

// Every file under the folder, read whole.
QList<std::pair<QString, QByteArray>> FilesUnder(const QString& folder) {
  QList<std::pair<QString, QByteArray>> files;
  // QDir::Hidden includes dot-files and the walk goes into subfolders. A file that cannot be
  // opened is skipped without notice.
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly)) files.append({file.fileName(), file.readAll()});
  }
  return files;
}

// The platform's store refuses the renewed session: the command says so, keeps the session in
// the account's local record (enciphered, owner-only) and works on with it; the next run sends
// it to the platform again.
TEST_F(ShopsCli, ARenewalThePlatformRefusesIsKeptLocallyAndSentAgain) {
  const QString home = test::ShopSandbox::Process().homeDir();
  const QByteArray before = PlatformSession(sandbox::kTopSecondShop);
  // From here the sandbox refuses the path through which the CLI hands a renewed session to the
  // platform, until the second refusePath call below.
  ASSERT_TRUE(test::ShopSandbox::Process().refusePath("/kd/shop_seller_edit", true));
  QStringList check = {"--home", home};
  check << "shops"
        << "--check"
        << "--account"
        << "dealer@example.com"
        << "--password-stdin";
  const CliResult r = RunCli(check, "demo1234\n");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  ASSERT_EQ(r.lines().size(), 2) << r.out.toStdString();
  // The refused upload does not fail the check: the exit code is 0 and the shop still probes
  // valid.
  EXPECT_TRUE(r.lines()[1].endsWith(QStringLiteral("\tvalid"))) << r.lines()[1].toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("warning: the session of lumora_demo_shop_2 was renewed but the "
                                            "platform did not store it: ") +
                             QString::fromUtf8(sandbox::kTipsStoreOff)))
      << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("kept locally"))) << r.err.toStdString();
  // The platform's stored string is unchanged by the refused upload.
  EXPECT_EQ(PlatformSession(sandbox::kTopSecondShop), before) << "the platform kept its old copy";

  // What TOP now takes for the shop: the only valid session and refresh token.
  const QByteArray session =
      test::ShopSandbox::Value("SELECT session FROM top_sessions WHERE nick = 'lumora_demo_shop_2'");
  const QByteArray token =
      test::ShopSandbox::Value("SELECT refresh_token FROM top_sessions WHERE nick = 'lumora_demo_shop_2'");
  ASSERT_FALSE(session.isEmpty());
  // The trailing '&' ends the session value, so a session that is only a prefix of the old one
  // cannot match by accident.
  ASSERT_FALSE(before.contains(QByteArray("session=" + session + '&'))) << "renewed";
  // No file under the home holds it in the clear, nor the Base64 session string.
  // The session string starts "key=" + application key + "&session=" + session: its Base64
  // up to a whole group of three bytes.
  QFile config(home + QStringLiteral("/config.ini"));
  ASSERT_TRUE(config.open(QIODevice::ReadOnly));
  const QRegularExpressionMatch appKey =
      QRegularExpression(QStringLiteral("TOPAppKey=(\\d+)")).match(QString::fromUtf8(config.readAll()));
  ASSERT_TRUE(appKey.hasMatch());
  const QByteArray start = "key=" + appKey.captured(1).toUtf8() + "&session=" + session;
  // The prefix is cut to a multiple of three bytes so its Base64 matches the full string's Base64
  // exactly. A 40-byte start is cut to 39 bytes, which give 52 characters with no padding, the
  // same as the first 52 characters of the whole string's encoding.
  const QByteArray base64 = start.left(start.size() - start.size() % 3).toBase64();
  bool keptSomewhere = false;
  for (const auto& [path, content] : FilesUnder(home)) {
    // Neither the session nor the refresh token may appear as plain bytes in any file under the
    // home, logs included.
    EXPECT_FALSE(content.contains(session)) << path.toStdString() << " holds the session";
    EXPECT_FALSE(content.contains(token)) << path.toStdString() << " holds the refresh token";
    // The platform's request logs are checked for the session string by the logs' own tests.
    if (!path.contains(QStringLiteral("/logs/"))) {
      EXPECT_FALSE(content.contains(base64)) << path.toStdString() << " holds the session string";
    }
    // The file holding the pending record must give no read or write permission to group or
    // others. keptSomewhere then proves that such a file exists.
    if (content.contains("PendingTOPSessions")) {
      keptSomewhere = true;
      EXPECT_EQ(QFile::permissions(path) &
                    (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                QFile::Permissions())
          << path.toStdString();
    }
  }
  EXPECT_TRUE(keptSomewhere);

  // The next call works with the local session (the platform's copy is spent) and tries the
  // upload again.
  const CliResult call = TopCall({"--shop", "lumora_demo_shop_2", "taobao.user.seller.get", "fields=nick"});
  ASSERT_EQ(call.exitCode, 0) << call.err.toStdString();
  EXPECT_TRUE(call.out.contains(QStringLiteral("<nick>lumora_demo_shop_2</nick>"))) << call.out.toStdString();
  // The store is still refused, so this call again renews nothing on the platform but warns once
  // more.
  EXPECT_TRUE(call.err.contains(QStringLiteral("did not store it"))) << call.err.toStdString();

  // The store is back: the next run hands the kept session over, once.
  ASSERT_TRUE(test::ShopSandbox::Process().refusePath("/kd/shop_seller_edit", false));
  const CliResult list = Shops("dealer@example.com", "demo1234");
  ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
  // Once the store is back, a plain listing uploads the kept session, and the platform's string
  // now holds the very session TOP takes.
  EXPECT_TRUE(list.err.contains(QStringLiteral("lumora_demo_shop_2 was renewed and stored")))
      << list.err.toStdString();
  EXPECT_TRUE(PlatformSession(sandbox::kTopSecondShop).contains(QByteArray("session=" + session + '&')));
  const CliResult quiet = Shops("dealer@example.com", "demo1234");
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err.toStdString();
  // A second listing prints nothing on standard error, so the pending record was cleared after the
  // one successful upload.
  EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.toStdString();
}

TEST_F(ShopsCli, TopCallRefusesParametersNamedLikeSystemParameters) {
  for (const char* name :
       {"sign", "session", "timestamp", "app_key", "method", "format", "v", "sign_method"}) {
    SCOPED_TRACE(name);
    const CliResult r =
        TopCall({"--shop", "lumora_demo_shop", "taobao.user.seller.get", QString::fromLatin1(name) + "=x"});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromLatin1(name) + QStringLiteral(" is a system parameter of TOP")))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
  }
}

// The store stays refused while TOP renews the shop's session twice (once in the check, once
// inside a call): the call works on with the newest session, and once the store is back the
// platform gets that one and the shop's session is valid.
TEST_F(ShopsCli, RenewalsThePlatformRefusesOneAfterAnotherKeepTheNewestSession) {
  const QString home = test::ShopSandbox::Process().homeDir();
  ASSERT_TRUE(test::ShopSandbox::Process().refusePath("/kd/shop_seller_edit", true));
  const test::LoopbackReply forced =
      test::LoopbackRequest(test::ShopSandbox::Process().adminPort(), "POST",
                            QByteArray("/admin/top/fault?code=27&count=2&nick=") + sandbox::kTopDemoShop);
  // Status 200 shows the admin port accepted the forced faults for the demo shop.
  ASSERT_EQ(forced.status, 200);
  const CliResult check =
      RunCli({"--home", home, "shops", "--check", "--account", "dealer@example.com", "--password-stdin"},
             "demo1234\n");
  ASSERT_EQ(check.exitCode, 0) << check.err.toStdString();
  const CliResult call = TopCall({"--shop", "lumora_demo_shop", "taobao.user.seller.get", "fields=nick"});
  // The call must still succeed while the store is refused, running on the newest locally kept
  // session.
  EXPECT_EQ(call.exitCode, 0) << call.err.toStdString();

  ASSERT_TRUE(test::ShopSandbox::Process().refusePath("/kd/shop_seller_edit", false));
  const CliResult after =
      RunCli({"--home", home, "shops", "--check", "--account", "dealer@example.com", "--password-stdin"},
             "demo1234\n");
  ASSERT_EQ(after.exitCode, 0) << after.err.toStdString();
  ASSERT_GE(after.lines().size(), 1);
  // The first line is the demo shop, whose session must probe valid once the kept one is uploaded.
  EXPECT_TRUE(after.lines()[0].endsWith(QStringLiteral("\tvalid")))
      << after.out.toStdString() << after.err.toStdString();
  const QByteArray session =
      test::ShopSandbox::Value("SELECT session FROM top_sessions WHERE nick = 'lumora_demo_shop'");
  // The platform's copy must hold the same session that top_sessions lists, that is the latest
  // renewal and not the first.
  EXPECT_TRUE(PlatformSession(sandbox::kTopDemoShop).contains(QByteArray("session=" + session + '&')))
      << "the platform holds the session TOP takes";
}

}  // namespace
}  // namespace lumora
