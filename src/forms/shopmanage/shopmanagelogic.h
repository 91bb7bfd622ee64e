#pragma once

// The shop management page's rules that need no widget: its three tabs and their platform
// pages, which panel shows for the current shop, and when the page is loaded again.

#include <QString>
#include <optional>

#include "common/shops/shop.h"

namespace lumora {

enum class TShopManageTab { Censor, Items, Purchase };  // 店铺体检, 宝贝管理, 待发货订单

// Blank: the shop's session check is still running; Login: no shop, or one that needs
// authorising; Page: the platform page of the pressed tab.
enum class TShopManagePanel { Blank, Login, Page };

// The current shop as the page judges it.
struct TShopView {
  bool hasShop = false;
  QString nick;
  quint8 state = ShopSessionUnknown;  // the effective session state
  bool operator==(const TShopView&) const = default;
};

// The view of a shop, or of no shop (nullptr).
TShopView ViewOf(const TMyTaobaoShop* shop);
TShopManagePanel PanelFor(const TShopView& shop);
// "/html/censor.jsp", "/html/shop.jsp", "/html/purchase.jsp".
QString ShopManagePagePath(TShopManageTab tab);

class TShopManageLogic {
 public:
  struct TShow {
    TShopManagePanel panel = TShopManagePanel::Blank;
    QString path;  // the page the tab's browser loads now; empty with the other panels
  };
  // A tab pressed (or the page created): the tab's page loads afresh when the shop is usable.
  TShow ShowTab(TShopManageTab tab, const TShopView& shop);
  // The current shop was announced: a showing only when its nick or effective session state
  // differs from what the page shows, so that the user's edits in the page survive an
  // announcement that changes nothing for it.
  std::optional<TShow> ShopAnnounced(const TShopView& shop);
  TShopManageTab Current() const { return current_; }

 private:
  TShow Show(const TShopView& shop);

  TShopManageTab current_ = TShopManageTab::Censor;
  std::optional<TShopView> shown_;
};

}  // namespace lumora
