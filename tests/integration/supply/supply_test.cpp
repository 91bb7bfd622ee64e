// Listing a supplier's Taobao item on the platform against lumora-sandbox: the platform's
// refusals of /kd/product_edit, and the listing form's rules driven with the real calls (the
// item page, TOP's item, the platform's categories and the listing) and a recorded box.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <utility>
#include <vector>

#include "common/base/exception.h"
#include "common/distribution/issueitemlogic.h"
#include "common/distribution/pictures.h"
#include "common/distribution/productcalls.h"
#include "common/distribution/supplycalls.h"
#include "common/platform/accountcalls.h"
#include "common/platform/envelope.h"
#include "common/platform/hostlist.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/shops/shop.h"
#include "common/shops/shopcalls.h"
#include "common/top/itemcalls.h"
#include "common/top/topcall.h"
#include "common/web/itempage.h"
#include "common/web/loginsession.h"
#include "sandbox/top/topitemstore.h"
#include "sandbox/top/topstore.h"
#include "support/sharedsandbox.h"

namespace lumora {
namespace {

using namespace lumora::sandbox;  // the demo data's names

// These are demo accounts in the sandbox. Both use kPassword, which is passed through
// PasswordDigest before every platform call.
const QByteArray kSupplier = "supplier@example.com";
const QByteArray kDealer = "dealer@example.com";
const QByteArray kPassword = "demo1234";

// The link carries an extra spm query parameter and a #detail fragment, so the item id has to be
// read from the id parameter, not from the end of the text.
QString Link(int64_t numIid) {
  return QStringLiteral("https://item.taobao.com/item.htm?spm=a1z10&id=%1#detail").arg(numIid);
}

// Drives TIssueItemLogic with real platform, TOP and page calls through Steps. Only the sign-in
// and the message boxes are replaced, and they record into the fields below together with the
// download and listing counts.
class SupplyTest : public testing::Test {
 protected:
  // Runs once per suite, and opened_ keeps the program settings from being opened twice. Without a
  // sandbox it returns quietly, and then each test's SetUp fails instead.
  static void SetUpTestSuite() {
    test::SandboxProcess* sandbox = test::SharedSandbox::Get();
    if (!sandbox || opened_) return;
    // LUMORA_HOME and the program paths must be set before OpenProgramSettings, so that the
    // settings and the TOP keys come from the sandbox home.
    qputenv("LUMORA_HOME", QFile::encodeName(sandbox->homeDir()));
    InitProgramPaths(sandbox->homeDir() + QStringLiteral("/lumora"));
    OpenProgramSettings();
    LoadTOPSettings(ProgramSettings());
    // Platform calls go to the sandbox's port 'a', which is the same port the fault tests switch
    // to "html" or "drop".
    PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), sandbox->platformPort('a'));
    opened_ = true;
  }

  void SetUp() override {
    ASSERT_TRUE(test::SharedSandbox::Get()) << test::SharedSandbox::StartError().toStdString();
    // The TOP app key and secret come from the sandbox's own config. Only getItem and the direct
    // GetItem call in the last test use them.
    const TSettings settings(test::SharedSandbox::Get()->configFile());
    appKey_ = settings.ReadString(TSetting::TOPAppKey).toLatin1();
    secret_ = settings.ReadString(TSetting::TOPAppSecret).toLatin1();
    ASSERT_TRUE(
        test::SharedSandbox::Sql("DELETE FROM product_skus WHERE code IN "
                                 "(SELECT code FROM products WHERE listed = 1)"));
    ASSERT_TRUE(test::SharedSandbox::Sql("DELETE FROM products WHERE listed = 1"));
    QString message;
    // categories_ is what steps.categories hands to the form, so it must be loaded before
    // RefreshCategories runs.
    ASSERT_TRUE(LoadProductTypes(kSupplier, categories_, brands_, message)) << message.toStdString();
  }

  // The form's steps as the program gives them, for account, with the sign-in recorded.
  TIssueItemSteps Steps(const QByteArray& account) {
    TIssueItemSteps steps;
    // Returns true only when the user info loads and its Supplier flag is nonzero; a failed load
    // counts as not a supplier.
    steps.isSupplier = [account] {
      TUserInfo user;
      QString message;
      int cart = 0;
      return LoadUserInfo(account, PasswordDigest(kPassword), message, cart, user) && user.Supplier != 0;
    };
    // A failed page read becomes an empty nick instead of an exception that would escape into the
    // form.
    steps.readSellerNick = [](const QByteArray& id) {
      TLoginSession session;
      try {
        return ReadItemSellerNick(session.Http(), id);
      } catch (const std::exception&) {
        return QString();
      }
    };
    // A shop counts as bound only when the shop list loads and contains this nick.
    steps.isBoundShop = [account](const QString& nick) {
      TMyTaobaoShopList shops;
      QString message;
      return ListShopSellers(account, PasswordDigest(kPassword), shops, message) && shops.FindByNick(nick);
    };
    // Because no web session is ever kept, another seller's item goes straight to signIn, and
    // isSignedIn is never asked.
    steps.hasWebSession = [](const QString&) { return false; };
    steps.isSignedIn = [](const QString&) { return false; };
    // Records the nick and returns signInResult_, which is false by default and so stands for a
    // cancelled sign-in.
    steps.signIn = [this](const QString& nick) {
      signIns_.append(nick);
      return signInResult_;
    };
    // This makes the real TOP call, and message is filled only when the call fails.
    steps.getItem = [this](const QByteArray& id, TTOPItem& item, QString& message) {
      TTOPError error;
      const bool ok = GetItem(appKey_, secret_, id, item, &error);
      if (!ok) message = TOPErrorMessage(error);
      return ok;
    };
    // Counts every download attempt; a failed download gives empty bytes instead of throwing.
    steps.downloadPicture = [this](const QByteArray& url) {
      ++downloads_;
      try {
        return DownloadPicture(QString::fromLatin1(url));
      } catch (const std::exception&) {
        return QByteArray();
      }
    };
    steps.forbidCategories = [account] {
      TESConfig config;
      QString message;
      // The result of LoadConfig is ignored, so a failed load returns the ForbidCategory of a
      // default-constructed config.
      LoadConfig(account, PasswordDigest(kPassword), config, message);
      return config.ForbidCategory;
    };
    steps.categories = [this]() -> const TLmrItemCategoryList* { return &categories_; };
    // Counts attempts before sending, so refusals that stop earlier leave listings_ at zero.
    steps.listProduct = [this, account](TLmrItem& product, const QStringList& pictures, QString& message) {
      ++listings_;
      return ListProduct(account, PasswordDigest(kPassword), product, pictures, message);
    };
    // Boxes are stored in the order they are shown, with their kind and text, so tests can check
    // both.
    steps.box = [this](TIssueBox box, const QString& text) { boxes_.push_back({box, text}); };
    return steps;
  }

  static QByteArray Supplied() {
    // The admin endpoint lists supplied products one per line and gives an empty body when none
    // are stored.
    return test::LoopbackRequest(test::SharedSandbox::Get()->adminPort(), "GET", "/admin/supplied").body;
  }

  QByteArray appKey_, secret_;
  TLmrItemCategoryList categories_;
  TLmrItemBrandList brands_;
  std::vector<std::pair<TIssueBox, QString>> boxes_;
  QStringList signIns_;
  bool signInResult_ = false;
  int downloads_ = 0;
  int listings_ = 0;
  // This is static so the flag is shared by every test in the suite rather than being reset with
  // each fixture instance.
  static inline bool opened_ = false;
};

TEST_F(SupplyTest, ListingFromTheOwnShopLeavesOnePendingProductAndReturnsToLinkEntry) {
  TIssueItemLogic logic(Steps(kSupplier));
  logic.RefreshCategories();
  logic.SetLinkText(Link(kTopSupplySkuItem));
  logic.StartListing();
  // No box means nothing refused the item before the price view; the failure message prints the
  // first box when one exists.
  ASSERT_TRUE(boxes_.empty()) << boxes_.front().second.toStdString();
  EXPECT_TRUE(signIns_.isEmpty()) << "a bound shop needs no sign-in";
  ASSERT_EQ(logic.Panel(), TIssuePanel::ItemDetails);
  EXPECT_EQ(logic.Title(), u"真丝连衣裙"_qs);
  EXPECT_EQ(logic.RetailPriceText(), u"100.00元"_qs);
  EXPECT_FALSE(logic.Picture().isEmpty());
  EXPECT_TRUE(logic.IssueEnabled());
  ASSERT_FALSE(logic.SubCategoryNames().isEmpty());

  // The price 99.99 is just below the item's 100.00 retail price, which is the highest supply
  // price accepted.
  logic.SetSupplyPriceText(QStringLiteral("99.99"));
  logic.SubmitListing();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], std::make_pair(TIssueBox::Info, u"供货成功，商品正在审核中！"_qs));
  EXPECT_EQ(logic.Panel(), TIssuePanel::LinkEntry);
  EXPECT_TRUE(logic.PlaceholderShown());
  EXPECT_FALSE(logic.InputsLocked());
  EXPECT_TRUE(IsPlatformProductCode(logic.Product().Id)) << logic.Product().Id.toStdString();

  // Both SKUs carry the supply price as cost and the item price (not their own) as price.
  const QByteArray expected = logic.Product().Id + " " + kSupplier + " " +
                              QByteArray::number(kTopSupplySkuItem) + " pending 99.99,99.99 100.00,100.00\n";
  // The line holds the code, the account, the TOP item id, the state, the SKU costs and the SKU
  // prices.
  EXPECT_EQ(Supplied(), expected);
  EXPECT_EQ(test::SharedSandbox::Value("SELECT weight FROM products WHERE listed = 1"), "2000");

  // The same item again is refused by the platform, with the inputs unlocked.
  logic.SetLinkText(Link(kTopSupplySkuItem));
  // The form reaches the price view again; only the platform refuses, and the stored product stays
  // as it was.
  logic.StartListing();
  ASSERT_EQ(logic.Panel(), TIssuePanel::ItemDetails);
  logic.SetSupplyPriceText(QStringLiteral("50"));
  logic.SubmitListing();
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].first, TIssueBox::Error);
  EXPECT_TRUE(boxes_[1].second.startsWith(u"供货失败：该商品已经供货"_qs)) << boxes_[1].second.toStdString();
  EXPECT_EQ(logic.Panel(), TIssuePanel::ItemDetails);
  EXPECT_FALSE(logic.InputsLocked());
  EXPECT_EQ(Supplied(), expected);
}

TEST_F(SupplyTest, TheLightItemIsSentInGramsAndTheApprovedProductReachesTheCatalogue) {
  TIssueItemLogic logic(Steps(kSupplier));
  logic.RefreshCategories();
  logic.SetLinkText(Link(kTopSupplyLightItem));
  logic.StartListing();
  ASSERT_EQ(logic.Panel(), TIssuePanel::ItemDetails);
  logic.SetSupplyPriceText(QStringLiteral("60"));
  logic.SubmitListing();
  ASSERT_EQ(logic.Panel(), TIssuePanel::LinkEntry);
  const QByteArray code = logic.Product().Id;
  // The light item is stored with a weight of 300, while the SKU item above is stored with 2000.
  EXPECT_EQ(test::SharedSandbox::Value("SELECT weight FROM products WHERE listed = 1"), "300");

  // Pending products are nobody's catalogue yet; approved, the dealer gets it.
  TLmrItemList products;
  QString message;
  // While the product is still pending, the dealer cannot load it.
  EXPECT_FALSE(LoadProductDetails(kDealer, code, products, message));
  // Approving through the admin endpoint is what makes the same call succeed with exactly one
  // product.
  ASSERT_EQ(test::LoopbackRequest(test::SharedSandbox::Get()->adminPort(), "POST",
                                  "/admin/supplied/approve?code=" + code)
                .status,
            200);
  ASSERT_TRUE(LoadProductDetails(kDealer, code, products, message)) << message.toStdString();
  ASSERT_EQ(products.size(), 1);
  EXPECT_EQ(products[0]->Title, u"羊毛围巾"_qs);
  EXPECT_EQ(products[0]->Weight, 300);
}

TEST_F(SupplyTest, ADealerGetsThePermissionWarningAndNothingIsRead) {
  TIssueItemLogic logic(Steps(kDealer));
  logic.SetLinkText(Link(kTopSupplySkuItem));
  // A dealer is stopped at the supplier check, so no page, picture or listing call runs and no
  // item id is kept.
  logic.StartListing();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], std::make_pair(TIssueBox::Warning, u"您没有供货权限，请联系Lumora官方申请！"_qs));
  EXPECT_EQ(logic.Panel(), TIssuePanel::LinkEntry);
  EXPECT_EQ(downloads_ + listings_, 0);
  EXPECT_TRUE(logic.ItemId().isEmpty());
  EXPECT_EQ(Supplied(), "");
}

TEST_F(SupplyTest, RefusedItemsAndLinksStopBeforeThePriceView) {
  const struct {
    QString link;
    TIssueBox box;
    QString text;
  } cases[] = {
      {Link(kTopSupplyForbiddenItem), TIssueBox::Warning, u"该类目商品禁止供货！"_qs},
      {Link(kTopSupplyPlatformItem), TIssueBox::Warning, u"Lumora铺货商品禁止二次供货！"_qs},
      {QStringLiteral("https://item.taobao.com/item.htm?nid=43000000001"), TIssueBox::Error,
       u"请填写正确的淘宝/天猫商品链接！"_qs},
      {Link(999), TIssueBox::Error, u"获取卖家账号失败"_qs},
  };
  // Each case gets a fresh form and cleared boxes. The nid link has no id parameter, and item 999
  // does not exist, so reading its seller fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link.toStdString());
    boxes_.clear();
    TIssueItemLogic logic(Steps(kSupplier));
    logic.SetLinkText(c.link);
    logic.StartListing();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], std::make_pair(c.box, c.text));
    EXPECT_EQ(logic.Panel(), TIssuePanel::LinkEntry);
    // After a refusal the form returns to link entry with the issue button still enabled, so the
    // user can try another link.
    EXPECT_TRUE(logic.IssueEnabled());
  }
  EXPECT_EQ(listings_, 0);
}

TEST_F(SupplyTest, ThePriceTableIsCheckedBeforeAnythingIsSent) {
  TIssueItemLogic logic(Steps(kSupplier));
  logic.RefreshCategories();
  logic.SetLinkText(Link(kTopSupplyLightItem));
  logic.StartListing();
  ASSERT_EQ(logic.Panel(), TIssuePanel::ItemDetails);
  const struct {
    const char* price;
    const char* text;
  } cases[] = {
      {"", "请设置进价格（最多两位小数）"},
      {"abc", "请设置正确的进价（最多两位小数）"},
      {"0", "供货价不能为0或负数！"},
      {"100", "供货价必须小于市场价！"},
      {"99.999", "请设置正确的进价（最多两位小数）"},
  };
  // The same form is reused through every case, which works only because each failed check leaves
  // the inputs unlocked. The cases cover empty, non-numeric, zero, not below market, and three
  // decimals.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.price);
    boxes_.clear();
    logic.SetSupplyPriceText(QString::fromLatin1(c.price));
    logic.SubmitListing();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], std::make_pair(TIssueBox::Error, QString::fromUtf8(c.text)));
    EXPECT_FALSE(logic.InputsLocked());
  }
  EXPECT_EQ(listings_, 0);
  EXPECT_EQ(Supplied(), "");
}

// This item belongs to the demo shop, which the supplier has not bound. signIn is asked once with
// that shop's nick, and when it returns false the form goes back without a box, a download or a
// listing.
TEST_F(SupplyTest, AnotherSellersItemWithTheSignInCancelledSendsNothing) {
  TIssueItemLogic logic(Steps(kSupplier));
  logic.SetLinkText(Link(kTopDemoSkuItem));
  logic.StartListing();
  EXPECT_EQ(signIns_, QStringList{QString::fromLatin1(kTopDemoShop)});
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(logic.Panel(), TIssuePanel::LinkEntry);
  EXPECT_TRUE(logic.IssueEnabled());
  EXPECT_EQ(downloads_ + listings_, 0);
  EXPECT_EQ(Supplied(), "");
}

TEST_F(SupplyTest, AnHtmlFaultShowsTheFailureWithTheInputsUnlocked) {
  TIssueItemLogic logic(Steps(kSupplier));
  logic.RefreshCategories();
  logic.SetLinkText(Link(kTopSupplySkuItem));
  logic.StartListing();
  ASSERT_EQ(logic.Panel(), TIssuePanel::ItemDetails);
  // The "html" fault makes port 'a' answer with HTML. It is reset right after the submit so later
  // tests talk to a normal platform.
  ASSERT_TRUE(test::SharedSandbox::Get()->setFault('a', "html"));
  logic.SetSupplyPriceText(QStringLiteral("80"));
  logic.SubmitListing();
  ASSERT_TRUE(test::SharedSandbox::Get()->setFault('a', "none"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].first, TIssueBox::Error);
  EXPECT_TRUE(boxes_[0].second.startsWith(u"供货失败："_qs)) << boxes_[0].second.toStdString();
  EXPECT_EQ(logic.Panel(), TIssuePanel::ItemDetails);
  EXPECT_FALSE(logic.InputsLocked());
  EXPECT_EQ(Supplied(), "");
}

TEST_F(SupplyTest, NoAnswerToTheListingIsReportedAsUnknownAndASecondSendIsSafe) {
  TIssueItemLogic logic(Steps(kSupplier));
  logic.RefreshCategories();
  logic.SetLinkText(Link(kTopSupplyLightItem));
  logic.StartListing();
  ASSERT_EQ(logic.Panel(), TIssuePanel::ItemDetails);
  // The "drop" fault leaves the listing call unanswered, so the form cannot tell whether the
  // product was stored.
  ASSERT_TRUE(test::SharedSandbox::Get()->setFault('a', "drop"));
  logic.SetSupplyPriceText(QStringLiteral("80"));
  logic.SubmitListing();
  ASSERT_TRUE(test::SharedSandbox::Get()->setFault('a', "none"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].first, TIssueBox::Error);
  EXPECT_TRUE(boxes_[0].second.startsWith(u"供货结果未知："_qs)) << boxes_[0].second.toStdString();
  EXPECT_FALSE(logic.InputsLocked());
  EXPECT_EQ(logic.Panel(), TIssuePanel::ItemDetails);

  // Sent again, it is listed once.
  logic.SubmitListing();
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].second, u"供货成功，商品正在审核中！"_qs);
  EXPECT_EQ(test::SharedSandbox::Value("SELECT COUNT(*) FROM products WHERE listed = 1"), "1");
}

// The platform's own refusals, each sent directly.
TEST_F(SupplyTest, ThePlatformRefusesWhatIsNotTheSuppliersToList) {
  TTOPItem dress;
  TTOPError error;
  // The real TOP item is read first so that each case starts from a product the platform would
  // accept, and only one field changes per case.
  ASSERT_TRUE(GetItem(appKey_, secret_, QByteArray::number(qint64(kTopSupplySkuItem)), dress, &error));
  // Builds the product from the TOP item with status 1, every SKU costing the given amount and
  // priced at the item's price, and category 1/101.
  const auto product = [&dress](double cost) {
    TLmrItem p;
    p.AssignFromTOPItem(dress);
    p.Status = 1;
    p.SetAllSkuPrices(cost, dress.price);
    p.TypeBig = "1";
    p.Type = "101";
    return p;
  };
  const struct {
    const char* name;
    QByteArray account;
    TLmrItem product;
    const char* tips;
  } cases[] = {
      {"dealer", kDealer, product(50), "您没有供货权限！"},
      {"unknown category", kSupplier,
       [&] {
         // Sub-type 201 exists under top-level 2, as the CLI test's "2/201" shows, so under
         // top-level 1 it counts as unknown.
         auto p = product(50);
         p.Type = "201";
         return p;
       }(),
       "商品分类不存在！"},
      {"cost zero", kSupplier, product(0.001), "供货价必须大于0且小于市场价！"},
      {"cost at market", kSupplier, product(100), "供货价必须大于0且小于市场价！"},
      {"lists differ", kSupplier,
       [&] {
         // Removing one SKU makes the product's SKU list differ from the one TOP gives for the
         // item.
         auto p = product(50);
         p.Skus.removeLast();
         return p;
       }(),
       "商品规格数据不一致！"},
      {"not in TOP", kSupplier,
       [&] {
         auto p = product(50);
         // No TOP item has id 999.
         p.ShopProductId = "999";
         return p;
       }(),
       "商品不存在！"},
      {"another seller", kSupplier,
       [&] {
         // The plain item has no SKUs, so its cost and price are set directly; with them valid,
         // the only remaining refusal is the seller check.
         auto p = product(50);
         p.ShopProductId = QByteArray::number(qint64(kTopDemoPlainItem));
         p.Skus.clear();
         p.Cost = 1;
         p.Price = 168;
         return p;
       }(),
       "只能供货您已绑定店铺的商品！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case is copied because ListProduct takes the product by non-const reference.
    TLmrItem p = c.product;
    QString message;
    EXPECT_FALSE(ListProduct(c.account, PasswordDigest(kPassword), p, {}, message));
    EXPECT_EQ(message, QString::fromUtf8(c.tips));
  }
  EXPECT_EQ(Supplied(), "");
}

}  // namespace
}  // namespace lumora

namespace lumora {
namespace {

// The proof of the seller with steps that stand in for the outside: which ones run, and what
// the form shows after.
class IssueItemProof : public testing::Test {
 protected:
  // The stubs make the user a supplier with no bound shop and a kept web session, so every
  // StartListing first asks isSignedIn. calls_ records the order in which check, signin and item
  // run.
  TIssueItemSteps Steps() {
    TIssueItemSteps steps;
    steps.isSupplier = [] { return true; };
    steps.readSellerNick = [this](const QByteArray&) { return pageNick_; };
    steps.isBoundShop = [](const QString&) { return false; };
    steps.hasWebSession = [](const QString&) { return true; };
    steps.isSignedIn = [this](const QString&) {
      calls_.append(u"check"_qs);
      // Throwing here stands for a network error during the session check.
      if (checkThrows_) throw Exception(u"连接超时"_qs);
      return checkResult_;
    };
    steps.signIn = [this](const QString& nick) {
      calls_.append(u"signin "_qs + nick);
      return signInResult_;
    };
    steps.getItem = [this](const QByteArray& id, TTOPItem& item, QString&) {
      calls_.append(u"item "_qs + QString::fromLatin1(id));
      // The TOP item carries topNick_ as its seller, which lets a test make it differ from the
      // nick read from the page.
      item.nick = topNick_;
      item.title = u"围巾"_qs;
      item.price = 20;
      return true;
    };
    steps.downloadPicture = [](const QByteArray&) { return QByteArray(); };
    steps.forbidCategories = [] { return QByteArrayList(); };
    steps.categories = [this]() -> const TLmrItemCategoryList* { return &categories_; };
    // Listing always fails, but no test with these stubs submits.
    steps.listProduct = [](TLmrItem&, const QStringList&, QString&) { return false; };
    steps.box = [this](TIssueBox, const QString& text) { boxes_.append(text); };
    return steps;
  }

  QString pageNick_ = u"seller_a"_qs;
  QString topNick_ = u"seller_a"_qs;
  bool checkResult_ = true;
  bool checkThrows_ = false;
  bool signInResult_ = false;
  QStringList calls_;
  QStringList boxes_;
  TLmrItemCategoryList categories_;
};

// A session check that throws is treated like a signed-out one and leads to signIn. A cancelled
// sign-in returns to link entry without any box, and a successful one goes on to read the item.
TEST_F(IssueItemProof, AKeptSessionIsCheckedAndANetworkErrorCountsAsSignedOut) {
  const struct {
    const char* name;
    bool checkResult;
    bool checkThrows;
    bool signInResult;
    QStringList calls;
    TIssuePanel panel;
  } cases[] = {
      {"still signed in", true, false, false, {u"check"_qs, u"item 12"_qs}, TIssuePanel::ItemDetails},
      {"signed out, sign-in cancelled",
       false,
       false,
       false,
       {u"check"_qs, u"signin seller_a"_qs},
       TIssuePanel::LinkEntry},
      {"network error, sign-in cancelled",
       true,
       true,
       false,
       {u"check"_qs, u"signin seller_a"_qs},
       TIssuePanel::LinkEntry},
      {"network error, signed in again",
       true,
       true,
       true,
       {u"check"_qs, u"signin seller_a"_qs, u"item 12"_qs},
       TIssuePanel::ItemDetails},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    checkResult_ = c.checkResult;
    checkThrows_ = c.checkThrows;
    signInResult_ = c.signInResult;
    calls_.clear();
    boxes_.clear();
    TIssueItemLogic logic(Steps());
    logic.SetLinkText(u"https://item.taobao.com/item.htm?id=12"_qs);
    logic.StartListing();
    EXPECT_EQ(calls_, c.calls);
    EXPECT_EQ(logic.Panel(), c.panel);
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'|').toStdString();
    EXPECT_TRUE(logic.IssueEnabled());
  }
}

TEST_F(IssueItemProof, ThePageMustNameTheSellerTOPNamesForTheItem) {
  // The page names seller_a while TOP names seller_b, so the item is refused even though
  // seller_a's session check passed.
  topNick_ = u"seller_b"_qs;  // the page says seller_a, whose session was proven
  TIssueItemLogic logic(Steps());
  logic.SetLinkText(u"https://item.taobao.com/item.htm?id=12"_qs);
  logic.StartListing();
  EXPECT_EQ(logic.Panel(), TIssuePanel::LinkEntry);
  EXPECT_EQ(boxes_, QStringList{u"商品的卖家账号与商品页面不符，无法供货！"_qs});
  EXPECT_TRUE(logic.IssueEnabled());
}

}  // namespace
}  // namespace lumora
