/*
 * Holds the client's platform product and its helpers. The category and brand lists own their
 * entries through shared pointers and hand out raw pointers to them. TLmrItem keeps SKU property
 * definitions next to its SKUs and derives from them the display names, the property texts and the
 * comma-joined cost and price lists. AssignFromTOPItem turns a fetched Taobao item into a product,
 * ParseSkuPropNames adds definitions from the platform's name text, and CopySkuIdsTo writes the
 * platform's SKU codes back into a Taobao item. IsPlatformProductCode checks byte and UTF-16 text
 * through one shared template.
 */
#include "common/distribution/lmritem.h"

#include <QStringList>
#include <utility>

#include "common/distribution/supplycalls.h"
#include "common/text/numbers.h"

namespace lumora {

namespace {

// "LMR" (ASCII letters without case) and at least one digit, nothing else; codeAt(i) gives
// the character code at i.
template <typename CodeAt>
bool IsProductCode(qsizetype size, CodeAt codeAt) {
  // Three letters plus at least one digit, so a bare "LMR" fails. Example: "lmr12" passes, while
  // "LMR1a" fails at 'a'.
  if (size < 4) return false;
  // Folds only ASCII a–z; any other character is compared unchanged and never matches the letters.
  const auto upper = [](char32_t c) { return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c; };
  if (upper(codeAt(0)) != U'L' || upper(codeAt(1)) != U'M' || upper(codeAt(2)) != U'R') return false;
  for (qsizetype i = 3; i < size; ++i) {
    const char32_t c = codeAt(i);
    if (c < U'0' || c > U'9') return false;
  }
  return true;
}

}  // namespace

// --- the category and brand lists ------------------------------------------------------------

void TLmrItemCategoryList::Add(std::unique_ptr<TLmrItemCategory> category) {
  // Ownership moves into the list. Copies of a list share the same category objects, and a pointer
  // from Items stays valid while any list holding the entry lives.
  items_.append(std::shared_ptr<TLmrItemCategory>(std::move(category)));
}

int TLmrItemCategoryList::Count() const { return int(items_.size()); }

// index must be in 0..Count()-1.
TLmrItemCategory* TLmrItemCategoryList::Items(int index) const { return items_.at(index).get(); }

void TLmrItemCategoryList::Swap(TLmrItemCategoryList& other) noexcept { items_.swap(other.items_); }

void TLmrItemBrandList::Add(std::unique_ptr<TIdAndName> brand) {
  items_.append(std::shared_ptr<TIdAndName>(std::move(brand)));
}

int TLmrItemBrandList::Count() const { return int(items_.size()); }

TIdAndName* TLmrItemBrandList::Items(int index) const { return items_.at(index).get(); }

void TLmrItemBrandList::Swap(TLmrItemBrandList& other) noexcept { items_.swap(other.items_); }

// --- TLmrItem ----------------------------------------------------------------------------------

void TLmrItem::AddPropDef(const TSKUPropDef& definition) { SkuPropDefs.append(definition); }

// Linear search returning the first definition with that id, or -1.
int TLmrItem::IndexOfPropDef(const QByteArray& pid) const {
  for (qsizetype i = 0; i < SkuPropDefs.size(); ++i)
    if (SkuPropDefs[i].Id == pid) return int(i);
  return -1;
}

TSKUPropDef* TLmrItem::FindPropDef(const QByteArray& pid) {
  const int index = IndexOfPropDef(pid);
  // The pointer goes into SkuPropDefs, so an AddPropDef that reallocates the list invalidates it.
  return index < 0 ? nullptr : &SkuPropDefs[index];
}

const TSKUPropDef* TLmrItem::FindPropDef(const QByteArray& pid) const {
  const int index = IndexOfPropDef(pid);
  return index < 0 ? nullptr : &SkuPropDefs[index];
}

// Pairs whose property or value has no definition are skipped. Example: two known pairs give
// "Color:Red;Size:M".
QString TLmrItem::SkuPropNames(const TTOPSku& sku) const {
  QStringList pairs;
  for (const TPropIdAndValueId& prop : sku.Props) {
    const TSKUPropDef* definition = FindPropDef(prop.Pid);
    if (!definition) continue;
    const TIdAndName* value = definition->FindValue(prop.Vid);
    if (!value) continue;
    pairs.append(definition->Name + u':' + value->Name);
  }
  return pairs.join(u';');
}

// SKUs without names are skipped, so this list can be shorter than Skus and its positions do not
// line up with them.
QString TLmrItem::AllSkuPropNames() const {
  QStringList texts;
  for (const TTOPSku& sku : Skus) {
    QString names = SkuPropNames(sku);
    if (!names.isEmpty()) texts.append(std::move(names));
  }
  return texts.join(u',');
}

// Unlike AllSkuPropNames, there is one entry per SKU even when empty, so entry i belongs to
// Skus[i].
QByteArray TLmrItem::AllSkuProps() const {
  QByteArrayList texts;
  for (const TTOPSku& sku : Skus) texts.append(sku.PropsText());
  return texts.join(',');
}

// Without SKUs this is the single Cost. With SKUs it is each SKU's SupplyPrice in SKU order, and
// Cost is not used.
QByteArray TLmrItem::CostList() const {
  if (Skus.isEmpty()) return PriceText(Cost);
  QByteArrayList texts;
  for (const TTOPSku& sku : Skus) texts.append(PriceText(sku.SupplyPrice));
  return texts.join(',');
}

QByteArray TLmrItem::PriceList() const {
  if (Skus.isEmpty()) return PriceText(Price);
  QByteArrayList texts;
  for (const TTOPSku& sku : Skus) texts.append(PriceText(sku.Price));
  return texts.join(',');
}

bool TLmrItem::ParseSkuPropNames(const TTOPSku& sku, const QString& names) {
  // Part i of the names belongs to the SKU's pair i; a part without a pair to name means the
  // platform sent names and properties that do not belong together.
  const QStringList parts = names.isEmpty() ? QStringList() : names.split(u';');
  // Example: "Color:Red;Size:M" against a SKU with one pair returns false before anything is
  // added.
  if (parts.size() > sku.Props.size()) return false;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    // An empty part is skipped but still counted, so part i stays with pair i.
    if (part.isEmpty()) continue;
    const qsizetype colon = part.indexOf(u':');
    const QString propName = colon < 0 ? part : part.left(colon);
    const QString valueName = colon < 0 ? QString() : part.mid(colon + 1);
    // A part missing its name or value stops the reading, yet the result is true and the earlier
    // parts stay added.
    if (propName.isEmpty() || valueName.isEmpty()) break;
    const TPropIdAndValueId& prop = sku.Props[i];
    TSKUPropDef* definition = FindPropDef(prop.Pid);
    if (!definition) {
      AddPropDef(TSKUPropDef(prop.Pid, propName));
      definition = &SkuPropDefs.last();
    }
    // An existing definition keeps its name, and a value id already present keeps its first name.
    if (definition->IndexOfValue(prop.Vid) < 0) definition->AddValue(prop.Vid, valueName);
  }
  return true;
}

// SKUs and definitions are cleared first so that a second assignment does not mix items. Id,
// TypeBig, Type, Cost and AllData are left as they were.
void TLmrItem::AssignFromTOPItem(const TTOPItem& item) {
  Skus.clear();
  SkuPropDefs.clear();
  Title = item.title;
  // Taobao gives the weight in kilograms, fractions included ("0.3" is 300 g).
  Weight = ItemWeightGrams(item.item_weight);
  Image = item.pic_url;
  Price = item.price;
  Shop = 1;
  ShopProductId = item.num_iid;
  for (const TTOPSkuEx& source : item.Skus) {
    TTOPSku sku;
    sku.Assign(source);
    Skus.append(std::move(sku));
  }
  for (const TSKUPropDef& definition : item.SkuPropDefs) SkuPropDefs.append(definition);
}

// Only the SKUs change. Cost and Price stay as they are, so a product without SKUs is not
// affected.
void TLmrItem::SetAllSkuPrices(double cost, double price) {
  for (TTOPSku& sku : Skus) {
    sku.SupplyPrice = cost;
    sku.Price = price;
  }
}

void TLmrItem::CopySkuIdsTo(TTOPItem& item) const {
  // Each Taobao SKU then carries the platform's SKU code, so that an order on Taobao leads
  // back to the platform's SKU.
  for (const TTOPSku& sku : Skus) {
    // SKUs that FindSku does not match in item are left out.
    if (TTOPSkuEx* target = item.FindSku(sku)) target->OuterId = sku.SkuId;
  }
}

bool IsPlatformProductCode(const QByteArray& text) {
  // Bytes are widened as unsigned, so bytes from 0x80 up stay large values that match neither a
  // letter nor a digit.
  return IsProductCode(text.size(), [&text](qsizetype i) { return char32_t(uchar(text[i])); });
}

bool IsPlatformProductCode(const QString& text) {
  // Compares UTF-16 code units, so no non-ASCII character can match.
  return IsProductCode(text.size(), [&text](qsizetype i) { return char32_t(text[i].unicode()); });
}

}  // namespace lumora
