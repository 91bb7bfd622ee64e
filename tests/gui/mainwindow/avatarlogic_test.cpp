// The avatar's rules: cached picture, one fetch per nick at a time, and a picture kept only
// for the shop that is still current.

#include "forms/main/avatarlogic.h"

#include <gtest/gtest.h>

#include <memory>

namespace lumora {
namespace {

std::unique_ptr<TMyTaobaoShop> Shop(const QString& nick) {
  auto shop = std::make_unique<TMyTaobaoShop>();
  shop->Nick = nick;
  return shop;
}

TEST(AvatarLogic, FetchesOnceThenShowsTheCachedPicture) {
  TMyTaobaoShopList shops;
  TMyTaobaoShop* shop = shops.Add(Shop(QStringLiteral("shop_a")));
  TAvatarLogic logic;

  EXPECT_FALSE(logic.Refresh(nullptr).showCached);
  EXPECT_TRUE(logic.Refresh(nullptr).fetch.isEmpty());

  TAvatarLogic::TDecision first = logic.Refresh(shop);
  EXPECT_EQ(first.fetch, QStringLiteral("shop_a"));
  EXPECT_FALSE(first.showCached);
  // A second refresh while the fetch runs starts none (any letter case of the nick).
  shop->Nick = QStringLiteral("SHOP_A");
  EXPECT_TRUE(logic.Refresh(shop).fetch.isEmpty());

  EXPECT_TRUE(logic.Fetched(shops, QStringLiteral("shop_a"), QStringLiteral("shop_a"), true, "\x89PNG head"));
  EXPECT_EQ(shop->HeadImage, QByteArray("\x89PNG head"));
  const TAvatarLogic::TDecision cached = logic.Refresh(shop);
  EXPECT_TRUE(cached.showCached);
  EXPECT_TRUE(cached.fetch.isEmpty());
}

TEST(AvatarLogic, KeepsAPictureOnlyForTheShopStillCurrent) {
  const struct {
    const char* current;  // the current shop when the fetch ends
    bool success;
    QByteArray picture;
    bool stored;
  } cases[] = {
      {"shop_a", true, "\x89PNG", true},  {"Shop_A", true, "\x89PNG", true},  // the same shop
      {"shop_b", true, "\x89PNG", false},                                     // switched away meanwhile
      {"", true, "\x89PNG", false},                                           // no shop any more
      {"shop_a", false, "", false},                                           // the download failed
      {"shop_a", true, "", false},                                            // nothing came
  };
  for (const auto& c : cases) {
    TMyTaobaoShopList shops;
    TMyTaobaoShop* a = shops.Add(Shop(QStringLiteral("shop_a")));
    TMyTaobaoShop* b = shops.Add(Shop(QStringLiteral("shop_b")));
    TAvatarLogic logic;
    ASSERT_FALSE(logic.Refresh(a).fetch.isEmpty());
    EXPECT_EQ(
        logic.Fetched(shops, QString::fromLatin1(c.current), QStringLiteral("shop_a"), c.success, c.picture),
        c.stored)
        << c.current;
    EXPECT_EQ(a->HeadImage.isEmpty(), !c.stored) << c.current;
    EXPECT_TRUE(b->HeadImage.isEmpty());
    // Whatever the end, the next refresh of a shop without a picture fetches again.
    EXPECT_EQ(logic.Refresh(a).fetch.isEmpty(), c.stored) << c.current;
  }
}

}  // namespace
}  // namespace lumora
