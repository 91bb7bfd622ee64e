// The dealer window with the real browser offscreen against the sandbox's dealer pages: the
// commands that the pages send by links (navigations) and by fragment changes (same
// document), the refusals, the page functions the window calls, and the TOP calls of a page.

#include "forms/dealer/frmdealer.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

#include "app/msgbox.h"
#include "app/refcounted.h"
#include "app/taobaoapithread.h"
#include "common/platform/accountstate.h"
#include "dealerfixture.h"
#include "forms/dealer/pagescript.h"
#include "forms/main/frmmain.h"
#include "forms/small/frmwebbrowser.h"
#include "gui/app/pagejs.h"
#include "gui/app/webengine.h"

namespace lumora {
namespace {

// Builds an item with only num_iid and outer_id set. The page matches outer_id codes against its
// catalogue to mark products as selling.
TLumoraTaobaoItem Item(const char* numIid, const char* outerId) {
  TLumoraTaobaoItem item;
  item.num_iid = numIid;
  item.outer_id = outerId;
  return item;
}

using test::Click;
using test::Js;
using test::Text;
using test::WaitText;

// Skipped where the web engine cannot start. Otherwise: the signed-in dealer fixture, two on-sale
// items, an empty cart, a shown dealer window, and its products page loaded.
class DealerWindow : public test::DealerFixture {
 protected:
  void SetUp() override {
    // This check comes before the fixture's SetUp, so a skipped test does no sign-in or shop
    // reset.
    if (!WebEngineStarts()) GTEST_SKIP() << "the web engine does not start here";
    DealerFixture::SetUp();
    if (HasFatalFailure()) return;
    // LMR100002 is a code in the page's catalogue and "own-code" is not, so the page's selling
    // codes read just LMR100002.
    OnSaleItems() = {Item("777", "LMR100002"), Item("778", "own-code")};
    SetCartCount(0);
    window_ = std::make_unique<TFrmDealer>();
    window_->show();
    list_ = window_->Page(TDealerTab::Products);
    // Text gives a null text until the element exists, so this waits for list.jsp to load.
    ASSERT_TRUE(WaitText(list_, "page", QStringLiteral("list"), 30000)) << "list.jsp loaded";
    // The selling marks arrive after the load; waiting for them means every test starts with them
    // in place.
    ASSERT_TRUE(WaitText(list_, "sellingCodes", QStringLiteral("LMR100002")))
        << "the selling marks arrive after the load";
  }
  void TearDown() override {
    // The window goes first, so it is already gone when the fixture restores the hooks and clears
    // the item lists.
    window_.reset();
    DealerFixture::TearDown();
  }

  // The products page is a THostedPage; its bridge counts handled commands and keeps the last
  // outcome.
  TPageBridge& ListBridge() { return static_cast<THostedPage*>(list_)->Bridge(); }

  std::unique_ptr<TFrmDealer> window_;
  QWebEnginePage* list_ = nullptr;
};

TEST_F(DealerWindow, ToSellReachesPublishingByLinkAndByFragmentAndThePageStays) {
  Click(list_, "cmdToSell");  // location.hash: the same document
  ASSERT_TRUE(WaitFor([&] { return published.size() == 1; }));
  // The extra wait would let a second publish come in if one fragment command were handled twice;
  // the size must still be 1.
  QTest::qWait(300);
  ASSERT_EQ(published.size(), 1) << "one command, one window";
  EXPECT_EQ(published[0], "LMR100002,LMR100003") << "one publishing window with both codes";
  Click(list_, "sell-LMR100003");  // a link to another address: a navigation
  ASSERT_TRUE(WaitFor([&] { return published.size() == 2; }));
  EXPECT_EQ(published[1], "LMR100003");
  // The page still reads "list" and its address has no fragment, so the command address was caught
  // rather than followed.
  EXPECT_EQ(Text(list_, "page"), QStringLiteral("list")) << "the command address was not followed";
  EXPECT_FALSE(list_->url().hasFragment()) << "the page's address drops the command again";
}

TEST_F(DealerWindow, TheSameFragmentCommandTwiceActsTwice) {
  Click(list_, "cmdUpCart");
  // The page's cart command sets the count to 3, and the cart button shows it; the count is then
  // reset so the second command's effect is visible.
  ASSERT_TRUE(WaitFor([] { return CartCount() == 3; }));
  EXPECT_EQ(window_->findChild<QPushButton*>(QStringLiteral("btnShowCart"))->text(),
            QStringLiteral("采购车（3）"));
  SetCartCount(0);
  const int before = ListBridge().Commands();
  // Waits until the address has dropped the fragment, so the second click sets the same hash
  // again; the bridge's command count shows it was handled.
  WaitFor([&] { return !list_->url().hasFragment(); }, 5000);
  Click(list_, "cmdUpCart");
  ASSERT_TRUE(WaitFor([&] { return ListBridge().Commands() > before; }));
  EXPECT_EQ(CartCount(), 3);
}

// Nothing is clicked: the list page holds a foreign-origin frame that tries a command. The test
// waits for a Refused outcome, then 300 ms more to see that nothing was published.
TEST_F(DealerWindow, AForeignIframeCannotCommand) {
  // The iframe of another origin navigates itself to a command address of the platform.
  ASSERT_TRUE(WaitFor([&] { return ListBridge().LastOutcome() == TPageBridge::TOutcome::Refused; }, 20000));
  QTest::qWait(300);
  EXPECT_TRUE(published.isEmpty());
}

TEST_F(DealerWindow, SellingMarksFollowTheItemLists) {
  EXPECT_EQ(Text(list_, "sold-LMR100002"), QStringLiteral("已铺货"));
  EXPECT_EQ(Text(list_, "sellingIds"), QStringLiteral("777"));
  InventoryItems() = {Item("779", "LMR100003")};
  // The inventory code comes before the on-sale code in the page's list, as the expected
  // "LMR100003,LMR100002" shows.
  app_->Notify(mmtIssueItemsChanged);
  ASSERT_TRUE(WaitText(list_, "sellingCodes", QStringLiteral("LMR100003,LMR100002")));
  EXPECT_EQ(Text(list_, "sold-LMR100003"), QStringLiteral("已铺货"));
  // Deleting item 777 takes it out of OnSaleItems (size 1) and clears its mark on the page.
  app_->Notify(mmtTaobaoItemDeleted, new TUnicodeStringParam(QStringLiteral("777")));
  ASSERT_TRUE(WaitText(list_, "sellingCodes", QStringLiteral("LMR100003")));
  EXPECT_EQ(Text(list_, "sold-LMR100002"), QString());
  EXPECT_EQ(OnSaleItems().size(), 1);
}

TEST_F(DealerWindow, ACurrentShopWithAValidSessionSyncsItsItemsAnyOtherClearsThem) {
  QStringList synced;
  // The sync hook is replaced by one that only records shop nicks, so the test sees when a sync is
  // asked for.
  DealerHooks().syncShopItems = [&synced](const QString& nick, const TTOPParam&) { synced << nick; };
  ProgramShops().FindByNick(test::kDemoShop)->SessionState = ShopSessionValid;
  app_->Notify(mmtCurrentShopChanged);
  EXPECT_EQ(synced, QStringList{test::kDemoShop});
  EXPECT_EQ(OnSaleItems().size(), 2) << "kept until the shop's own lists arrive";
  // With no current shop, no sync is asked for (still one nick), the on-sale list is cleared, and
  // the page's marks empty.
  SetCurrentShopNick(QString());
  app_->Notify(mmtCurrentShopChanged);
  EXPECT_EQ(synced.size(), 1);
  EXPECT_TRUE(OnSaleItems().isEmpty());
  EXPECT_TRUE(WaitText(list_, "sellingCodes", QString()));
}

TEST_F(DealerWindow, TheShopsItemsFromTaobaoMarkTheCatalogue) {
  // Puts back the program's real sync hook, so the marks come from the sandbox's shop data.
  DealerHooks().syncShopItems = ProgramHooks().syncShopItems;
  OnSaleItems().clear();
  app_->Notify(mmtIssueItemsChanged);
  // Clearing and notifying first empties the marks, so the marks that return below can only come
  // from the sync.
  ASSERT_TRUE(WaitText(list_, "sold-LMR100002", QString()));
  ProgramShops().FindByNick(test::kDemoShop)->SessionState = ShopSessionValid;
  app_->Notify(mmtCurrentShopChanged);
  // LMR100002 is on sale in the demo shop, LMR100003 in its warehouse; LMR100010 is sold nowhere.
  EXPECT_TRUE(WaitText(list_, "sold-LMR100002", QStringLiteral("已铺货"), 30000));
  EXPECT_EQ(Text(list_, "sold-LMR100003"), QStringLiteral("已铺货"));
  EXPECT_EQ(Text(list_, "sold-LMR100010"), QString());
}

TEST_F(DealerWindow, BatchSellTakesTheCheckedProducts) {
  // The queued answer closes the message box the empty selection brings up; pendingAnswers
  // reaching 0 shows the box was shown.
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  Click(list_, "cmdBatchSell");
  ASSERT_TRUE(WaitFor([] { return MessageBoxes::pendingAnswers() == 0; }));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("请选择想要铺货的商品！"));
  EXPECT_TRUE(published.isEmpty());
  // Checks two products by script, then uses the batch link; the published codes follow the page's
  // order.
  Js(list_, QStringLiteral("document.getElementById('sel-LMR100002').checked=true;"
                           "document.getElementById('sel-LMR100010').checked=true;"));
  Click(list_, "batchSell");  // the link: a navigation
  ASSERT_TRUE(WaitFor([&] { return !published.isEmpty(); }));
  EXPECT_EQ(published[0], "LMR100002,LMR100010");
}

TEST_F(DealerWindow, APageTOPCallAnswersItsCallbackAndAScriptCallbackIsRefused) {
  // The first request names a script as its callback and the second has none; only the third
  // should be answered. The unchanged title shows the first callback's code never ran.
  Click(list_, "cmdRequestEvil");
  Click(list_, "cmdRequestNoCallback");
  Click(list_, "cmdRequest");
  ASSERT_TRUE(WaitText(list_, "topOk", QStringLiteral("true"), 30000));
  EXPECT_TRUE(Text(list_, "topReply").startsWith(QStringLiteral("{\"items_onsale_get_response\":")));
  EXPECT_EQ(Js(list_, QStringLiteral("document.title")), QStringLiteral("商品中心")) << "x);… never ran";
}

TEST_F(DealerWindow, AReplyReachesTheCallbackUnchanged) {
  // The thread is built by hand and marked Done, with a reply full of quotes, backslashes, a
  // closing script tag, CR/LF and U+2028. The page must receive exactly this text through the
  // generated callback script.
  TTaobaoAPIThread thread(list_, "rt", "s", test::kDemoShop, "taobao.items.onsale.get",
                          QStringLiteral("onTop"), {}, {}, {});
  thread.Outcome = TTaobaoAPIThread::TOutcome::Done;
  thread.Reply = QStringLiteral("{\"t\":\"say \\\"hi\\\"\\\\ </script>\"}\r\nline two\u2028");
  const std::optional<QString> script = PageCallbackScript(thread, test::kDemoShop, true);
  ASSERT_TRUE(script);
  ASSERT_TRUE(RunPageScript(list_, *script));
  ASSERT_TRUE(WaitText(list_, "topOk", QStringLiteral("true")));
  EXPECT_EQ(Text(list_, "topReply"), thread.Reply);
}

TEST_F(DealerWindow, OpenUrlOpensHttpOnly) {
  // One command asks for a file: address and the other for an http page. Only one request reaches
  // the hook, carrying the title, size and flags the page gave.
  Click(list_, "cmdOpenFile");
  Click(list_, "cmdOpenUrl");
  ASSERT_TRUE(WaitFor([&] { return !opened.isEmpty(); }));
  ASSERT_EQ(opened.size(), 1) << "file: was refused";
  EXPECT_TRUE(opened[0].Url.startsWith(QStringLiteral("http://127.0.0.1:")));
  EXPECT_TRUE(opened[0].Url.endsWith(QStringLiteral("/html/notice.jsp")));
  EXPECT_EQ(opened[0].Title, QStringLiteral("公告"));
  EXPECT_EQ(opened[0].Width, 600);
  EXPECT_EQ(opened[0].Height, 420);
  EXPECT_TRUE(opened[0].Maximize);
  EXPECT_FALSE(opened[0].Minimize);
}

TEST_F(DealerWindow, GoOrderSetsTheBalanceAndShowsTheOrdersWhichHearOfOrderChanges) {
  // The page's command sets the user's balance and switches to the Bought tab, where the search
  // box is hidden.
  Click(list_, "cmdGoOrder");
  ASSERT_TRUE(WaitFor([&] { return window_->Logic().Current() == TDealerTab::Bought; }));
  EXPECT_DOUBLE_EQ(ProgramUser().Balance, 88.5);
  QWebEnginePage* orders = window_->Page(TDealerTab::Bought);
  ASSERT_TRUE(WaitText(orders, "page", QStringLiteral("order"), 30000));
  EXPECT_FALSE(window_->findChild<QLineEdit*>(QStringLiteral("btnedtSearch"))->isVisible());
  // An order-change notification carrying an order id reaches the orders page, which shows the id.
  app_->Notify(mmtOrderChanged, new TUnicodeStringParam(QStringLiteral("20130601001")));
  EXPECT_TRUE(WaitText(orders, "orderStatus", QStringLiteral("20130601001")));
}

TEST_F(DealerWindow, SearchRunsDoSearchWithTheTrimmedText) {
  auto* search = window_->findChild<QLineEdit*>(QStringLiteral("btnedtSearch"));
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->placeholderText(), QStringLiteral("输入关键词"));
  // The text has spaces at both ends. Return starts the search, and the page receives the trimmed
  // text.
  search->setText(QStringLiteral("  T恤 "));
  QTest::keyClick(search, Qt::Key_Return);
  EXPECT_TRUE(WaitText(list_, "searchMark", QStringLiteral("T恤")));
}

// The web-browser windows host platform pages too, with their own commands.
class BrowserWindowBridge : public test::DealerFixture {
 protected:
  void SetUp() override {
    if (!WebEngineStarts()) GTEST_SKIP() << "the web engine does not start here";
    DealerFixture::SetUp();
    // The bridge for browser windows is installed after the fixture's sign-in; TearDown clears it
    // before the fixture's teardown.
    InstallWebBrowserBridge();
  }
  void TearDown() override {
    SetPageBridge({});
    DealerFixture::TearDown();
  }
};

// Keeps the text parameter of order-change notifications and ignores every other type.
class TOrderRecorder : public QObject {
 public:
  void Changed(TMyApplication&, TMulticastMessageType type, TRefCountedObject* param) {
    if (type != mmtOrderChanged) return;
    if (const auto* id = dynamic_cast<const TUnicodeStringParam*>(param)) orders << id->Value;
  }
  QStringList orders;
};

TEST_F(BrowserWindowBridge, APlatformPageEditsOrdersSellsAndClosesItsWindow) {
  TOrderRecorder recorder;
  app_->Subscribe(&recorder, &TOrderRecorder::Changed);
  // A QPointer becomes null if the page's close command deletes the window, which keeps the final
  // delete from acting on a freed object.
  QPointer<TFrmWebBrowser> window =
      OpenWebWindow(PageAddress(QStringLiteral("/html/cart.jsp")), QStringLiteral("采购车"), 600, 1, 400);
  QWebEnginePage* page = window->Browser()->page();
  ASSERT_TRUE(WaitText(page, "page", QStringLiteral("cart"), 30000));
  Click(page, "cmdEditOrder");
  ASSERT_TRUE(WaitFor([&] { return !recorder.orders.isEmpty(); }));
  EXPECT_EQ(recorder.orders, QStringList{QStringLiteral("20130601001")});
  Click(page, "cmdToSell");
  ASSERT_TRUE(WaitFor([&] { return !published.isEmpty(); }));
  EXPECT_EQ(published[0], "LMR100002,LMR100003");
  Click(page, "cmdClose");
  EXPECT_TRUE(WaitFor([&] { return window.isNull() || !window->isVisible(); }));
  delete window;
}

TEST_F(BrowserWindowBridge, AForeignPageInABrowserWindowCannotCommand) {
  // The command address is on the platform's port, while the foreign page is served from the admin
  // port, another origin. The foreign page gets the command percent-encoded as its target and
  // navigates to it after loading.
  const QString command =
      QStringLiteral("http://127.0.0.1:%1/bridge#do=tosell&id=LMR100002").arg(sandbox_->platformPort('a'));
  const QString foreign = QStringLiteral("http://127.0.0.1:%1/foreign.html?target=%2")
                              .arg(sandbox_->adminPort())
                              .arg(QString::fromLatin1(QUrl::toPercentEncoding(command)));
  QPointer<TFrmWebBrowser> window = OpenWebWindow(foreign, QStringLiteral("x"), 400, 1, 300);
  QWebEnginePage* page = window->Browser()->page();
  ASSERT_TRUE(
      WaitFor([&] { return Js(page, QStringLiteral("document.title")) == QLatin1String("foreign"); }, 30000));
  // The page navigates itself to the command address soon after its load.
  QTest::qWait(1500);
  // Nothing was published and the title is still "foreign", so the navigation to the command
  // address was cancelled.
  EXPECT_TRUE(published.isEmpty());
  EXPECT_EQ(Js(page, QStringLiteral("document.title")), QStringLiteral("foreign"))
      << "the command was cancelled";
  delete window;
}

TEST_F(BrowserWindowBridge, TheMainWindowOpensOnTheDealerTabAndShowsItsOrdersWhenAsked) {
  TFrmMain window;
  // The login runner just reports success, because the fixture has already signed the dealer in.
  window.SetLoginRunner([] { return true; });  // the fixture signed the dealer in
  window.show();
  ASSERT_TRUE(WaitFor([&] { return window.Dealer() != nullptr; }, 30000)) << "the shops loaded";
  TFrmDealer* dealer = window.Dealer();
  EXPECT_TRUE(dealer->isVisible());
  const auto* content = window.findChild<QWidget*>(QStringLiteral("pnlContent"));
  ASSERT_NE(content, nullptr);
  // The dealer view is resized to the content panel asynchronously, so this waits until both sizes
  // match.
  EXPECT_TRUE(WaitFor([&] { return dealer->size() == content->size(); })) << "the page fills the area";
  EXPECT_EQ(dealer->Logic().Current(), TDealerTab::Products);
  app_->Notify(mmtShowDealerOrder);
  // This is checked right after Notify without waiting, so on the main thread the tab switch
  // happens inside the Notify call.
  EXPECT_EQ(dealer->Logic().Current(), TDealerTab::Bought);
  EXPECT_TRUE(WaitText(dealer->Page(TDealerTab::Bought), "page", QStringLiteral("order"), 30000));
}

}  // namespace
}  // namespace lumora
