#pragma once

// A platform product as the client holds it (TLmrItem), the platform's category and brand
// lists, and the form of a platform product code. A product carries, besides its own fields,
// the complete Taobao item document the platform made it from (AllData); publishing rebuilds
// the Taobao item from that document.

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <memory>

#include "common/top/itemmodel.h"

namespace lumora {

// A first-level platform category with its second-level categories.
class TLmrItemCategory : public TIdAndName {
 public:
  using TIdAndName::TIdAndName;
  QList<TIdAndName> SubTypes;
};

class TLmrItemCategoryList {
 public:
  void Add(std::unique_ptr<TLmrItemCategory> category);
  int Count() const;
  TLmrItemCategory* Items(int index) const;
  // Exchanges the whole contents with other's, without copying entries.
  void Swap(TLmrItemCategoryList& other) noexcept;

 private:
  QList<std::shared_ptr<TLmrItemCategory>> items_;
};

class TLmrItemBrandList {
 public:
  void Add(std::unique_ptr<TIdAndName> brand);
  int Count() const;
  TIdAndName* Items(int index) const;
  void Swap(TLmrItemBrandList& other) noexcept;

 private:
  QList<std::shared_ptr<TIdAndName>> items_;
};

// One platform product.
class TLmrItem {
 public:
  QList<TSKUPropDef> SkuPropDefs;
  QList<TTOPSku> Skus;
  QByteArray Id;       // platform product code
  QByteArray TypeBig;  // first-level platform category id
  QByteArray Type;     // second-level platform category id
  QString Title;
  qint32 Weight = 0;  // grams
  QByteArray Image;   // main picture URL
  double Cost = 0;    // supply price, only without SKUs
  double Price = 0;   // market price, only without SKUs
  qint8 Status = 0;
  quint8 Shop = 0;  // 1: made from a Taobao item
  QByteArray ShopProductId;
  QString AllData;  // the complete Taobao item document
  QByteArrayList NewImages;
  qint32 Postage = 0;

  void AddPropDef(const TSKUPropDef& definition);
  int IndexOfPropDef(const QByteArray& pid) const;
  TSKUPropDef* FindPropDef(const QByteArray& pid);
  const TSKUPropDef* FindPropDef(const QByteArray& pid) const;

  QString SkuPropNames(const TTOPSku& sku) const;
  QString AllSkuPropNames() const;
  QByteArray AllSkuProps() const;
  QByteArray CostList() const;
  QByteArray PriceList() const;
  // Reads "property name:value name;..." for the SKU's pairs; false for a names text with more
  // parts than the SKU has pairs (a malformed reply).
  bool ParseSkuPropNames(const TTOPSku& sku, const QString& names);
  void AssignFromTOPItem(const TTOPItem& item);
  void SetAllSkuPrices(double cost, double price);
  void CopySkuIdsTo(TTOPItem& item) const;
};

using TLmrItemPtr = std::shared_ptr<TLmrItem>;
using TLmrItemList = QList<TLmrItemPtr>;

// "LMR" (any letter case) followed by one or more decimal digits, nothing else.
bool IsPlatformProductCode(const QByteArray& text);
bool IsPlatformProductCode(const QString& text);

}  // namespace lumora
