/*
 * Judges the current shop and picks the panel and page path for the shop management page. ShowTab
 * and ShopAnnounced both end in Show, which records the view it judged. A later announcement of
 * the same view is then skipped.
 */
#include "forms/shopmanage/shopmanagelogic.h"

namespace lumora {

TShopView ViewOf(const TMyTaobaoShop* shop) {
  if (!shop) return {};
  return {true, shop->Nick, shop->EffectiveSessionState()};
}

TShopManagePanel PanelFor(const TShopView& shop) {
  // No shop and a shop that needs authorising both get the login panel; any state other than valid
  // or needs-authorising gets the blank one.
  if (!shop.hasShop || shop.state == ShopSessionNeedsAuthorisation) return TShopManagePanel::Login;
  if (shop.state == ShopSessionValid) return TShopManagePanel::Page;
  return TShopManagePanel::Blank;
}

QString ShopManagePagePath(TShopManageTab tab) {
  switch (tab) {
    case TShopManageTab::Censor:
      return QStringLiteral("/html/censor.jsp");
    case TShopManageTab::Items:
      return QStringLiteral("/html/shop.jsp");
    case TShopManageTab::Purchase:
      return QStringLiteral("/html/purchase.jsp");
  }
  return {};
}

TShopManageLogic::TShow TShopManageLogic::ShowTab(TShopManageTab tab, const TShopView& shop) {
  current_ = tab;
  return Show(shop);
}

std::optional<TShopManageLogic::TShow> TShopManageLogic::ShopAnnounced(const TShopView& shop) {
  if (shown_ && *shown_ == shop) return std::nullopt;
  return Show(shop);
}

TShopManageLogic::TShow TShopManageLogic::Show(const TShopView& shop) {
  shown_ = shop;
  TShow show;
  show.panel = PanelFor(shop);
  if (show.panel == TShopManagePanel::Page) show.path = ShopManagePagePath(current_);
  return show;
}

}  // namespace lumora
