/*
 * Tests the TOP item calls at three levels: helpers on text and lists, readers that pull fields
 * out of XML replies, and operations that send requests through the transport FakeTop installs.
 * Operation tests queue replies, run the call, then compare the recorded request with what
 * BuildTOPQuery or BuildTOPFormFields produce for the same method and parameters. LoadShopItems is
 * checked for paging, stopping on a failed page, capping the page count, and renewing an expired
 * session through the refresh container. A fixture sink records each session handed over after a
 * refresh.
 */
#include "common/top/itemcalls.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>
#include <functional>
#include <vector>

#include "common/top/sessionstore.h"
#include "faketop.h"

namespace lumora {
namespace {

using test::ErrorReply;
using test::FakeTop;
using test::Reply;

// Fixed credentials. The session and token reappear in request bodies and refresh URLs, where the
// tests search for them as text.
const QByteArray kKey = "12345678";
const QByteArray kSecret = "secretsecret";
const QByteArray kSession = "shop-session";
const QByteArray kToken = "shop-token";

// Builds an XML reply whose root element is named by response, which is the shape each reader
// checks for its own method.
QString Wrap(const char* response, const QString& inner) {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><%1>%2</%1>")
      .arg(QLatin1StringView(response), inner);
}

QString ItemPageForTest() {
  return Wrap("items_onsale_get_response",
              "<items list=\"true\"><item><num_iid>1</num_iid><title>t</title></item></items>"
              "<total_results>1</total_results>");
}

// --- helpers ------------------------------------------------------------------------------

TEST(PicturePath, TakesTheFirstIDigitsSegmentBehindTheScheme) {
  struct Case {
    const char* name;
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"picture space", "http://img01.taobaocdn.com/imgextra/i3/123/T1x.jpg", "i3/123/T1x.jpg"},
      {"several digits", "https://127.0.0.1:4433/imgextra/i12/2088001/T1a.jpg", "i12/2088001/T1a.jpg"},
      {"first segment counts", "http://h/bao/i1/a/i2/b.jpg", "i1/a/i2/b.jpg"},
      {"letters after /i", "http://img.example.com/images/T1x.jpg", "http://img.example.com/images/T1x.jpg"},
      {"digits then a letter", "http://h/i3x/T1.jpg", "http://h/i3x/T1.jpg"},
      {"no digits", "http://h/i/1.jpg", "http://h/i/1.jpg"},
      {"no closing slash", "http://h/a/i3", "http://h/a/i3"},
      {"already a path", "i3/123/T1x.jpg", "i3/123/T1x.jpg"},
      {"segment only before the scheme", "/i3/x://h/T1.jpg", "/i3/x://h/T1.jpg"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PicturePath(QByteArray(c.url)), QByteArray(c.expected));
    // The QString overload must agree with the byte overload on every case.
    EXPECT_EQ(PicturePath(QString::fromLatin1(c.url)), QString::fromLatin1(c.expected));
  }
}

TEST(CollectDescImageUrls, CollectsQuotedHttpPicturesOnce) {
  struct Case {
    const char* name;
    QString desc;
    QStringList before;
    QStringList expected;
  };
  const Case cases[] = {
      {"two pictures",
       R"(<p><img src="http://a.test/1.jpg"><img src="http://a.test/2.png"></p>)",
       {},
       {"http://a.test/1.jpg", "http://a.test/2.png"}},
      {"same picture twice",
       R"(<img src="http://a.test/1.jpg"><img src="http://a.test/1.jpg">)",
       {},
       {"http://a.test/1.jpg"}},
      {"letter case differs",
       R"(<img src="http://a.test/Pic.jpg"><img src="http://A.TEST/pic.jpg">)",
       {},
       {"http://a.test/Pic.jpg"}},
      {"already in the list",
       R"(<img src="http://a.test/1.jpg">)",
       {"HTTP://a.test/1.jpg"},
       {"HTTP://a.test/1.jpg"}},
      {"suffix compared exactly", R"(<img src="http://a.test/1.JPG">)", {}, {}},
      {"query after the suffix", R"(<img src="http://a.test/1.gif?w=10">)", {}, {"http://a.test/1.gif?w=10"}},
      {"suffix only in the query", R"(<img src="http://a.test/p.php?f=1.jpg">)", {}, {}},
      {"other suffix", R"(<img src="http://a.test/1.webp">)", {}, {}},
      {"https is not collected", R"(<img src="https://a.test/1.jpg">)", {}, {}},
      {"single quotes are not collected", R"(<img src='http://a.test/1.jpg'>)", {}, {}},
      {"quote left open", R"(<img src="http://a.test/1.bmp)", {}, {"http://a.test/1.bmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList urls = c.before;
    CollectDescImageUrls(c.desc, DescImageSuffixes, urls);
    EXPECT_EQ(urls, c.expected);
  }
}

TEST(IsLeafSellerCat, TrueWhenNoCategoryHasItAsParent) {
  // Categories 2 and 3 sit under 1, and 1 and 4 are roots with parent 0.
  TSellerCatList cats;
  for (const auto& [cid, parent] : std::vector<std::pair<qint64, qint64>>{{1, 0}, {2, 1}, {3, 1}, {4, 0}}) {
    auto cat = std::make_shared<TSellerCat>();
    cat->cid = cid;
    cat->parent_cid = parent;
    cats.append(cat);
  }
  // A cid is a leaf unless some category names it as parent. So an unknown cid such as 99, and any
  // cid in an empty list, is a leaf, while 0 is not because the roots point at it.
  EXPECT_FALSE(IsLeafSellerCat(cats, 1));
  EXPECT_TRUE(IsLeafSellerCat(cats, 2));
  EXPECT_TRUE(IsLeafSellerCat(cats, 4));
  EXPECT_TRUE(IsLeafSellerCat(cats, 99));
  EXPECT_FALSE(IsLeafSellerCat(cats, 0));  // the roots' parent
  EXPECT_TRUE(IsLeafSellerCat({}, 1));
}

// --- reply readers --------------------------------------------------------------------------

TEST(ReadAddressCount, CountsTheEntriesOfTheList) {
  const QString entry =
      QStringLiteral("<address_result><contact_id>1</contact_id><addr>西湖区</addr></address_result>");
  struct Case {
    const char* name;
    QString reply;
    int expected;
  };
  // Only address_result entries inside an addresses list that closes are counted. Entries after
  // the list, or in a list that never closes, count nothing. An entry still open when the list
  // ends is not counted either, so the last case gives 1.
  const Case cases[] = {
      {"no list", Wrap("logistics_address_search_response", {}), 0},
      {"one", Wrap("logistics_address_search_response", "<addresses list=\"true\">" + entry + "</addresses>"),
       1},
      {"two",
       Wrap("logistics_address_search_response",
            "<addresses list=\"true\">" + entry + entry + "</addresses>"),
       2},
      {"entry outside the list",
       Wrap("logistics_address_search_response", "<addresses list=\"true\"></addresses>" + entry), 0},
      {"list not closed", Wrap("logistics_address_search_response", "<addresses list=\"true\">" + entry), 0},
      {"entry cut short",
       Wrap("logistics_address_search_response",
            "<addresses list=\"true\">" + entry + "<address_result><addr>x</addresses>"),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAddressCount(c.reply), c.expected);
  }
}

TEST(ReadDeliveryTemplates, ReadsIdAndNameOfEachEntryAndAppends) {
  const QString reply =
      Wrap("delivery_templates_get_response",
           "<delivery_templates list=\"true\">"
           "<delivery_template><name>包邮模板</name><template_id>3250001</template_id></delivery_template>"
           "<delivery_template><template_id>x</template_id></delivery_template>"
           "</delivery_templates><total_results>2</total_results>");
  // The list starts with one entry, so the parsed templates land at 1 and 2 and the earlier entry
  // must survive.
  TDeliveryTemplateList list = {std::make_shared<TDeliveryTemplate>()};
  ReadDeliveryTemplates(reply, list);
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[1]->template_id, 3250001);
  EXPECT_EQ(list[1]->name, QStringLiteral("包邮模板"));
  EXPECT_EQ(list[2]->template_id, 0);  // not a number
  EXPECT_TRUE(list[2]->name.isEmpty());

  TDeliveryTemplateList none;
  ReadDeliveryTemplates(Wrap("delivery_templates_get_response", "<total_results>0</total_results>"), none);
  EXPECT_TRUE(none.isEmpty());
}

TEST(ReadSellerCats, ReadsEveryFieldInsideItsEntry) {
  // The second entry pads its sort_order with blanks, which still reads as 2. It has no pic_url or
  // type.
  const QString reply = Wrap("sellercats_list_get_response",
                             "<seller_cats list=\"true\">"
                             "<seller_cat><cid>1001</cid><name>上衣</name><parent_cid>0</parent_cid>"
                             "<pic_url>http://img.test/c.jpg</pic_url><sort_order>1</sort_order>"
                             "<type>manual_type</type></seller_cat>"
                             "<seller_cat><cid>1002</cid><name>T恤</name><parent_cid>1001</parent_cid>"
                             "<sort_order> 2 </sort_order></seller_cat>"
                             "</seller_cats>");
  TSellerCatList list;
  ReadSellerCats(reply, list);
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0]->cid, 1001);
  EXPECT_EQ(list[0]->name, QStringLiteral("上衣"));
  EXPECT_EQ(list[0]->parent_cid, 0);
  EXPECT_EQ(list[0]->pic_url, "http://img.test/c.jpg");
  EXPECT_EQ(list[0]->sort_order, 1);
  EXPECT_EQ(list[0]->type, QStringLiteral("manual_type"));
  // The second entry has no picture or type of its own: nothing leaks from the first.
  EXPECT_EQ(list[1]->parent_cid, 1001);
  EXPECT_EQ(list[1]->sort_order, 2);
  EXPECT_TRUE(list[1]->pic_url.isEmpty());
  EXPECT_TRUE(list[1]->type.isEmpty());
}

// --- operations through the fake transport ---------------------------------------------

class ItemCallsTest : public ::testing::Test {
 protected:
  // Each test gets its own FakeTop, so the clock, sleeper, transport and URLs are replaced only
  // for that test. error collects the failure details the calls report.
  FakeTop top;
  TTOPError error;
};

TEST_F(ItemCallsTest, EachOperationSendsItsMethodAndParametersInOrder) {
  TTOPItem item;
  item.num = 3;
  item.price = 9.5;
  item.title = QStringLiteral("标题");
  item.cid = "50000671";
  QByteArrayList addNames, addValues;
  // The expected add parameters come from the item's own builder, so the add case checks only that
  // AddItem sends them unchanged under taobao.item.add.
  item.BuildItemAddParams(addNames, addValues);

  struct Case {
    const char* name;
    std::function<void()> call;
    QByteArray session;
    QByteArray method;
    QByteArrayList names;
    QByteArrayList values;
  };
  QByteArray id, path;
  int count = 0;
  int total = 0;
  QList<TLumoraTaobaoItem> items;
  TDeliveryTemplateList templates;
  TSellerCatList cats;
  // Each case gives the session its request must be built with; seller categories and item get
  // expect a query built with an empty session. The expected values show how arguments are
  // written: text as UTF-8, positions in decimal, and the major flag as "true" or "false". Picture
  // URLs are cut by PicturePath, and shop pages ask for 200 items with a fixed field list.
  const Case cases[] = {
      {"address search",
       [&] { SearchLogisticsAddresses(kKey, kSecret, kSession, kToken, count); },
       kSession,
       "taobao.logistics.address.search",
       {},
       {}},
      {"delivery templates",
       [&] { GetDeliveryTemplates(kKey, kSecret, kSession, kToken, templates); },
       kSession,
       "taobao.delivery.templates.get",
       {"fields"},
       {"template_id,template_name"}},
      {"seller categories",
       [&] { GetSellerCats(kKey, kSecret, QStringLiteral("小鹿服饰"), cats); },
       {},
       "taobao.sellercats.list.get",
       {"nick"},
       {QStringLiteral("小鹿服饰").toUtf8()}},
      {"item get",
       [&] {
         TTOPItem got;
         GetItem(kKey, kSecret, "37165012345", got);
       },
       {},
       "taobao.item.get",
       {"fields", "num_iid"},
       {TOPItemGetFields, "37165012345"}},
      {"find by outer id",
       [&] { FindItemByOuterId(kKey, kSecret, kSession, kToken, QStringLiteral("LMR1 号"), id); },
       kSession,
       "taobao.items.custom.get",
       {"fields", "outer_id"},
       {"num_iid", QStringLiteral("LMR1 号").toUtf8()}},
      {"update desc",
       [&] { UpdateItemDesc(kKey, kSecret, kSession, kToken, "42", QStringLiteral("<p>新</p>")); },
       kSession,
       "taobao.item.update",
       {"num_iid", "desc"},
       {"42", QStringLiteral("<p>新</p>").toUtf8()}},
      {"add", [&] { AddItem(kKey, kSecret, kSession, kToken, item, id); }, kSession, "taobao.item.add",
       addNames, addValues},
      {"joint img",
       [&] {
         JointItemImg(kKey, kSecret, kSession, kToken, "9001", "42", "http://img.test/imgextra/i2/77/T1p.jpg",
                      3, true);
       },
       kSession,
       "taobao.item.joint.img",
       {"id", "num_iid", "pic_path", "position", "is_major"},
       {"9001", "42", "i2/77/T1p.jpg", "3", "true"}},
      {"joint img not major",
       [&] {
         JointItemImg(kKey, kSecret, kSession, kToken, "9001", "42", "http://img.test/p/T1p.jpg", 0, false);
       },
       kSession,
       "taobao.item.joint.img",
       {"id", "num_iid", "pic_path", "position", "is_major"},
       {"9001", "42", "http://img.test/p/T1p.jpg", "0", "false"}},
      {"joint prop img",
       [&] {
         JointPropImg(kKey, kSecret, kSession, kToken, "9002", "42", "http://img.test/imgextra/i1/77/T1c.jpg",
                      1, "1627207:28341");
       },
       kSession,
       "taobao.item.joint.propimg",
       {"id", "num_iid", "pic_path", "position", "properties"},
       {"9002", "42", "i1/77/T1c.jpg", "1", "1627207:28341"}},
      {"delete",
       [&] { DeleteItem(kKey, kSecret, kSession, kToken, "42"); },
       kSession,
       "taobao.item.delete",
       {"num_iid"},
       {"42"}},
      {"on-sale page",
       [&] { GetShopItems(kKey, kSecret, kSession, kToken, TShopItemsKind::OnSale, 3, items, total); },
       kSession,
       "taobao.items.onsale.get",
       {"fields", "page_no", "page_size"},
       {"num_iid,outer_id,title,price,pic_url", "3", "200"}},
      {"inventory page",
       [&] { GetShopItems(kKey, kSecret, kSession, kToken, TShopItemsKind::Inventory, 1, items, total); },
       kSession,
       "taobao.items.inventory.get",
       {"fields", "page_no", "page_size"},
       {"num_iid,outer_id,title,price,pic_url", "1", "200"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    top.transport->requests.clear();
    // One generic reply is queued per case. Only what was sent is checked, so the reply's root
    // name need not match the method. Clearing requests first puts this case's request at index 0.
    top.transport->posts = {Reply(Wrap("x_response", {}))};
    c.call();
    // Exactly one request must go out: no case may retry or send a second call.
    ASSERT_EQ(top.transport->requests.size(), 1u);
    EXPECT_EQ(top.transport->requests[0].verb, "form");
    EXPECT_EQ(top.transport->requests[0].body,
              BuildTOPQuery(kKey, kSecret, c.session, c.method, "xml", c.names, c.values));
  }
}

TEST_F(ItemCallsTest, ItemGetAsksForTheFixedFieldList) {
  // Pins the whole field list GetItem sends, so any change to TOPItemGetFields has to be made here
  // as well.
  EXPECT_EQ(
      TOPItemGetFields,
      "detail_url,num_iid,outer_id,title,nick,type,desc,sku,props_name,created,is_lightning_consignment,"
      "change_prop,sell_point,auction_point,property_alias,after_sale_id,is_xinpin,"
      "inner_shop_auction_template_id,outer_shop_auction_template_id,food_security,features,locality_life,"
      "desc_module_info,item_weight,item_size,with_hold_quantity,paimai_info,valid_thru,auto_fill,"
      "custom_made_type_id,wireless_desc,barcode,global_stock_type,global_stock_country,cid,seller_cids,"
      "props,input_pids,input_str,pic_url,num,list_time,delist_time,stuff_status,location,price,post_fee,"
      "express_fee,ems_fee,has_discount,freight_payer,has_invoice,has_warranty,has_showcase,modified,"
      "approve_status,postage_id,item_img,prop_img,is_virtual,is_taobao,is_ex,is_timing,video,is_3D,"
      "one_station,second_kill,violation,wap_desc,wap_detail_url,cod_postage_id,sell_promise");
}

TEST_F(ItemCallsTest, UploadIsMultipartWithARandomJpgName) {
  QByteArray data("\xFF\xD8\xFF\xE0 picture");
  QBuffer stream(&data);
  ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
  top.transport->posts = {
      Reply(Wrap("picture_upload_response",
                 "<picture><picture_id>9001</picture_id><picture_path>http://img.test/imgextra/i1/77/T1a.jpg"
                 "</picture_path></picture>")),
      Reply(Wrap("picture_upload_response", "<picture><picture_id>9002</picture_id></picture>"))};
  QByteArray id, path;
  // The first upload passes a name and a title. They go out as picture_category_id,
  // image_input_title and title in that order, compared below with BuildTOPFormFields.
  ASSERT_TRUE(UploadPicture(kKey, kSecret, kSession, kToken, "0", QStringLiteral("主图.jpg"),
                            QStringLiteral("主图"), &stream, "image/jpeg", id, path, nullptr, &error));
  EXPECT_EQ(id, "9001");
  EXPECT_EQ(path, "http://img.test/imgextra/i1/77/T1a.jpg");
  ASSERT_TRUE(UploadPicture(kKey, kSecret, kSession, kToken, "0", QStringLiteral("b.jpg"), {}, &stream,
                            "image/png", id, path));

  ASSERT_EQ(top.transport->requests.size(), 2u);
  const auto& request = top.transport->requests[0];
  EXPECT_EQ(request.verb, "multipart");
  QByteArrayList names, values;
  BuildTOPFormFields(kKey, kSecret, kSession, "taobao.picture.upload", "xml",
                     {"picture_category_id", "image_input_title", "title"},
                     {"0", QStringLiteral("主图.jpg").toUtf8(), QStringLiteral("主图").toUtf8()}, names,
                     values);
  EXPECT_EQ(request.fieldNames, names);
  EXPECT_EQ(request.fieldValues, values);
  // The file part holds the whole buffer because the recording transport rewinds the stream before
  // reading it.
  EXPECT_EQ(request.fileContents, QByteArrayList{data});
  EXPECT_EQ(path, "");  // the second reply has no path: the output follows the reply
  EXPECT_EQ(id, "9002");

  // The file part's own name and type are checked through a transport that keeps them.
  struct Keeper final : TTOPTransport {
    QList<TTOPFilePart> files;
    QString PostForm(const QString&, const QByteArray&) override { return {}; }
    QString PostMultipart(const QString&, const QByteArrayList&, const QByteArrayList&,
                          const QList<TTOPFilePart>& parts) override {
      files += parts;
      return QStringLiteral("<picture_upload_response></picture_upload_response>");
    }
    QString GetText(const QString&) override { return {}; }
  };
  auto keeper = std::make_shared<Keeper>();
  // Installing keeper here is undone when FakeTop's destructor restores the transport saved before
  // the test.
  SetTOPTransport(keeper);
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(UploadPicture(kKey, kSecret, kSession, kToken, "0", QStringLiteral("a.jpg"), {}, &stream,
                              "image/gif", id, path));
  ASSERT_EQ(keeper->files.size(), 2);
  // The sent file name ignores the given "a.jpg". It is twelve characters drawn from digits and
  // letters other than lowercase 'i', always with a .jpg suffix, and two uploads get different
  // names. The field name is "img", and the content type passed in is used as is.
  const QRegularExpression name(QStringLiteral("^[a-hj-zA-Z0-9]{12}\\.jpg$"));
  for (const TTOPFilePart& part : keeper->files) {
    EXPECT_TRUE(name.match(QString::fromLatin1(part.FileName)).hasMatch()) << part.FileName.toStdString();
    EXPECT_EQ(part.FieldName, "img");
    EXPECT_EQ(part.ContentType, "image/gif");
    EXPECT_EQ(part.Stream, &stream);
  }
  EXPECT_NE(keeper->files[0].FileName, keeper->files[1].FileName);
}

TEST_F(ItemCallsTest, RepliesAreReadOnlyOnSuccess) {
  // Outputs are preset to values the calls would not write, so each check shows whether the reply
  // was read.
  QByteArray id = "stale";
  int count = -1;

  top.transport->posts = {Reply(ErrorReply(15, "Remote service error"))};
  // An error reply leaves count untouched and puts the reply's code into error.
  EXPECT_FALSE(SearchLogisticsAddresses(kKey, kSecret, kSession, {}, count, nullptr, &error));
  EXPECT_EQ(count, -1);
  EXPECT_EQ(error.Code, 15);

  top.transport->posts = {Reply(Wrap("logistics_address_search_response", {}))};
  EXPECT_TRUE(SearchLogisticsAddresses(kKey, kSecret, kSession, {}, count));
  EXPECT_EQ(count, 0);

  // An empty custom-get answer still succeeds, with an empty id. A hit sets id from the item's
  // num_iid.
  top.transport->posts = {Reply(Wrap("items_custom_get_response", {}))};
  EXPECT_TRUE(FindItemByOuterId(kKey, kSecret, kSession, {}, QStringLiteral("LMR404"), id));
  EXPECT_TRUE(id.isEmpty());

  top.transport->posts = {Reply(
      Wrap("items_custom_get_response", "<items list=\"true\"><item><num_iid>41</num_iid></item></items>"))};
  EXPECT_TRUE(FindItemByOuterId(kKey, kSecret, kSession, {}, QStringLiteral("LMR1"), id));
  EXPECT_EQ(id, "41");

  // Add and update are judged by what the reply holds, not by the absence of an error.
  id = "stale";
  top.transport->posts = {Reply(Wrap("item_add_response", "<item><iid>77</iid></item>"))};
  // An add answer without created fails and leaves id as it was. With created present it succeeds,
  // and id takes the iid.
  EXPECT_FALSE(AddItem(kKey, kSecret, kSession, {}, TTOPItem(), id));
  EXPECT_EQ(id, "stale");
  top.transport->posts = {
      Reply(Wrap("item_add_response", "<item><iid>77</iid><created>2014-05-12 10:30:15</created></item>"))};
  EXPECT_TRUE(AddItem(kKey, kSecret, kSession, {}, TTOPItem(), id));
  EXPECT_EQ(id, "77");

  top.transport->posts = {Reply(Wrap("item_update_response", "<item><num_iid>77</num_iid></item>"))};
  // For an update, the modified field decides the result; num_iid alone is not enough.
  EXPECT_FALSE(UpdateItemDesc(kKey, kSecret, kSession, {}, "77", QStringLiteral("d")));
  top.transport->posts = {
      Reply(Wrap("item_update_response", "<item><modified>2014-05-12 10:30:15</modified></item>"))};
  EXPECT_TRUE(UpdateItemDesc(kKey, kSecret, kSession, {}, "77", QStringLiteral("d")));

  TTOPItem item;
  item.title = QStringLiteral("kept");
  // On error GetItem leaves the item untouched. On success it sets title with XML entities decoded
  // and sets num_iid from the reply.
  top.transport->posts = {Reply(ErrorReply(15, "isv.item-not-exist"))};
  EXPECT_FALSE(GetItem(kKey, kSecret, "1", item, &error));
  EXPECT_EQ(item.title, QStringLiteral("kept"));
  top.transport->posts = {
      Reply(Wrap("item_get_response", "<item><num_iid>1</num_iid><title>A&amp;B</title></item>"))};
  EXPECT_TRUE(GetItem(kKey, kSecret, "1", item));
  EXPECT_EQ(item.title, QStringLiteral("A&B"));
  EXPECT_EQ(item.num_iid, "1");
}

TEST_F(ItemCallsTest, RepliesThatAreNotWholeAnswersFail) {
  // Each reply falls short of a complete items_onsale_get_response: a foreign document, the page
  // cut in half or missing only its last character, a whole answer to a different method, and
  // nothing at all.
  const QString page = ItemPageForTest();
  struct Case {
    const char* name;
    QString reply;
  };
  const Case cases[] = {
      {"an error page", QStringLiteral("<html><body>502 Bad Gateway</body></html>")},
      {"cut short", page.left(page.size() / 2)},
      {"cut just before the end", page.left(page.size() - 1)},
      {"another method's answer", Wrap("items_inventory_get_response", "<total_results>0</total_results>")},
      {"empty", QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    top.transport->posts = {Reply(c.reply)};
    QList<TLumoraTaobaoItem> list;
    int total = -1;
    // error.Code is set to 99 first, so the test shows the call resets it to 0 and reports
    // TOPIncompleteReplyMessage for an incomplete reply.
    error.Code = 99;
    EXPECT_FALSE(
        GetShopItems(kKey, kSecret, kSession, {}, TShopItemsKind::OnSale, 1, list, total, nullptr, &error));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(total, -1);
    EXPECT_EQ(error.Code, 0);
    EXPECT_EQ(TOPErrorMessage(error), TOPIncompleteReplyMessage);
    EXPECT_TRUE(top.waits.empty());  // not repeated: nothing says a repeat would do better
  }
  // The same rule for an operation that only reports success.
  top.transport->posts = {
      Reply(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_delete_resp"))};
  EXPECT_FALSE(DeleteItem(kKey, kSecret, kSession, {}, "1", nullptr, &error));
  EXPECT_EQ(error.Msg, TOPIncompleteReplyMessage);
}

// --- LoadShopItems -------------------------------------------------------------------------

QString ItemPage(int first, int count, int total) {
  // Builds one page of count items numbered from first, each with outer id LMR<n>. A count of 0
  // leaves out the items list, so only total_results remains.
  QString items;
  for (int i = first; i < first + count; ++i)
    items += QStringLiteral(
                 "<item><num_iid>%1</num_iid><outer_id>LMR%1</outer_id><price>1.50</price>"
                 "<title>t%1</title></item>")
                 .arg(i);
  return Wrap("items_onsale_get_response",
              (count ? "<items list=\"true\">" + items + "</items>" : QString()) +
                  QStringLiteral("<total_results>%1</total_results>").arg(total));
}

// A refresh-container answer in JSON. top_session and refresh_token become the new session and
// token, and expires_in 86400 is what the stored ExpiresIn must show.
const QString kRefreshReply = QStringLiteral(
    R"({"re_expires_in": "2592000", "expires_in": "86400", "top_session": "new-session", "refresh_token": "new-token"})");

class LoadShopItemsTest : public ItemCallsTest {
 protected:
  void SetUp() override {
    // Records every nick and session that LoadShopItems hands over after a refresh. TearDown puts
    // the previous sink back.
    previousSink_ = SetRefreshedSessionSink([this](const QString& nick, const TTOPSessionParam& param) {
      stored.push_back({nick, param});
    });
  }
  void TearDown() override { SetRefreshedSessionSink(previousSink_); }

  bool Load(QList<TLumoraTaobaoItem>& list, QString& message) {
    return LoadShopItems(kKey, kSecret, QStringLiteral("小鹿服饰"), kSession, kToken, TShopItemsKind::OnSale,
                         list, &message, &error);
  }
  QByteArray PageNo(size_t request) const {
    const QByteArray& body = top.transport->requests[request].body;
    const qsizetype at = body.indexOf("&page_no=");
    // Takes the text between "&page_no=" and the next '&'; 9 is the length of "&page_no=". When no
    // '&' follows, the negative length makes mid return the rest of the body.
    return at < 0 ? QByteArray() : body.mid(at + 9, body.indexOf('&', at + 9) - at - 9);
  }

  std::vector<std::pair<QString, TTOPSessionParam>> stored;

 private:
  TRefreshedSessionSink previousSink_;
};

TEST_F(LoadShopItemsTest, PagesUntilTheTotalOrAnEmptyPage) {
  struct Case {
    const char* name;
    QStringList pages;
    int requests;
    qsizetype entries;
  };
  // Pages hold 200 items. A total of 201 needs a second page with one item. An empty page stops
  // paging even below the total, and a reply without total_results stops after its first page.
  const Case cases[] = {
      {"exactly one page", {ItemPage(0, 200, 200)}, 1, 200},
      {"one more than a page", {ItemPage(0, 200, 201), ItemPage(200, 1, 201)}, 2, 201},
      {"empty shop", {ItemPage(0, 0, 0)}, 1, 0},
      {"empty page before the total", {ItemPage(0, 200, 450), ItemPage(0, 0, 450)}, 2, 200},
      {"total missing",
       {Wrap("items_onsale_get_response", "<items list=\"true\"><item><num_iid>1</num_iid></item></items>")},
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    top.transport->requests.clear();
    top.transport->posts.clear();
    for (const QString& page : c.pages) top.transport->posts.push_back(Reply(page));
    QList<TLumoraTaobaoItem> list(1);  // entries already there stay and do not count
    QString message;
    EXPECT_TRUE(Load(list, message));
    EXPECT_EQ(int(top.transport->requests.size()), c.requests);
    EXPECT_EQ(list.size(), c.entries + 1);
    for (int i = 0; i < c.requests; ++i) EXPECT_EQ(PageNo(i), QByteArray::number(i + 1));
    EXPECT_TRUE(message.isEmpty());
    // No session expired here, so the sink must have recorded nothing.
    EXPECT_TRUE(stored.empty());
  }
}

TEST_F(LoadShopItemsTest, AFailedPageStopsWithItsMessage) {
  const QString failure = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response><code>15</code><msg>Remote service "
      "error</msg>"
      "<sub_msg>系统繁忙</sub_msg></error_response>");
  struct Case {
    const char* name;
    QStringList pages;
    bool result;
    qsizetype entries;
  };
  // A failed first page makes the whole load fail. Once a page has been read, a later failure
  // still returns true with the items gathered so far. In both cases message is the reply's
  // sub_msg and error carries code 15.
  const Case cases[] = {
      {"first page fails", {failure}, false, 0},
      {"second page fails", {ItemPage(0, 200, 300), failure}, true, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    top.transport->posts.clear();
    for (const QString& page : c.pages) top.transport->posts.push_back(Reply(page));
    QList<TLumoraTaobaoItem> list;
    QString message;
    EXPECT_EQ(Load(list, message), c.result);
    EXPECT_EQ(list.size(), c.entries);
    EXPECT_EQ(message, QStringLiteral("系统繁忙"));
    EXPECT_EQ(error.Code, 15);
  }
}

TEST_F(LoadShopItemsTest, ARefreshedSessionIsStoredAndUsedForTheFollowingPages) {
  // Code 27 on the second page starts a refresh: the get to the container carries the old refresh
  // token, then page 2 is asked again with the new session, which page 3 also uses. The five
  // requests are page 1, the refused page 2, the refresh get, page 2 again, and page 3.
  top.transport->posts = {Reply(ItemPage(0, 200, 401)), Reply(ErrorReply(27, "Invalid session")),
                          Reply(ItemPage(200, 200, 401)), Reply(ItemPage(400, 1, 401))};
  top.transport->gets = {Reply(kRefreshReply)};
  QList<TLumoraTaobaoItem> list;
  QString message;
  ASSERT_TRUE(Load(list, message)) << message.toStdString();
  EXPECT_EQ(list.size(), 401);
  ASSERT_EQ(top.transport->requests.size(), 5u);
  EXPECT_TRUE(top.transport->requests[0].body.contains("&session=shop-session&"));
  EXPECT_TRUE(top.transport->requests[2].url.contains("refresh_token=shop-token"));
  EXPECT_TRUE(top.transport->requests[3].body.contains("&session=new-session&"));
  EXPECT_TRUE(top.transport->requests[4].body.contains("&session=new-session&"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].first, QStringLiteral("小鹿服饰"));
  EXPECT_EQ(stored[0].second.Session, "new-session");
  EXPECT_EQ(stored[0].second.RefreshToken, "new-token");
  EXPECT_EQ(stored[0].second.ExpiresIn, 86400);

  // A second refresh is asked for with the values of the first, not with those passed in.
  top.transport->requests.clear();
  // Only three posts and one get are queued, so a second refresh or an extra page would run out of
  // answers and throw.
  top.transport->posts = {Reply(ItemPage(0, 200, 201)), Reply(ErrorReply(27)), Reply(ItemPage(200, 1, 201))};
  top.transport->gets = {Reply(kRefreshReply)};
  stored.clear();
  list.clear();
  ASSERT_TRUE(LoadShopItems(kKey, kSecret, QStringLiteral("n"), "new-session", "new-token",
                            TShopItemsKind::OnSale, list, &message));
  EXPECT_EQ(list.size(), 201);
  ASSERT_EQ(stored.size(), 1u);
}

TEST_F(LoadShopItemsTest, EachRefreshUsesTheValuesOfThePreviousOne) {
  const QString secondRefresh = QStringLiteral(
      R"({"re_expires_in": "2592000", "expires_in": "86400", "top_session": "newer-session", "refresh_token": "newer-token"})");
  // Requests run: page 1, refused page 2, refresh, page 2, refused page 3, second refresh, page 3.
  // The second refresh, at index 5, must carry the token and session returned by the first.
  top.transport->posts = {Reply(ItemPage(0, 200, 401)), Reply(ErrorReply(27)), Reply(ItemPage(200, 200, 401)),
                          Reply(ErrorReply(27)), Reply(ItemPage(400, 1, 401))};
  top.transport->gets = {Reply(kRefreshReply), Reply(secondRefresh)};
  QList<TLumoraTaobaoItem> list;
  QString message;
  ASSERT_TRUE(Load(list, message)) << message.toStdString();
  EXPECT_EQ(list.size(), 401);
  ASSERT_EQ(top.transport->requests.size(), 7u);
  EXPECT_TRUE(top.transport->requests[5].url.contains("refresh_token=new-token&sessionkey=new-session&"))
      << top.transport->requests[5].url.toStdString();
  EXPECT_TRUE(top.transport->requests[6].body.contains("&session=newer-session&"));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].second.Session, "newer-session");
}

// The container spends the old refresh token: the renewal must be stored even when the page
// asked again with it then fails, or raises.
TEST_F(LoadShopItemsTest, ARefreshIsStoredBeforeThePageIsAskedAgain) {
  struct Case {
    const char* name;
    std::vector<test::FakeAnswer> afterRefresh;
    bool raises;
  };
  // In the first case only transport failures are queued for the repeat, and the failure escapes
  // Load as an exception. In the second case the repeat gets an ordinary error reply and Load
  // returns false.
  const Case cases[] = {
      {"the repeat cannot reach TOP", {test::Failure(), test::Failure(), test::Failure()}, true},
      {"the repeat is refused", {Reply(ErrorReply(15))}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stored.clear();
    top.transport->requests.clear();
    top.transport->posts = {Reply(ErrorReply(27, "Invalid session"))};
    for (const test::FakeAnswer& answer : c.afterRefresh) top.transport->posts.push_back(answer);
    top.transport->gets = {Reply(kRefreshReply)};
    size_t formsWhenStored = 0;
    // This sink replaces the fixture's for the rest of the case and counts form posts at the
    // moment of storing. A count of 1 means only the refused first page had gone out, so the
    // session was stored before the repeat.
    SetRefreshedSessionSink([&](const QString& nick, const TTOPSessionParam& param) {
      stored.push_back({nick, param});
      formsWhenStored = static_cast<size_t>(top.transport->Count(QStringLiteral("form")));
    });
    QList<TLumoraTaobaoItem> list;
    QString message;
    if (c.raises)
      EXPECT_ANY_THROW(Load(list, message));
    else
      EXPECT_FALSE(Load(list, message));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, QStringLiteral("小鹿服饰"));
    EXPECT_EQ(stored[0].second.Session, "new-session");
    EXPECT_EQ(stored[0].second.RefreshToken, "new-token");
    EXPECT_EQ(formsWhenStored, 1u) << "stored before the page went out again";
  }
}

TEST_F(LoadShopItemsTest, PagingIsBoundedWhateverTheRepliesClaim) {
  struct Case {
    const char* name;
    QString first;
    QString later;  // every further page
    int requests;
  };
  const Case cases[] = {
      // 300 / 200 + 1 = 2 pages, however much later pages claim.
      {"later pages raise the total", ItemPage(0, 200, 300), ItemPage(0, 200, 100000), 2},
      {"an absurd total", ItemPage(0, 200, 1000000000), ItemPage(0, 200, 1000000000), TOPShopItemsMaxPages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    top.transport->requests.clear();
    top.transport->posts = {Reply(c.first)};
    // More answers are queued than TOPShopItemsMaxPages, so the page cap, not the queue running
    // dry, must end the absurd-total case.
    for (int i = 0; i < TOPShopItemsMaxPages + 5; ++i) top.transport->posts.push_back(Reply(c.later));
    QList<TLumoraTaobaoItem> list;
    QString message;
    EXPECT_TRUE(Load(list, message));
    EXPECT_EQ(int(top.transport->requests.size()), c.requests);
    // Every page served holds 200 items, so the list size is the request count times 200.
    EXPECT_EQ(list.size(), qsizetype(c.requests) * 200);
  }
}

}  // namespace
}  // namespace lumora
