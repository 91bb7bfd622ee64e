// The parameters of taobao.item.add for a TTOPItem.
#include "common/text/codepage.h"
#include "common/top/itemfields.h"
#include "common/top/itemmodel.h"

namespace lumora {

namespace {

// Appends to the caller's two lists, keeping them parallel: Always adds the pair even with an
// empty value, IfSet skips empty values, and the QString overloads send the text as UTF-8 through
// WideToUtf8.
class TParams {
 public:
  TParams(QByteArrayList& names, QByteArrayList& values) : names_(names), values_(values) {}

  void Always(const QByteArray& name, const QByteArray& value) {
    names_.append(name);
    values_.append(value);
  }
  void Always(const QByteArray& name, const QString& value) { Always(name, WideToUtf8(value)); }
  void IfSet(const QByteArray& name, const QByteArray& value) {
    if (!value.isEmpty()) Always(name, value);
  }
  void IfSet(const QByteArray& name, const QString& value) {
    if (!value.isEmpty()) Always(name, value);
  }

 private:
  QByteArrayList& names_;
  QByteArrayList& values_;
};

}  // namespace

void TTOPItem::BuildItemAddParams(QByteArrayList& names, QByteArrayList& values) const {
  // The lists are cleared first, so they hold only this item's parameters in sending order.
  names.clear();
  values.clear();
  TParams p(names, values);
  p.Always("num", QByteArray::number(num));
  p.Always("price", PriceText(price));
  // The item's own type and approve_status fields are not sent: every added item goes out as
  // "fixed" and "onsale".
  p.Always("type", QByteArray("fixed"));
  p.Always("stuff_status", stuff_status);
  p.Always("title", title);
  p.Always("desc", desc);
  p.Always("location.state", state);
  p.Always("location.city", city);
  p.Always("cid", cid);
  p.Always("approve_status", QByteArray("onsale"));
  // Each table entry points at one member: a byte or text member is sent only when set, and an
  // entry with neither is a flag, always sent as "true" or "false".
  for (const TItemField& f : kItemFields) {
    if (f.bytes)
      p.IfSet(f.param, this->*f.bytes);
    else if (f.text)
      p.IfSet(f.param, this->*f.text);
    else
      p.Always(f.param, QByteArray(this->*f.flag ? "true" : "false"));
  }
  // TOP takes a volume in cubic metres as "bulk:<value>".
  if (!item_size.isEmpty()) p.Always("item_size", "bulk:" + item_size);
  p.IfSet("item_weight", item_weight);
  p.IfSet("change_prop", change_prop);
  p.IfSet("sell_point", sell_point);
  p.IfSet("global_stock_type", global_stock_type);
  p.IfSet("global_stock_country", global_stock_country);
  // The four SKU lists are built in the same SKU order, so their nth entries describe the same
  // SKU.
  if (!Skus.isEmpty()) {
    p.Always("sku_properties", SkuPropertiesText());
    p.Always("sku_quantities", SkuQuantitiesText());
    p.Always("sku_prices", SkuPricesText());
    // Outer ids are held in the system code page, so they pass through UTF-16 to reach UTF-8.
    p.Always("sku_outer_ids", WideToUtf8(SysToWide(SkuOuterIdsText())));
  }

  // Nested fields go out as prefixed names, e.g. "food_security." followed by the field's name.
  for (const auto& [name, text] : kFoodSecurityFields)
    p.IfSet("food_security." + QByteArray(name), FoodSecurity.*text);
  for (const auto& [name, text] : kLocalityLifeFields)
    p.IfSet("locality_life." + QByteArray(name), LocalityLife.*text);
}

}  // namespace lumora
