/*
 * Checks the SKU helpers. On TTOPSku these are parsing and printing its "pid:vid;..." property
 * text, order-free comparison, and Assign. On TTOPItem they are indexing a read SKU's
 * properties_name into definitions, finding a SKU by its properties, setting every quantity, the
 * comma-joined SKU texts, and PriceText rounding. Sku builds a base SKU from property text.
 * ReadSku builds a TTOPSkuEx that holds only what a reply gives before indexing.
 */
#include <gtest/gtest.h>

#include "common/top/itemmodel.h"
#include "fixture.h"

namespace lumora {
namespace {

TTOPSku Sku(const QByteArray& propsText) {
  TTOPSku s;
  s.ParsePropsText(propsText);
  return s;
}

TEST(TTOPSku, ParsePropsText) {
  struct Case {
    const char* name;
    QByteArray text;
    QList<TPropIdAndValueId> props;
  };
  // Empty segments are skipped, a pair splits at its first colon only ("1:2:3" gives property "1"
  // with value "2:3"), and text without a colon gives an empty value id.
  const Case cases[] = {
      {"two pairs in order", "1627207:28341;20509:28314", {{"1627207", "28341"}, {"20509", "28314"}}},
      {"empty segments skipped", ";;1:2;", {{"1", "2"}}},
      {"split at the first colon", "1:2:3", {{"1", "2:3"}}},
      {"no colon", "1627207", {{"1627207", ""}}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "9:9" seed proves that each parse replaces the earlier pairs.
    TTOPSku s = Sku("9:9");  // replaced, not added to
    s.ParsePropsText(c.text);
    EXPECT_EQ(s.Props, c.props);
  }
  // Printing joins the pairs in parse order, so a well-formed text comes back unchanged.
  EXPECT_EQ(Sku("1627207:28341;20509:28314").PropsText(), "1627207:28341;20509:28314");
  EXPECT_EQ(Sku("").PropsText(), "");
}

TEST(TTOPSku, SameProps) {
  struct Case {
    const char* name;
    QByteArray a;
    QByteArray b;
    bool same;
  };
  // Two SKUs match only when they have the same number of pairs and each value id sits under the
  // same property; the order of the pairs does not matter.
  const Case cases[] = {
      {"same order", "1:2;3:4", "1:2;3:4", true},
      {"other order", "1:2;3:4", "3:4;1:2", true},
      {"fewer values", "1:2", "1:2;3:4", false},
      {"more values", "1:2;3:4", "1:2", false},
      {"other value id", "1:2;3:4", "1:2;3:5", false},
      {"value id under another property", "1:2;3:4", "1:4;3:2", false},
      {"both without values", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sku(c.a).SameProps(Sku(c.b)), c.same);
  }
}

// Assign copies the properties, SkuId, SupplyPrice and the base price. It leaves the target's
// OuterId and Quantity as they were.
TEST(TTOPSku, AssignCopiesTheSharedPartOnly) {
  TTOPSkuEx source;
  source.ParsePropsText("1:2");
  source.SkuId = "LMR1-1";
  source.SupplyPrice = 8;
  source.TTOPSku::Price = 10;
  source.OuterId = "kept out";
  TTOPSkuEx target;
  target.ParsePropsText("5:6;7:8");
  target.OuterId = "T";
  target.Quantity = 3;
  target.Assign(source);
  EXPECT_EQ(target.PropsText(), "1:2");
  EXPECT_EQ(target.SkuId, "LMR1-1");
  EXPECT_EQ(target.SupplyPrice, 8);
  EXPECT_EQ(target.TTOPSku::Price, 10);
  EXPECT_EQ(target.OuterId, "T");
  EXPECT_EQ(target.Quantity, 3);
}

// Sets only the read name text and the derived-class price; IndexSkuProps fills the rest.
TTOPSkuEx ReadSku(const QString& propertiesName, double price) {
  TTOPSkuEx s;
  s.PropertiesName = propertiesName;
  s.Price = price;
  return s;
}

TEST(TTOPItem, IndexSkuProps) {
  TTOPItem item;
  TTOPSkuEx a = ReadSku(u"1627207:28341:颜色分类:黑色;20509:28314:尺码:S"_qs, 100);
  item.IndexSkuProps(a);
  // Two entries of different properties: two definitions with one value each.
  ASSERT_EQ(item.SkuPropDefs.size(), 2);
  EXPECT_EQ(item.SkuPropDefs[0].Name, u"颜色分类"_qs);
  EXPECT_EQ(item.SkuPropDefs[0].Values, (QList<TIdAndName>{{"28341", u"黑色"_qs}}));
  EXPECT_EQ(item.SkuPropDefs[1].Values, (QList<TIdAndName>{{"28314", "S"}}));
  EXPECT_EQ(a.PropsText(), "1627207:28341;20509:28314");
  // Indexing copies the read price to the base price and derives the supply price: 100 × 0.8 = 80.
  EXPECT_DOUBLE_EQ(a.TTOPSku::Price, 100);
  EXPECT_DOUBLE_EQ(a.SupplyPrice, 80);

  // A second SKU sharing black adds only its size.
  TTOPSkuEx b = ReadSku(u"1627207:28341:颜色分类:黑色;20509:28315:尺码:M"_qs, 12.5);
  item.IndexSkuProps(b);
  ASSERT_EQ(item.SkuPropDefs.size(), 2);
  EXPECT_EQ(item.SkuPropDefs[0].Values.size(), 1);
  EXPECT_EQ(item.SkuPropDefs[1].Values, (QList<TIdAndName>{{"28314", "S"}, {"28315", "M"}}));
  // 12.5 × 0.8 = 10.
  EXPECT_DOUBLE_EQ(b.SupplyPrice, 10);
  // Values are counted in insertion order, and FindValue matches whole ids only.
  EXPECT_EQ(item.SkuPropDefs[1].IndexOfValue("28315"), 1);
  EXPECT_EQ(item.SkuPropDefs[1].FindValue("2831"), nullptr);

  // An alias names the value when there is one.
  item.PropertyAliases.append({"1627207", "28320", u"米白色"_qs});
  TTOPSkuEx c = ReadSku(u"1627207:28320:颜色分类:白色"_qs, 1);
  item.IndexSkuProps(c);
  EXPECT_EQ(item.SkuPropDefs[0].FindValue("28320")->Name, u"米白色"_qs);

  // Without properties_name there are no pairs, and both derived prices stay 0 even though the
  // read price is 50.
  TTOPSkuEx empty = ReadSku(QString(), 50);
  item.IndexSkuProps(empty);
  EXPECT_TRUE(empty.Props.isEmpty());
  EXPECT_EQ(empty.SupplyPrice, 0);
  EXPECT_EQ(empty.TTOPSku::Price, 0);
}

TEST(TTOPItem, FindSku) {
  TTOPItem item;
  item.ReadFromXml(test::ItemFixture("item_full.xml"));
  ASSERT_EQ(item.Skus.size(), 4);
  struct Case {
    const char* name;
    QByteArray props;
    int index;  // -1: none
  };
  // A match needs the same set of values in any order. A subset, a superset or an unknown value
  // finds nothing.
  const Case cases[] = {
      {"same order", "1627207:28320;20509:28314", 2},
      {"other order", "20509:28315;1627207:28341", 1},
      {"only one of the values", "1627207:28320", -1},
      {"an extra value", "1627207:28320;20509:28314;20000:29534", -1},
      {"unknown value", "1627207:1;20509:28314", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TTOPSkuEx* found = item.FindSku(Sku(c.props));
    EXPECT_EQ(found, c.index < 0 ? nullptr : &item.Skus[c.index]);
  }
  // The platform's SKU code travels into the Taobao SKU found.
  item.FindSku(Sku("20509:28315;1627207:28320"))->OuterId = "LMR7-4";
  // FindSku returns a pointer into item.Skus, so writing through it changes the stored SKU itself:
  // Skus[3] holds white and M.
  EXPECT_EQ(item.Skus[3].OuterId, "LMR7-4");
}

TEST(TTOPItem, SetSkuQuantity) {
  struct Case {
    const char* name;
    int skus;
    int n;
    int num;
  };
  // num becomes n × the number of SKUs, or n itself when there are none: 3 × 5 = 15, 0 SKUs with 5
  // gives 5, and 4 × 9999 = 39996.
  const Case cases[] = {
      {"three SKUs", 3, 5, 15},
      {"no SKUs", 0, 5, 5},
      {"three SKUs, zero", 3, 0, 0},
      {"publishing stock", 4, 9999, 39996},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTOPItem item;
    // The value 123 shows that num is overwritten and not added to.
    item.num = 123;
    for (int i = 0; i < c.skus; ++i) item.Skus.append(ReadSku(QString(), 1));
    item.SetSkuQuantity(c.n);
    EXPECT_EQ(item.num, c.num);
    for (const TTOPSkuEx& s : item.Skus) EXPECT_EQ(s.Quantity, c.n);
  }
}

TEST(TTOPItem, JoinedSkuTexts) {
  TTOPItem item;
  // With no SKUs, the properties text is a null QString and the other texts are empty.
  EXPECT_EQ(item.SkuPropertiesText(), QString());
  EXPECT_EQ(item.SkuQuantitiesText(), "");
  EXPECT_EQ(item.SkuPricesText(), "");
  EXPECT_EQ(item.SkuOuterIdsText(), "");

  item.ReadFromXml(test::ItemFixture("item_full.xml"));
  item.Skus[0].OuterId = "A";
  item.Skus[2].OuterId = "C";
  item.Skus[3].Price = 1.005;  // just below 1.005 in binary
  EXPECT_EQ(item.SkuPropertiesText(),
            "1627207:28341;20509:28314,1627207:28341;20509:28315,1627207:28320;20509:28314,1627207:28320;"
            "20509:28315");
  EXPECT_EQ(item.SkuQuantitiesText(), "10,5,0,8");
  EXPECT_EQ(item.SkuPricesText(), "99.00,99.00,109.00,1.00");
  // A SKU without a code still takes its slot, which keeps the positions aligned with the other
  // joined texts.
  EXPECT_EQ(item.SkuOuterIdsText(), "A,,C,");
}

TEST(PriceText, TwoDecimals) {
  struct Case {
    double value;
    QByteArray text;
  };
  // Rounds to two decimals, so 99.999 becomes 100.00, and large values are printed without an
  // exponent.
  const Case cases[] = {{0, "0.00"}, {109.5, "109.50"}, {99.999, "100.00"}, {12345678.9, "12345678.90"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(PriceText(c.value), c.text);
  }
}

}  // namespace
}  // namespace lumora
