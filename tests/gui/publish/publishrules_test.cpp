// The publishing window's rules that need no run: the choices become the run's options, the
// shop's lists become the drop-down entries, and a run's end updates the program's lists.

#include "forms/publish/publishrules.h"

#include <gtest/gtest.h>

#include <QObject>
#include <memory>

#include "app/application.h"
#include "common/distribution/productstate.h"
#include "common/shops/shopstate.h"
#include "gui/app/waitfor.h"

namespace lumora {
namespace {

// A fixed "now" keeps the list-time checks independent of the clock.
const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 0, 0));

TEST(PublishOptionsFrom, FreightCategoryAndPlacement) {
  struct Case {
    const char* name;
    TPublishChoices choices;
    QByteArray postFee;
    QByteArray templateId;
    QByteArray sellerCat;
    TPlacement placement;
  };
  // Builds the window's choices; placement defaults to OnSale and the list time to an invalid
  // QDateTime.
  auto choices = [](TFreightChoice freight, QString fee, std::optional<qint64> templ,
                    std::optional<qint64> cat, TPlacement placement = TPlacement::OnSale, QDateTime at = {}) {
    TPublishChoices c;
    c.Freight = freight;
    c.FeeText = std::move(fee);
    c.TemplateId = templ;
    c.SellerCatId = cat;
    c.Placement = placement;
    c.ListTime = std::move(at);
    return c;
  };
  // Freight choices are exclusive. The fee text counts only for Fee and is formatted with two
  // decimals ("12" becomes "12.00"), and blank text gives an empty fee. The template id counts
  // only for Template. The seller category is passed on as its decimal text.
  const Case cases[] = {
      {"seller pays: the amount and the template are ignored",
       choices(TFreightChoice::Seller, "12", 7, std::nullopt), "", "", "", TPlacement::OnSale},
      {"buyer pays 12", choices(TFreightChoice::Fee, "12", 7, std::nullopt), "12.00", "", "",
       TPlacement::OnSale},
      {"buyer pays, amount emptied", choices(TFreightChoice::Fee, " ", 7, std::nullopt), "", "", "",
       TPlacement::OnSale},
      {"template chosen", choices(TFreightChoice::Template, "12", 7, std::nullopt), "", "7", "",
       TPlacement::OnSale},
      {"template radio without a template",
       choices(TFreightChoice::Template, "12", std::nullopt, std::nullopt), "", "", "", TPlacement::OnSale},
      {"seller category", choices(TFreightChoice::Seller, "10", std::nullopt, 1234567890123), "", "",
       "1234567890123", TPlacement::OnSale},
      {"in stock", choices(TFreightChoice::Seller, "10", std::nullopt, std::nullopt, TPlacement::InStock), "",
       "", "", TPlacement::InStock},
      {"listed later",
       choices(TFreightChoice::Seller, "10", std::nullopt, std::nullopt, TPlacement::AtTime,
               kNow.addSecs(60)),
       "", "", "", TPlacement::AtTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPublishOptions options;
    // PostFee is filled in beforehand, so the check that it is empty proves PublishOptionsFrom
    // overwrites it rather than leaving it alone.
    options.PostFee = "left over";
    QString message;
    ASSERT_TRUE(PublishOptionsFrom(c.choices, kNow, options, message)) << message.toStdString();
    EXPECT_EQ(options.PostFee, c.postFee);
    EXPECT_EQ(options.TemplateId, c.templateId);
    EXPECT_EQ(options.SellerCatId, c.sellerCat);
    EXPECT_EQ(options.Placement, c.placement);
    // The list time is carried over only for AtTime; every other placement must leave it invalid.
    EXPECT_EQ(options.ListTime, c.placement == TPlacement::AtTime ? kNow.addSecs(60) : QDateTime());
  }
}

TEST(PublishOptionsFrom, RefusesAListTimeThatIsNotLaterAndAnAmountThatIsNoNumber) {
  struct Case {
    const char* name;
    TFreightChoice freight;
    QString fee;
    TPlacement placement;
    QDateTime at;
    QString message;
  };
  // A list time equal to now is refused, just like one in the past, so the time must be strictly
  // later than now. A missing list time with AtTime is refused with the same message.
  const Case cases[] = {
      {"list time now", TFreightChoice::Seller, "10", TPlacement::AtTime, kNow,
       QStringLiteral("上架时间必须晚于现在！")},
      {"list time past", TFreightChoice::Seller, "10", TPlacement::AtTime, kNow.addDays(-1),
       QStringLiteral("上架时间必须晚于现在！")},
      {"no list time",
       TFreightChoice::Seller,
       "10",
       TPlacement::AtTime,
       {},
       QStringLiteral("上架时间必须晚于现在！")},
      {"amount not a number",
       TFreightChoice::Fee,
       "1x",
       TPlacement::OnSale,
       {},
       QStringLiteral("请输入正确的运费！")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPublishChoices choices;
    choices.Freight = c.freight;
    choices.FeeText = c.fee;
    choices.Placement = c.placement;
    choices.ListTime = c.at;
    TPublishOptions options;
    QString message;
    EXPECT_FALSE(PublishOptionsFrom(choices, kNow, options, message));
    EXPECT_EQ(message, c.message);
  }
}

// In these cases, parent 0 marks a top-level category.
std::shared_ptr<TSellerCat> Cat(qint64 cid, const char* name, qint64 parent) {
  auto cat = std::make_shared<TSellerCat>();
  cat->cid = cid;
  cat->name = QString::fromUtf8(name);
  cat->parent_cid = parent;
  return cat;
}

// Writes each entry as its name plus "#id" when it has an id, so 裙子 with id 12 becomes "裙子#12".
// The 未选择 entry has no id and shows as the bare name.
QStringList Names(const QList<TChoiceEntry>& entries) {
  QStringList names;
  for (const TChoiceEntry& entry : entries)
    names << entry.Name + (entry.Id ? QStringLiteral("#") + QString::number(*entry.Id) : QString());
  return names;
}

// Only leaves are listed: categories that no other category names as its parent. They keep list
// order even when a child comes before its parent. In the three-level case, 1 is the parent of 2
// and 2 the parent of 3, so only c#3 remains after 未选择.
TEST(SellerCatEntries, NotSelectedFirstThenLeavesInListOrder) {
  struct Case {
    const char* name;
    TSellerCatList cats;
    QStringList expected;
  };
  const Case cases[] = {
      {"empty list", {}, {"未选择"}},
      {"parents left out, children keep list order",
       {Cat(1, "女装", 0), Cat(12, "裙子", 1), Cat(2, "新品", 0), Cat(11, "上衣", 1)},
       {"未选择", "裙子#12", "新品#2", "上衣#11"}},
      {"a child listed before its parent", {Cat(5, "子", 4), Cat(4, "父", 0)}, {"未选择", "子#5"}},
      {"three levels", {Cat(1, "a", 0), Cat(2, "b", 1), Cat(3, "c", 2)}, {"未选择", "c#3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Names(SellerCatEntries(c.cats)), c.expected);
  }
}

TEST(DeliveryTemplateEntries, EveryTemplateByNameInListOrder) {
  TDeliveryTemplateList templates;
  // The ids are deliberately not in ascending order (30 before 10), to show that the entries keep
  // list order and are not sorted.
  for (auto [id, name] : {std::pair<qint64, const char*>{30, "江浙沪包邮"}, {10, "全国"}}) {
    auto t = std::make_shared<TDeliveryTemplate>();
    t->template_id = id;
    t->name = QString::fromUtf8(name);
    templates.append(t);
  }
  EXPECT_EQ(Names(DeliveryTemplateEntries(templates)), (QStringList{"江浙沪包邮#30", "全国#10"}));
  // Unlike the seller-category list, an empty template list gives no entries at all, not even 未选择.
  EXPECT_TRUE(DeliveryTemplateEntries({}).isEmpty());
}

// --- the end of a run ---------------------------------------------------------------------

class TRecorder : public QObject {
 public:
  // Counts only the two message types these tests check and ignores all others.
  void Changed(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
    if (type == mmtIssueItemsChanged) ++items;
    if (type == mmtCurrentShopChanged) ++shop;
  }
  int items = 0;
  int shop = 0;
};

// Sets up two shops with valid sessions, makes the first one current, and puts a single on-sale
// item, id "1", in the program's list.
class RunEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    app.Subscribe(&recorder, &TRecorder::Changed);
    // Clearing first lets the table test call SetUp again for each case without adding the shops
    // twice.
    ProgramShops().Clear();
    for (const char* nick : {"lumora_demo_shop", "lumora_demo_shop_2"}) {
      auto shop = std::make_unique<TMyTaobaoShop>();
      shop->Nick = QString::fromLatin1(nick);
      shop->TOPParam.Session = "session";
      shop->SessionState = ShopSessionValid;
      ProgramShops().Add(std::move(shop));
    }
    SetCurrentShopNick(QStringLiteral("lumora_demo_shop"));
    OnSaleItems() = {Item("1")};
  }
  void TearDown() override {
    ProgramShops().Clear();
    SetCurrentShopNick(QString());
    OnSaleItems().clear();
  }
  // For example, id "2" gives title "t2" and outer id "LMR2".
  static TLumoraTaobaoItem Item(const QByteArray& id) {
    TLumoraTaobaoItem item;
    item.num_iid = id;
    item.title = QString::fromLatin1("t" + id);
    item.outer_id = "LMR" + id;
    item.price = 1;
    return item;
  }
  static QByteArrayList OnSaleIds() {
    QByteArrayList ids;
    for (const TLumoraTaobaoItem& item : OnSaleItems()) ids << item.num_iid;
    return ids;
  }

  TMyApplication app;
  TRecorder recorder;
};

TEST_F(RunEnd, PublishedItemsJoinTheCurrentShopsListOnce) {
  struct Case {
    const char* name;
    QString nick;
    QList<TLumoraTaobaoItem> published;
    int added;
    QByteArrayList expected;
  };
  // The nick is matched against the current shop regardless of letter case. An id that is already
  // in the list is not added again. A run for another shop leaves the list unchanged.
  const Case cases[] = {
      {"current shop", "lumora_demo_shop", {Item("2"), Item("3")}, 2, {"1", "2", "3"}},
      {"current shop, other letter case", "LUMORA_demo_shop", {Item("2")}, 1, {"1", "2"}},
      {"already listed (an earlier run, a sync)", "lumora_demo_shop", {Item("1"), Item("2")}, 1, {"1", "2"}},
      {"nothing published", "lumora_demo_shop", {}, 0, {"1"}},
      {"another shop", "lumora_demo_shop_2", {Item("2")}, 0, {"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Calling SetUp again puts the list back to {"1"} before each case. The items counter is reset
    // here, while the shop counter is expected to stay 0 throughout.
    SetUp();
    recorder.items = 0;
    EXPECT_EQ(ApplyRunToProgram(c.nick, true, c.published), c.added);
    DrainEvents();
    EXPECT_EQ(OnSaleIds(), c.expected);
    // A run that adds any items sends a single items-changed message, however many it added, and a
    // run that adds none sends no message.
    EXPECT_EQ(recorder.items, c.added > 0 ? 1 : 0);
    EXPECT_EQ(recorder.shop, 0);
  }
}

TEST_F(RunEnd, ALostSessionMarksTheShop) {
  // With false as the second argument the named shop is marked as needing authorisation and the
  // other shop stays valid. Only the current shop's change is announced, as checked further down.
  ApplyRunToProgram("lumora_demo_shop_2", false, {});
  EXPECT_EQ(ProgramShops().FindByNick("lumora_demo_shop_2")->EffectiveSessionState(),
            ShopSessionNeedsAuthorisation);
  EXPECT_EQ(ProgramShops().FindByNick("lumora_demo_shop")->EffectiveSessionState(), ShopSessionValid);
  // Even when the session was lost, the published item still joins the current shop's list.
  ApplyRunToProgram("lumora_demo_shop", false, {Item("2")});
  DrainEvents();
  EXPECT_EQ(ProgramShops().FindByNick("lumora_demo_shop")->EffectiveSessionState(),
            ShopSessionNeedsAuthorisation);
  EXPECT_EQ(recorder.shop, 1);  // the current shop's change is announced
  EXPECT_EQ(OnSaleIds(), (QByteArrayList{"1", "2"}));
}

}  // namespace
}  // namespace lumora
