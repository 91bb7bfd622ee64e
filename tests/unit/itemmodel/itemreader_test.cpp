/*
 * Checks TTOPItem::ReadFromXml against XML fixtures and inline replies. It covers plain fields;
 * SKUs with the property definitions and aliases derived from them; pictures; food-safety and
 * local-life records; odd values; fields nested inside lists; truncated or foreign replies; and a
 * large SKU list. W converts byte-array fields and N formats prices, so the FieldRow tables hold
 * only text. The bad-reply test reads a full reply before each bad one, which shows that every
 * read starts from a cleared item.
 */
#include <gtest/gtest.h>

#include "common/text/codepage.h"
#include "common/top/itemmodel.h"
#include "fixture.h"

namespace lumora {
namespace {

using test::ItemFixture;

// One field of a read item as text, so that the rows of a table can mix the kinds.
struct FieldRow {
  const char* name;
  QString actual;
  QString expected;
};

// Each row is traced by its name, and EXPECT lets the loop go on after a mismatch, so one run
// reports every wrong field.
void ExpectRows(const std::vector<FieldRow>& rows) {
  for (const FieldRow& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.actual, r.expected);
  }
}

// Byte-array fields hold system-code-page text, and converting them back lets the rows be compared
// with plain literals.
QString W(const QByteArray& sys) { return SysToWide(sys); }
// Always two decimals, so 99 reads "99.00" and 109.5 reads "109.50".
QString N(double v) { return QString::number(v, 'f', 2); }

TEST(ReadFromXml, FullItemFields) {
  const QString reply = ItemFixture("item_full.xml");
  // A missing or empty fixture stops the test here instead of showing up as a mismatch on every
  // row.
  ASSERT_FALSE(reply.isEmpty());
  TTOPItem item;
  item.ReadFromXml(reply);
  ExpectRows({
      {"num_iid", W(item.num_iid), "37165012345"},
      {"title", item.title, u"夏季纯棉圆领T恤"_qs},
      {"type", item.type, "fixed"},
      // Only the basic entities are decoded; the description keeps its "&nbsp;".
      {"desc", item.desc,
       u"<p><img src=\"http://img01.taobaocdn.com/imgextra/i1/620113/T1desc01.jpg\">纯棉&nbsp;圆领</p>"_qs},
      {"cid", W(item.cid), "50000671"},
      {"num", QString::number(item.num), "23"},
      {"stuff_status", W(item.stuff_status), "new"},
      {"price", N(item.price), "99.00"},
      {"state", item.state, u"浙江"_qs},
      {"city", item.city, u"杭州"_qs},
      {"nick", item.nick, u"小鹿服饰"_qs},
      // The item's own dates and outer id, not those of its pictures and SKUs.
      {"created", item.created, "2014-03-02 10:11:12"},
      {"modified", item.modified, "2014-03-05 08:00:00"},
      {"outer_id", item.outer_id, "LM-T01"},
      {"with_hold_quantity", item.with_hold_quantity, "2"},
      {"props", W(item.props), "20000:29534;1627207:28341;1627207:28320;20509:28314;20509:28315"},
      {"property_alias", item.property_alias, u"1627207:28320:米白色"_qs},
      {"seller_cids", W(item.seller_cids), ",1001,1002,"},
      {"pic_url", W(item.pic_url), "http://img01.taobaocdn.com/bao/uploaded/i1/620113/T1main.jpg"},
      {"post_fee", W(item.post_fee), "8.00"},
      {"express_fee", W(item.express_fee), "10.00"},
      {"ems_fee", W(item.ems_fee), "20.00"},
      {"freight_payer", W(item.freight_payer), "buyer"},
      {"has_showcase", item.has_showcase ? "true" : "false", "false"},
      {"postage_id", W(item.postage_id), "3250001"},
      {"approve_status", item.approve_status, "onsale"},
      {"list_time", item.list_time, "2014-03-02 10:11:12"},
      {"delist_time", item.delist_time, "2014-03-09 10:11:12"},
      {"input_pids", W(item.input_pids), "13021751"},
      {"input_str", item.input_str, "LM-T01"},
      {"valid_thru", W(item.valid_thru), "7"},
      {"sub_stock", W(item.sub_stock), "1"},
      {"item_weight", item.item_weight, "0.3"},
      {"is_3D", W(item.is_3D), "false"},
      {"is_xinpin", W(item.is_xinpin), "true"},
      {"auction_point", W(item.auction_point), "5"},
      {"sell_point", item.sell_point, u"纯棉透气"_qs},
  });
}

// Checks the four SKUs in reply order, along with what reading them derives: the definitions, the
// aliases and the supply prices.
TEST(ReadFromXml, FullItemSkusAndDefinitions) {
  TTOPItem item;
  item.ReadFromXml(ItemFixture("item_full.xml"));
  // Asserted so that indexing rows[i] in the loop stays in range.
  ASSERT_EQ(item.Skus.size(), 4);

  struct SkuRow {
    QByteArray skuId;
    QString properties;
    int quantity;
    double price;
    QString created;
  };
  const SkuRow rows[] = {
      {"5500001", "1627207:28341;20509:28314", 10, 99.00, "2014-03-02 10:11:20"},
      {"5500002", "1627207:28341;20509:28315", 5, 99.00, "2014-03-02 10:11:21"},
      {"5500003", "1627207:28320;20509:28314", 0, 109.00, "2014-03-02 10:11:22"},
      {"5500004", "1627207:28320;20509:28315", 8, 109.50, "2014-03-02 10:11:23"},
  };
  for (qsizetype i = 0; i < item.Skus.size(); ++i) {
    const TTOPSkuEx& s = item.Skus[i];
    const SkuRow& r = rows[i];
    SCOPED_TRACE(r.skuId.toStdString());
    EXPECT_EQ(s.SkuId, r.skuId);
    EXPECT_EQ(s.Properties, r.properties);
    EXPECT_EQ(s.Quantity, r.quantity);
    // The read price is also copied to the base TTOPSku price, and SupplyPrice is 80 % of it. For
    // example, 99.00 gives 79.20.
    EXPECT_DOUBLE_EQ(s.Price, r.price);
    EXPECT_DOUBLE_EQ(s.TTOPSku::Price, r.price);
    EXPECT_DOUBLE_EQ(s.SupplyPrice, r.price * 0.8);
    EXPECT_EQ(s.Created, r.created);
    // The pairs follow properties_name in its order and agree with properties.
    EXPECT_EQ(QString::fromLatin1(s.PropsText()), r.properties);
    // The product mapping fills the outer ids; TOP's own are not taken over.
    EXPECT_TRUE(s.OuterId.isEmpty());
  }

  // Definitions follow the order in which properties are first seen: colour 1627207 first, then
  // size 20509.
  ASSERT_EQ(item.SkuPropDefs.size(), 2);
  const TSKUPropDef& colour = item.SkuPropDefs[0];
  EXPECT_EQ(colour.Id, "1627207");
  EXPECT_EQ(colour.Name, u"颜色分类"_qs);
  // White is shown by the seller's alias, black by its own name; each value once.
  EXPECT_EQ(colour.Values, (QList<TIdAndName>{{"28341", u"黑色"_qs}, {"28320", u"米白色"_qs}}));
  const TSKUPropDef& size = item.SkuPropDefs[1];
  EXPECT_EQ(size.Id, "20509");
  EXPECT_EQ(size.Name, u"尺码"_qs);
  EXPECT_EQ(size.Values, (QList<TIdAndName>{{"28314", "S"}, {"28315", "M"}}));
  // The lookup compares whole ids, so "2050", a prefix of "20509", finds nothing.
  EXPECT_EQ(item.FindSkuPropDef("20509"), &item.SkuPropDefs[1]);
  EXPECT_EQ(item.FindSkuPropDef("2050"), nullptr);

  // Only the white value has an alias; asking for an unaliased value returns a null string.
  ASSERT_EQ(item.PropertyAliases.size(), 1);
  EXPECT_EQ(item.PropertyAliasText("1627207", "28320"), u"米白色"_qs);
  EXPECT_EQ(item.PropertyAliasText("1627207", "28341"), QString());
}

TEST(ReadFromXml, FullItemPicturesInPositionOrder) {
  TTOPItem item;
  item.ReadFromXml(ItemFixture("item_full.xml"));
  // The first item picture is the one at position 0 and is also the main picture.
  ASSERT_EQ(item.ItemImgs.size(), 3);
  EXPECT_EQ(item.ItemImgs[0].url, "http://img01.taobaocdn.com/bao/uploaded/i1/620113/T1main.jpg");
  EXPECT_EQ(item.ItemImgs[0].id, "610001");
  EXPECT_EQ(item.ItemImgs[0].position, "0");
  EXPECT_EQ(item.ItemImgs[0].created, "2014-03-02 10:11:13");
  EXPECT_EQ(item.ItemImgs[2].url, "http://img03.taobaocdn.com/bao/uploaded/i3/620113/T1side.jpg");

  // TOP listed white (position 2) before black (position 1).
  ASSERT_EQ(item.PropImgs.size(), 2);
  // Picture order follows position, so black at position 1 comes first even though the reply
  // listed it second.
  EXPECT_EQ(item.PropImgs[0].properties, "1627207:28341");
  EXPECT_EQ(item.PropImgs[0].id, "720001");
  EXPECT_EQ(item.PropImgs[0].url, "http://img01.taobaocdn.com/bao/uploaded/i1/620113/T1black.jpg");
  EXPECT_EQ(item.PropImgs[1].properties, "1627207:28320");
  EXPECT_EQ(item.PropImgs[1].created, "2014-03-02 10:12:01");
}

TEST(ReadFromXml, ItemWithoutSkusWithFoodSafety) {
  TTOPItem item;
  item.ReadFromXml(ItemFixture("item_nosku.xml"));
  // A reply without SKUs leaves every SKU-derived list empty.
  EXPECT_TRUE(item.Skus.isEmpty());
  EXPECT_TRUE(item.SkuPropDefs.isEmpty());
  EXPECT_TRUE(item.PropImgs.isEmpty());
  ASSERT_EQ(item.ItemImgs.size(), 1);
  const TFoodSecurity& f = item.FoodSecurity;
  ExpectRows({
      {"num_iid", W(item.num_iid), "26880012"},
      {"num", QString::number(item.num), "120"},
      {"price", N(item.price), "168.00"},
      {"has_showcase", item.has_showcase ? "true" : "false", "true"},
      {"outer_id", item.outer_id, ""},
      {"desc", item.desc, u"<p>明前龙井，250克罐装</p>"_qs},
      {"prd_license_no", f.prd_license_no, "QS3301 1401 0001"},
      {"design_code", f.design_code, "GB/T 18650"},
      {"factory", f.factory, u"西湖茶厂"_qs},
      {"factory_site", f.factory_site, u"杭州市西湖区龙井路1号"_qs},
      {"contact", f.contact, "0571-88880000"},
      {"mix", f.mix, u"龙井茶"_qs},
      {"plan_storage", f.plan_storage, u"密封避光"_qs},
      {"period", f.period, "540"},
      {"food_additive", f.food_additive, u"无"_qs},
      {"supplier", f.supplier, u"西湖茶厂"_qs},
      {"product_date_start", f.product_date_start, "2013-04-01"},
      {"product_date_end", f.product_date_end, "2013-04-10"},
      {"stock_date_start", f.stock_date_start, "2013-04-11"},
      {"stock_date_end", f.stock_date_end, "2013-04-20"},
      {"health_product_no", f.health_product_no, ""},
      {"locality_life absent", item.LocalityLife.merchant, ""},
  });
}

// Covers entity decoding, text that is not a number, item fields placed after the SKU list, and a
// boolean that is exactly "true" or not.
TEST(ReadFromXml, OddValues) {
  TTOPItem item;
  item.ReadFromXml(ItemFixture("item_odd.xml"));
  const TLocalityLife& l = item.LocalityLife;
  ExpectRows({
      {"title: entities and a decimal reference", item.title, u"A&BA C—D"_qs},
      {"desc: no nbsp in the basic set, unknown entity kept", item.desc, "<b>x&nbsp;y</b>&copy;"},
      {"sell_point: escaped twice", item.sell_point, u"<特价>"_qs},
      {"num that is not a number", QString::number(item.num), "0"},
      // The SKUs come first in this reply; their own price, dates and outer id stay theirs.
      {"price behind the SKUs, with blanks", N(item.price), "79.00"},
      {"created behind the SKUs", item.created, "2011-12-31 23:59:59"},
      {"modified behind the SKUs", item.modified, "2012-02-01 00:00:00"},
      {"outer_id behind the SKUs", item.outer_id, "ODD-ITEM"},
      {"has_showcase only for exactly true", item.has_showcase ? "true" : "false", "false"},
      {"item_size", W(item.item_size), "0.1"},
      {"missing element", item.nick, ""},
      {"locality_life.expirydate", l.expirydate, "2012-12-31"},
      {"locality_life.network_id", l.network_id, "123"},
      {"locality_life.merchant", l.merchant, "2088000000"},
      {"locality_life.verification", l.verification, "1"},
      {"locality_life.refund_ratio", l.refund_ratio, "95"},
      {"locality_life.choose_logis", l.choose_logis, "0"},
      {"locality_life.onsale_auto_refund_ratio", l.onsale_auto_refund_ratio, "100"},
      {"locality_life.refundmafee", l.refundmafee, "0"},
      {"locality_life.eticket", l.eticket, "1"},
  });
}

TEST(ReadFromXml, OddSkusAliasesAndPictures) {
  TTOPItem item;
  item.ReadFromXml(ItemFixture("item_odd.xml"));
  ASSERT_EQ(item.Skus.size(), 2);
  const TTOPSkuEx& first = item.Skus[0];
  // Quantities are trimmed before they are converted to a number.
  EXPECT_EQ(first.Quantity, 7);  // " 7 " is trimmed
  // The stray ";" at the end of properties_name adds no empty property value.
  EXPECT_EQ(first.PropsText(), "1627207:3232483;122216343:20213");
  // The supply price is derived from the read price: 59.90 × 0.8 = 47.92.
  EXPECT_DOUBLE_EQ(first.SupplyPrice, 59.90 * 0.8);
  const TTOPSkuEx& second = item.Skus[1];
  // Text that cannot be converted to a number gives 0.
  EXPECT_EQ(second.Quantity, 0);  // "lots"
  EXPECT_DOUBLE_EQ(second.Price, 61.00);
  // Without properties_name the SKU has no values, and its platform prices stay 0.
  EXPECT_TRUE(second.Props.isEmpty());
  // Both derived prices depend on properties_name being present, so 61.00 is not copied to them.
  EXPECT_EQ(second.TTOPSku::Price, 0.0);
  EXPECT_EQ(second.SupplyPrice, 0.0);

  // Each definition holds only the single value that the first SKU gives it, because the second
  // SKU has no properties_name.
  ASSERT_EQ(item.SkuPropDefs.size(), 2);
  EXPECT_EQ(item.SkuPropDefs[0].Values, (QList<TIdAndName>{{"3232483", u"军绿色"_qs}}));
  EXPECT_EQ(item.SkuPropDefs[1].Values, (QList<TIdAndName>{{"20213", u"3-6岁"_qs}}));

  // "1627207:3232483:绿:夜" has four parts and "broken" one: neither is an alias; an empty
  // alias text is still an alias.
  ASSERT_EQ(item.PropertyAliases.size(), 2);
  // The kept alias with empty text comes first; the two malformed entries are dropped without
  // breaking the order.
  EXPECT_EQ(item.PropertyAliases[0].Vid, "28320");
  EXPECT_EQ(item.PropertyAliases[0].Alias, QString());
  EXPECT_EQ(item.PropertyAliases[1].Alias, u"小号"_qs);

  // Positions 2, "x" (taken as 0) and 1.
  ASSERT_EQ(item.ItemImgs.size(), 3);
  // After the pictures are ordered by position, the ids read 1, 2, 3.
  EXPECT_EQ(item.ItemImgs[0].id, "1");
  EXPECT_EQ(item.ItemImgs[1].id, "2");
  EXPECT_EQ(item.ItemImgs[2].id, "3");
}

// An item-level field is taken only from outside a nested list, whichever side of the list it is
// on. A list that never closes swallows everything after it.
TEST(ReadFromXml, ItemFieldsAreReadOutsideNestedLists) {
  struct Case {
    const char* name;
    QString reply;
    double price;
    QString outerId;
  };
  const Case cases[] = {
      {"item price after the SKUs",
       "<item><skus list=\"true\"><sku><price>5.00</price><outer_id>S1</outer_id></sku></skus>"
       "<price>7.00</price><outer_id>I1</outer_id></item>",
       7.00, "I1"},
      {"item price before the SKUs",
       "<item><price>7.00</price><outer_id>I1</outer_id><skus list=\"true\"><sku><price>5.00</price>"
       "</sku></skus></item>",
       7.00, "I1"},
      {"only the SKUs have a price",
       "<item><skus list=\"true\"><sku><price>5.00</price><outer_id>S1</outer_id></sku></skus></item>", 0.0,
       ""},
      {"unterminated SKU list hides what follows",
       "<item><skus list=\"true\"><sku><price>5.00</price></sku><price>7.00</price>", 0.0, ""},
      {"a video's fields are not the item's",
       "<item><videos list=\"true\"><video><url>v</url><outer_id>V</outer_id></video></videos>"
       "<outer_id>I2</outer_id><price>1.5</price></item>",
       1.5, "I2"},
  };
  // Each reply is read into a fresh item, so the expected zero price and empty outer id come from
  // that reply alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTOPItem item;
    item.ReadFromXml(c.reply);
    EXPECT_DOUBLE_EQ(item.price, c.price);
    EXPECT_EQ(item.outer_id, c.outerId);
  }
}

// Returns everything before the first occurrence of the marker, or a null string when the marker
// is absent.
QString Truncated(const QString& reply, const char* cutBefore) {
  const qsizetype at = reply.indexOf(QLatin1StringView(cutBefore));
  return at < 0 ? QString() : reply.left(at);
}

// Whatever part of a bad reply fails, the item is cleared first, and only what was read before the
// failure survives.
TEST(ReadFromXml, BadRepliesLeaveAClearedItem) {
  const QString full = ItemFixture("item_full.xml");
  struct Case {
    const char* name;
    QString reply;
    QByteArray numIid;  // what survives of the reply
    qsizetype skus;
    qsizetype itemImgs;
    qsizetype propImgs;
    double price;
  };
  // When a cut falls inside the SKUs, the fields, item pictures and property pictures read before
  // it survive, but the unfinished SKU list is dropped whole. When a cut falls inside a closing
  // tag, the dangling "</nu" keeps num_iid from being taken, while the three item pictures are
  // still read.
  const Case cases[] = {
      {"empty", QString(), "", 0, 0, 0, 0.0},
      {"not XML", "Service Unavailable", "", 0, 0, 0, 0.0},
      {"HTML error page", "<html><body><h1>502 Bad Gateway</h1></body></html>", "", 0, 0, 0, 0.0},
      {"TOP error reply", ItemFixture("error_response.xml"), "", 0, 0, 0, 0.0},
      {"cut inside the item pictures", Truncated(full, "<id>610002"), "", 0, 0, 0, 0.0},
      {"cut inside the SKUs", Truncated(full, "<sku_id>5500003"), "37165012345", 0, 3, 2, 99.0},
      {"cut inside a closing tag", full.left(full.indexOf(u"</num_iid>") + 4), "", 0, 3, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A reused item must not keep anything of the previous reply.
    TTOPItem item;
    // The full reply fills every field first, so each field that stays empty proves the second
    // read cleared it.
    item.ReadFromXml(full);
    item.ReadFromXml(c.reply);
    EXPECT_EQ(item.num_iid, c.numIid);
    EXPECT_EQ(item.Skus.size(), c.skus);
    EXPECT_EQ(item.ItemImgs.size(), c.itemImgs);
    EXPECT_EQ(item.PropImgs.size(), c.propImgs);
    // No case has a finished SKU list, so no definitions can be derived.
    EXPECT_TRUE(item.SkuPropDefs.isEmpty());
    // Everything behind the cut is gone, the title included.
    EXPECT_TRUE(item.title.isEmpty());
    EXPECT_EQ(item.price, c.price);
  }
}

// Builds 50 colours × 100 sizes = 5000 SKUs. The sku_id of each SKU is colour × 100 + size, so the
// last one is 4999.
TEST(ReadFromXml, HugeSkuList) {
  constexpr int kColours = 50, kSizes = 100;
  QString reply = "<item_get_response><item><num_iid>1</num_iid><skus list=\"true\">";
  for (int c = 0; c < kColours; ++c)
    for (int s = 0; s < kSizes; ++s)
      reply += QStringLiteral(
                   "<sku><price>%1.00</price><properties>1627207:%2;20509:%3</properties>"
                   "<properties_name>1627207:%2:颜色:c%2;20509:%3:尺码:s%3</properties_name>"
                   "<quantity>1</quantity><sku_id>%4</sku_id></sku>")
                   .arg(c + 1)
                   .arg(1000 + c)
                   .arg(2000 + s)
                   .arg(c * kSizes + s);
  // The item's price follows the list, while the SKU prices run from 1.00 to 50.00.
  reply += "</skus><price>1.00</price></item></item_get_response>";

  TTOPItem item;
  item.ReadFromXml(reply);
  ASSERT_EQ(item.Skus.size(), kColours * kSizes);
  EXPECT_EQ(item.Skus.last().SkuId, QByteArray::number(kColours * kSizes - 1));
  ASSERT_EQ(item.SkuPropDefs.size(), 2);
  // Each colour is shared by 100 SKUs and each size by 50, yet every value is stored once: 50
  // colours and 100 sizes.
  EXPECT_EQ(item.SkuPropDefs[0].Values.size(), kColours);
  EXPECT_EQ(item.SkuPropDefs[1].Values.size(), kSizes);
  EXPECT_DOUBLE_EQ(item.price, 1.00);
}

}  // namespace
}  // namespace lumora
