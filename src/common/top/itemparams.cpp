// The parameters of taobao.item.add for a TTOPItem.
#include "common/text/codepage.h"
#include "common/top/itemmodel.h"

namespace lumora {

namespace {

class TParams {
 public:
  TParams(QByteArrayList& names, QByteArrayList& values) : names_(names), values_(values) {}

  void Always(const char* name, const QByteArray& value) {
    names_.append(name);
    values_.append(value);
  }
  void Always(const char* name, const QString& value) { Always(name, WideToUtf8(value)); }
  void IfSet(const char* name, const QByteArray& value) {
    if (!value.isEmpty()) Always(name, value);
  }
  void IfSet(const char* name, const QString& value) {
    if (!value.isEmpty()) Always(name, value);
  }

 private:
  QByteArrayList& names_;
  QByteArrayList& values_;
};

}  // namespace

void TTOPItem::BuildItemAddParams(QByteArrayList& names, QByteArrayList& values) const {
  names.clear();
  values.clear();
  TParams p(names, values);
  p.Always("num", QByteArray::number(num));
  p.Always("price", PriceText(price));
  p.Always("type", QByteArray("fixed"));
  p.Always("stuff_status", stuff_status);
  p.Always("title", title);
  p.Always("desc", desc);
  p.Always("location.state", state);
  p.Always("location.city", city);
  p.Always("cid", cid);
  p.Always("approve_status", QByteArray("onsale"));
  p.IfSet("props", props);
  p.IfSet("freight_payer", freight_payer);
  p.IfSet("valid_thru", valid_thru);
  p.IfSet("has_invoice", has_invoice);
  p.IfSet("has_warranty", has_warranty);
  p.Always("has_showcase", QByteArray(has_showcase ? "true" : "false"));
  p.IfSet("seller_cids", seller_cids);
  p.IfSet("has_discount", has_discount);
  p.IfSet("post_fee", post_fee);
  p.IfSet("express_fee", express_fee);
  p.IfSet("ems_fee", ems_fee);
  p.IfSet("auction_point", auction_point);
  p.IfSet("property_alias", property_alias);
  p.IfSet("input_pids", input_pids);
  p.IfSet("lang", lang);
  p.IfSet("outer_id", outer_id);
  p.IfSet("pic_path", pic_url);
  p.IfSet("auto_fill", auto_fill);
  p.IfSet("custom_made_type_id", custom_made_type_id);
  p.IfSet("wireless_desc", wireless_desc);
  p.IfSet("barcode", barcode);
  p.IfSet("input_str", input_str);
  p.IfSet("is_taobao", is_taobao);
  p.IfSet("is_ex", is_ex);
  p.IfSet("is_3D", is_3D);
  p.IfSet("sell_promise", sell_promise);
  p.IfSet("after_sale_id", after_sale_id);
  p.IfSet("cod_postage_id", cod_postage_id);
  p.IfSet("postage_id", postage_id);
  p.IfSet("is_lightning_consignment", is_lightning_consignment);
  p.IfSet("is_xinpin", is_xinpin);
  p.IfSet("sub_stock", sub_stock);
  // TOP takes a volume in cubic metres as "bulk:<value>".
  if (!item_size.isEmpty()) p.Always("item_size", "bulk:" + item_size);
  p.IfSet("item_weight", item_weight);
  p.IfSet("change_prop", change_prop);
  p.IfSet("sell_point", sell_point);
  p.IfSet("global_stock_type", global_stock_type);
  p.IfSet("global_stock_country", global_stock_country);
  if (!Skus.isEmpty()) {
    p.Always("sku_properties", SkuPropertiesText());
    p.Always("sku_quantities", SkuQuantitiesText());
    p.Always("sku_prices", SkuPricesText());
    p.Always("sku_outer_ids", WideToUtf8(SysToWide(SkuOuterIdsText())));
  }

  const TFoodSecurity& f = FoodSecurity;
  p.IfSet("food_security.prd_license_no", f.prd_license_no);
  p.IfSet("food_security.design_code", f.design_code);
  p.IfSet("food_security.factory", f.factory);
  p.IfSet("food_security.factory_site", f.factory_site);
  p.IfSet("food_security.contact", f.contact);
  p.IfSet("food_security.mix", f.mix);
  p.IfSet("food_security.plan_storage", f.plan_storage);
  p.IfSet("food_security.period", f.period);
  p.IfSet("food_security.food_additive", f.food_additive);
  p.IfSet("food_security.supplier", f.supplier);
  p.IfSet("food_security.product_date_start", f.product_date_start);
  p.IfSet("food_security.product_date_end", f.product_date_end);
  p.IfSet("food_security.stock_date_start", f.stock_date_start);
  p.IfSet("food_security.stock_date_end", f.stock_date_end);
  p.IfSet("food_security.health_product_no", f.health_product_no);

  const TLocalityLife& l = LocalityLife;
  p.IfSet("locality_life.expirydate", l.expirydate);
  p.IfSet("locality_life.network_id", l.network_id);
  p.IfSet("locality_life.merchant", l.merchant);
  p.IfSet("locality_life.verification", l.verification);
  p.IfSet("locality_life.refund_ratio", l.refund_ratio);
  p.IfSet("locality_life.choose_logis", l.choose_logis);
  p.IfSet("locality_life.onsale_auto_refund_ratio", l.onsale_auto_refund_ratio);
  p.IfSet("locality_life.refundmafee", l.refundmafee);
  p.IfSet("locality_life.eticket", l.eticket);
}

}  // namespace lumora
