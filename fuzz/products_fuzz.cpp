// The platform's product replies: the product list (/kd/product_all_data) with the item
// documents the products carry, and the catalogue (/kd/product_type). A malformed list is
// refused whole, with a message, and leaves the target as it was.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/distribution/lmritem.h"
#include "common/distribution/productcalls.h"
#include "common/top/itemmodel.h"
#include "fuzzcheck.h"

using namespace lumora;
using lumora::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString reply = fuzz::Text(data, size);

  TLmrItemList products;
  products.append(std::make_shared<TLmrItem>());
  QString message;
  if (ReadProductList(reply, products, &message)) {
    for (const TLmrItemPtr& product : products) {
      (void)product->AllSkuPropNames();
      (void)product->AllSkuProps();
      (void)product->CostList();
      (void)product->PriceList();
      for (const TTOPSku& sku : product->Skus) (void)product->SkuPropNames(sku);
      // What publishing does with the product's item document.
      TTOPItem item;
      item.ReadFromXml(product->AllData);
      product->CopySkuIdsTo(item);
    }
  } else {
    Require(products.size() == 1, "a refused list adds no product");
    Require(!message.isEmpty(), "a refused list says why");
  }

  TLmrItemCategoryList categories;
  TLmrItemBrandList brands;
  ReadProductTypes(reply, categories, brands);
  return 0;
}
