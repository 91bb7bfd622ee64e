// TLmrItem: product codes, the SKU names text, the SKU texts and price lists, the copy from a
// Taobao item and the SKU codes handed to a Taobao item.

#include "common/distribution/lmritem.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

// Builds a platform SKU from "prop:value;prop:value" pair text, with an optional SKU id, supply
// price and price.
TTOPSku Sku(const QByteArray& props, const QByteArray& id = {}, double cost = 0, double price = 0) {
  TTOPSku sku;
  sku.ParsePropsText(props);
  sku.SkuId = id;
  sku.SupplyPrice = cost;
  sku.Price = price;
  return sku;
}

// A Taobao SKU with only its pairs set, used as the target of CopySkuIdsTo.
TTOPSkuEx TaobaoSku(const QByteArray& props) {
  TTOPSkuEx sku;
  sku.ParsePropsText(props);
  return sku;
}

// A code is "LMR" in any letter case followed by one or more ASCII digits, with nothing before or
// after it. Both the byte and the string overloads must agree on every row.
TEST(PlatformProductCode, Table) {
  const struct {
    const char* text;
    bool code;
  } cases[] = {
      {"LMR100010", true}, {"lmr1", true},    {"LmR0042", true}, {"LMR", false},
      {"LMR12a", false},   {"XLMR12", false}, {" LMR12", false}, {"LMR12 ", false},
      {"LMR-12", false},   {"", false},       {"LM12", false},   {"LMR１２", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsPlatformProductCode(QByteArray(c.text)), c.code);
    EXPECT_EQ(IsPlatformProductCode(QString::fromUtf8(c.text)), c.code);
  }
  // A letter beyond ASCII that folds to the same capital is no "L".
  EXPECT_FALSE(IsPlatformProductCode(QStringLiteral("ĽMR12")));
}

// Each "name:value" part is paired with the SKU's pair at the same position. A definition is
// created once per prop id, and only value ids not yet present are added, so V2 "b", given by both
// SKUs, is stored once.
TEST(SkuPropNames, TwoSkusShareDefinitionsAndAddOnlyMissingValues) {
  TLmrItem product;
  product.Skus = {Sku("P1:V1;P2:V2"), Sku("P1:V3;P2:V2")};
  ASSERT_TRUE(product.ParseSkuPropNames(product.Skus[0], QStringLiteral("A:a;B:b")));
  ASSERT_TRUE(product.ParseSkuPropNames(product.Skus[1], QStringLiteral("A:c;B:b")));
  ASSERT_EQ(product.SkuPropDefs.size(), 2);
  EXPECT_EQ(product.SkuPropDefs[0].Id, "P1");
  EXPECT_EQ(product.SkuPropDefs[0].Name, u"A"_qs);
  EXPECT_EQ(product.SkuPropDefs[0].Values,
            (QList<TIdAndName>{{"V1", QStringLiteral("a")}, {"V3", QStringLiteral("c")}}));
  EXPECT_EQ(product.SkuPropDefs[1].Values, (QList<TIdAndName>{{"V2", QStringLiteral("b")}}));
  EXPECT_EQ(product.SkuPropNames(product.Skus[0]), u"A:a;B:b"_qs);
  // The per-SKU name texts are joined with commas in SKU order.
  EXPECT_EQ(product.AllSkuPropNames(), u"A:a;B:b,A:c;B:b"_qs);
  EXPECT_EQ(product.IndexOfPropDef("P2"), 1);
  EXPECT_EQ(product.FindPropDef("P3"), nullptr);
}

TEST(SkuPropNames, Table) {
  const struct {
    const char* name;
    const char* props;
    const char* names;
    bool ok;
    const char* defs;  // "id=name:vid=value,..;.." of the definitions afterwards
  } cases[] = {
      {"empty value name stops at once", "P1:V1;P2:V2", "A:;B:b", true, ""},
      {"later empty name stops there", "P1:V1;P2:V2", "A:a;:b", true, "P1=A:V1=a"},
      {"part without colon stops", "P1:V1;P2:V2", "A:a;Bb", true, "P1=A:V1=a"},
      {"empty part is skipped, not a stop", "P1:V1;P2:V2", ";B:b", true, "P2=B:V2=b"},
      {"value name keeps later colons", "P1:V1", "A:a:x", true, "P1=A:V1=a:x"},
      {"fewer names than pairs", "P1:V1;P2:V2", "A:a", true, "P1=A:V1=a"},
      {"empty names text", "P1:V1", "", true, ""},
      {"more parts than pairs", "P1:V1", "A:a;B:b", false, ""},
      {"a trailing separator is one part more", "P1:V1", "A:a;", false, ""},
      {"names without pairs", "", "A:a", false, ""},
  };
  // A new product for each row, so definitions from one row cannot reach the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLmrItem product;
    product.Skus = {Sku(c.props)};
    // false comes only when the names text has more ";" parts than the SKU has pairs, and in those
    // rows no definition is left behind. Stopping at an empty name or at a part without a colon
    // still returns true, and keeps what was added before the stop.
    EXPECT_EQ(product.ParseSkuPropNames(product.Skus[0], QString::fromUtf8(c.names)), c.ok);
    QStringList defs;
    for (const TSKUPropDef& d : product.SkuPropDefs) {
      QString text = QString::fromLatin1(d.Id) + u'=' + d.Name;
      for (const TIdAndName& v : d.Values) text += u':' + QString::fromLatin1(v.Id) + u'=' + v.Name;
      defs.append(text);
    }
    EXPECT_EQ(defs.join(u';'), QString::fromUtf8(c.defs));
  }
}

// A pair is left out of the names text when its prop id has no definition or its value id is not
// among that definition's values. SKU 0 matches neither and yields an empty text, which
// AllSkuPropNames then drops, while AllSkuProps keeps an empty slot for the pairless SKU.
TEST(SkuPropNames, PairsWithoutDefinitionOrValueAreLeftOut) {
  TLmrItem product;
  TSKUPropDef colour("P1", QStringLiteral("颜色"));
  colour.AddValue("V1", QStringLiteral("黑"));
  product.AddPropDef(colour);
  product.Skus = {Sku("P1:V9;P2:V2"), Sku("P1:V1;P3:V3"), Sku("")};
  EXPECT_EQ(product.SkuPropNames(product.Skus[0]), QString());
  EXPECT_EQ(product.SkuPropNames(product.Skus[1]), u"颜色:黑"_qs);
  EXPECT_EQ(product.AllSkuPropNames(), u"颜色:黑"_qs);
  // A SKU without pairs still takes its place in the pairs text.
  EXPECT_EQ(product.AllSkuProps(), "P1:V9;P2:V2,P1:V1;P3:V3,");
}

// Without SKUs each list holds the product's own value. With SKUs there is one entry per SKU,
// comma-joined with two decimals, so 100.456 gives "100.46". SetAllSkuPrices overwrites the cost
// and price of every SKU.
TEST(PriceLists, SkusOrTheProductsOwnPrices) {
  TLmrItem plain;
  plain.Cost = 12.5;
  plain.Price = 20;
  EXPECT_EQ(plain.CostList(), "12.50");
  EXPECT_EQ(plain.PriceList(), "20.00");

  TLmrItem withSkus = plain;
  withSkus.Skus = {Sku("1:1", "A", 1.5, 99), Sku("1:2", "B", 0, 100.456)};
  EXPECT_EQ(withSkus.CostList(), "1.50,0.00");
  EXPECT_EQ(withSkus.PriceList(), "99.00,100.46");
  withSkus.SetAllSkuPrices(3, 4);
  EXPECT_EQ(withSkus.CostList(), "3.00,3.00");
  EXPECT_EQ(withSkus.PriceList(), "4.00,4.00");
}

// A Taobao SKU takes a product SKU's id only when both hold the same set of pairs, in any order
// and with the same count. Otherwise its OuterId is left unchanged.
TEST(CopySkuIdsTo, MatchesWhateverTheOrderOfValues) {
  TLmrItem product;
  product.Skus = {Sku("P1:V1;P2:V2", "LMR1-01"), Sku("P1:V3;P2:V2", "LMR1-02"), Sku("P1:V9", "LMR1-03")};
  TTOPItem item;
  item.Skus = {TaobaoSku("P2:V2;P1:V1"), TaobaoSku("P1:V3;P2:V2;P4:V4"), TaobaoSku("P2:V2;P1:V3"),
               TaobaoSku("P1:V1")};
  for (TTOPSkuEx& sku : item.Skus) sku.OuterId = "kept";
  product.CopySkuIdsTo(item);
  EXPECT_EQ(item.Skus[0].OuterId, "LMR1-01");  // the same two values in the other order
  EXPECT_EQ(item.Skus[1].OuterId, "kept");     // three values never match two
  EXPECT_EQ(item.Skus[2].OuterId, "LMR1-02");
  EXPECT_EQ(item.Skus[3].OuterId, "kept");  // one of two values is no match either
}

// item_weight is read as kilograms and stored as grams, with unreadable text giving 0. The product
// keeps its own Id and Cost, Shop becomes 1, and ShopProductId takes num_iid. The SKUs and
// definitions are replaced by the item's, so the old "9" definition is gone.
TEST(AssignFromTOPItem, WeightIsKilogramsInGramsAndEverythingElseIsCopied) {
  const struct {
    const char* weight;
    int grams;
  } cases[] = {{"2", 2000}, {"0.5", 500}, {"0.3", 300}, {"", 0}, {"abc", 0}, {"1.0", 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weight);
    TLmrItem product;
    product.Id = "LMR7";
    product.Cost = 8;
    product.Skus = {Sku("9:9")};
    product.AddPropDef(TSKUPropDef("9", QStringLiteral("旧")));
    TTOPItem item;
    item.title = QStringLiteral("围巾");
    item.item_weight = QString::fromLatin1(c.weight);
    item.pic_url = "http://pic/1.png";
    item.price = 59;
    item.num_iid = "41000000004";
    TTOPSkuEx sku = TaobaoSku("1627207:28341");
    sku.SkuId = "5500001";
    // The qualified name writes TTOPSku's Price member, the one read back as 61 from the copied
    // SKU.
    sku.TTOPSku::Price = 61;
    sku.SupplyPrice = 30;
    item.Skus = {sku};
    TSKUPropDef colour("1627207", QStringLiteral("颜色分类"));
    colour.AddValue("28341", QStringLiteral("黑色"));
    item.SkuPropDefs = {colour};

    product.AssignFromTOPItem(item);
    EXPECT_EQ(product.Weight, c.grams);
    EXPECT_EQ(product.Title, u"围巾"_qs);
    EXPECT_EQ(product.Image, "http://pic/1.png");
    EXPECT_EQ(product.Price, 59);
    EXPECT_EQ(product.Shop, 1);
    EXPECT_EQ(product.ShopProductId, "41000000004");
    EXPECT_EQ(product.Id, "LMR7");
    EXPECT_EQ(product.Cost, 8);
    ASSERT_EQ(product.Skus.size(), 1);
    EXPECT_EQ(product.Skus[0].SkuId, "5500001");
    EXPECT_EQ(product.Skus[0].Price, 61);
    EXPECT_EQ(product.Skus[0].SupplyPrice, 30);
    ASSERT_EQ(product.SkuPropDefs.size(), 1);
    EXPECT_EQ(product.SkuPropNames(product.Skus[0]), u"颜色分类:黑色"_qs);
  }
}

// Swap exchanges the owned entries themselves: the pointer taken from a before the swap is the one
// b holds afterwards. Swapping with an empty list leaves the source empty.
TEST(CategoryLists, SwapExchangesTheWholeContents) {
  TLmrItemCategoryList a, b;
  a.Add(std::make_unique<TLmrItemCategory>("1", QStringLiteral("服装")));
  TLmrItemCategory* kept = a.Items(0);
  b.Add(std::make_unique<TLmrItemCategory>("2", QStringLiteral("食品")));
  b.Add(std::make_unique<TLmrItemCategory>("3", QStringLiteral("家居")));
  a.Swap(b);
  ASSERT_EQ(a.Count(), 2);
  EXPECT_EQ(a.Items(1)->Id, "3");
  ASSERT_EQ(b.Count(), 1);
  EXPECT_EQ(b.Items(0), kept);  // the entry itself moved, not a copy

  TLmrItemBrandList x, y;
  x.Add(std::make_unique<TIdAndName>("9", QStringLiteral("Lumora")));
  x.Swap(y);
  EXPECT_EQ(x.Count(), 0);
  EXPECT_EQ(y.Items(0)->Name, u"Lumora"_qs);
}

}  // namespace
}  // namespace lumora
