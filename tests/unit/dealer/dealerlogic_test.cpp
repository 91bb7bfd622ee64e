// The dealer window's rules without widgets: tabs and their pages, the cart caption, the
// scripts it runs, the selected products a page reports, the item lists' upkeep, and when a
// page's TOP call gets its callback.

#include "forms/dealer/dealerlogic.h"

#include <gtest/gtest.h>

#include "app/taobaoapithread.h"
#include "forms/dealer/pageactions.h"

namespace lumora {
namespace {

// Sets only the two fields the list rules in these tests read.
TLumoraTaobaoItem Item(const char* numIid, const char* outerId) {
  TLumoraTaobaoItem item;
  item.num_iid = numIid;
  item.outer_id = outerId;
  return item;
}

TEST(DealerLogic, ProductCentreLoadsOnceTheOtherTabsEveryTime) {
  TDealerLogic logic;
  struct Step {
    TDealerTab tab;
    const char* path;
    bool search;
  };
  // Products returns its path only the first time; later visits give an empty path, while Cart,
  // Bought and Favorite give their path on every visit. Only Products shows the search box.
  const Step steps[] = {
      {TDealerTab::Products, "/html/list.jsp", true},
      {TDealerTab::Cart, "/html/cart.jsp", false},
      {TDealerTab::Products, "", true},
      {TDealerTab::Bought, "/html/order.jsp", false},
      {TDealerTab::Bought, "/html/order.jsp", false},
      {TDealerTab::Favorite, "/html/favorite.jsp", false},
      {TDealerTab::Products, "", true},
  };
  for (const Step& step : steps) {
    const TDealerLogic::TTabShow show = logic.ShowTab(step.tab);
    EXPECT_EQ(show.path, QString::fromLatin1(step.path));
    EXPECT_EQ(show.searchVisible, step.search);
    EXPECT_EQ(logic.Current(), step.tab);
  }
}

TEST(DealerLogic, CartCaption) {
  EXPECT_EQ(CartCaption(0), QStringLiteral("采购车"));
  // Zero and negative counts both give the bare caption with no count in brackets.
  EXPECT_EQ(CartCaption(-2), QStringLiteral("采购车"));
  EXPECT_EQ(CartCaption(3), QStringLiteral("采购车（3）"));
}

TEST(DealerLogic, SellingProTakesPlatformCodesWarehouseFirst) {
  const QList<TLumoraTaobaoItem> inventory = {Item("11", "LMR100003"), Item("12", "own-code")};
  // Only outer ids that look like platform codes are taken, matched without case, so "own-code",
  // empty and the bare "LMR" are skipped. Warehouse items come before on-sale ones, and codes and
  // num_iids stay in matching order.
  const QList<TLumoraTaobaoItem> onSale = {Item("21", "lmr100002"), Item("22", ""), Item("23", "LMR")};
  EXPECT_EQ(SellingProScript(inventory, onSale),
            QStringLiteral("setSellingPro(\"LMR100003,lmr100002\",\"11,21\");"));
  // Empty lists still produce the call, with two empty strings.
  EXPECT_EQ(SellingProScript({}, {}), QStringLiteral("setSellingPro(\"\",\"\");"));
}

TEST(DealerLogic, SearchAndOrderScriptsQuoteTheirText) {
  // The search text is trimmed at both ends before quoting, and its inner quotes are escaped.
  EXPECT_EQ(SearchScript(QStringLiteral("  T恤 \"男\"  ")), QStringLiteral("doSearch(\"T恤 \\\"男\\\"\");"));
  EXPECT_EQ(OrderStatusScript(QStringLiteral("1\n2")), QStringLiteral("updateOrderStatus(\"1\\n2\");"));
}

TEST(DealerLogic, SelectedItemsSkipThoseWithoutId) {
  // An item with an empty or absent id is skipped, the id is trimmed, and a last item cut off
  // before its closing tags is dropped.
  const QList<TUploadItem> items =
      ReadSelectedItems(QStringLiteral("<item><id> LMR100002 </id><title>短袖</title><tid>7</tid></item>"
                                       "<item><id></id><title>no id</title></item>"
                                       "<item><title>none</title></item>"
                                       "<item><id>LMR100003</id></item><item><id>LMR9"));
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].Id, "LMR100002");
  EXPECT_EQ(items[0].Title, QStringLiteral("短袖"));
  EXPECT_EQ(items[0].Tid, "7");
  EXPECT_EQ(items[1].Id, "LMR100003");
  EXPECT_EQ(CodesToSell(items), QByteArray("LMR100002,LMR100003"));
  EXPECT_FALSE(CodesToSell(ReadSelectedItems(QString())));
}

TEST(DealerLogic, DeletedItemLeavesTheWarehouseListFirst) {
  QList<TLumoraTaobaoItem> inventory = {Item("1", "LMR1"), Item("2", "LMR2")};
  QList<TLumoraTaobaoItem> onSale = {Item("2", "LMR2"), Item("3", "LMR3")};
  // Item 2 is in both lists; only its warehouse entry goes and the search stops there.
  EXPECT_TRUE(RemoveDeletedItem("2", inventory, onSale));
  EXPECT_EQ(inventory.size(), 1);
  EXPECT_EQ(onSale.size(), 2) << "only the first item found goes";
  EXPECT_TRUE(RemoveDeletedItem("3", inventory, onSale));
  EXPECT_EQ(onSale.size(), 1);
  // An id in neither list changes nothing and gives false.
  EXPECT_FALSE(RemoveDeletedItem("9", inventory, onSale));
}

TEST(TaobaoAPIThread, ADeleteCountsOnlyWithTheDeleteReply) {
  const QByteArrayList names = {"num_iid"};
  const QByteArrayList values = {"5001"};
  struct Case {
    const char* name;
    QByteArray method;
    QString reply;
    QByteArray deleted;
  };
  // The delete counts only for the delete method and only when the reply holds a delete response,
  // in JSON or XML; the deleted id comes from the num_iid parameter, not from the reply. The error
  // row checks that the response key's name inside an error message is not taken as success.
  const Case cases[] = {
      {"json done", "taobao.item.delete", R"({"item_delete_response":{"item":{"num_iid":5001}}})", "5001"},
      {"xml done", "taobao.item.delete", "<item_delete_response><item/></item_delete_response>", "5001"},
      {"error", "taobao.item.delete",
       R"({"error_response":{"code":15,"msg":"item_delete_response is not what we say"}})", ""},
      {"no delete reply", "taobao.item.delete", R"({"something_else":{}})", ""},
      {"another method", "taobao.item.update", R"({"item_delete_response":{}})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TTaobaoAPIThread::DeletedItem(c.method, names, values, c.reply), c.deleted);
  }
  EXPECT_EQ(TTaobaoAPIThread::DeletedItem("taobao.item.delete", {}, {}, R"({"item_delete_response":{}})"),
            QByteArray())
      << "without num_iid there is nothing to announce";
}

TEST(PageCallbackScript, OnlyForTheShopAndTheDocumentOfTheRequest) {
  TTaobaoAPIThread thread(nullptr, "rt", "s", QStringLiteral("Shop_A"), "taobao.items.onsale.get",
                          QStringLiteral("page.onTop"), {}, {}, {});
  // The reply holds a quote, a doubled backslash and a line break, which the callback script must
  // escape.
  thread.Reply = QStringLiteral("{\"t\":\"a\\\\b\"}\r\n");
  EXPECT_FALSE(PageCallbackScript(thread, QStringLiteral("shop_a"), true)) << "not started";
  thread.Outcome = TTaobaoAPIThread::TOutcome::Done;
  // The shop name is compared without case, and the reply goes in as an escaped string literal
  // after true.
  EXPECT_EQ(PageCallbackScript(thread, QStringLiteral("shop_a"), true),
            QStringLiteral("page.onTop(true,\"{\\\"t\\\":\\\"a\\\\\\\\b\\\"}\\r\\n\");"));
  EXPECT_FALSE(PageCallbackScript(thread, QStringLiteral("shop_b"), true)) << "the shop changed meanwhile";
  EXPECT_FALSE(PageCallbackScript(thread, QString(), true));
  EXPECT_FALSE(PageCallbackScript(thread, QStringLiteral("shop_a"), false)) << "the page moved on";
  // A failed call still gets its callback, with false and the reply text.
  thread.Outcome = TTaobaoAPIThread::TOutcome::Failed;
  thread.Reply = QStringLiteral("timeout");
  EXPECT_EQ(PageCallbackScript(thread, QStringLiteral("Shop_A"), true),
            QStringLiteral("page.onTop(false,\"timeout\");"));
}

TEST(OpenUrlBorderIcons, SystemMenuPlusWhatThePageAsked) {
  TOpenUrlRequest request;
  // The system menu alone gives 1, Maximize adds 4 and Minimize adds 2, so both together give 7.
  EXPECT_EQ(OpenUrlBorderIcons(request), 1);
  request.Maximize = true;
  EXPECT_EQ(OpenUrlBorderIcons(request), 5);
  request.Minimize = true;
  EXPECT_EQ(OpenUrlBorderIcons(request), 7);
}

}  // namespace
}  // namespace lumora
