/*
 * Checks the name/value pairs that TTOPItem::BuildItemAddParams produces for adding an item. It
 * covers a fixture item prepared for publishing, a default item, single-field changes, and items
 * that carry food-safety or local-life records. Build turns the two parallel lists that the method
 * fills into ordered pairs, so one comparison checks both order and values. Names and Value then
 * read that result. Every test builds its own item, so the tests share no state.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/text/codepage.h"
#include "common/top/itemmodel.h"
#include "fixture.h"

namespace lumora {
namespace {

using Params = std::vector<std::pair<QByteArray, QByteArray>>;

// Both lists start with a "stale" entry, and the expected lists begin with "num", so a pass shows
// that the method replaces the lists rather than appending to them. The size check reports lists
// of unequal length, and the loop stops at the shorter list so the pairs can still be compared.
Params Build(const TTOPItem& item) {
  QByteArrayList names{"stale"}, values{"stale"};
  item.BuildItemAddParams(names, values);
  EXPECT_EQ(names.size(), values.size());
  Params p;
  for (qsizetype i = 0; i < names.size() && i < values.size(); ++i) p.emplace_back(names[i], values[i]);
  return p;
}

QByteArrayList Names(const Params& p) {
  QByteArrayList n;
  for (const auto& [name, value] : p) n.append(name);
  return n;
}

// The value of a parameter, or a null array when it is not sent.
QByteArray Value(const Params& p, const QByteArray& name) {
  // A parameter that is sent with a null value comes back as an empty array that is not null. This
  // keeps "sent empty" apart from "not sent".
  for (const auto& [n, v] : p)
    if (n == name) return v.isNull() ? QByteArray("") : v;
  // A null result is the "not sent" marker that the SingleFieldRules table uses.
  return QByteArray();
}

// The full item read from TOP and prepared for another shop the way publishing does it.
TTOPItem PreparedMultiSkuItem() {
  // Starts from the full fixture and then overwrites the fields that publishing replaces, so the
  // expected list below is fixed by this function and not by the fixture alone.
  TTOPItem item;
  item.ReadFromXml(test::ItemFixture("item_full.xml"));
  item.desc = "abcdeefwegwetgwtgew23rt2rt2t";
  item.sub_stock = "0";
  // A cleared hold quantity must not show up among the parameters at all.
  item.with_hold_quantity.clear();
  // The fixture has four SKUs, so num becomes 4 × 9999 = 39996, which is the expected "num".
  item.SetSkuQuantity(9999);
  item.post_fee = item.express_fee = item.ems_fee = "5.00";
  item.seller_cids = ",1001,";
  item.postage_id = "3250009";
  item.freight_payer = "buyer";
  item.outer_id = "LMR100001";
  // SKU codes are numbered from 1: the first SKU gets "LMR100001-1" and the fourth gets
  // "LMR100001-4".
  for (qsizetype i = 0; i < item.Skus.size(); ++i)
    item.Skus[i].OuterId = "LMR100001-" + QByteArray::number(i + 1);
  return item;
}

// The expected list fixes the exact order in which parameters are sent. The four sku_ parameters
// are comma-joined per SKU and come last.
TEST(BuildItemAddParams, MultiSkuItemInSendingOrder) {
  const Params expected = {
      {"num", "39996"},
      {"price", "99.00"},
      {"type", "fixed"},
      {"stuff_status", "new"},
      {"title", "夏季纯棉圆领T恤"},
      {"desc", "abcdeefwegwetgwtgew23rt2rt2t"},
      {"location.state", "浙江"},
      {"location.city", "杭州"},
      {"cid", "50000671"},
      {"approve_status", "onsale"},
      {"props", "20000:29534;1627207:28341;1627207:28320;20509:28314;20509:28315"},
      {"freight_payer", "buyer"},
      {"valid_thru", "7"},
      {"has_invoice", "true"},
      {"has_warranty", "true"},
      {"has_showcase", "false"},
      {"seller_cids", ",1001,"},
      {"has_discount", "false"},
      {"post_fee", "5.00"},
      {"express_fee", "5.00"},
      {"ems_fee", "5.00"},
      {"auction_point", "5"},
      {"property_alias", "1627207:28320:米白色"},
      {"input_pids", "13021751"},
      {"outer_id", "LMR100001"},
      {"pic_path", "http://img01.taobaocdn.com/bao/uploaded/i1/620113/T1main.jpg"},
      {"input_str", "LM-T01"},
      {"is_taobao", "true"},
      {"is_ex", "true"},
      {"is_3D", "false"},
      {"postage_id", "3250009"},
      {"is_lightning_consignment", "false"},
      {"is_xinpin", "true"},
      {"sub_stock", "0"},
      {"item_weight", "0.3"},
      {"sell_point", "纯棉透气"},
      {"sku_properties",
       "1627207:28341;20509:28314,1627207:28341;20509:28315,1627207:28320;20509:28314,1627207:28320;20509:"
       "28315"},
      {"sku_quantities", "9999,9999,9999,9999"},
      {"sku_prices", "99.00,99.00,109.00,109.50"},
      {"sku_outer_ids", "LMR100001-1,LMR100001-2,LMR100001-3,LMR100001-4"},
  };
  // The size is asserted first and the actual names are printed on failure, so an extra or missing
  // parameter is visible instead of a shifted comparison.
  const Params actual = Build(PreparedMultiSkuItem());
  ASSERT_EQ(actual.size(), expected.size()) << Names(actual).join(' ').toStdString();
  for (size_t i = 0; i < expected.size(); ++i) {
    // The trace names the parameter, so a failure points at one entry even when several differ.
    SCOPED_TRACE(expected[i].first.toStdString());
    EXPECT_EQ(actual[i].first, expected[i].first);
    EXPECT_EQ(actual[i].second, expected[i].second);
  }
}

// A default item sends only these eleven parameters, in this order. type, approve_status and
// has_showcase carry fixed values, and price goes through the two-decimal format even at zero.
TEST(BuildItemAddParams, EmptyItemSendsOnlyTheRequiredParameters) {
  const Params p = Build(TTOPItem());
  const Params expected = {{"num", "0"},
                           {"price", "0.00"},
                           {"type", "fixed"},
                           {"stuff_status", ""},
                           {"title", ""},
                           {"desc", ""},
                           {"location.state", ""},
                           {"location.city", ""},
                           {"cid", ""},
                           {"approve_status", "onsale"},
                           {"has_showcase", "false"}};
  EXPECT_EQ(p, expected);
}

// Each case changes one field of a default item and checks one parameter. A null expected value
// means that the parameter must be absent.
TEST(BuildItemAddParams, SingleFieldRules) {
  struct Case {
    const char* name;
    void (*set)(TTOPItem&);
    QByteArray param;
    QByteArray value;  // null: not sent
  };
  const Case cases[] = {
      {"volume as bulk", [](TTOPItem& i) { i.item_size = "0.1"; }, "item_size", "bulk:0.1"},
      {"showcase on", [](TTOPItem& i) { i.has_showcase = true; }, "has_showcase", "true"},
      {"language when set", [](TTOPItem& i) { i.lang = "zh_CN"; }, "lang", "zh_CN"},
      {"no language otherwise", [](TTOPItem&) {}, "lang", QByteArray()},
      {"price rounded to cents", [](TTOPItem& i) { i.price = 19.999; }, "price", "20.00"},
      // "€" has no GBK form: UTF-16 texts must not pass through the system code page.
      {"title as UTF-8", [](TTOPItem& i) { i.title = u"欧元€"_qs; }, "title", "欧元€"},
      {"outer id as UTF-8", [](TTOPItem& i) { i.outer_id = u"货号€1"_qs; }, "outer_id", "货号€1"},
      {"SKU outer ids as UTF-8",
       [](TTOPItem& i) {
         // The first code is stored in the system code page through WideToSys, but the expected
         // parameter is the UTF-8 text. The joined value therefore has to be converted back, with
         // the codes separated by a comma.
         i.Skus.resize(2);
         i.Skus[0].OuterId = WideToSys(u"红-1"_qs);
         i.Skus[1].OuterId = "B";
       },
       "sku_outer_ids", "红-1,B"},
      {"read-only fields are never sent", [](TTOPItem& i) { i.template_id = "9"; }, "template_id",
       QByteArray()},
      {"hold quantity is never sent", [](TTOPItem& i) { i.with_hold_quantity = "3"; }, "with_hold_quantity",
       QByteArray()},
  };
  // Each case gets a fresh item, so a setter from an earlier case cannot leak into a later one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTOPItem item;
    c.set(item);
    EXPECT_EQ(Value(Build(item), c.param), c.value);
  }
}

TEST(BuildItemAddParams, ItemWithoutSkusSendsNoSkuParametersButFoodSafety) {
  TTOPItem item;
  item.ReadFromXml(test::ItemFixture("item_nosku.xml"));
  const QByteArrayList names = Names(Build(item));
  for (const char* sku : {"sku_properties", "sku_quantities", "sku_prices", "sku_outer_ids"})
    EXPECT_FALSE(names.contains(sku)) << sku;
  // The food-safety fields in record order behind the others; the empty one is left out.
  const QByteArrayList food = names.mid(names.indexOf("food_security.prd_license_no"));
  // Because the list runs from the first food-safety name to the end, this also proves that these
  // are the last parameters. health_product_no is empty in the fixture and is missing from the
  // list.
  EXPECT_EQ(food,
            (QByteArrayList{"food_security.prd_license_no", "food_security.design_code",
                            "food_security.factory", "food_security.factory_site", "food_security.contact",
                            "food_security.mix", "food_security.plan_storage", "food_security.period",
                            "food_security.food_additive", "food_security.supplier",
                            "food_security.product_date_start", "food_security.product_date_end",
                            "food_security.stock_date_start", "food_security.stock_date_end"}));
  // Value builds the parameters again from the same item, which gives the same list.
  EXPECT_EQ(Value(Build(item), "food_security.factory"), "西湖茶厂");
  EXPECT_EQ(Value(Build(item), "has_showcase"), "true");
}

// The nine local-life parameters must close the list, in record order.
TEST(BuildItemAddParams, LocalLifeFieldsLast) {
  TTOPItem item;
  item.ReadFromXml(test::ItemFixture("item_odd.xml"));
  const QByteArrayList names = Names(Build(item));
  // Guards the mid call below, which would otherwise be given a negative start.
  ASSERT_GE(names.size(), 9);
  EXPECT_EQ(names.mid(names.size() - 9),
            (QByteArrayList{"locality_life.expirydate", "locality_life.network_id", "locality_life.merchant",
                            "locality_life.verification", "locality_life.refund_ratio",
                            "locality_life.choose_logis", "locality_life.onsale_auto_refund_ratio",
                            "locality_life.refundmafee", "locality_life.eticket"}));
  // The fixture's item_size of "0.1" is sent with the "bulk:" prefix.
  EXPECT_EQ(Value(Build(item), "item_size"), "bulk:0.1");
}

}  // namespace
}  // namespace lumora
