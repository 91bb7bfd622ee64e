// Which panel the shop management page shows for the current shop, which page each tab
// loads, and that only a change of the shop's nick or session state loads the page again.

#include "forms/shopmanage/shopmanagelogic.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

// The session defaults to a non-empty token; passing "" gives a shop whose stored state may say
// valid but which has no session.
TMyTaobaoShop Shop(const char* nick, quint8 state, const char* session = "s-1") {
  TMyTaobaoShop shop;
  shop.Nick = QString::fromUtf8(nick);
  shop.SessionState = state;
  shop.TOPParam.Session = session;
  return shop;
}

// The panel depends on the effective state: no shop or a shop needing authorisation shows Login,
// an unchecked session shows Blank, a valid one shows the page.
TEST(ShopManagePanel, FollowsTheShopAndItsEffectiveSessionState) {
  const TMyTaobaoShop checking = Shop("a", ShopSessionUnknown);
  const TMyTaobaoShop valid = Shop("a", ShopSessionValid);
  const TMyTaobaoShop expired = Shop("a", ShopSessionNeedsAuthorisation);
  const TMyTaobaoShop noSession = Shop("a", ShopSessionValid, "");
  const struct {
    const TMyTaobaoShop* shop;
    TShopManagePanel panel;
    const char* what;
  } cases[] = {
      {nullptr, TShopManagePanel::Login, "no current shop"},
      {&checking, TShopManagePanel::Blank, "state 0: the session check runs"},
      {&valid, TShopManagePanel::Page, "state 1"},
      {&expired, TShopManagePanel::Login, "state 2"},
      {&noSession, TShopManagePanel::Login, "state 1 without a session is effectively 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PanelFor(ViewOf(c.shop)), c.panel) << c.what;
    TShopManageLogic logic;
    const TShopManageLogic::TShow show = logic.ShowTab(TShopManageTab::Items, ViewOf(c.shop));
    EXPECT_EQ(show.panel, c.panel) << c.what;
    // ShowTab returns a page path only when the panel is Page; any other panel comes with an empty
    // path.
    EXPECT_EQ(show.path.isEmpty(), c.panel != TShopManagePanel::Page) << c.what;
  }
}

TEST(ShopManageTabs, EachTabLoadsItsPageAtEveryShowing) {
  const TMyTaobaoShop valid = Shop("a", ShopSessionValid);
  const TShopView shop = ViewOf(&valid);
  TShopManageLogic logic;
  // The Censor tab is current before any ShowTab call.
  EXPECT_EQ(logic.Current(), TShopManageTab::Censor) << "the shop check is selected at creation";
  const struct {
    TShopManageTab tab;
    const char* path;
  } tabs[] = {{TShopManageTab::Censor, "/html/censor.jsp"},
              {TShopManageTab::Items, "/html/shop.jsp"},
              {TShopManageTab::Purchase, "/html/purchase.jsp"},
              {TShopManageTab::Purchase, "/html/purchase.jsp"}};
  // Purchase appears twice to show that repeating the same tab still returns its path, and each
  // call makes that tab current.
  for (const auto& t : tabs) {
    EXPECT_EQ(logic.ShowTab(t.tab, shop).path, QString::fromLatin1(t.path));
    EXPECT_EQ(logic.Current(), t.tab);
  }
}

// ShowTab records the shop it was given, so announcing the same nick and state afterwards changes
// nothing and returns no show.
TEST(ShopManageAnnouncements, OnlyANewNickOrStateShowsThePageAgain) {
  TShopManageLogic logic;
  const TMyTaobaoShop a = Shop("a", ShopSessionValid);
  logic.ShowTab(TShopManageTab::Items, ViewOf(&a));
  EXPECT_FALSE(logic.ShopAnnounced(ViewOf(&a))) << "the same shop, the same state: the page stays";
  EXPECT_FALSE(logic.ShopAnnounced(ViewOf(&a)));

  const TMyTaobaoShop b = Shop("b", ShopSessionValid);
  std::optional<TShopManageLogic::TShow> show = logic.ShopAnnounced(ViewOf(&b));
  ASSERT_TRUE(show) << "another shop";
  // A new shop reloads the tab last pressed, Items here, not the first tab.
  EXPECT_EQ(show->path, QStringLiteral("/html/shop.jsp")) << "the pressed tab's page";
  EXPECT_FALSE(logic.ShopAnnounced(ViewOf(&b)));

  const TMyTaobaoShop bExpired = Shop("b", ShopSessionNeedsAuthorisation);
  show = logic.ShopAnnounced(ViewOf(&bExpired));
  ASSERT_TRUE(show) << "the session ran out";
  EXPECT_EQ(show->panel, TShopManagePanel::Login);
  // State valid with an empty session counts as needing authorisation, the same as the state just
  // announced, so no reload follows.
  const TMyTaobaoShop bCleared = Shop("b", ShopSessionValid, "");
  EXPECT_FALSE(logic.ShopAnnounced(ViewOf(&bCleared))) << "effectively still state 2";

  show = logic.ShopAnnounced(ViewOf(&b));
  ASSERT_TRUE(show) << "authorised again";
  EXPECT_EQ(show->panel, TShopManagePanel::Page);

  // A missing shop is a change to Login; announcing it twice reloads only once.
  show = logic.ShopAnnounced(ViewOf(nullptr));
  ASSERT_TRUE(show) << "the shop is gone";
  EXPECT_EQ(show->panel, TShopManagePanel::Login);
  EXPECT_FALSE(logic.ShopAnnounced(ViewOf(nullptr)));
}

// ShowTab always returns the path, even for the same tab and shop, and it also records the shop,
// so the following announcement is empty.
TEST(ShopManageAnnouncements, ATabPressReloadsEvenWhenNothingChanged) {
  TShopManageLogic logic;
  const TMyTaobaoShop a = Shop("a", ShopSessionValid);
  logic.ShowTab(TShopManageTab::Censor, ViewOf(&a));
  EXPECT_EQ(logic.ShowTab(TShopManageTab::Censor, ViewOf(&a)).path, QStringLiteral("/html/censor.jsp"));
  EXPECT_FALSE(logic.ShopAnnounced(ViewOf(&a)));
}

}  // namespace
}  // namespace lumora
