// Binding a shop ("绑定淘宝账号") against lumora-sandbox as the demo dealer: a new shop, binding
// it again, the limit, a shop bound to another account and a member without a shop.

#include "forms/shops/bindshop.h"

#include <gtest/gtest.h>

#include "sandbox/platform/platformservice.h"
#include "taobaofixture.h"

namespace lumora {
namespace {

using TOutcome = TBindShopLogic::TOutcome;
namespace sb = lumora::sandbox;

// Every test starts from the platform's own list of the demo dealer's shops, loaded into the
// program's list. The count of exactly two is what demoShops_ and the later counts of 3 and
// MaxBoundShops rely on.
class BindShop : public test::TaobaoFixture {
 protected:
  void SetUp() override {
    TaobaoFixture::SetUp();
    QString message;
    ASSERT_TRUE(ListShopSellers(ProgramUser().UserName, ProgramUser().PassDigest, ProgramShops(), message));
    ASSERT_EQ(ProgramShops().Count(), 2);
  }

  // One binding to its end (the upload's answer included).
  TOutcome Bind(const QString& nick) {
    // Steps().SignIn reads signInNick_, so the sandbox's test route signs in as this nick. An
    // empty nick makes SignIn return nullptr, which the last test uses for a closed sign-in.
    signInNick_ = nick;
    // The logic must outlive its callback, which may come later from the event loop, so it stays
    // on the stack until WaitFor has seen done.
    TBindShopLogic logic(ProgramShops(), Steps());
    bool done = false;
    // Cancelled is only the starting value; a callback that never comes shows up as the failed
    // WaitFor, not as this outcome.
    TOutcome outcome = TOutcome::Cancelled;
    logic.Bind([&](TOutcome result, const QString&, const QString&) {
      outcome = result;
      done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done; }));
    EXPECT_FALSE(logic.Busy());
    // Lets work queued after the callback, such as boxes and list changes, land before the
    // caller's expectations read them.
    DrainEvents();
    return outcome;
  }

  static QStringList ProgramNicks() {
    QStringList nicks;
    // Reads the program's in-memory list, where PlatformShops asks the platform afresh; the tests
    // compare the two.
    for (int i = 0; i < ProgramShops().Count(); ++i) nicks << ProgramShops().Items(i)->Nick;
    return nicks;
  }

  const QString newShop_ = QString::fromUtf8(sb::kWebNewShop);
  const QStringList demoShops_{QString::fromUtf8(sb::kTopDemoShop), QString::fromUtf8(sb::kTopSecondShop)};
};

TEST_F(BindShop, ANewShopIsBoundWithASessionTopKnows) {
  ASSERT_EQ(Bind(newShop_), TOutcome::Bound) << boxes_.join(u'\n').toStdString();
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'\n').toStdString();
  // QStringList equality is ordered, so the new shop must come after the two demo shops.
  EXPECT_EQ(ProgramNicks(), demoShops_ + QStringList{newShop_});
  EXPECT_EQ(PlatformShops(), demoShops_ + QStringList{newShop_});
  const TMyTaobaoShop& shop = *ProgramShops().FindByNick(newShop_);
  EXPECT_EQ(shop.SessionState, ShopSessionValid);
  EXPECT_EQ(SessionOnPlatform(newShop_), QString::fromLatin1(shop.TOPParam.Session));
  EXPECT_EQ(SellerOf(shop.TOPParam.Session), newShop_);
  // The expiry must lie within 120 seconds of now plus the sandbox's session lifetime.
  EXPECT_NEAR(shop.TOPParam.SessionExpires.toSecsSinceEpoch(),
              QDateTime::currentSecsSinceEpoch() + sb::kTopSessionLifetime, 120);
}

TEST_F(BindShop, BindingABoundShopAgainRenewsItsSessionAndSaysSo) {
  ASSERT_EQ(Bind(newShop_), TOutcome::Bound);
  TMyTaobaoShop& shop = *ProgramShops().FindByNick(newShop_);
  const QByteArray first = shop.TOPParam.Session;
  // Marked stale so that the second binding can be seen setting the state back to valid.
  shop.SessionState = ShopSessionNeedsAuthorisation;
  signInNick_ = newShop_;
  TBindShopLogic logic(ProgramShops(), Steps());
  TOutcome outcome = TOutcome::Cancelled;
  // No WaitFor here: an already bound shop is answered inside Bind itself, while the renewed
  // session's upload goes on in the background.
  logic.Bind([&](TOutcome result, const QString&, const QString&) { outcome = result; });
  // At once, before the upload has answered.
  EXPECT_EQ(outcome, TOutcome::AlreadyBound);
  EXPECT_EQ(shop.SessionState, ShopSessionValid);
  EXPECT_NE(shop.TOPParam.Session, first);
  EXPECT_EQ(boxes_, QStringList{QStringLiteral("warning: “lumora_new_shop”已存在，请不要重复添加！")});
  // Binding again keeps one entry for the shop; the list still holds the two demo shops and the
  // new one.
  EXPECT_EQ(ProgramShops().Count(), 3);
  EXPECT_TRUE(
      WaitFor([&] { return SessionOnPlatform(newShop_) == QString::fromLatin1(shop.TOPParam.Session); }));
  EXPECT_EQ(PlatformShops().size(), 3);
}

TEST_F(BindShop, ASixthShopIsRefusedBeforeAnyRequest) {
  // Placeholder shops shop_3 up to shop_MaxBoundShops join the two from SetUp, so the list is
  // exactly full before the binding starts.
  for (int i = 3; i <= MaxBoundShops; ++i) {
    auto shop = std::make_unique<TMyTaobaoShop>();
    shop->Nick = QStringLiteral("shop_%1").arg(i);
    ProgramShops().Add(std::move(shop));
  }
  EXPECT_EQ(Bind(newShop_), TOutcome::LimitReached);
  // No sign-in and no container traffic show that the limit is checked before any request.
  EXPECT_EQ(signIns_, 0);
  EXPECT_EQ(boxes_, QStringList{QStringLiteral("warning: 绑定店铺数量超限，最多5个！")});
  EXPECT_EQ(ContainerStats(), "container gets=0 posts=0 quote=single");
  EXPECT_EQ(ProgramShops().Count(), MaxBoundShops);
}

TEST_F(BindShop, AShopBoundToAnotherAccountShowsThePlatformsRefusal) {
  // Ties lumora_new_shop to the supplier account in the sandbox's database, so the platform
  // refuses the upload of this dealer's binding.
  ASSERT_TRUE(
      SandboxSql("INSERT INTO shops (account_id, nick) SELECT id, 'lumora_new_shop' FROM accounts "
                 "WHERE username = 'supplier@example.com'"));
  EXPECT_EQ(Bind(newShop_), TOutcome::Refused);
  EXPECT_EQ(boxes_, QStringList{QStringLiteral("error: ") + QString::fromUtf8(sb::kTipsShopBoundElsewhere)});
  EXPECT_EQ(ProgramNicks(), demoShops_);
  EXPECT_EQ(PlatformShops(), demoShops_);
}

TEST_F(BindShop, AMemberWithoutShopAddsNothing) {
  EXPECT_EQ(Bind(QString::fromUtf8(sb::kWebBuyer)), TOutcome::NotAuthorised);
  EXPECT_EQ(boxes_, QStringList{QStringLiteral("error: 该帐号没有开店！")});
  EXPECT_EQ(ProgramNicks(), demoShops_);
  EXPECT_EQ(PlatformShops(), demoShops_);
}

TEST_F(BindShop, AClosedSignInStopsQuietly) {
  // With signInNick_ empty, SignIn is called once and returns nullptr; no box is shown and no
  // container request is made.
  EXPECT_EQ(Bind(QString()), TOutcome::Cancelled);
  EXPECT_EQ(signIns_, 1);
  EXPECT_TRUE(boxes_.isEmpty());
  EXPECT_EQ(ContainerStats(), "container gets=0 posts=0 quote=single");
}

}  // namespace
}  // namespace lumora
