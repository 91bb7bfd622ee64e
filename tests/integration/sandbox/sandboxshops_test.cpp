// The sandbox's bound shops across restarts: kept by a restart, seeded once, and seeded again
// on a data folder of an older sandbox and after --reset.

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "common/platform/envelope.h"
#include "common/platform/hostlist.h"
#include "common/platform/platformclient.h"
#include "common/shops/shopcalls.h"
#include "common/shops/shopsession.h"
#include "sandbox/top/topstore.h"
#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"

namespace lumora {
namespace {

class SandboxShops : public ::testing::Test {
 protected:
  // The nicks of the account's shops as a fresh client on the running sandbox lists them.
  QStringList Nicks(const QByteArray& account) {
    THostList hosts;
    hosts.AddHost(QStringLiteral("127.0.0.1"), sandbox_.platformPort('a'));
    TPlatformClient client(hosts);
    TMyTaobaoShopList shops;
    QString message;
    EXPECT_TRUE(ListShopSellers(client, account, PasswordDigest("demo1234"), shops, message))
        << message.toStdString();
    QStringList nicks;
    for (int i = 0; i < shops.Count(); ++i) nicks << shops.Items(i)->Nick;
    return nicks;
  }

  bool Bind(const QByteArray& account, const QString& nick) {
    THostList hosts;
    hosts.AddHost(QStringLiteral("127.0.0.1"), sandbox_.platformPort('a'));
    TPlatformClient client(hosts);
    QString message;
    return AddShopSeller(client, account, PasswordDigest("demo1234"), nick, {},
                         EncodeShopSession("k", "s", "r", {}, {}), message);
  }

  // Runs SQL on the stopped sandbox's database.
  bool Sql(const QByteArray& sql) { return test::SandboxSql(sandbox_, sql); }

  test::SandboxProcess sandbox_;
};

const QStringList kDemoShops{QString::fromUtf8(sandbox::kTopDemoShop),
                             QString::fromUtf8(sandbox::kTopSecondShop)};

TEST_F(SandboxShops, BoundShopsOutliveARestartAndTheDemoShopsAreSeededOnce) {
  ASSERT_TRUE(sandbox_.start()) << sandbox_.errorText().toStdString();
  ASSERT_EQ(Nicks("dealer@example.com"), kDemoShops);
  ASSERT_TRUE(Bind("dealer@example.com", QStringLiteral("third_shop")));

  ASSERT_TRUE(sandbox_.start()) << sandbox_.errorText().toStdString();
  EXPECT_EQ(Nicks("dealer@example.com"), kDemoShops + QStringList{"third_shop"});

  ASSERT_TRUE(sandbox_.start({"--reset"})) << sandbox_.errorText().toStdString();
  EXPECT_EQ(Nicks("dealer@example.com"), kDemoShops);
}

TEST_F(SandboxShops, TheDataFolderOfAnOlderSandboxIsSeededAgain) {
  ASSERT_TRUE(sandbox_.start()) << sandbox_.errorText().toStdString();
  ASSERT_EQ(sandbox_.stop(), 0);
  // What an older sandbox left behind: no shops table, an older schema version.
  ASSERT_TRUE(Sql("DROP TABLE shops; PRAGMA user_version = 2;"));

  ASSERT_TRUE(sandbox_.start()) << sandbox_.errorText().toStdString();
  EXPECT_EQ(Nicks("dealer@example.com"), kDemoShops);
  EXPECT_EQ(Nicks("supplier@example.com"), QStringList{QString::fromUtf8(sandbox::kTopSupplyShop)});
}

}  // namespace
}  // namespace lumora
