// The product calls against lumora-sandbox: the catalogue, the products with their item
// documents and pictures, the refusals, and the distribution record that a repeat does not
// double.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "common/distribution/productcalls.h"
#include "common/http/winhttpsession.h"
#include "common/platform/envelope.h"
#include "common/platform/hostlist.h"
#include "common/top/itemcalls.h"
#include "common/top/itemmodel.h"
#include "sandbox/base/certificate.h"
#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"

namespace lumora {
namespace {

const QByteArray kDealer = "dealer@example.com";
const QByteArray kPassword = "demo1234";
constexpr qint64 kMaxPictureBytes = 3 * 1024 * 1024;

class ProductsTest : public testing::Test {
 protected:
  void SetUp() override {
    sandbox_ = test::SharedSandbox::Get();
    ASSERT_TRUE(sandbox_) << test::SharedSandbox::StartError().toStdString();
    static const bool hostsAdded = [] {
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('a'));
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('b'));
      return true;
    }();
    (void)hostsAdded;
  }

  static TLmrItemPtr Load(const QByteArray& code) {
    TLmrItemList products;
    QString message;
    EXPECT_TRUE(LoadProductDetails(kDealer, code, products, message)) << message.toStdString();
    return products.size() == 1 ? products.first() : nullptr;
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
    QStringList urls{QString::fromLatin1(item.pic_url)};
    for (const TTOPItemImg& image : item.ItemImgs)
      if (!urls.contains(image.url, Qt::CaseInsensitive)) urls.append(image.url);
    for (const TTOPPropImg& image : item.PropImgs)
      if (!urls.contains(image.url, Qt::CaseInsensitive)) urls.append(image.url);
    CollectDescImageUrls(item.desc, {".gif", ".jpg", ".bmp", ".png"}, urls);
    return urls;
  }

  static QByteArray Distributions() {
    const test::LoopbackReply reply =
        test::LoopbackRequest(sandbox_->adminPort(), "GET", "/admin/distributions");
    EXPECT_EQ(reply.status, 200);
    return reply.body;
  }

  static bool IsPng(const QByteArray& body) { return body.startsWith("\x89PNG\r\n\x1a\n"); }

  static test::SandboxProcess* sandbox_;
};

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
  ASSERT_TRUE(LoadProductDetails(kDealer, "LMR100012,LMR100010", products, message)) << message.toStdString();
  ASSERT_EQ(products.size(), 2);

  const TLmrItem& mug = *products[0];
  EXPECT_EQ(mug.Id, "LMR100012");
  EXPECT_EQ(mug.Title, u"手工陶瓷马克杯 & 杯垫"_qs);  // the reply writes the "&" as an entity
  EXPECT_TRUE(mug.Skus.isEmpty());
  EXPECT_EQ(mug.CostList(), "0.00");
  EXPECT_TRUE(mug.NewImages.isEmpty());

  const TLmrItem& shirt = *products[1];
  EXPECT_EQ(shirt.Id, "LMR100010");
  EXPECT_EQ(shirt.TypeBig, "1");
  EXPECT_EQ(shirt.Weight, 500);
  EXPECT_EQ(shirt.Shop, 1);
  ASSERT_EQ(shirt.Skus.size(), 4);
  EXPECT_EQ(shirt.Skus[0].SkuId, "LMR100010-01");
  EXPECT_EQ(shirt.Skus[0].PropsText(), "1627207:28341;20509:28314");
  EXPECT_EQ(shirt.SkuPropNames(shirt.Skus[3]), u"颜色分类:白色;尺码:M"_qs);
  EXPECT_EQ(shirt.CostList(), "59.00,64.00,69.00,74.00");
  EXPECT_EQ(shirt.PriceList(), "119.00,124.00,129.00,134.00");
  ASSERT_EQ(shirt.SkuPropDefs.size(), 2);
  EXPECT_EQ(shirt.SkuPropDefs[0].Values.size(), 2);

  // The item document is a TOP item: the publishing run rebuilds the item from it and gives
  // each Taobao SKU the platform's SKU code.
  TTOPItem item;
  item.ReadFromXml(shirt.AllData);
  EXPECT_EQ(item.title, u"纯棉条纹衬衫"_qs);
  ASSERT_EQ(item.Skus.size(), 4);
  EXPECT_EQ(item.PropImgs.size(), 2);
  EXPECT_FALSE(item.state.isEmpty());
  shirt.CopySkuIdsTo(item);
  for (qsizetype i = 0; i < item.Skus.size(); ++i) EXPECT_EQ(item.Skus[i].OuterId, shirt.Skus[i].SkuId);
  const QString host = QStringLiteral("http://127.0.0.1:");
  EXPECT_TRUE(QString::fromLatin1(shirt.Image).startsWith(host)) << shirt.Image.toStdString();
  EXPECT_EQ(item.pic_url, shirt.Image);
}

TEST_F(ProductsTest, EveryPictureOfAProductIsARealPictureOnPlainHttp) {
  for (const char* code : {"LMR100002", "LMR100003", "LMR100010", "LMR100011", "LMR100012"}) {
    SCOPED_TRACE(code);
    const TLmrItemPtr product = Load(code);
    ASSERT_TRUE(product);
    TTOPItem item;
    item.ReadFromXml(product->AllData);
    const QStringList pictures = PictureList(item);
    EXPECT_GE(pictures.size(), 2);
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
  TTOPItem missing, big, withHttps;
  missing.ReadFromXml(Load("LMR100014")->AllData);
  big.ReadFromXml(Load("LMR100015")->AllData);
  withHttps.ReadFromXml(Load("LMR100011")->AllData);

  QList<int> statuses;
  for (const QString& url : PictureList(missing)) statuses.append(Fetch(url).first);
  EXPECT_TRUE(statuses.contains(404));

  qint64 largest = 0;
  for (const QString& url : PictureList(big)) {
    const auto [status, body] = Fetch(url);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(IsPng(body));
    largest = std::max<qint64>(largest, body.size());
  }
  EXPECT_GT(largest, kMaxPictureBytes);

  // The https picture stays in the description: only http pictures are copied.
  const qsizetype at = withHttps.desc.indexOf(u"\"https://");
  ASSERT_GE(at, 0) << withHttps.desc.toStdString();
  const QString url = withHttps.desc.mid(at + 1, withHttps.desc.indexOf(u'"', at + 1) - at - 1);
  const auto [status, body] = Fetch(url);
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(IsPng(body));
  EXPECT_FALSE(PictureList(withHttps).contains(url));
}

TEST_F(ProductsTest, ReplacementPicturesMatchThePictureListAndLieInTheDemoShopsSpace) {
  const TLmrItemPtr product = Load("LMR100013");
  ASSERT_TRUE(product);
  TTOPItem item;
  item.ReadFromXml(product->AllData);
  ASSERT_EQ(product->NewImages.size(), PictureList(item).size());
  for (const QByteArray& url : product->NewImages) {
    SCOPED_TRACE(url.toStdString());
    EXPECT_TRUE(url.contains("/imgextra/i"));
    const auto [status, body] = Fetch(QString::fromLatin1(url));
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(IsPng(body));
  }
}

TEST_F(ProductsTest, DemoShopProductsCarryTheShopsOuterIds) {
  for (const char* code : {"LMR100002", "LMR100003"}) {
    const TLmrItemPtr product = Load(code);
    ASSERT_TRUE(product);
    TTOPItem item;
    item.ReadFromXml(product->AllData);
    EXPECT_EQ(item.outer_id, QString::fromLatin1(code));
  }
  EXPECT_EQ(Load("LMR100003")->Skus.size(), 3);
}

TEST_F(ProductsTest, UnknownCodeIsRefusedAndNothingIsAdded) {
  TLmrItemList products;
  QString message;
  EXPECT_FALSE(LoadProductDetails(kDealer, "LMR100010,LMR999999", products, message));
  EXPECT_EQ(message, u"商品LMR999999不存在或已下架！"_qs);
  EXPECT_TRUE(products.isEmpty());
}

TEST_F(ProductsTest, NamesWithMorePartsThanPairsFailTheWholeLoad) {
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
  TTOPItem item;
  item.ReadFromXml(product->AllData);
  // 2 item pictures, 3 colours, 1 in the description.
  EXPECT_EQ(PictureList(item).size(), 6);
}

TEST_F(ProductsTest, DistributionIsRecordedOnceHoweverOftenItIsSent) {
  const QByteArray digest = PasswordDigest(kPassword);
  QString message;
  ASSERT_TRUE(RecordDistribution(kDealer, digest, "LMR100011", message)) << message.toStdString();
  ASSERT_TRUE(RecordDistribution(kDealer, digest, "LMR100011", message)) << message.toStdString();
  const QByteArray listing = Distributions();
  EXPECT_EQ(listing.count("dealer@example.com LMR100011 "), 1) << listing.toStdString();

  EXPECT_FALSE(RecordDistribution(kDealer, digest, "LMR999998", message));
  EXPECT_EQ(message, u"商品LMR999998不存在或已下架！"_qs);
  EXPECT_FALSE(RecordDistribution(kDealer, PasswordDigest("wrong-pass"), "LMR100010", message));
  EXPECT_FALSE(Distributions().contains("LMR100010"));
}

}  // namespace
}  // namespace lumora
