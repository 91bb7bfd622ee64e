/*
 * Checks ReadShopItemPage, which reads a TOP item-list reply, appends its items behind whatever
 * the list already holds, stores total_results in total and returns the number appended. The
 * replies come from the data folder through ItemFixture, or are built in the test. Replies with no
 * items, error replies, non-XML text, empty text and a reply cut before </items> all return 0 and
 * add nothing.
 */
#include "common/top/itemlist.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace lumora {
namespace {

TEST(ReadShopItemPage, OnSalePage) {
  QList<TLumoraTaobaoItem> list(1);  // the page is appended behind what is there
  int total = -1;
  // The fixture holds 3 items and total_results 203, so the return value and total differ.
  EXPECT_EQ(ReadShopItemPage(test::ItemFixture("items_onsale.xml"), list, total), 3);
  EXPECT_EQ(total, 203);
  ASSERT_EQ(list.size(), 4);
  struct Row {
    QByteArray numIid;
    QByteArray outerId;
    QString title;
    QByteArray picUrl;
    double price;
  };
  const Row rows[] = {
      {"37165012345", "LMR100001", u"夏季纯棉圆领T恤"_qs,
       "http://img01.taobaocdn.com/bao/uploaded/i1/620113/T1main.jpg", 99.00},
      // Titles of the list are kept as TOP wrote them.
      {"37165012346", "", u"碎花半身裙 &amp; 腰带"_qs,
       "http://img02.taobaocdn.com/bao/uploaded/i2/620113/T1skirt.jpg", 128.5},
      {"37165012347", "LMR100003", u"赠品"_qs, "", 0.0},
  };
  for (int i = 0; i < 3; ++i) {
    // Index i + 1 skips the default item the list started with.
    const TLumoraTaobaoItem& it = list[i + 1];
    SCOPED_TRACE(rows[i].numIid.toStdString());
    EXPECT_EQ(it.num_iid, rows[i].numIid);
    EXPECT_EQ(it.outer_id, rows[i].outerId);
    EXPECT_EQ(it.title, rows[i].title);
    EXPECT_EQ(it.pic_url, rows[i].picUrl);
    EXPECT_DOUBLE_EQ(it.price, rows[i].price);
  }
}

// total starts at -1 in every row and must end at 0, so the reader writes total even when it reads
// no item.
TEST(ReadShopItemPage, RepliesWithoutItems) {
  const QString page = test::ItemFixture("items_onsale.xml");
  struct Case {
    const char* name;
    QString reply;
    int total;
  };
  const Case cases[] = {
      {"shop without items", test::ItemFixture("items_inventory_empty.xml"), 0},
      {"error reply", test::ItemFixture("error_response.xml"), 0},
      {"not XML", "<<<>>>&&&", 0},
      {"empty", QString(), 0},
      {"cut before the end of the list", page.left(page.indexOf(u"</items>")), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<TLumoraTaobaoItem> list;
    int total = -1;
    EXPECT_EQ(ReadShopItemPage(c.reply, list, total), 0);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(total, c.total);
  }
}

// Builds 200 items in the test. The last has num_iid 5000 + 199 = 5199 and price 199.00, and total
// 201 is read separately from the item count.
TEST(ReadShopItemPage, FullPageOf200) {
  QString reply = "<items_onsale_get_response><items list=\"true\">";
  for (int i = 0; i < 200; ++i)
    reply += QStringLiteral("<item><num_iid>%1</num_iid><price>%2.00</price><title>t%1</title></item>")
                 .arg(5000 + i)
                 .arg(i);
  reply += "</items><total_results>201</total_results></items_onsale_get_response>";
  QList<TLumoraTaobaoItem> list;
  int total = 0;
  EXPECT_EQ(ReadShopItemPage(reply, list, total), 200);
  EXPECT_EQ(total, 201);
  ASSERT_EQ(list.size(), 200);
  EXPECT_EQ(list.last().num_iid, "5199");
  EXPECT_EQ(list.last().price, 199.0);
}

}  // namespace
}  // namespace lumora
