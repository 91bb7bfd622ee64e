#pragma once

// One page of a shop's item list as taobao.items.onsale.get and taobao.items.inventory.get
// answer it (fields "num_iid,outer_id,title,price,pic_url").

#include <QByteArray>
#include <QList>
#include <QString>

namespace lumora {

class TLumoraTaobaoItem {
 public:
  QByteArray num_iid;
  QString title;
  QByteArray outer_id;
  QByteArray pic_url;
  double price = 0;
};

// Appends the page's items to list and sets total to the shop's item count as TOP reports it
// (0 when missing). Returns the number of items appended; a reply without an item list
// appends none.
int ReadShopItemPage(const QString& reply, QList<TLumoraTaobaoItem>& list, int& total);

}  // namespace lumora
