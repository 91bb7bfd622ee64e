/*
 * Keeps one shared instance of each list, created empty on its first call and kept until the
 * program exits, so every caller works on the same list by reference.
 */
#include "common/distribution/productstate.h"

namespace lumora {

TLmrItemCategoryList& ProductCategories() {
  static TLmrItemCategoryList list;
  return list;
}

TLmrItemBrandList& ProductBrands() {
  static TLmrItemBrandList list;
  return list;
}

QList<TLumoraTaobaoItem>& OnSaleItems() {
  static QList<TLumoraTaobaoItem> list;
  return list;
}

QList<TLumoraTaobaoItem>& InventoryItems() {
  static QList<TLumoraTaobaoItem> list;
  return list;
}

}  // namespace lumora
