#pragma once

// The client's copy of one Taobao item as TOP describes it (taobao.item.get): the item's own
// fields, its SKUs and their property definitions, its pictures and two optional sub-records.
// It is read from TOP's XML reply by tag search, adjusted by the publishing code (quantities,
// prices, outer ids) and turned into the parameters of taobao.item.add.
//
// Byte fields hold text in the system code page (the reader converts from UTF-16); fields that
// mirror a TOP element carry that element's name.

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <utility>

namespace lumora {

// An id with a display name: property values, categories, brands.
class TIdAndName {
 public:
  QByteArray Id;
  QString Name;

  TIdAndName() = default;
  TIdAndName(QByteArray id, QString name) : Id(std::move(id)), Name(std::move(name)) {}
  bool operator==(const TIdAndName&) const = default;
};

// One SKU property of an item: Id is the property id (pid), Name the property name, and each
// value carries its value id (vid) and display name.
class TSKUPropDef : public TIdAndName {
 public:
  QList<TIdAndName> Values;

  using TIdAndName::TIdAndName;

  void AddValue(const TIdAndName& value) { Values.append(value); }
  void AddValue(const QByteArray& vid, const QString& name) { Values.append(TIdAndName(vid, name)); }
  void Assign(const TSKUPropDef& source) { *this = source; }
  // Exact comparison of the vid; nullptr / -1 when the definition has no such value.
  const TIdAndName* FindValue(const QByteArray& vid) const;
  int IndexOfValue(const QByteArray& vid) const;
};

struct TPropIdAndValueId {
  QByteArray Pid;
  QByteArray Vid;
  bool operator==(const TPropIdAndValueId&) const = default;
};

// An SKU as the platform and TOP share it: its property values in order, its id and two prices.
class TTOPSku {
 public:
  QList<TPropIdAndValueId> Props;
  QByteArray SkuId;
  double SupplyPrice = 0;
  double Price = 0;

  void AddProp(const QByteArray& pid, const QByteArray& vid) { Props.append({pid, vid}); }
  // Copies the property values, SkuId and the two prices (only this part of a TTOPSkuEx).
  void Assign(const TTOPSku& source);
  // "pid:vid" entries joined by ";", empty without properties.
  QByteArray PropsText() const;
  // Replaces the property values by those of a "pid:vid;pid:vid" text: each non-empty
  // segment splits at its first ":".
  void ParsePropsText(const QByteArray& text);
  bool FindProp(const QByteArray& pid, const QByteArray& vid) const;
  // The same set of property values: as many as the other SKU, each of ours among its.
  bool SameProps(const TTOPSku& other) const;
};

// One SKU as TOP reports it. Its own Price is the price as read and as sent back on publishing
// (the caller may change it); the base part's Price and SupplyPrice are set from it when the
// SKU is indexed.
class TTOPSkuEx : public TTOPSku {
 public:
  QString PropertiesName;  // "pid:vid:property name:value name" entries joined by ";"
  QByteArray OuterId;      // set by the product mapping, sent as the SKU's outer id
  QString Properties;      // "pid:vid" entries joined by ";"
  int Quantity = 0;
  double Price = 0;
  QString Created;
  QString Modified;
};

struct TTOPItemImg {
  QString id;
  QString url;
  QString position;
  QString created;
};

struct TTOPPropImg {
  QString id;
  QString url;
  QString properties;
  QString position;
  QString created;
};

// A seller's own name for a property value.
struct TTOPPropertyAlias {
  QByteArray Pid;
  QByteArray Vid;
  QString Alias;
};

struct TFoodSecurity {
  QString prd_license_no;
  QString design_code;
  QString factory;
  QString factory_site;
  QString contact;
  QString mix;
  QString plan_storage;
  QString period;
  QString food_additive;
  QString supplier;
  QString product_date_start;
  QString product_date_end;
  QString stock_date_start;
  QString stock_date_end;
  QString health_product_no;
};

struct TLocalityLife {
  QString expirydate;
  QString network_id;
  QString merchant;
  QString verification;
  QString refund_ratio;
  QString choose_logis;
  QString onsale_auto_refund_ratio;
  QString refundmafee;
  QString eticket;
};

class TTOPItem {
 public:
  QList<TSKUPropDef> SkuPropDefs;
  QList<TTOPSkuEx> Skus;
  QByteArray num_iid;
  QString title;
  QString type;
  QString desc;
  QByteArray cid;
  int num = 0;
  QByteArray stuff_status;
  double price = 0;
  QString state;  // location
  QString city;   // location
  QString nick;
  QList<TTOPPropertyAlias> PropertyAliases;
  QList<TTOPItemImg> ItemImgs;
  QList<TTOPPropImg> PropImgs;
  QString props_name;
  QString created;
  QByteArray is_lightning_consignment;
  QString is_fenxiao;
  QByteArray auction_point;
  QString property_alias;
  QByteArray template_id;
  QByteArray after_sale_id;
  QByteArray is_xinpin;
  QByteArray sub_stock;
  QString inner_shop_auction_template_id;
  QString outer_shop_auction_template_id;
  QString change_prop;
  QString sell_point;
  TFoodSecurity FoodSecurity;
  QString features;
  TLocalityLife LocalityLife;
  QString item_weight;
  QByteArray item_size;
  QString with_hold_quantity;
  QByteArray valid_thru;
  QString outer_id;
  QByteArray auto_fill;
  QByteArray custom_made_type_id;
  QString wireless_desc;
  QByteArray barcode;
  QByteArray global_stock_type;
  QString global_stock_country;
  QByteArray lang;
  QByteArray seller_cids;
  QByteArray props;
  QByteArray input_pids;
  QString input_str;
  QByteArray pic_url;
  QString list_time;
  QString delist_time;
  QByteArray post_fee;
  QByteArray express_fee;
  QByteArray ems_fee;
  QByteArray has_discount;
  QByteArray freight_payer;
  QByteArray has_invoice;
  QByteArray has_warranty;
  bool has_showcase = false;
  QString modified;
  QString increment;
  QString approve_status;
  QByteArray postage_id;
  QString product_id;
  QByteArray is_taobao;
  QByteArray is_ex;
  QByteArray is_timing;
  QByteArray is_3D;
  QString one_station;
  QString second_kill;
  QString violation;
  QString wap_desc;
  QString wap_detail_url;
  QByteArray cod_postage_id;
  QByteArray sell_promise;

  // Fills the item from a taobao.item.get reply (or an item document of the same shape). Never
  // fails: missing elements give empty texts and zeros, a missing or unterminated list leaves
  // that list empty. The item's own fields are taken from outside its SKUs, pictures and other
  // nested elements, whatever order TOP writes them in. The lists are cleared first and every
  // field TOP reports is overwritten (lang is not one of them and is kept).
  void ReadFromXml(const QString& reply);

  // Adds the property definitions and values named by one SKU's PropertiesName to the item,
  // and the SKU's (pid, vid) pairs and prices to its TTOPSku part.
  void IndexSkuProps(TTOPSkuEx& sku);
  const TSKUPropDef* FindSkuPropDef(const QByteArray& pid) const;
  QString PropertyAliasText(const QByteArray& pid, const QByteArray& vid) const;
  // The first SKU with the same set of property values as the given one, or nullptr.
  TTOPSkuEx* FindSku(const TTOPSku& sku);
  const TTOPSkuEx* FindSku(const TTOPSku& sku) const;
  // Every SKU gets n; num becomes the total over the SKUs (n alone without SKUs).
  void SetSkuQuantity(int n);

  // The SKUs' Properties, Quantity, Price ("0.00") and OuterId joined by "," in SKU order;
  // empty without SKUs.
  QString SkuPropertiesText() const;
  QByteArray SkuQuantitiesText() const;
  QByteArray SkuPricesText() const;
  QByteArray SkuOuterIdsText() const;

  // The parameters of taobao.item.add in sending order, as two parallel lists. Texts held as
  // UTF-16 are sent as UTF-8, byte fields as they are. Parameters TOP requires are always
  // listed (an empty value is dropped when the call is made); the others only when set.
  void BuildItemAddParams(QByteArrayList& names, QByteArrayList& values) const;
};

// "&lt;", "&gt;", "&amp;", "&apos;", "&quot;" and "&mdash;" (exact lower-case names); any other
// "&" is kept. The replacements are not scanned again.
QString DecodeBasicEntities(const QString& text);
// The same set plus "&nbsp;" (a blank) and decimal references ("&#65;", taken in 16 bits).
// Incomplete references stay as they are.
QString DecodeHtmlEntities(const QString& text);

// A price as TOP takes it: two decimals, "." as separator.
QByteArray PriceText(double value);

}  // namespace lumora
