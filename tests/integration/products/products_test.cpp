// The product calls against lumora-sandbox: the catalogue, the products with their item
// documents and pictures, the refusals, and the distribution record that a repeat does not
// double.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include "common/distribution/productcalls.h"
#include "common/http/winhttpsession.h"
#include "common/platform/envelope.h"
#include "common/platform/hostlist.h"
#include "common/settings/settings.h"
#include "common/top/itemcalls.h"
#include "common/top/itemmodel.h"
#include "common/top/topcall.h"
#include "sandbox/base/certificate.h"
#include "sandbox/top/topstore.h"
#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"

namespace lumora {
namespace {

// Calls the product functions directly against the shared sandbox. They cover the catalogue load,
// product detail loads with their embedded TOP item documents, the pictures those documents point
// to, the sandbox's admin route for made-up products, distribution recording, and a full add, get
// and delete round trip through the sandbox's TOP service. Load, Document and PictureList turn a
// product code into the picture list the publishing run copies, and Fetch downloads each URL over
// the program's own HTTP session. Several products exist only to fail: a missing picture, an
// oversize one, an https one, a replacement list one short, and a repeating description.
const QByteArray kDealer = "dealer@example.com";
const QByteArray kPassword = "demo1234";
// Three mebibytes, 3,145,728 bytes. Every ordinary picture must stay within it, and LMR100015 must
// have a picture above it.
constexpr qint64 kMaxPictureBytes = 3 * 1024 * 1024;

class ProductsTest : public testing::Test {
 protected:
  void SetUp() override {
    sandbox_ = test::SharedSandbox::Get();
    ASSERT_TRUE(sandbox_) << test::SharedSandbox::StartError().toStdString();
    // Captures nothing because sandbox_ is static. The lambda runs only in the first SetUp, so the
    // program-wide host list gets each sandbox host once.
    static const bool hostsAdded = [] {
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('a'));
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('b'));
      return true;
    }();
    (void)hostsAdded;
  }

  // Returns the product, or null when the reply did not hold exactly one. A failed load also
  // records a test failure showing the message.
  static TLmrItemPtr Load(const QByteArray& code) {
    TLmrItemList products;
    QString message;
    EXPECT_TRUE(LoadProductDetails(kDealer, code, products, message)) << message.toStdString();
    return products.size() == 1 ? products.first() : nullptr;
  }

  // The product's item document as the publishing run reads it.
  static TTOPItem Document(const TLmrItem& product) {
    TTOPItem item;
    item.ReadFromXml(product.AllData);
    return item;
  }

  // Status and body of a GET, over HTTPS trusting the sandbox's CA.
  static std::pair<int, QByteArray> Fetch(const QString& url) {
    THttpSessionOptions options;
    options.CaFile = QString::fromStdString(sandbox::CaCertificatePath(sandbox_->dataDir().toStdString()));
    TWinHttpSession session(options);
    THttpResponseInfo info;
    THttpRequestInfo request = RequestForUrl(url, QStringLiteral("GET"));
    const QByteArray body = session.Execute(request, nullptr, &info);
    return {info.StatusCode, body};
  }

  // The picture list the publishing run copies: main picture, item pictures, property
  // pictures and the description's http pictures, each once.
  static QStringList PictureList(const TTOPItem& item) {
    // The main picture always comes first. An item or property picture is skipped when it matches
    // an earlier entry ignoring case, so a main picture repeated as an item picture appears only
    // once.
    QStringList urls{QString::fromLatin1(item.pic_url)};
    for (const TTOPItemImg& image : item.ItemImgs)
      if (!urls.contains(image.url, Qt::CaseInsensitive)) urls.append(image.url);
    for (const TTOPPropImg& image : item.PropImgs)
      if (!urls.contains(image.url, Qt::CaseInsensitive)) urls.append(image.url);
    // Description pictures are appended after all the others, so the tail of the list belongs to
    // the description; the LMR100017 test relies on this order.
    CollectDescImageUrls(item.desc, {".gif", ".jpg", ".bmp", ".png"}, urls);
    return urls;
  }

  static QByteArray Distributions() {
    const test::LoopbackReply reply =
        test::LoopbackRequest(sandbox_->adminPort(), "GET", "/admin/distributions");
    EXPECT_EQ(reply.status, 200);
    return reply.body;
  }

  // Compares against the standard eight-byte PNG signature, so an error page or an empty body does
  // not count as a picture.
  static bool IsPng(const QByteArray& body) { return body.startsWith("\x89PNG\r\n\x1a\n"); }

  static test::SandboxProcess* sandbox_;
};

// One pointer shared by every test and set in each SetUp, because the static helpers Fetch and
// Distributions use it without an instance.
test::SandboxProcess* ProductsTest::sandbox_ = nullptr;

TEST_F(ProductsTest, CatalogueHasCategoriesWithSubTypesAndBrands) {
  TLmrItemCategoryList categories;
  TLmrItemBrandList brands;
  QString message;
  ASSERT_TRUE(LoadProductTypes(kDealer, categories, brands, message)) << message.toStdString();
  ASSERT_EQ(categories.Count(), 4);
  EXPECT_EQ(categories.Items(0)->Id, "1");
  EXPECT_EQ(categories.Items(0)->Name, u"服装"_qs);
  ASSERT_EQ(categories.Items(0)->SubTypes.size(), 3);
  EXPECT_EQ(categories.Items(0)->SubTypes[2], TIdAndName("103", u"T恤"_qs));
  EXPECT_TRUE(categories.Items(3)->SubTypes.isEmpty());  // 配饰 has no second level
  ASSERT_EQ(brands.Count(), 3);
  EXPECT_EQ(*brands.Items(1), TIdAndName("3275069", u"西湖"_qs));
}

TEST_F(ProductsTest, ProductsComeInRequestOrderWithSkusAndItemDocument) {
  TLmrItemList products;
  QString message;
  // The codes are requested in reverse order, so products[0] being the mug proves the reply keeps
  // request order.
  ASSERT_TRUE(LoadProductDetails(kDealer, "LMR100012,LMR100010", products, message)) << message.toStdString();
  ASSERT_EQ(products.size(), 2);

  const TLmrItem& mug = *products[0];
  EXPECT_EQ(mug.Id, "LMR100012");
  EXPECT_EQ(mug.Title, u"手工陶瓷马克杯 & 杯垫"_qs);  // the reply writes the "&" as an entity
  EXPECT_TRUE(mug.Skus.isEmpty());
  // With no SKUs, CostList still gives a single zero price, "0.00", not an empty string.
  EXPECT_EQ(mug.CostList(), "0.00");
  EXPECT_TRUE(mug.NewImages.isEmpty());

  const TLmrItem& shirt = *products[1];
  EXPECT_EQ(shirt.Id, "LMR100010");
  EXPECT_EQ(shirt.TypeBig, "1");
  EXPECT_EQ(shirt.Weight, 500);
  EXPECT_EQ(shirt.Shop, 1);
  ASSERT_EQ(shirt.Skus.size(), 4);
  EXPECT_EQ(shirt.Skus[0].SkuId, "LMR100010-01");
  // PropsText joins property:value pairs with semicolons, and SkuPropNames turns the fourth SKU's
  // pairs into their display names.
  EXPECT_EQ(shirt.Skus[0].PropsText(), "1627207:28341;20509:28314");
  EXPECT_EQ(shirt.SkuPropNames(shirt.Skus[3]), u"颜色分类:白色;尺码:M"_qs);
  // One price per SKU, in SKU order. Costs rise by 5.00 from 59.00, and each market price is its
  // cost plus 60.00, for example 59.00 gives 119.00.
  EXPECT_EQ(shirt.CostList(), "59.00,64.00,69.00,74.00");
  EXPECT_EQ(shirt.PriceList(), "119.00,124.00,129.00,134.00");
  ASSERT_EQ(shirt.SkuPropDefs.size(), 2);
  EXPECT_EQ(shirt.SkuPropDefs[0].Values.size(), 2);

  // The item document is a TOP item: the publishing run rebuilds the item from it and gives
  // each Taobao SKU the platform's SKU code.
  TTOPItem item = Document(shirt);
  EXPECT_EQ(item.title, u"纯棉条纹衬衫"_qs);
  ASSERT_EQ(item.Skus.size(), 4);
  EXPECT_EQ(item.PropImgs.size(), 2);
  EXPECT_FALSE(item.state.isEmpty());
  // Each TOP SKU's OuterId must then equal the platform SKU code at the same index, which the loop
  // checks one by one.
  shirt.CopySkuIdsTo(item);
  for (qsizetype i = 0; i < item.Skus.size(); ++i) EXPECT_EQ(item.Skus[i].OuterId, shirt.Skus[i].SkuId);
  const QString host = QStringLiteral("http://127.0.0.1:");
  // The main picture is served over plain HTTP on the loopback address, and the document's pic_url
  // matches the product's Image.
  EXPECT_TRUE(QString::fromLatin1(shirt.Image).startsWith(host)) << shirt.Image.toStdString();
  EXPECT_EQ(item.pic_url, shirt.Image);
}

TEST_F(ProductsTest, EveryPictureOfAProductIsARealPictureOnPlainHttp) {
  for (const char* code : {"LMR100002", "LMR100003", "LMR100010", "LMR100011", "LMR100012"}) {
    SCOPED_TRACE(code);
    const TLmrItemPtr product = Load(code);
    ASSERT_TRUE(product);
    TTOPItem item = Document(*product);
    const QStringList pictures = PictureList(item);
    // After duplicates are removed, each of these products has three to five pictures.
    EXPECT_GE(pictures.size(), 3);
    EXPECT_LE(pictures.size(), 5);
    for (const QString& url : pictures) {
      SCOPED_TRACE(url.toStdString());
      EXPECT_TRUE(url.startsWith(u"http://127.0.0.1:"));
      const auto [status, body] = Fetch(url);
      EXPECT_EQ(status, 200);
      EXPECT_TRUE(IsPng(body));
      EXPECT_LE(body.size(), kMaxPictureBytes);
    }
  }
}

TEST_F(ProductsTest, FailureProductsHoldAMissingAHugeAndAnHttpsPicture) {
  const TTOPItem missing = Document(*Load("LMR100014"));
  const TTOPItem big = Document(*Load("LMR100015"));
  const TTOPItem withHttps = Document(*Load("LMR100011"));

  QList<int> statuses;
  // Collects every status instead of asserting each one, because only one of this product's
  // pictures is expected to be missing.
  for (const QString& url : PictureList(missing)) statuses.append(Fetch(url).first);
  EXPECT_TRUE(statuses.contains(404));

  qint64 largest = 0;
  for (const QString& url : PictureList(big)) {
    const auto [status, body] = Fetch(url);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(IsPng(body));
    largest = std::max<qint64>(largest, body.size());
  }
  // Every picture of the big product is a valid PNG served with 200, so only its size, above the
  // limit, makes the failure case.
  EXPECT_GT(largest, kMaxPictureBytes);

  // The https picture stays in the description: only http pictures are copied.
  const qsizetype at = withHttps.desc.indexOf(u"\"https://");
  ASSERT_GE(at, 0) << withHttps.desc.toStdString();
  // at points at the opening quote, so the URL starts at at + 1 and its length is the closing
  // quote's index minus at minus 1.
  const QString url = withHttps.desc.mid(at + 1, withHttps.desc.indexOf(u'"', at + 1) - at - 1);
  const auto [status, body] = Fetch(url);
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(IsPng(body));
  EXPECT_FALSE(PictureList(withHttps).contains(url));
}

TEST_F(ProductsTest, PicturesFollowTheHostsFaultsAndTheirOwnDelay) {
  const QString path = QStringLiteral("/pic/LMR100010-main.png");
  const auto url = [&](char host) {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(sandbox_->platformPort(host)).arg(path);
  };
  ASSERT_TRUE(sandbox_->setFault('a', "drop"));
  // A dropped host makes Fetch throw instead of returning a status, while host b still serves the
  // same path.
  EXPECT_ANY_THROW(Fetch(url('a')));
  EXPECT_EQ(Fetch(url('b')).first, 200);
  ASSERT_TRUE(sandbox_->setFault('a', "none"));

  // Delays picture replies by 300 ms. The delay is set back to 0 afterwards because later tests
  // share the sandbox.
  test::SharedSandbox::Admin("/admin/pictures", {{"latency_ms", QStringLiteral("300")}});
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(Fetch(url('a')).first, 200);
  EXPECT_GE(timer.elapsed(), 300);
  test::SharedSandbox::Admin("/admin/pictures", {{"latency_ms", QStringLiteral("0")}});
}

TEST_F(ProductsTest, ReplacementPicturesMatchThePictureListAndLieInTheDemoShopsSpace) {
  const TLmrItemPtr product = Load("LMR100013");
  ASSERT_TRUE(product);
  TTOPItem item = Document(*product);
  // There is one replacement URL per listed picture, and each lies in the demo shop's space,
  // marked by /imgextra/i.
  ASSERT_EQ(product->NewImages.size(), PictureList(item).size());
  for (const QByteArray& url : product->NewImages) {
    SCOPED_TRACE(url.toStdString());
    EXPECT_TRUE(url.contains("/imgextra/i"));
    const auto [status, body] = Fetch(QString::fromLatin1(url));
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(IsPng(body));
  }
}

TEST_F(ProductsTest, OneReplacementShortAndARepeatingDescription) {
  const TLmrItemPtr short_ = Load("LMR100016");
  ASSERT_TRUE(short_);
  // LMR100016 comes with one replacement URL fewer than its picture list holds.
  EXPECT_EQ(short_->NewImages.size() + 1, PictureList(Document(*short_)).size());

  const TTOPItem tricky = Document(*Load("LMR100017"));
  const QStringList pictures = PictureList(tricky);
  // The last two entries are the plain description picture and the same URL with ?v=2, so a query
  // string makes a separate entry.
  const QString desc1 = pictures.value(pictures.size() - 2);
  EXPECT_TRUE(desc1.endsWith(u"/pic/LMR100017-desc1.png")) << desc1.toStdString();
  EXPECT_EQ(pictures.last(), desc1 + u"?v=2");
  EXPECT_EQ(tricky.desc.count(desc1), 3);  // twice alone, once before its query
  // The description also holds a picture with an upper-case .JPG extension.
  EXPECT_TRUE(tricky.desc.contains(u".JPG\""));
  for (const QString& url : pictures) EXPECT_EQ(Fetch(url).first, 200) << url.toStdString();
}

TEST_F(ProductsTest, DemoShopProductsCarryTheShopsOuterIds) {
  for (const char* code : {"LMR100002", "LMR100003"}) {
    const TLmrItemPtr product = Load(code);
    ASSERT_TRUE(product);
    TTOPItem item = Document(*product);
    EXPECT_EQ(item.outer_id, QString::fromLatin1(code));
  }
  EXPECT_EQ(Load("LMR100003")->Skus.size(), 3);
}

TEST_F(ProductsTest, UnknownCodeIsRefusedAndNothingIsAdded) {
  TLmrItemList products;
  QString message;
  // One unknown code rejects the whole request. message holds the platform's text, and products
  // stays empty even for the known LMR100010.
  EXPECT_FALSE(LoadProductDetails(kDealer, "LMR100010,LMR999999", products, message));
  EXPECT_EQ(message, u"商品LMR999999不存在或已下架！"_qs);
  EXPECT_TRUE(products.isEmpty());
}

TEST_F(ProductsTest, NamesWithMorePartsThanPairsFailTheWholeLoad) {
  // The made-up product's only SKU has a single property pair but two name parts. That must fail
  // the whole load, including the good LMR100012, and the message must name the bad code.
  test::SharedSandbox::Admin(
      "/admin/products",
      {{"code", QStringLiteral("LMR190001")},
       {"xml", QStringLiteral("<i>LMR190001</i><t>坏数据</t><li><d>LMR190001-1</d><v>1627207:28341</v>"
                              "<b>颜色分类:黑色;尺码:S</b><c>1</c><p>2</p></li>")}});
  TLmrItemList products;
  QString message;
  EXPECT_FALSE(LoadProductDetails(kDealer, "LMR100012,LMR190001", products, message));
  EXPECT_TRUE(message.contains(u"LMR190001")) << message.toStdString();
  EXPECT_TRUE(products.isEmpty());
}

TEST_F(ProductsTest, AdminMadeProductHasTheSkusAndPicturesAskedFor) {
  test::SharedSandbox::Admin("/admin/products", {{"code", QStringLiteral("LMR300001")},
                                                 {"title", QStringLiteral("压测商品 1")},
                                                 {"skus", QStringLiteral("3")},
                                                 {"pictures", QStringLiteral("2")}});
  const TLmrItemPtr product = Load("LMR300001");
  ASSERT_TRUE(product);
  EXPECT_EQ(product->Skus.size(), 3);
  TTOPItem item = Document(*product);
  // 2 item pictures, 3 colours, 1 in the description.
  EXPECT_EQ(PictureList(item).size(), 6);
}

TEST_F(ProductsTest, AdminRouteRefusesWhatItCannotMake) {
  // Each body is posted as form data. Every case except the last is refused with 400. The last
  // sets every field, is accepted, and creates LMR300002 with the 16 SKUs checked after the loop.
  const struct {
    const char* body;
    int status;
  } cases[] = {
      {"code=LMR300002&title=A&skus=5", 400},  // five is no colours-times-sizes up to four
      {"code=LMR300002&title=A&skus=17", 400},
      {"code=LMR300002&title=A&pictures=0", 400},
      {"code=LMR300002&title=A&price=9.5", 400},
      {"code=LMR300002", 400},
      {"code=XYZ1&title=A", 400},
      {"code=lmr300002&title=A", 400},
      {"code=LMR300002&title=A&skus=16&pictures=5&price=10&cost=6", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(test::LoopbackRequest(sandbox_->adminPort(), "POST", "/admin/products", c.body).status,
              c.status);
  }
  EXPECT_EQ(Load("LMR300002")->Skus.size(), 16);
}

TEST_F(ProductsTest, DistributionIsRecordedOnceHoweverOftenItIsSent) {
  // Sends a password digest rather than the password, and sends the same record twice. The second
  // call must also succeed.
  const QByteArray digest = PasswordDigest(kPassword);
  QString message;
  ASSERT_TRUE(RecordDistribution(kDealer, digest, "LMR100011", message)) << message.toStdString();
  ASSERT_TRUE(RecordDistribution(kDealer, digest, "LMR100011", message)) << message.toStdString();
  const QByteArray listing = Distributions();
  // Matching dealer, code and a trailing space counts listing lines, so exactly one line means the
  // repeat added no record.
  EXPECT_EQ(listing.count("dealer@example.com LMR100011 "), 1) << listing.toStdString();

  EXPECT_FALSE(RecordDistribution(kDealer, digest, "LMR999998", message));
  EXPECT_EQ(message, u"商品LMR999998不存在或已下架！"_qs);
  // A wrong password is refused, and LMR100010 must not appear in the listing afterwards.
  EXPECT_FALSE(RecordDistribution(kDealer, PasswordDigest("wrong-pass"), "LMR100010", message));
  EXPECT_FALSE(Distributions().contains("LMR100010"));
}

TEST_F(ProductsTest, ItemDocumentsAreAcceptedByTopsItemAdd) {
  // What the publishing run does with a product's document before taobao.item.add: the
  // shop's copy carries the platform's codes as outer ids.
  const TSettings settings(sandbox_->configFile());
  LoadTOPSettings(settings);
  // The TOP app key and secret are read from the sandbox's own config file.
  const QByteArray appKey = settings.ReadString(TSetting::TOPAppKey).toLatin1();
  const QByteArray secret = settings.ReadString(TSetting::TOPAppSecret).toLatin1();
  for (const char* code : {"LMR100010", "LMR100011", "LMR100012", "LMR100013", "LMR100015", "LMR100017"}) {
    SCOPED_TRACE(code);
    const TLmrItemPtr product = Load(code);
    ASSERT_TRUE(product);
    TTOPItem item = Document(*product);
    product->CopySkuIdsTo(item);
    item.title = product->Title;
    // Overrides the stock fields and the status with fixed values before the add. The product code
    // becomes the item's outer id, so it can be compared after GetItem.
    item.sub_stock = "0";
    item.with_hold_quantity.clear();
    item.SetSkuQuantity(9999);
    item.outer_id = QString::fromLatin1(product->Id);
    item.approve_status = QStringLiteral("instock");
    QByteArray numIid;
    TTOPError error;
    ASSERT_TRUE(AddItem(appKey, secret, sandbox::kTopDemoSession, {}, item, numIid, nullptr, &error))
        << error.Msg.toStdString() << " " << error.SubMsg.toStdString();
    TTOPItem added;
    ASSERT_TRUE(GetItem(appKey, secret, numIid, added));
    EXPECT_EQ(added.outer_id, QString::fromLatin1(product->Id));
    EXPECT_EQ(added.Skus.size(), product->Skus.size());
    // The item reader leaves SKU outer ids to the publishing code: ask TOP's store.
    QByteArrayList skuCodes;
    for (const TTOPSku& sku : product->Skus) skuCodes.append(sku.SkuId);
    // Joins the stored SKU outer ids ordered by sku_id and compares them with the product's SKU
    // codes in their order. A product without SKUs is compared with an empty array.
    EXPECT_EQ(test::SharedSandbox::Value("SELECT group_concat(outer_id, ',') FROM (SELECT outer_id FROM "
                                         "top_item_skus WHERE num_iid = " +
                                         numIid + " ORDER BY sku_id)"),
              skuCodes.isEmpty() ? QByteArray() : skuCodes.join(','));
    // Deletes each added item so the shared sandbox's TOP store does not keep the items from
    // earlier runs.
    EXPECT_TRUE(DeleteItem(appKey, secret, sandbox::kTopDemoSession, {}, numIid));
  }
}

}  // namespace
}  // namespace lumora
