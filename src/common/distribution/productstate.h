#pragma once

// The program-wide product state: the platform's category and brand lists (empty until the
// first successful load) and the current shop's on-sale and warehouse items (empty, or the
// items of the current shop). Main thread only.

#include <QList>

#include "common/distribution/lmritem.h"
#include "common/top/itemlist.h"

namespace lumora {

TLmrItemCategoryList& ProductCategories();
TLmrItemBrandList& ProductBrands();

QList<TLumoraTaobaoItem>& OnSaleItems();
QList<TLumoraTaobaoItem>& InventoryItems();

}  // namespace lumora
