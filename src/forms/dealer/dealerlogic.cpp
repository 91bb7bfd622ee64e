/*
 * Widget-free pieces of the dealer window: the page each tab loads, the cart caption, and the
 * JavaScript calls sent to the platform pages, with each argument quoted through JsString. It also
 * parses the tag-marked list of selected products that a page returns, and removes a deleted item
 * from the shop's two item lists.
 */
#include "forms/dealer/dealerlogic.h"

#include "common/distribution/lmritem.h"
#include "forms/dealer/pagescript.h"

namespace lumora {

namespace {

// The text between the first open and the next close tag in text, trimmed.
QString Between(QStringView text, QStringView open, QStringView close) {
  const qsizetype start = text.indexOf(open);
  if (start < 0) return {};
  // The close tag is searched for only after the open tag. For "<id>7</id>", from is 4, end is 5
  // and the result is "7".
  const qsizetype from = start + open.size();
  const qsizetype end = text.indexOf(close, from);
  if (end < 0) return {};
  return text.mid(from, end - from).trimmed().toString();
}

}  // namespace

TDealerLogic::TTabShow TDealerLogic::ShowTab(TDealerTab tab) {
  current_ = tab;
  TTabShow show;
  show.searchVisible = tab == TDealerTab::Products;
  // The product page is asked for only on its first showing. productsLoaded_ is set after the
  // path, so that first call still gets it.
  if (tab != TDealerTab::Products || !productsLoaded_) show.path = DealerPagePath(tab);
  if (tab == TDealerTab::Products) productsLoaded_ = true;
  return show;
}

QString DealerPagePath(TDealerTab tab) {
  switch (tab) {
    case TDealerTab::Products:
      return QStringLiteral("/html/list.jsp");
    case TDealerTab::Cart:
      return QStringLiteral("/html/cart.jsp");
    case TDealerTab::Bought:
      return QStringLiteral("/html/order.jsp");
    case TDealerTab::Favorite:
      return QStringLiteral("/html/favorite.jsp");
  }
  // Reached only for a value outside the four enumerators. The empty path makes ShowTab report
  // nothing to load.
  return {};
}

QString CartCaption(int count) {
  return count > 0 ? QStringLiteral("采购车（%1）").arg(count) : QStringLiteral("采购车");
}

QString SearchScript(const QString& text) {
  return QStringLiteral("doSearch(") + JsString(text.trimmed()) + QStringLiteral(");");
}

QString SellingProScript(const QList<TLumoraTaobaoItem>& inventory, const QList<TLumoraTaobaoItem>& onSale) {
  QStringList codes, ids;
  for (const QList<TLumoraTaobaoItem>* list : {&inventory, &onSale}) {
    for (const TLumoraTaobaoItem& item : *list) {
      // Items whose outer id is not a platform product code are left out of both lists, so codes
      // and ids stay paired by position.
      if (!IsPlatformProductCode(item.outer_id)) continue;
      codes << QString::fromUtf8(item.outer_id);
      ids << QString::fromUtf8(item.num_iid);
    }
  }
  return QStringLiteral("setSellingPro(") + JsString(codes.join(u',')) + QStringLiteral(",") +
         JsString(ids.join(u',')) + QStringLiteral(");");
}

QString OrderStatusScript(const QString& orderId) {
  return QStringLiteral("updateOrderStatus(") + JsString(orderId) + QStringLiteral(");");
}

QList<TUploadItem> ReadSelectedItems(const QString& text) {
  QList<TUploadItem> items;
  const QStringView all(text);
  qsizetype at = 0;
  for (;;) {
    const qsizetype start = all.indexOf(u"<item>", at);
    if (start < 0) break;
    const qsizetype end = all.indexOf(u"</item>", start);
    if (end < 0) break;
    // 6 and 7 are the lengths of "<item>" and "</item>". The element is the text between them, and
    // the next search starts past the close tag.
    const QStringView element = all.mid(start + 6, end - start - 6);
    at = end + 7;
    TUploadItem item;
    item.Id = Between(element, u"<id>", u"</id>").toUtf8();
    // The scan has already moved past this element, so skipping it loses nothing that follows.
    if (item.Id.isEmpty()) continue;
    item.Title = Between(element, u"<title>", u"</title>");
    item.Tid = Between(element, u"<tid>", u"</tid>").toUtf8();
    items.append(item);
  }
  return items;
}

std::optional<QByteArray> CodesToSell(const QList<TUploadItem>& items) {
  if (items.isEmpty()) return std::nullopt;
  QByteArrayList codes;
  for (const TUploadItem& item : items) codes << item.Id;
  // Items with ids 12 and 34 give "12,34".
  return codes.join(',');
}

bool RemoveDeletedItem(const QByteArray& numIid, QList<TLumoraTaobaoItem>& inventory,
                       QList<TLumoraTaobaoItem>& onSale) {
  for (QList<TLumoraTaobaoItem>* list : {&inventory, &onSale}) {
    for (qsizetype i = 0; i < list->size(); ++i) {
      if ((*list)[i].num_iid == numIid) {
        // Only the first match goes, and the return ends the search, so the on-sale list is looked
        // at only when the warehouse list has no match.
        list->removeAt(i);
        return true;
      }
    }
  }
  return false;
}

}  // namespace lumora
