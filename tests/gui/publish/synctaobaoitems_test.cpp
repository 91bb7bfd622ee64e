// The shop item sync: warehouse list, then on-sale list, put in place of the program's lists
// only when both loaded whole and the shop is still the current one. TOP is scripted.

#include <gtest/gtest.h>

#include <QObject>

#include "app/application.h"
#include "app/synctaobaoitemsthread.h"
#include "common/distribution/productstate.h"
#include "common/shops/shopstate.h"
#include "gui/app/waitfor.h"
#include "unit/top/faketop.h"

namespace lumora {
namespace {

using test::ErrorReply;
using test::Reply;

// Builds a fake TOP XML page with count items numbered from first, each with num_iid i, outer_id
// LMR followed by i, and title t followed by i. total_results is set separately from count, so a
// page can claim more results than it holds: ItemPage(..., 1000, 200, 300) carries ids 1000 to
// 1199 but reports 300, and the sync then asks for a further page.
QString ItemPage(const char* response, int first, int count, int total) {
  QString items;
  for (int i = first; i < first + count; ++i)
    items += QStringLiteral("<item><num_iid>%1</num_iid><outer_id>LMR%1</outer_id><title>t%1</title></item>")
                 .arg(i);
  // The two-argument arg fills %1 in both the opening and closing tag and %2 in one pass; the
  // second arg then fills %3 with the total.
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"utf-8\" ?><%1><items list=\"true\">%2</items>"
             "<total_results>%3</total_results></%1>")
      .arg(QLatin1StringView(response), items)
      .arg(total);
}

QString Inventory(int first, int count, int total) {
  return ItemPage("items_inventory_get_response", first, count, total);
}
QString OnSale(int first, int count, int total) {
  return ItemPage("items_onsale_get_response", first, count, total);
}

// Counts only mmtIssueItemsChanged broadcasts and ignores every other message type; the cases
// reset changes beforehand and expect 1 when the lists were replaced and 0 when they were not.
class TRecorder : public QObject {
 public:
  void Changed(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
    if (type == mmtIssueItemsChanged) ++changes;
  }
  int changes = 0;
};

// Keeps the order of the list, so each check compares both which items are present and their
// order.
QByteArrayList Ids(const QList<TLumoraTaobaoItem>& items) {
  QByteArrayList ids;
  for (const TLumoraTaobaoItem& item : items) ids << item.num_iid;
  return ids;
}

TLumoraTaobaoItem Item(const QByteArray& id) {
  TLumoraTaobaoItem item;
  item.num_iid = id;
  return item;
}

class SyncTaobaoItems : public ::testing::Test {
 protected:
  // Seeds each list with a single old item, so a sync that fails or is rejected shows up as that
  // item still being there; the table-driven cases call SetUp again to reseed before each case.
  void SetUp() override {
    app.Subscribe(&recorder, &TRecorder::Changed);
    SetCurrentShopNick(QStringLiteral("lumora_demo_shop"));
    OnSaleItems() = {Item("old-onsale")};
    InventoryItems() = {Item("old-inventory")};
  }
  void TearDown() override {
    SetCurrentShopNick(QString());
    OnSaleItems().clear();
    InventoryItems().clear();
  }
  // Starts the sync for the given shop nick, waits until no worker thread is still running and
  // then drains pending events, so the checks below see the lists as the finished sync left them.
  void Sync(const QString& nick) {
    TSyncTaobaoItemsThread::Run(nick, "shop-session", "shop-token");
    ASSERT_TRUE(WaitFor([] { return !TAsyncWorkSyncResultThread::AnyWorkerRunning(); }));
    DrainEvents();
  }

  TMyApplication app;
  TRecorder recorder;
  test::FakeTop top;
};

TEST_F(SyncTaobaoItems, BothListsReplaceTheProgramsOnlyForTheCurrentShop) {
  struct Case {
    const char* name;
    QString nick;
    bool applied;
  };
  const Case cases[] = {
      {"current shop", QStringLiteral("lumora_demo_shop"), true},
      {"current shop, other letter case", QStringLiteral("Lumora_Demo_Shop"), true},
      {"another shop", QStringLiteral("lumora_demo_shop_2"), false},
  };
  // A sync for another shop still sends both requests; only the result is dropped, and the
  // lettercase of the nick does not count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    recorder.changes = 0;
    top.transport->requests.clear();
    // The fake transport answers posts in order: the first answers the warehouse request and the
    // second answers the on-sale request.
    top.transport->posts = {Reply(Inventory(1, 2, 2)), Reply(OnSale(10, 1, 1))};
    Sync(c.nick);
    ASSERT_EQ(top.transport->requests.size(), 2u);
    EXPECT_TRUE(top.transport->requests[0].body.contains("method=taobao.items.inventory.get"));
    EXPECT_TRUE(top.transport->requests[1].body.contains("method=taobao.items.onsale.get"));
    if (c.applied) {
      EXPECT_EQ(Ids(InventoryItems()), (QByteArrayList{"1", "2"}));
      EXPECT_EQ(Ids(OnSaleItems()), QByteArrayList{"10"});
      EXPECT_EQ(recorder.changes, 1);
    } else {
      EXPECT_EQ(Ids(InventoryItems()), QByteArrayList{"old-inventory"});
      EXPECT_EQ(Ids(OnSaleItems()), QByteArrayList{"old-onsale"});
      EXPECT_EQ(recorder.changes, 0);
    }
  }
}

TEST_F(SyncTaobaoItems, AListThatFailsOnAnyPageChangesNothing) {
  struct Case {
    const char* name;
    std::vector<test::FakeAnswer> answers;
    size_t requests;
  };
  // The request counts show the order: a failed warehouse list stops the sync before the on-sale
  // list. A page that reports 300 results but holds only 200 makes the sync ask for one more page.
  const Case cases[] = {
      // The on-sale list is not asked for once the warehouse list failed.
      {"warehouse list fails", {Reply(ErrorReply(15, "Remote service error"))}, 1},
      {"on-sale list fails", {Reply(Inventory(1, 1, 1)), Reply(ErrorReply(15, "Remote service error"))}, 2},
      // LoadShopItems keeps the first page here; a shorter list is still a failed load.
      {"second on-sale page fails",
       {Reply(Inventory(1, 1, 1)), Reply(OnSale(1000, 200, 300)),
        Reply(ErrorReply(15, "Remote service error"))},
       3},
      {"second warehouse page fails",
       {Reply(Inventory(1000, 200, 300)), Reply(ErrorReply(15, "Remote service error"))},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    recorder.changes = 0;
    top.transport->requests.clear();
    top.transport->posts = c.answers;
    Sync(QStringLiteral("lumora_demo_shop"));
    EXPECT_EQ(top.transport->requests.size(), c.requests);
    EXPECT_EQ(Ids(InventoryItems()), QByteArrayList{"old-inventory"});
    EXPECT_EQ(Ids(OnSaleItems()), QByteArrayList{"old-onsale"});
    EXPECT_EQ(recorder.changes, 0);
  }
}

// Four requests are expected: the warehouse post rejected with error 27, a refresh GET carrying
// the old refresh token, the warehouse post retried, and the on-sale post. The new session has to
// reach that last post.
TEST_F(SyncTaobaoItems, ASessionRefreshedOnTheWarehouseListServesTheOnSaleList) {
  // The container renews the pair once; the old one is spent from then on.
  top.transport->posts = {Reply(ErrorReply(27, "Invalid session")), Reply(Inventory(1, 1, 1)),
                          Reply(OnSale(2, 1, 1))};
  // Answers the refresh GET with the new session and refresh-token pair.
  top.transport->gets = {Reply(QStringLiteral(
      R"({"re_expires_in": "2592000", "expires_in": "86400", "top_session": "new-session", "refresh_token": "new-token"})"))};
  Sync(QStringLiteral("lumora_demo_shop"));
  ASSERT_EQ(top.transport->requests.size(), 4u);
  EXPECT_TRUE(top.transport->requests[1].url.contains("refresh_token=shop-token"));
  EXPECT_TRUE(top.transport->requests[3].body.contains("&session=new-session&"));
  EXPECT_EQ(Ids(OnSaleItems()), QByteArrayList{"2"});
  EXPECT_EQ(recorder.changes, 1);
}

}  // namespace
}  // namespace lumora
