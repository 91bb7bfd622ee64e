// The shop calls against lumora-sandbox: the demo dealer's list, binding, the default mark,
// hosting, and the platform's refusals.

#include "common/shops/shopcalls.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

#include "common/crypto/des.h"
#include "common/crypto/pack6.h"
#include "common/platform/envelope.h"
#include "common/platform/hostlist.h"
#include "common/platform/platformclient.h"
#include "common/shops/shopsession.h"
#include "sandbox/platform/platformservice.h"
#include "sandbox/top/topstore.h"
#include "shopsandbox.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;

// Both demo accounts sign in with "demo1234", whose digest SetUp computes once.
const QByteArray kDealer = "dealer@example.com";
const QByteArray kSupplier = "supplier@example.com";

class ShopCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ShopSandbox::Start()) << test::ShopSandbox::Process().errorText().toStdString();
    ASSERT_TRUE(test::ShopSandbox::Reset());
    // Two platform hosts, a and b, so the client has a second host to try.
    hosts_.AddHost(QStringLiteral("127.0.0.1"), test::ShopSandbox::Process().platformPort('a'));
    hosts_.AddHost(QStringLiteral("127.0.0.1"), test::ShopSandbox::Process().platformPort('b'));
    client_ = std::make_unique<TPlatformClient>(hosts_);
    // The shop calls take this password digest rather than the plain password.
    digest_ = PasswordDigest("demo1234");
  }

  // The account's shops; fails the test when the platform refuses.
  void List(const QByteArray& account, TMyTaobaoShopList& shops) {
    QString message;
    // This ASSERT ends only List, not the calling test, which goes on with whatever the list
    // holds.
    ASSERT_TRUE(ListShopSellers(*client_, account, digest_, shops, message)) << message.toStdString();
  }

  // Builds an encoded session whose refresh token is the session plus "-refresh", for example
  // "new-session" gives "new-session-refresh". The expiries are Unix seconds turned into local
  // time, with 1800000000 and 1900000000 as defaults.
  QByteArray SessionString(const QByteArray& session, qint64 expires = 1800000000,
                           qint64 reExpires = 1900000000) {
    return EncodeShopSession(sb::kTopDemoAppKey, session, session + "-refresh", UnixSecondsToLocal(expires),
                             UnixSecondsToLocal(reExpires));
  }

  THostList hosts_;
  std::unique_ptr<TPlatformClient> client_;
  QByteArray digest_;
};

TEST_F(ShopCalls, TheDemoDealerHasItsTwoTopShops) {
  TMyTaobaoShopList shops;
  List(kDealer, shops);
  ASSERT_EQ(shops.Count(), 2);
  const qint64 now = QDateTime::currentSecsSinceEpoch();

  const TMyTaobaoShop& first = *shops.Items(0);
  EXPECT_EQ(first.Nick, QString::fromUtf8(sb::kTopDemoShop));
  EXPECT_TRUE(first.IsDefault);
  EXPECT_TRUE(first.IsHosted());
  // The sandbox's demo data sets the first shop's hosting to end 25 days from now; 120 seconds
  // allow for the time between seeding and this check.
  EXPECT_NEAR(first.HostingExpires.toSecsSinceEpoch(), now + 25 * 86400, 120);
  EXPECT_EQ(first.TOPParam.Session, QByteArray(sb::kTopDemoSession));
  EXPECT_EQ(first.TOPParam.RefreshToken, QByteArray(sb::kTopDemoRefreshToken));
  EXPECT_GT(first.TOPParam.SessionExpires.toSecsSinceEpoch(), now + 300 * 86400);
  EXPECT_GT(first.TOPParam.RefreshExpires.toSecsSinceEpoch(), now);
  // Listing alone does not judge a session, so the state stays unknown even though the session
  // outlives 300 days.
  EXPECT_EQ(first.EffectiveSessionState(), ShopSessionUnknown);

  const TMyTaobaoShop& second = *shops.Items(1);
  EXPECT_EQ(second.Nick, QString::fromUtf8(sb::kTopSecondShop));
  EXPECT_FALSE(second.IsDefault);
  EXPECT_EQ(second.State, 0);
  // State 0 is an unhosted shop, and it carries no hosting expiry at all.
  EXPECT_FALSE(second.HostingExpires.isValid());
  EXPECT_EQ(second.TOPParam.Session, QByteArray(sb::kTopSecondSession));
  // Its session has expired while the refresh token lives on.
  EXPECT_LT(second.TOPParam.SessionExpires.toSecsSinceEpoch(), now);
  EXPECT_GT(second.TOPParam.RefreshExpires.toSecsSinceEpoch(), now);

  // The supplier has its one shop of its own.
  TMyTaobaoShopList supplier;
  List(kSupplier, supplier);
  ASSERT_EQ(supplier.Count(), 1);
  EXPECT_EQ(supplier.Items(0)->Nick, QString::fromUtf8(sb::kTopSupplyShop));
}

TEST_F(ShopCalls, BoundShopIsListedWithTheSessionItWasBoundWith) {
  QString message;
  // Binding returns true with a non-empty confirmation message. The shop password goes in as plain
  // "tb-secret"; how it is stored is checked below.
  ASSERT_TRUE(AddShopSeller(*client_, kSupplier, digest_, QStringLiteral("供货商的店"), "tb-secret",
                            SessionString("new-session", 1700000000, 1710000000), message))
      << message.toStdString();
  EXPECT_FALSE(message.isEmpty());

  TMyTaobaoShopList shops;
  List(kSupplier, shops);
  // The new shop is listed after the shop the account already had, not sorted by nick.
  ASSERT_EQ(shops.Count(), 2);  // after the supplier's demo shop
  const TMyTaobaoShop& shop = *shops.Items(1);
  EXPECT_EQ(shop.Nick, QStringLiteral("供货商的店"));
  EXPECT_EQ(shop.State, 0);
  EXPECT_FALSE(shop.IsDefault);
  EXPECT_EQ(shop.TOPParam.Session, QByteArray("new-session"));
  EXPECT_EQ(shop.TOPParam.RefreshToken, QByteArray("new-session-refresh"));
  // The expiries come back to the second, so going from Unix seconds to local time and back loses
  // nothing.
  EXPECT_EQ(shop.TOPParam.SessionExpires.toSecsSinceEpoch(), 1700000000);
  EXPECT_EQ(shop.TOPParam.RefreshExpires.toSecsSinceEpoch(), 1710000000);

  // The shop's password reached the platform in the transform only the platform can undo.
  const QByteArray stored = test::ShopSandbox::Value(
      "SELECT password FROM shops WHERE account_id = "
      "(SELECT id FROM accounts WHERE username = 'supplier@example.com') AND nick = '供货商的店'");
  const QByteArray key = test::ShopSandbox::Value("SELECT value FROM settings WHERE name = 'TransformKey'");
  // The stored password is 'H' followed by hex; undoing the DES step with the sandbox's
  // TransformKey setting and then Unpack6 must give back "tb-secret".
  ASSERT_TRUE(stored.startsWith('H')) << stored.constData();
  EXPECT_EQ(Unpack6(DesDecryptHex(stored.mid(1), key)), QByteArray("tb-secret"));
}

TEST_F(ShopCalls, EditWithDefaultMovesTheMarkAndStoresTheNewSession) {
  QString message;
  // An empty password with default set to true: the mark moves from the first shop to the second,
  // and the new session is stored with it.
  ASSERT_TRUE(EditShopSeller(*client_, kDealer, digest_, QString::fromUtf8(sb::kTopSecondShop), {},
                             SessionString("second-renewed"), true, message))
      << message.toStdString();
  TMyTaobaoShopList shops;
  List(kDealer, shops);
  ASSERT_EQ(shops.Count(), 2);
  EXPECT_FALSE(shops.Items(0)->IsDefault);
  EXPECT_TRUE(shops.Items(1)->IsDefault);
  EXPECT_EQ(shops.Items(1)->TOPParam.Session, QByteArray("second-renewed"));

  // default=0 changes the session and leaves the mark where it is; the nick's case does not
  // matter to the platform.
  ASSERT_TRUE(EditShopSeller(*client_, kDealer, digest_, QStringLiteral("LUMORA_DEMO_SHOP"), {},
                             SessionString("first-renewed"), false, message))
      << message.toStdString();
  TMyTaobaoShopList after;
  List(kDealer, after);
  EXPECT_FALSE(after.Items(0)->IsDefault);
  EXPECT_TRUE(after.Items(1)->IsDefault);
  EXPECT_EQ(after.Items(0)->Nick, QString::fromUtf8(sb::kTopDemoShop));
  EXPECT_EQ(after.Items(0)->TOPParam.Session, QByteArray("first-renewed"));
}

// Hosting needs the shop's real session known to TOP; the expiry passed in becomes both the
// hosting end and the session's refresh expiry, as the checks below compare.
TEST_F(ShopCalls, HostingStartsWithASessionTopKnowsAndStops) {
  const QString nick = QString::fromUtf8(sb::kTopSecondShop);
  const QDateTime expires = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 30 * 86400);
  const QByteArray sessionString =
      EncodeShopSession(sb::kTopDemoAppKey, sb::kTopSecondSession, sb::kTopSecondRefreshToken,
                        QDateTime::currentDateTime().addSecs(86400), expires);
  QString message;
  // The hosting window sends the nick in lower case; the platform matches it without case.
  ASSERT_TRUE(StartShopHosting(*client_, kDealer, digest_, nick.toUpper(), "tb-secret", expires,
                               sessionString, message))
      << message.toStdString();
  EXPECT_FALSE(message.isEmpty());
  TMyTaobaoShopList shops;
  List(kDealer, shops);
  const TMyTaobaoShop* shop = shops.FindByNick(nick);
  ASSERT_NE(shop, nullptr);
  EXPECT_TRUE(shop->IsHosted());
  EXPECT_EQ(shop->HostingExpires.toSecsSinceEpoch(), expires.toSecsSinceEpoch());
  EXPECT_EQ(shop->TOPParam.RefreshExpires.toSecsSinceEpoch(), expires.toSecsSinceEpoch());
  // The demo shop was hosted already, so hosting the second makes two.
  EXPECT_EQ(shops.HostedCount(), 2);

  // Stopping sets state -9, which IsHosted treats as not hosted, and the hosted count drops back
  // to one.
  ASSERT_TRUE(StopShopHosting(*client_, kDealer, digest_, nick, message)) << message.toStdString();
  EXPECT_FALSE(message.isEmpty());
  TMyTaobaoShopList stopped;
  List(kDealer, stopped);
  EXPECT_EQ(stopped.FindByNick(nick)->State, -9);
  EXPECT_FALSE(stopped.FindByNick(nick)->IsHosted());
  EXPECT_EQ(stopped.HostedCount(), 1);
}

// Every refused call returns false and leaves the platform's tips text, exactly, in its message;
// afterwards the shops must be as the demo data left them.
TEST_F(ShopCalls, RefusalsCarryThePlatformsTips) {
  const QString demoShop = QString::fromUtf8(sb::kTopDemoShop);
  const QString secondShop = QString::fromUtf8(sb::kTopSecondShop);
  const QDateTime expires = QDateTime::currentDateTime().addDays(30);
  // name labels the case in failure output, call runs one shop call writing its message, and tips
  // is the expected refusal text.
  struct Case {
    const char* name;
    std::function<bool(QString&)> call;
    const char* tips;
  };
  const Case cases[] = {
      {"another account's shop",
       [&](QString& m) {
         return AddShopSeller(*client_, kSupplier, digest_, demoShop, {}, SessionString("x"), m);
       },
       sb::kTipsShopBoundElsewhere},
      {"another account's shop in other letters",
       [&](QString& m) {
         // Mixed case is still recognised as the dealer's shop, so the platform compares nicks
         // without case here too.
         return AddShopSeller(*client_, kSupplier, digest_, QStringLiteral("Lumora_Demo_Shop"), {},
                              SessionString("x"), m);
       },
       sb::kTipsShopBoundElsewhere},
      {"a shop bound already",
       [&](QString& m) {
         // The second shop is already bound to the dealer itself, which gives a different refusal
         // than another account's shop.
         return AddShopSeller(*client_, kDealer, digest_, secondShop, {}, SessionString("x"), m);
       },
       sb::kTipsShopAlreadyBound},
      {"no nick",
       [&](QString& m) { return AddShopSeller(*client_, kDealer, digest_, {}, {}, SessionString("x"), m); },
       sb::kTipsShopNickMissing},
      {"edit of a shop not bound",
       [&](QString& m) {
         return EditShopSeller(*client_, kDealer, digest_, QStringLiteral("no_such_shop"), {},
                               SessionString("x"), true, m);
       },
       sb::kTipsShopNotBound},
      {"edit of another account's shop",
       [&](QString& m) {
         return EditShopSeller(*client_, kSupplier, digest_, demoShop, {}, SessionString("x"), true, m);
       },
       sb::kTipsShopNotBound},
      {"hosting of a shop not bound",
       [&](QString& m) {
         return StartShopHosting(*client_, kDealer, digest_, QStringLiteral("no_such_shop"), {}, expires,
                                 SessionString(sb::kTopDemoSession), m);
       },
       sb::kTipsShopNotBound},
      {"hosting with a session TOP does not know",
       [&](QString& m) {
         // Four ways the session fails: unknown to TOP, TOP's session for the demo shop offered
         // for the second shop, a plain string that is no Base64, and none at all; all give the
         // same tips.
         return StartShopHosting(*client_, kDealer, digest_, secondShop, {}, expires,
                                 SessionString("made-up"), m);
       },
       sb::kTipsShopSessionInvalid},
      {"hosting with another shop's session",
       [&](QString& m) {
         return StartShopHosting(*client_, kDealer, digest_, secondShop, {}, expires,
                                 SessionString(sb::kTopDemoSession), m);
       },
       sb::kTipsShopSessionInvalid},
      {"hosting with a session string that is no Base64",
       [&](QString& m) {
         return StartShopHosting(*client_, kDealer, digest_, secondShop, {}, expires,
                                 "session=6100b3d9f4c8demo0002", m);
       },
       sb::kTipsShopSessionInvalid},
      {"hosting without a session string",
       [&](QString& m) {
         return StartShopHosting(*client_, kDealer, digest_, secondShop, {}, expires, {}, m);
       },
       sb::kTipsShopSessionInvalid},
      {"stop of a shop not bound",
       [&](QString& m) {
         return StopShopHosting(*client_, kDealer, digest_, QStringLiteral("no_such_shop"), m);
       },
       sb::kTipsShopNotBound},
      {"stop of another account's shop",
       [&](QString& m) { return StopShopHosting(*client_, kSupplier, digest_, demoShop, m); },
       sb::kTipsShopNotBound},
  };
  for (const Case& c : cases) {
    // The loop uses EXPECT, so every case runs; the trace names the case that failed.
    SCOPED_TRACE(c.name);
    QString message;
    EXPECT_FALSE(c.call(message));
    EXPECT_EQ(message, QString::fromUtf8(c.tips));
  }
  // Nothing of it changed the dealer's shops.
  TMyTaobaoShopList shops;
  List(kDealer, shops);
  ASSERT_EQ(shops.Count(), 2);
  EXPECT_TRUE(shops.Items(0)->IsDefault);
  // State 10 is the demo shop's hosted state; the refused hosting calls must not have touched the
  // second shop's state 0 or its session.
  EXPECT_EQ(shops.Items(0)->State, 10);
  EXPECT_EQ(shops.Items(1)->State, 0);
  EXPECT_EQ(shops.Items(1)->TOPParam.Session, QByteArray(sb::kTopSecondSession));
  TMyTaobaoShopList supplierShops;
  List(kSupplier, supplierShops);
  EXPECT_EQ(supplierShops.Count(), 1);  // its demo shop
}

// The demo shop counts toward the limit, so the loop adds shops 2 up to kMaxBoundShops. With a
// limit of 5 that is shop_2 to shop_5, five shops in all, and shop_6 is the one too many.
TEST_F(ShopCalls, ASixthShopIsRefused) {
  QString message;
  // The supplier's demo shop is the first of them.
  for (int i = 2; i <= sb::kMaxBoundShops; ++i) {
    const QString nick = QStringLiteral("shop_%1").arg(i);
    ASSERT_TRUE(AddShopSeller(*client_, kSupplier, digest_, nick, {}, SessionString("s"), message))
        << nick.toStdString() << ": " << message.toStdString();
  }
  EXPECT_FALSE(
      AddShopSeller(*client_, kSupplier, digest_, QStringLiteral("shop_6"), {}, SessionString("s"), message));
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsShopLimit));
  TMyTaobaoShopList shops;
  List(kSupplier, shops);
  // Compares against the client's MaxBoundShops, so this also fails if the client's limit and the
  // sandbox's limit differ.
  EXPECT_EQ(shops.Count(), MaxBoundShops);
  EXPECT_EQ(shops.FindByNick(QStringLiteral("shop_6")), nullptr);
}

}  // namespace
}  // namespace lumora
