// The readers of the platform's product replies: the catalogue (/kd/product_type) and the
// product list (/kd/product_all_data), with their edge cases.

#include <gtest/gtest.h>

#include "common/distribution/productcalls.h"

namespace lumora {
namespace {

// Wraps a body in the root element with status 1 and empty tips, the shape the readers accept as a
// reply.
QString Reply(const QString& body) {
  return u"<lumora><status>1</status><tips></tips>"_qs + body + u"</lumora>"_qs;
}

// "id=name[sub,sub]" per category, joined by ";".
QString Categories(const TLmrItemCategoryList& list) {
  QStringList out;
  for (int i = 0; i < list.Count(); ++i) {
    QStringList subs;
    for (const TIdAndName& s : list.Items(i)->SubTypes)
      subs.append(QString::fromLatin1(s.Id) + u'=' + s.Name);
    out.append(QString::fromLatin1(list.Items(i)->Id) + u'=' + list.Items(i)->Name + u'[' + subs.join(u',') +
               u']');
  }
  return out.join(u';');
}

// Brands as "id=name", joined by ";".
QString Brands(const TLmrItemBrandList& list) {
  QStringList out;
  for (int i = 0; i < list.Count(); ++i)
    out.append(QString::fromLatin1(list.Items(i)->Id) + u'=' + list.Items(i)->Name);
  return out.join(u';');
}

// A category is kept only if its name is not blank after trimming, and a dropped category takes
// its sub-categories with it. Sub-categories and brands need both an id and a name. Values are
// trimmed of blanks, tabs and line breaks. A list without its closing tag reads nothing, and in
// the last row neither brands nor categories are read.
TEST(ProductTypesReply, Table) {
  const struct {
    const char* name;
    const char* body;
    const char* categories;
    const char* brands;
  } cases[] = {
      {"categories with and without second level",
       "<types><type><id>1</id><name>服装</name><list><l><i>101</i><n>女装</n></l><l><i>102</i><n>男装</n></"
       "l>"
       "</list></type><type><id>4</id><name>配饰</name></type></types>",
       "1=服装[101=女装,102=男装];4=配饰[]", ""},
      {"a category without name takes its sub-categories with it",
       "<types><type><id>1</id><name> </name><list><l><i>101</i><n>女装</n></l></list></type>"
       "<type><id>2</id><name>食品</name></type></types>",
       "2=食品[]", ""},
      {"a sub-category without name is skipped alone",
       "<types><type><id>1</id><name>服装</name><list><l><i>101</i></l><l><i>102</i><n>男装</n></"
       "l><l><n>无id</n>"
       "</l></list></type></types>",
       "1=服装[102=男装]", ""},
      {"values are trimmed",
       "<types><type><id>\n 3 </id><name>\t家居 </name></type></types><brand><li><i> 7 </i><n> "
       "西湖\r\n</n></li>"
       "</brand>",
       "3=家居[]", "7=西湖"},
      {"brands without id or name are skipped",
       "<brand><li><i>1</i><n>A</n></li><li><i></i><n>B</n></li><li><i>3</i></li><li><i>4</i><n>D</n></li></"
       "brand>",
       "", "1=A;4=D"},
      {"an unterminated list reads nothing",
       "<brand><li><i>1</i><n>A</n></li><types><type><id>1</id><name>服装</name></type>", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLmrItemCategoryList categories;
    TLmrItemBrandList brands;
    // Fresh lists for each row, so the expected texts cover only this row's reply.
    ReadProductTypes(Reply(QString::fromUtf8(c.body)), categories, brands);
    EXPECT_EQ(Categories(categories), QString::fromUtf8(c.categories));
    EXPECT_EQ(Brands(brands), QString::fromUtf8(c.brands));
  }
}

// A nested item document whose num_iid, title and price share names with product tags, so the test
// can show that none of them is taken as the product's.
const char* const kItemDocument =
    "<item_get_response><item><num_iid>42000100010</num_iid><title>文档标题</title><price>119.00</price>"
    "</item></item_get_response>";

TEST(ProductListReply, ProductTagsComeFromOutsideTheItemDocumentAndBeforeTheSkus) {
  // The document may stand before the product's own tags, and it holds tags of the same names
  // (here made up to show that they are not taken); a SKU has a <p> of its own.
  const QString reply = Reply(
      u"<list><l><all_data><i>LMR0</i><t>假</t><m>x</m><p>0</p><image_new>z</image_new>"_qs +
      QString::fromUtf8(kItemDocument) +
      u"</all_data><i> LMR100010 </i><y>1</y><t> 衬衫 &amp; 领带 &lt;新&gt; &amp;lt;</t><w>500</w><m> "
      u"http://p/m.png "
      u"</m><s>2</s><h>1</h><n>供应商</n><li><d>LMR100010-01</d><v>1:2</v><b>颜色:黑</b><c>59</c><p>119.5</p>"
      u"</li><p> 4200 </p></l></list>"_qs);
  TLmrItemList products;
  QString message;
  // On failure the reader writes its reason into message, which is printed here.
  ASSERT_TRUE(ReadProductList(reply, products, &message)) << message.toStdString();
  ASSERT_EQ(products.size(), 1);
  const TLmrItem& p = *products[0];
  EXPECT_EQ(p.Id, "LMR100010");
  EXPECT_EQ(p.TypeBig, "1");
  // Entities are decoded one level: &amp;lt; becomes the text &lt;, not a bracket.
  EXPECT_EQ(p.Title, u"衬衫 & 领带 <新> &lt;"_qs);  // decoded once
  EXPECT_EQ(p.Weight, 500);
  EXPECT_EQ(p.Image, "http://p/m.png");
  EXPECT_EQ(p.Status, 2);
  EXPECT_EQ(p.Shop, 1);
  EXPECT_EQ(p.ShopProductId, "");  // the only <p> outside the document follows the SKU
  EXPECT_TRUE(p.NewImages.isEmpty());
  // AllData keeps the raw inner text of all_data, from its first tag to the end of the nested
  // document.
  EXPECT_TRUE(p.AllData.startsWith(u"<i>LMR0</i>"));
  EXPECT_TRUE(p.AllData.endsWith(u"</item_get_response>"));
  EXPECT_TRUE(p.Type.isEmpty());
  EXPECT_EQ(p.Cost, 0);
  EXPECT_EQ(p.Postage, 0);
  ASSERT_EQ(p.Skus.size(), 1);
  EXPECT_EQ(p.Skus[0].SkuId, "LMR100010-01");
  EXPECT_EQ(p.Skus[0].SupplyPrice, 59);
  EXPECT_EQ(p.Skus[0].Price, 119.5);
  EXPECT_EQ(p.SkuPropNames(p.Skus[0]), u"颜色:黑"_qs);
}

// One product per <l>, even an empty one. A <p> before any SKU becomes ShopProductId untrimmed ("
// 41 "). image_new is split at commas, keeping blanks and a trailing empty entry. Unreadable
// numbers become 0. A missing </list> reads nothing, yet the call still returns true.
TEST(ProductListReply, Table) {
  const struct {
    const char* name;
    const char* list;
    int products;
    const char* newImages;  // joined by "|"
    const char* shopId;     // of the first product
    const char* costs;      // CostList of the first product
    const char* prices;
  } cases[] = {
      {"no SKUs: the product's own prices, 0 from the platform", "<list><l><i>LMR1</i><p> 41 </p></l></list>",
       1, "", " 41 ", "0.00", "0.00"},
      {"an empty image_new is an empty list", "<list><l><i>LMR1</i><image_new></image_new></l></list>", 1, "",
       "", "0.00", "0.00"},
      {"image_new split at commas, untrimmed",
       "<list><l><i>LMR1</i><image_new>http://a/1.png, http://a/2.png,</image_new></l></list>", 1,
       "http://a/1.png| http://a/2.png|", "", "0.00", "0.00"},
      {"malformed numbers read as 0",
       "<list><l><i>LMR1</i><w>5kg</w><li><d>A</d><v>1:1</v><b></b><c>x</c><p>1,5</p></li>"
       "<li><d>B</d><v>1:2</v><c>2.5</c><p>3</p></li></l></list>",
       1, "", "", "0.00,2.50", "0.00,3.00"},
      {"products are never skipped", "<list><l></l><l><t>无编号</t></l></list>", 2, "", "", "0.00", "0.00"},
      {"no closing list: nothing read", "<list><l><i>LMR1</i></l>", 0, "", "", "", ""},
      {"no list at all", "<l><i>LMR1</i></l>", 0, "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLmrItemList products;
    ASSERT_TRUE(ReadProductList(Reply(QString::fromUtf8(c.list)), products));
    ASSERT_EQ(products.size(), c.products);
    // Rows with no product have no first product to inspect.
    if (c.products == 0) continue;
    EXPECT_EQ(products[0]->NewImages.join('|'), QByteArray(c.newImages));
    EXPECT_EQ(products[0]->ShopProductId, QByteArray(c.shopId));
    EXPECT_EQ(products[0]->CostList(), QByteArray(c.costs));
    EXPECT_EQ(products[0]->PriceList(), QByteArray(c.prices));
  }
}

// A SKU whose <b> has more parts than its <v> pairs fails the whole read. The product already in
// the list stays, nothing from this reply is added (not even LMR2's neighbour LMR1), and the
// message names the SKU id.
TEST(ProductListReply, NamesWithMorePartsThanPairsFailAndAddNothing) {
  TLmrItemList products{std::make_shared<TLmrItem>()};
  QString message;
  EXPECT_FALSE(ReadProductList(
      Reply(
          u"<list><l><i>LMR1</i></l><l><i>LMR2</i><li><d>LMR2-1</d><v>1:1</v><b>A:a;B:b</b></li></l></list>"_qs),
      products, &message));
  EXPECT_EQ(products.size(), 1);  // only what was there before
  EXPECT_TRUE(message.contains(u"LMR2-1")) << message.toStdString();
}

}  // namespace
}  // namespace lumora
