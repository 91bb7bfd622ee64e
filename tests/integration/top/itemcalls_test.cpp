// The item, picture, category and logistics calls against the sandbox's TOP gateway over
// HTTPS: pictures uploaded and joined, the shop item lists paged, an item copied through the
// item model, and replies that are not whole answers.

#include "common/top/itemcalls.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QSet>
#include <string>
#include <vector>

#include "common/settings/settings.h"
#include "common/top/sessionstore.h"
#include "sandbox/top/topitemstore.h"
#include "sandbox/top/topstore.h"
#include "support/testmain.h"
#include "topsandboxfixture.h"

namespace lumora {
namespace {

using namespace lumora::sandbox;  // the demo data's names

// Runs the item calls end to end against the sandbox gateway and checks two things: the values
// that come back, and the error code and sub-code pair for each refused input. The fixture builds
// on the sandbox fixture. SetUp installs a sink that records every session refresh the calls
// report into stored, and TearDown restores the previous sink before the base teardown. Tests
// shape the sandbox data through Admin requests, such as extra items for a shop or a number of
// faulty replies. They count round trips by reading the gateway call counter from Stats before and
// after a call. Id turns the demo data's numeric ids into the byte-string form the calls take.
QByteArray Id(int64_t id) { return QByteArray::number(static_cast<qint64>(id)); }

class ItemCallsSandboxTest : public test::TopSandboxFixture {
 protected:
  void SetUp() override {
    TopSandboxFixture::SetUp();
    // When the base fixture has already failed fatally, the test body will not run, so no sink is
    // installed.
    if (HasFatalFailure()) return;
    // SetRefreshedSessionSink hands back the sink it replaces, and TearDown puts it back. The
    // lambda captures this, so it must be removed before the fixture is destroyed.
    previousSink = SetRefreshedSessionSink([this](const QString& nick, const TTOPSessionParam& param) {
      stored.push_back({nick, param});
    });
  }
  void TearDown() override {
    SetRefreshedSessionSink(previousSink);
    TopSandboxFixture::TearDown();
  }

  // Seeds count items for the shop through the sandbox admin endpoint, with on-sale status unless
  // another status is given. For example, nick "a", count 3 builds
  // "/admin/top/items?nick=a&count=3&status=" followed by the status. The result is whatever Admin
  // reports.
  bool AddItems(const char* nick, int count, const char* status = kTopOnSale) {
    return Admin(QByteArray("/admin/top/items?nick=") + nick + "&count=" + QByteArray::number(count) +
                 "&status=" + status);
  }
  // Gateway calls so far, from "top calls=N ...".
  int Calls() {
    // The stats line starts with the 10 characters "top calls=". The number runs from offset 10 up
    // to the next space, so "top calls=4 refreshes=1 ..." gives mid(10, 11 - 10) = "4". If the
    // text there is not a number, toInt yields 0.
    const QByteArray stats = Stats();
    return stats.mid(10, stats.indexOf(' ', 10) - 10).toInt();
  }

  // One entry per refresh the calls reported, in order: the shop nick and the new session
  // parameters.
  std::vector<std::pair<QString, TTOPSessionParam>> stored;
  // The sink that was active before SetUp, restored in TearDown.
  TRefreshedSessionSink previousSink;
};

// --- pictures ------------------------------------------------------------------------------

TEST_F(ItemCallsSandboxTest, UploadedPictureIsJoinedToItemsAndTheirPropertyValues) {
  // A small generated PNG. It is also the expected body when the picture is fetched back at the
  // end of the test.
  QByteArray png = QByteArray::fromStdString(SolidPng(8, 8, 200, 10, 10));
  // The buffer reads png in place, so png must stay alive and unchanged while the upload reads
  // from it.
  QBuffer stream(&png);
  ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
  TTOPError error;
  QByteArray pictureId, picturePath;
  // The upload passes the refresh token as well. pictureId and picturePath are out-parameters
  // filled on success.
  ASSERT_TRUE(UploadPicture(appKey, secret, kTopDemoSession, kTopDemoRefreshToken, "0",
                            QStringLiteral("红色.png"), QStringLiteral("红色"), &stream, "image/png",
                            pictureId, picturePath, nullptr, &error))
      << TOPErrorMessage(error).toStdString();
  EXPECT_FALSE(pictureId.isEmpty());
  // The picture host is the gateway URL without its "/router/rest" suffix. The uploaded picture's
  // address must lie under that host's imgextra space.
  const QByteArray base = TOPGatewayURL().chopped(int(qstrlen("/router/rest"))).toLatin1();
  EXPECT_TRUE(picturePath.startsWith(QByteArray(base + "/imgextra/i"))) << picturePath.toStdString();
  // Unlike picturePath, PicturePath gives a result that starts with "i", the path form described
  // in the message.
  EXPECT_TRUE(PicturePath(picturePath).startsWith("i")) << "the path form is what the joins send";

  // An extra picture, then the main picture, of the item without SKUs.
  ASSERT_TRUE(JointItemImg(appKey, secret, kTopDemoSession, {}, pictureId, Id(kTopDemoPlainItem), picturePath,
                           1, false, nullptr, &error))
      << TOPErrorMessage(error).toStdString();
  // After a non-main join at position 1, the item has two pictures: the original main one at index
  // 0 and the new one at index 1. pic_url must not change.
  TTOPItem item;
  ASSERT_TRUE(GetItem(appKey, secret, Id(kTopDemoPlainItem), item, &error));
  ASSERT_EQ(item.ItemImgs.size(), 2);
  EXPECT_EQ(item.ItemImgs[1].url.toLatin1(), picturePath);
  EXPECT_EQ(item.ItemImgs[1].position, QStringLiteral("1"));
  EXPECT_NE(item.pic_url, picturePath);
  // The same picture joined again with the main flag set becomes pic_url and moves to index 0.
  ASSERT_TRUE(JointItemImg(appKey, secret, kTopDemoSession, {}, pictureId, Id(kTopDemoPlainItem), picturePath,
                           3, true, nullptr, &error));
  ASSERT_TRUE(GetItem(appKey, secret, Id(kTopDemoPlainItem), item, &error));
  EXPECT_EQ(item.pic_url, picturePath);
  EXPECT_EQ(item.ItemImgs[0].url.toLatin1(), picturePath);

  // A property picture replaces the one the colour had.
  ASSERT_TRUE(JointPropImg(appKey, secret, kTopDemoSession, {}, pictureId, Id(kTopDemoSkuItem), picturePath,
                           1, "1627207:28341", nullptr, &error))
      << TOPErrorMessage(error).toStdString();
  ASSERT_TRUE(GetItem(appKey, secret, Id(kTopDemoSkuItem), item, &error));
  // The SKU item keeps two property pictures after the join. Exactly one of them belongs to the
  // joined colour value and now points at the upload, so the join replaced that picture rather
  // than adding one.
  ASSERT_EQ(item.PropImgs.size(), 2);
  int black = 0;
  for (const TTOPPropImg& image : item.PropImgs) {
    if (image.properties != QStringLiteral("1627207:28341")) continue;
    ++black;
    EXPECT_EQ(image.url.toLatin1(), picturePath);
  }
  EXPECT_EQ(black, 1);

  // The picture served from the picture space is the one uploaded.
  EXPECT_EQ(TOPHttpSession()->GetBytes(QString::fromLatin1(picturePath)), png);
}

TEST_F(ItemCallsSandboxTest, JoiningRefusals) {
  // Only the leading bytes look like a JPEG. That is enough for the sandbox to accept the upload,
  // as the later "no title" refusal also shows.
  QByteArray jpeg("\xFF\xD8\xFF\xE0 not much of a picture");
  QBuffer stream(&jpeg);
  ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
  TTOPError error;
  QByteArray firstId, firstPath, secondId, secondPath;
  ASSERT_TRUE(UploadPicture(appKey, secret, kTopDemoSession, {}, "0", QStringLiteral("a.jpg"), {}, &stream,
                            "image/jpeg", firstId, firstPath, nullptr, &error));
  EXPECT_TRUE(firstPath.endsWith(".jpg"));
  TTOPSessionParam refreshed;
  // The second shop's session is expired, so this upload goes through a refresh. The new session
  // comes back in refreshed.
  ASSERT_TRUE(UploadPicture(appKey, secret, kTopSecondSession, kTopSecondRefreshToken, "0",
                            QStringLiteral("b.jpg"), {}, &stream, "image/jpeg", secondId, secondPath,
                            &refreshed, &error));
  // The refreshed session is the only usable one for the second shop. The "another shop's item"
  // case needs it so that its refusal comes from the item, not from the session.
  const QByteArray secondSession = refreshed.Session;
  ASSERT_FALSE(secondSession.isEmpty());

  struct Case {
    const char* name;
    QByteArray session, numIid, path, properties;
    int code;
    const char* subCode;
  };
  // Code 15 comes with the not-exist sub-codes and code 41 with invalid-parameter. Each row pairs
  // one bad input with otherwise acceptable ones.
  const Case cases[] = {
      {"another shop's picture",
       kTopDemoSession,
       Id(kTopDemoPlainItem),
       secondPath,
       {},
       15,
       "isv.picture-not-exist:invalid-picPath"},
      {"a picture outside the picture space",
       kTopDemoSession,
       Id(kTopDemoPlainItem),
       "http://img.example.test/imgextra/i1/1/T1none.jpg",
       {},
       15,
       "isv.picture-not-exist:invalid-picPath"},
      {"another shop's item",
       secondSession,
       Id(kTopDemoPlainItem),
       secondPath,
       {},
       15,
       "isv.item-not-exist:invalid-numIid"},
      {"no such item",
       kTopDemoSession,
       "41999999999",
       firstPath,
       {},
       15,
       "isv.item-not-exist:invalid-numIid"},
      {"property value not of the item", kTopDemoSession, Id(kTopDemoSkuItem), firstPath, "1627207:28338", 41,
       "isv.invalid-parameter:properties"},
      {"property value of another item", kTopDemoSession, Id(kTopDemoPlainItem), firstPath, "20509:28314", 41,
       "isv.invalid-parameter:properties"},
  };
  // Rows with properties test the property join and the rest test the item join. Picture id "1" is
  // the same in every row, so each refusal rests on the session, item, path or properties.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset between rows so a code left over from the previous row cannot satisfy the checks.
    error = TTOPError();
    const bool ok = c.properties.isEmpty() ? JointItemImg(appKey, secret, c.session, {}, "1", c.numIid,
                                                          c.path, 1, false, nullptr, &error)
                                           : JointPropImg(appKey, secret, c.session, {}, "1", c.numIid,
                                                          c.path, 1, c.properties, nullptr, &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.Code, c.code);
    EXPECT_EQ(error.SubCode, QString::fromLatin1(c.subCode));
    // Every refusal must also produce a readable message, not just a code.
    EXPECT_FALSE(TOPErrorMessage(error).isEmpty());
  }
}

TEST_F(ItemCallsSandboxTest, UploadRefusals) {
  struct Case {
    const char* name;
    QByteArray data;
    QString title;
    int code;
    const char* subCode;
  };
  // Two refusals are of the image itself (code 41, img) and one is of a missing title (code 40).
  const Case cases[] = {
      {"not a picture", "plain text, no picture", QStringLiteral("a.jpg"), 41, "isv.invalid-parameter:img"},
      {"too big", QByteArray("\xFF\xD8\xFF") + QByteArray(3 * 1024 * 1024, 'x'), QStringLiteral("a.jpg"), 41,
       "isv.invalid-parameter:img"},
      {"no title", "\xFF\xD8\xFF\xE0", QString(), 40, "isv.missing-parameter:image_input_title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray data = c.data;
    QBuffer stream(&data);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    TTOPError error;
    // Output values set beforehand show that a refused upload leaves the caller's id untouched.
    QByteArray id = "stale", path = "stale";
    EXPECT_FALSE(UploadPicture(appKey, secret, kTopDemoSession, {}, "0", c.title, {}, &stream, "image/jpeg",
                               id, path, nullptr, &error));
    EXPECT_EQ(error.Code, c.code);
    EXPECT_EQ(error.SubCode, QString::fromLatin1(c.subCode));
    EXPECT_EQ(id, "stale");
  }
}

// --- shop item lists -------------------------------------------------------------------------

TEST_F(ItemCallsSandboxTest, OnSaleListOf200ItemsTakesOneRequestAnd201Two) {
  struct Case {
    const char* name;
    int add;
    int expected;
    int requests;
  };
  // Sandbox data persists across loop rows. The first row tops the shop up to exactly 200 items,
  // and the second adds one more on top of those 200, giving 201. At 200 items per page, 200 fits
  // in one request and 201 needs two.
  const Case cases[] = {
      {"exactly 200", 200 - kTopDemoOnSaleCount, 200, 1},
      {"201", 1, 201, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(AddItems(kTopDemoShop, c.add));
    QList<TLumoraTaobaoItem> list;
    QString message;
    // Calls already made by earlier rows are subtracted so only this load's requests are counted.
    const int before = Calls();
    ASSERT_TRUE(LoadShopItems(appKey, secret, kTopDemoShop, kTopDemoSession, kTopDemoRefreshToken,
                              TShopItemsKind::OnSale, list, &message))
        << message.toStdString();
    EXPECT_EQ(Calls() - before, c.requests);
    EXPECT_EQ(list.size(), c.expected);
    // Counting distinct ids catches pages that overlap or repeat an item, which the size check
    // alone would miss.
    QSet<QByteArray> ids;
    for (const TLumoraTaobaoItem& item : list) ids.insert(item.num_iid);
    EXPECT_EQ(ids.size(), c.expected) << "no item twice";
    EXPECT_TRUE(ids.contains(Id(kTopDemoSkuItem)));
    // The warehouse item must not appear in the on-sale list.
    EXPECT_FALSE(ids.contains(Id(kTopDemoStockItem)));
  }
}

TEST_F(ItemCallsSandboxTest, InventoryListHoldsTheWarehouseItems) {
  QList<TLumoraTaobaoItem> list;
  QString message;
  ASSERT_TRUE(LoadShopItems(appKey, secret, kTopDemoShop, kTopDemoSession, {}, TShopItemsKind::Inventory,
                            list, &message));
  // The inventory list holds only the warehouse items. Its first entry is the stock item, with its
  // fields read through.
  ASSERT_EQ(list.size(), kTopDemoInventoryCount);
  EXPECT_EQ(list[0].num_iid, Id(kTopDemoStockItem));
  EXPECT_EQ(list[0].outer_id, "LMR100003");
  EXPECT_EQ(list[0].title, QStringLiteral("碎花半身裙"));
  EXPECT_DOUBLE_EQ(list[0].price, 128.5);
  EXPECT_TRUE(list[0].pic_url.endsWith(".png"));
}

TEST_F(ItemCallsSandboxTest, RefreshedSessionIsStoredAndUsedForTheNextPages) {
  // The second shop's session has expired: the first page refreshes it. The container takes
  // each refresh token once, so the later pages succeed only with the new session.
  ASSERT_TRUE(AddItems(kTopSecondShop, 449));
  QList<TLumoraTaobaoItem> list;
  QString message;
  ASSERT_TRUE(LoadShopItems(appKey, secret, kTopSecondShop, kTopSecondSession, kTopSecondRefreshToken,
                            TShopItemsKind::OnSale, list, &message))
      << message.toStdString();
  EXPECT_EQ(list.size(), 450);
  EXPECT_TRUE(message.isEmpty());
  // Three pages but only one stored refresh: pages 2 and 3 used the new session rather than
  // refreshing again.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].first, QString::fromLatin1(kTopSecondShop));
  EXPECT_FALSE(stored[0].second.Session.isEmpty());
  EXPECT_NE(stored[0].second.Session, kTopSecondSession);
  // The stored parameters carry the sandbox's full session lifetime.
  EXPECT_EQ(stored[0].second.ExpiresIn, kTopSessionLifetime);
  EXPECT_TRUE(Stats().contains(" refreshes=1 ")) << Stats().toStdString();
  EXPECT_TRUE(Stats().startsWith("top calls=4 ")) << Stats().toStdString();  // 27, then pages 1 to 3

  // The old session is gone for good: the stored one is what the shop has to keep.
  int count = -1;
  TTOPError error;
  // With no refresh token, the old session fails with code 27 and nothing refreshes it.
  EXPECT_FALSE(SearchLogisticsAddresses(appKey, secret, kTopSecondSession, {}, count, nullptr, &error));
  EXPECT_EQ(error.Code, 27);
  // The stored session works for a call that is not part of the item load.
  EXPECT_TRUE(SearchLogisticsAddresses(appKey, secret, stored[0].second.Session, {}, count, nullptr, &error));
}

TEST_F(ItemCallsSandboxTest, AThousandsOfItemsShopIsPagedWhole) {
  // The demo shop is topped up to exactly 5000 on-sale items.
  ASSERT_TRUE(AddItems(kTopDemoShop, 5000 - kTopDemoOnSaleCount));
  QList<TLumoraTaobaoItem> list;
  QString message;
  const int before = Calls();
  ASSERT_TRUE(LoadShopItems(appKey, secret, kTopDemoShop, kTopDemoSession, {}, TShopItemsKind::OnSale, list,
                            &message));
  EXPECT_EQ(list.size(), 5000);
  // 5000 items at 200 per page is 25 requests, with no extra request to detect the end.
  EXPECT_EQ(Calls() - before, 25);
  QSet<QByteArray> ids;
  for (const TLumoraTaobaoItem& item : list) ids.insert(item.num_iid);
  EXPECT_EQ(ids.size(), 5000);
}

TEST_F(ItemCallsSandboxTest, PagingArgumentsOutOfRangeAreRefused) {
  struct Case {
    const char* name;
    QByteArray pageNo, pageSize;
    const char* subCode;
  };
  const Case cases[] = {
      {"page larger than 200", "1", "201", "isv.invalid-parameter:page_size"},
      {"huge page", "1", "100000000000000000000", "isv.invalid-parameter:page_size"},
      {"page number 0", "0", "200", "isv.invalid-parameter:page_no"},
      {"page number not a number", "x", "200", "isv.invalid-parameter:page_no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTOPError error;
    // The raw call bypasses the paging wrapper so that values it would never send can reach the
    // gateway.
    TOPCall(appKey, secret, kTopDemoSession, {}, "taobao.items.onsale.get", "xml",
            {"fields", "page_no", "page_size"}, {"num_iid", c.pageNo, c.pageSize}, &error);
    // Every row is code 41, and the sub-code names the parameter at fault.
    EXPECT_EQ(error.Code, 41);
    EXPECT_EQ(error.SubCode, QString::fromLatin1(c.subCode));
  }
  // A page behind the end is empty, not an error.
  QList<TLumoraTaobaoItem> list;
  int total = -1;
  // Page 9 lies past the demo shop's items. The call still succeeds, returns no items and reports
  // the full total.
  ASSERT_TRUE(GetShopItems(appKey, secret, kTopDemoSession, {}, TShopItemsKind::OnSale, 9, list, total));
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(total, kTopDemoOnSaleCount);
}

// --- the item model through the gateway -----------------------------------------------

void ExpectSameItem(const TTOPItem& copy, const TTOPItem& source) {
  EXPECT_EQ(copy.title, source.title);
  EXPECT_EQ(copy.desc, source.desc);
  EXPECT_EQ(copy.cid, source.cid);
  EXPECT_EQ(copy.num, source.num);
  EXPECT_DOUBLE_EQ(copy.price, source.price);
  EXPECT_EQ(copy.stuff_status, source.stuff_status);
  EXPECT_EQ(copy.state, source.state);
  EXPECT_EQ(copy.city, source.city);
  EXPECT_EQ(copy.props, source.props);
  EXPECT_EQ(copy.props_name, source.props_name);
  EXPECT_EQ(copy.property_alias, source.property_alias);
  EXPECT_EQ(copy.seller_cids, source.seller_cids);
  EXPECT_EQ(copy.sell_point, source.sell_point);
  EXPECT_EQ(copy.freight_payer, source.freight_payer);
  EXPECT_EQ(copy.post_fee, source.post_fee);
  EXPECT_EQ(copy.has_showcase, source.has_showcase);
  EXPECT_EQ(copy.item_weight, source.item_weight);
  EXPECT_EQ(copy.pic_url, source.pic_url);
  EXPECT_EQ(copy.FoodSecurity.factory, source.FoodSecurity.factory);
  EXPECT_EQ(copy.FoodSecurity.product_date_end, source.FoodSecurity.product_date_end);
  // The copy goes on sale whatever the source's state, so the warehouse source is not compared on
  // this field.
  EXPECT_EQ(copy.approve_status, QStringLiteral("onsale"));
  ASSERT_EQ(copy.Skus.size(), source.Skus.size());
  for (const TTOPSkuEx& sku : source.Skus) {
    // SKUs are looked up through FindSku rather than by index, so the check does not depend on the
    // copy keeping the source's SKU order.
    const TTOPSkuEx* same = copy.FindSku(sku);
    ASSERT_NE(same, nullptr) << sku.Properties.toStdString();
    EXPECT_EQ(same->Quantity, sku.Quantity);
    EXPECT_DOUBLE_EQ(same->TTOPSkuEx::Price, sku.TTOPSkuEx::Price);
    EXPECT_EQ(same->PropertiesName, sku.PropertiesName);
    // The add creates new SKUs, so equal SKU ids would mean the copy reused the source's.
    EXPECT_NE(same->SkuId, sku.SkuId);
  }
  ASSERT_EQ(copy.SkuPropDefs.size(), source.SkuPropDefs.size());
  // SKU property definitions are compared position by position, so their order must survive the
  // copy.
  for (qsizetype i = 0; i < source.SkuPropDefs.size(); ++i) {
    EXPECT_EQ(copy.SkuPropDefs[i].Id, source.SkuPropDefs[i].Id);
    EXPECT_EQ(copy.SkuPropDefs[i].Values, source.SkuPropDefs[i].Values);
  }
}

TEST_F(ItemCallsSandboxTest, TheSkuItemReadsLikeTheItemGetFixture) {
  // The demo item is modelled on the recorded TOP answer item_full.xml: read through the same
  // reader, both give the same item apart from ids, times and picture addresses.
  QFile file(test::SourceDir() + QStringLiteral("/tests/unit/itemmodel/data/item_full.xml"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  TTOPItem fixture;
  fixture.ReadFromXml(QString::fromUtf8(file.readAll()));
  TTOPItem item;
  TTOPError error;
  ASSERT_TRUE(GetItem(appKey, secret, Id(kTopDemoSkuItem), item, &error));

  EXPECT_EQ(item.title, fixture.title);
  EXPECT_EQ(item.num, fixture.num);
  EXPECT_DOUBLE_EQ(item.price, fixture.price);
  EXPECT_EQ(item.props, fixture.props);
  EXPECT_EQ(item.props_name, fixture.props_name);
  EXPECT_EQ(item.property_alias, fixture.property_alias);
  EXPECT_EQ(item.state, fixture.state);
  EXPECT_EQ(item.city, fixture.city);
  EXPECT_EQ(item.stuff_status, fixture.stuff_status);
  EXPECT_EQ(item.freight_payer, fixture.freight_payer);
  EXPECT_EQ(item.post_fee, fixture.post_fee);
  EXPECT_EQ(item.has_showcase, fixture.has_showcase);
  EXPECT_EQ(item.sell_point, fixture.sell_point);
  EXPECT_EQ(item.type, fixture.type);
  EXPECT_EQ(item.approve_status, fixture.approve_status);
  // Only the number of aliases is compared.
  EXPECT_EQ(item.PropertyAliases.size(), fixture.PropertyAliases.size());
  ASSERT_EQ(item.Skus.size(), fixture.Skus.size());
  for (qsizetype i = 0; i < fixture.Skus.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(item.Skus[i].Properties, fixture.Skus[i].Properties);
    EXPECT_EQ(item.Skus[i].PropertiesName, fixture.Skus[i].PropertiesName);
    EXPECT_EQ(item.Skus[i].Quantity, fixture.Skus[i].Quantity);
    EXPECT_DOUBLE_EQ(item.Skus[i].TTOPSkuEx::Price, fixture.Skus[i].TTOPSkuEx::Price);
    EXPECT_EQ(item.Skus[i].Props, fixture.Skus[i].Props);
    // SKU ids differ between the fixture and the sandbox, so they are only checked to be present.
    EXPECT_FALSE(item.Skus[i].SkuId.isEmpty());
  }
  ASSERT_EQ(item.SkuPropDefs.size(), fixture.SkuPropDefs.size());
  for (qsizetype i = 0; i < fixture.SkuPropDefs.size(); ++i) {
    EXPECT_EQ(item.SkuPropDefs[i].Name, fixture.SkuPropDefs[i].Name);
    EXPECT_EQ(item.SkuPropDefs[i].Values, fixture.SkuPropDefs[i].Values);
  }
  // Picture addresses differ, so item pictures are compared by count, and property pictures by
  // value and position only.
  ASSERT_EQ(item.ItemImgs.size(), fixture.ItemImgs.size());
  ASSERT_EQ(item.PropImgs.size(), fixture.PropImgs.size());
  for (qsizetype i = 0; i < fixture.PropImgs.size(); ++i) {
    EXPECT_EQ(item.PropImgs[i].properties, fixture.PropImgs[i].properties);
    EXPECT_EQ(item.PropImgs[i].position, fixture.PropImgs[i].position);
  }
  // On the gateway's item, the main picture is also the first item picture.
  EXPECT_EQ(item.pic_url, item.ItemImgs[0].url.toLatin1());
}

TEST_F(ItemCallsSandboxTest, AnItemReadThroughTheModelIsAddedAndReadsBackEqual) {
  struct Case {
    const char* name;
    int64_t source;
    int skus;
  };
  // The rows cover four SKUs, no SKUs with food-safety fields, and a warehouse source whose copy
  // must come out on sale.
  const Case cases[] = {
      {"four SKUs", kTopDemoSkuItem, 4},
      {"no SKUs, food safety", kTopDemoPlainItem, 0},
      {"from the warehouse", kTopDemoStockItem, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTOPError error;
    TTOPItem source;
    ASSERT_TRUE(GetItem(appKey, secret, Id(c.source), source, &error))
        << TOPErrorMessage(error).toStdString();
    // This guards the case's premise before the copy is made.
    ASSERT_EQ(source.Skus.size(), c.skus);
    // A per-row outer id lets FindItemByOuterId find the copy rather than the source. For example,
    // a source id ending in 00012 gives 12 after % 100000, and so "LMR912".
    const QString outerId = QStringLiteral("LMR9%1").arg(c.source % 100000);
    source.outer_id = outerId;

    QByteArray numIid;
    ASSERT_TRUE(
        AddItem(appKey, secret, kTopDemoSession, kTopDemoRefreshToken, source, numIid, nullptr, &error))
        << TOPErrorMessage(error).toStdString();
    ASSERT_FALSE(numIid.isEmpty());
    // The add creates a new item; it does not update the source.
    EXPECT_NE(numIid, Id(c.source));

    TTOPItem copy;
    ASSERT_TRUE(GetItem(appKey, secret, numIid, copy, &error));
    EXPECT_EQ(copy.num_iid, numIid);
    EXPECT_EQ(copy.outer_id, outerId);
    ExpectSameItem(copy, source);

    QByteArray found;
    // FindItemByOuterId must report the new copy's id for the outer id set on it.
    ASSERT_TRUE(FindItemByOuterId(appKey, secret, kTopDemoSession, {}, outerId, found, nullptr, &error));
    EXPECT_EQ(found, numIid);

    // Deleted for real: gone from the gateway, and a second delete is "no such item", not 27.
    ASSERT_TRUE(DeleteItem(appKey, secret, kTopDemoSession, {}, numIid, nullptr, &error));
    EXPECT_FALSE(GetItem(appKey, secret, numIid, copy, &error));
    EXPECT_EQ(error.SubCode, QStringLiteral("isv.item-not-exist:invalid-numIid"));
    EXPECT_FALSE(DeleteItem(appKey, secret, kTopDemoSession, {}, numIid, nullptr, &error));
    // The second delete is code 15, not 27: the session still works and the item is gone.
    EXPECT_EQ(error.Code, 15);
  }
}

TEST_F(ItemCallsSandboxTest, DescriptionUpdateIsReadBack) {
  // The description holds HTML, an ampersand and quotes. All of them must survive the request
  // encoding and the XML reply unchanged.
  const QString desc = QStringLiteral("<p>新的描述 & \"引号\"<img src=\"http://img.test/1.jpg\"></p>");
  TTOPError error;
  ASSERT_TRUE(UpdateItemDesc(appKey, secret, kTopDemoSession, {}, Id(kTopDemoSkuItem), desc, nullptr, &error))
      << TOPErrorMessage(error).toStdString();
  TTOPItem item;
  ASSERT_TRUE(GetItem(appKey, secret, Id(kTopDemoSkuItem), item, &error));
  EXPECT_EQ(item.desc, desc);
  // Another shop's item does not exist for this session.
  EXPECT_FALSE(
      UpdateItemDesc(appKey, secret, kTopDemoSession, {}, Id(kTopSecondShopItem), desc, nullptr, &error));
  EXPECT_EQ(error.SubCode, QStringLiteral("isv.item-not-exist:invalid-numIid"));
  EXPECT_FALSE(DeleteItem(appKey, secret, kTopDemoSession, {}, Id(kTopSecondShopItem), nullptr, &error));
  EXPECT_EQ(error.SubCode, QStringLiteral("isv.item-not-exist:invalid-numIid"));
}

TEST_F(ItemCallsSandboxTest, ItemAddRefusesWhatTopRefuses) {
  // names and good are parallel lists: each row's index picks the name and value it replaces.
  const QByteArrayList names = {"num",          "price",          "type",           "stuff_status",
                                "title",        "desc",           "location.state", "location.city",
                                "cid",          "sku_properties", "sku_quantities", "sku_prices",
                                "sku_outer_ids"};
  // A valid two-SKU add: quantities 10 + 5 = 15 match num 15. There are two prices and two outer
  // ids, one per SKU.
  const QByteArrayList good = {"15",
                               "99.00",
                               "fixed",
                               "new",
                               QStringLiteral("标题").toUtf8(),
                               "<p>desc</p>",
                               QStringLiteral("浙江").toUtf8(),
                               QStringLiteral("杭州").toUtf8(),
                               "50000671",
                               "1627207:28341;20509:28314,1627207:28341;20509:28315",
                               "10,5",
                               "99.00,109.50",
                               "a,b"};
  struct Case {
    const char* name;
    int index;
    QByteArray value;
    int code;
    const char* subCode;
  };
  // Each row changes one value. With quantities 10,6 the SKUs add up to 16 against num 15, so the
  // refusal names num, not the quantities.
  const Case cases[] = {
      {"missing num", 0, "", 40, "isv.missing-parameter:num"},
      {"missing title", 4, "", 40, "isv.missing-parameter:title"},
      {"missing city", 7, "", 40, "isv.missing-parameter:location.city"},
      {"quantities without properties", 9, "", 40, "isv.missing-parameter:sku_properties"},
      {"num not a number", 0, "ten", 41, "isv.invalid-parameter:num"},
      {"price with three decimals", 1, "9.999", 41, "isv.invalid-parameter:price"},
      {"unknown type", 2, "lottery", 41, "isv.invalid-parameter:type"},
      {"one quantity too few", 10, "15", 41, "isv.invalid-parameter:sku_quantities"},
      {"one price too many", 11, "1.00,2.00,3.00", 41, "isv.invalid-parameter:sku_prices"},
      {"outer ids for one SKU", 12, "a", 41, "isv.invalid-parameter:sku_outer_ids"},
      {"SKUs not adding up to num", 10, "10,6", 41, "isv.invalid-parameter:num"},
      {"the same SKU twice", 9, "1627207:28341;20509:28314,20509:28314;1627207:28341", 41,
       "isv.invalid-parameter:sku_properties"},
      {"SKU property not a pair", 9, "1627207:28341;20509,1627207:28341;20509:28315", 41,
       "isv.invalid-parameter:sku_properties"},
      {"SKU price zero", 11, "0,109.50", 41, "isv.invalid-parameter:sku_prices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArrayList values = good;
    // Only the row's value changes, so the refusal can only come from that value.
    values[c.index] = c.value;
    TTOPError error;
    const QString reply =
        TOPCall(appKey, secret, kTopDemoSession, {}, "taobao.item.add", "xml", names, values, &error);
    EXPECT_EQ(error.Code, c.code) << reply.toStdString();
    EXPECT_EQ(error.SubCode, QString::fromLatin1(c.subCode));
    // Each refusal also carries a sub-message, not just codes.
    EXPECT_FALSE(error.SubMsg.isEmpty());
  }
  TTOPError error;
  // The unchanged lists must pass, which shows the rows fail only because of their single change.
  const QString reply =
      TOPCall(appKey, secret, kTopDemoSession, {}, "taobao.item.add", "xml", names, good, &error);
  EXPECT_EQ(error.Code, 0) << reply.toStdString();
  // The success reply holds the new item's iid element followed by its created element.
  EXPECT_TRUE(reply.contains("<item><iid>")) << reply.toStdString();
  EXPECT_TRUE(reply.contains("</iid><created>")) << reply.toStdString();
}

// --- outer ids, categories, templates, addresses ---------------------------------------------

TEST_F(ItemCallsSandboxTest, FindByOuterIdSeesOnlyTheShopsOwnItems) {
  struct Case {
    const char* name;
    QString outerId;
    QByteArray expected;
  };
  // Both on-sale and warehouse items are found. Unknown outer ids, and those of another shop, give
  // an empty id.
  const Case cases[] = {
      {"on sale", QString::fromLatin1(kTopDemoSkuItemOuterId), Id(kTopDemoSkuItem)},
      {"in the warehouse", QStringLiteral("LMR100003"), Id(kTopDemoStockItem)},
      {"unknown", QStringLiteral("LMR404404"), QByteArray()},
      {"another shop's", QStringLiteral("LMR200001"), QByteArray()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stale value shows that a miss clears the id rather than leaving it as it was.
    QByteArray numIid = "stale";
    TTOPError error;
    // A miss is still a successful call; only the id tells found from not found.
    ASSERT_TRUE(FindItemByOuterId(appKey, secret, kTopDemoSession, {}, c.outerId, numIid, nullptr, &error))
        << TOPErrorMessage(error).toStdString();
    EXPECT_EQ(numIid, c.expected);
  }
}

TEST_F(ItemCallsSandboxTest, ShopSettingsOfBothDemoShops) {
  TTOPError error;
  int count = -1;
  ASSERT_TRUE(SearchLogisticsAddresses(appKey, secret, kTopDemoSession, {}, count, nullptr, &error));
  EXPECT_EQ(count, 1);
  TTOPSessionParam refreshed;
  // The second shop's session has expired, so the refresh token is needed. refreshed keeps the new
  // session for the template call below.
  ASSERT_TRUE(SearchLogisticsAddresses(appKey, secret, kTopSecondSession, kTopSecondRefreshToken, count,
                                       &refreshed, &error))
      << TOPErrorMessage(error).toStdString();
  EXPECT_EQ(count, 0) << "a shop without any address";

  TDeliveryTemplateList templates;
  ASSERT_TRUE(GetDeliveryTemplates(appKey, secret, kTopDemoSession, {}, templates, nullptr, &error));
  ASSERT_EQ(templates.size(), 2);
  EXPECT_EQ(templates[0]->template_id, 3250001);
  EXPECT_EQ(templates[0]->name, QStringLiteral("包邮模板"));
  EXPECT_EQ(templates[1]->name, QStringLiteral("江浙沪包邮"));
  TDeliveryTemplateList none;
  // The refreshed session is used because the second shop's original session no longer works.
  ASSERT_TRUE(GetDeliveryTemplates(appKey, secret, refreshed.Session, {}, none, nullptr, &error));
  EXPECT_TRUE(none.isEmpty());

  TSellerCatList cats;
  // Seller categories are read by shop nick, with no session.
  ASSERT_TRUE(GetSellerCats(appKey, secret, QString::fromLatin1(kTopDemoShop), cats, &error));
  ASSERT_EQ(cats.size(), 5);
  // In the demo shop's five categories, 1001 has two children, so it is not a leaf.
  EXPECT_FALSE(IsLeafSellerCat(cats, 1001));
  EXPECT_TRUE(IsLeafSellerCat(cats, 1002));
  EXPECT_TRUE(IsLeafSellerCat(cats, 1004));
  int children = 0;
  for (const auto& cat : cats) {
    EXPECT_FALSE(cat->name.isEmpty());
    EXPECT_EQ(cat->type, QStringLiteral("manual_type"));
    // The comparison adds 1 for each category whose parent is 1001.
    children += cat->parent_cid == 1001;
  }
  EXPECT_EQ(children, 2);
  TSellerCatList secondCats;
  ASSERT_TRUE(GetSellerCats(appKey, secret, QString::fromLatin1(kTopSecondShop), secondCats, &error));
  EXPECT_TRUE(secondCats.isEmpty());
}

// --- replies that are not whole answers ------------------------------------------------------

TEST_F(ItemCallsSandboxTest, RepliesThatAreNotWholeAnswersAreClearFailures) {
  struct Case {
    const char* name;
    QByteArray fault;
  };
  const Case cases[] = {{"not XML", "text"}, {"cut short", "truncated"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two faulty replies are queued. In each row the item load takes one and the single item read
    // takes the other.
    ASSERT_TRUE(Admin("/admin/top/fault?count=2&reply=" + c.fault));
    QList<TLumoraTaobaoItem> list;
    QString message;
    TTOPError error;
    EXPECT_FALSE(LoadShopItems(appKey, secret, kTopDemoShop, kTopDemoSession, kTopDemoRefreshToken,
                               TShopItemsKind::OnSale, list, &message, &error));
    EXPECT_TRUE(list.isEmpty());
    // A reply that is not a whole answer gives the incomplete-reply message with code 0, not a
    // gateway error code.
    EXPECT_EQ(message, TOPIncompleteReplyMessage);
    EXPECT_EQ(error.Code, 0);

    TTOPItem item;
    EXPECT_FALSE(GetItem(appKey, secret, Id(kTopDemoSkuItem), item, &error));
    EXPECT_EQ(TOPErrorMessage(error), TOPIncompleteReplyMessage);
    // On failure the item stays as it was before the call, here with an empty title.
    EXPECT_TRUE(item.title.isEmpty());
  }
  EXPECT_TRUE(waits.empty());
  // The faults are used up; the next call is whole again.
  QList<TLumoraTaobaoItem> list;
  QString message;
  // With the queued faults used up, the full demo list loads again.
  EXPECT_TRUE(LoadShopItems(appKey, secret, kTopDemoShop, kTopDemoSession, {}, TShopItemsKind::OnSale, list,
                            &message));
  EXPECT_EQ(list.size(), kTopDemoOnSaleCount);
}

}  // namespace
}  // namespace lumora
