#pragma once

// The item fields that the item reader takes from a taobao.item.get reply and the item-add
// builder gives back unchanged: one table each, so that a field is named once for both.

#include <QByteArray>
#include <QString>

#include "common/top/itemmodel.h"

namespace lumora {

// A field of the item itself, held as bytes (system code page), as text, or as a switch that
// reads and sends "true" or "false" (exactly one of the three members is set).
struct TItemField {
  const char* param;  // the taobao.item.add parameter, sent when the field is not empty
  const char* reply;  // the element of the item reply it is read from; nullptr when not read
  QByteArray TTOPItem::*bytes = nullptr;
  QString TTOPItem::*text = nullptr;
  bool TTOPItem::*flag = nullptr;  // always sent
};

// In the order of the item-add parameters.
inline const TItemField kItemFields[] = {
    {"props", "props", &TTOPItem::props},
    {"freight_payer", "freight_payer", &TTOPItem::freight_payer},
    {"valid_thru", "valid_thru", &TTOPItem::valid_thru},
    {"has_invoice", "has_invoice", &TTOPItem::has_invoice},
    {"has_warranty", "has_warranty", &TTOPItem::has_warranty},
    {"has_showcase", "has_showcase", nullptr, nullptr, &TTOPItem::has_showcase},
    {"seller_cids", "seller_cids", &TTOPItem::seller_cids},
    {"has_discount", "has_discount", &TTOPItem::has_discount},
    {"post_fee", "post_fee", &TTOPItem::post_fee},
    {"express_fee", "express_fee", &TTOPItem::express_fee},
    {"ems_fee", "ems_fee", &TTOPItem::ems_fee},
    {"auction_point", "auction_point", &TTOPItem::auction_point},
    {"property_alias", "property_alias", nullptr, &TTOPItem::property_alias},
    {"input_pids", "input_pids", &TTOPItem::input_pids},
    {"lang", nullptr, &TTOPItem::lang},  // TOP does not report it: a value set before reading stays
    {"outer_id", "outer_id", nullptr, &TTOPItem::outer_id},
    {"pic_path", "pic_url", &TTOPItem::pic_url},
    {"auto_fill", "auto_fill", &TTOPItem::auto_fill},
    {"custom_made_type_id", "custom_made_type_id", &TTOPItem::custom_made_type_id},
    {"wireless_desc", "wireless_desc", nullptr, &TTOPItem::wireless_desc},
    {"barcode", "barcode", &TTOPItem::barcode},
    {"input_str", "input_str", nullptr, &TTOPItem::input_str},
    {"is_taobao", "is_taobao", &TTOPItem::is_taobao},
    {"is_ex", "is_ex", &TTOPItem::is_ex},
    {"is_3D", "is_3D", &TTOPItem::is_3D},
    {"sell_promise", "sell_promise", &TTOPItem::sell_promise},
    {"after_sale_id", "after_sale_id", &TTOPItem::after_sale_id},
    {"cod_postage_id", "cod_postage_id", &TTOPItem::cod_postage_id},
    {"postage_id", "postage_id", &TTOPItem::postage_id},
    {"is_lightning_consignment", "is_lightning_consignment", &TTOPItem::is_lightning_consignment},
    {"is_xinpin", "is_xinpin", &TTOPItem::is_xinpin},
    {"sub_stock", "sub_stock", &TTOPItem::sub_stock},
};

// A text field of a nested element; the item-add parameter is "<element>.<name>".
template <class T>
struct TNestedItemField {
  const char* name;
  QString T::*text;
};

inline const TNestedItemField<TFoodSecurity> kFoodSecurityFields[] = {
    {"prd_license_no", &TFoodSecurity::prd_license_no},
    {"design_code", &TFoodSecurity::design_code},
    {"factory", &TFoodSecurity::factory},
    {"factory_site", &TFoodSecurity::factory_site},
    {"contact", &TFoodSecurity::contact},
    {"mix", &TFoodSecurity::mix},
    {"plan_storage", &TFoodSecurity::plan_storage},
    {"period", &TFoodSecurity::period},
    {"food_additive", &TFoodSecurity::food_additive},
    {"supplier", &TFoodSecurity::supplier},
    {"product_date_start", &TFoodSecurity::product_date_start},
    {"product_date_end", &TFoodSecurity::product_date_end},
    {"stock_date_start", &TFoodSecurity::stock_date_start},
    {"stock_date_end", &TFoodSecurity::stock_date_end},
    {"health_product_no", &TFoodSecurity::health_product_no},
};

inline const TNestedItemField<TLocalityLife> kLocalityLifeFields[] = {
    {"expirydate", &TLocalityLife::expirydate},
    {"network_id", &TLocalityLife::network_id},
    {"merchant", &TLocalityLife::merchant},
    {"verification", &TLocalityLife::verification},
    {"refund_ratio", &TLocalityLife::refund_ratio},
    {"choose_logis", &TLocalityLife::choose_logis},
    {"onsale_auto_refund_ratio", &TLocalityLife::onsale_auto_refund_ratio},
    {"refundmafee", &TLocalityLife::refundmafee},
    {"eticket", &TLocalityLife::eticket},
};

}  // namespace lumora
