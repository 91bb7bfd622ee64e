#pragma once

// The dealer window's rules that need no widget: its four tabs and which page each loads,
// the cart caption, the search call, the selling marks of the product centre, the products a
// page reports as selected, and the shop item lists' upkeep.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "common/top/itemlist.h"

namespace lumora {

// One product selected on the product centre page. Only Id (the product code) is used.
class TUploadItem {
 public:
  QByteArray Id;
  QByteArray Tid;
  QString Title;
};

enum class TDealerTab { Products, Cart, Bought, Favorite };

class TDealerLogic {
 public:
  struct TTabShow {
    QString path;  // the page to load now, empty when the tab keeps what it shows
    bool searchVisible = false;
  };
  // The product centre loads its page the first time it is shown; the other three load
  // theirs at every showing, so that they always show fresh data.
  TTabShow ShowTab(TDealerTab tab);
  TDealerTab Current() const { return current_; }

 private:
  TDealerTab current_ = TDealerTab::Products;
  bool productsLoaded_ = false;
};

// The page of a tab ("/html/list.jsp", ...).
QString DealerPagePath(TDealerTab tab);

// "采购车（n）" when count is above 0, otherwise "采购车".
QString CartCaption(int count);

// doSearch(k) with the trimmed search text; an empty one while the placeholder shows.
QString SearchScript(const QString& text);

// setSellingPro(codes, item ids): the warehouse items, then the on-sale ones, whose outer id is
// a platform product code; codes and ids each joined with ",".
QString SellingProScript(const QList<TLumoraTaobaoItem>& inventory, const QList<TLumoraTaobaoItem>& onSale);

// updateOrderStatus(order id).
QString OrderStatusScript(const QString& orderId);

// The answer of getSelectedItemIDs: every <item>…</item> gives its trimmed <id>, <title> and
// <tid>; items without an id are skipped.
QList<TUploadItem> ReadSelectedItems(const QString& text);
// The codes joined with ",", or nothing when no item was selected.
std::optional<QByteArray> CodesToSell(const QList<TUploadItem>& items);

// A deleted item leaves the lists: the first item with that num_iid in the warehouse list,
// or when there is none, in the on-sale list. False when neither holds it.
bool RemoveDeletedItem(const QByteArray& numIid, QList<TLumoraTaobaoItem>& inventory,
                       QList<TLumoraTaobaoItem>& onSale);

}  // namespace lumora
