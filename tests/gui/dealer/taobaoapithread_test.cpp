// The TOP calls of the pages (TTaobaoAPIThread) against lumora-sandbox: JSON replies, JSON
// error replies with their codes, a session TOP refuses for good, a refresh on the way, and
// the delete that the item lists hear of.

#include "app/taobaoapithread.h"

#include <gtest/gtest.h>

#include <QObject>
#include <memory>

#include "app/refcounted.h"
#include "dealerfixture.h"

namespace lumora {
namespace {

using test::kDemoShop;

// Writes down the item ids of mmtTaobaoItemDeleted.
class TDeletedRecorder : public QObject {
 public:
  // Every message except mmtTaobaoItemDeleted is ignored. A param that is not a
  // TUnicodeStringParam is also skipped. So ids holds only string-carried item ids, in the order
  // they arrived, and the delete test can compare the whole list against exactly one id.
  void Changed(TMyApplication&, TMulticastMessageType type, TRefCountedObject* param) {
    if (type != mmtTaobaoItemDeleted) return;
    if (const auto* id = dynamic_cast<const TUnicodeStringParam*>(param)) ids << id->Value;
  }
  QStringList ids;
};

class TaobaoAPIThreadTest : public test::DealerFixture {
 protected:
  // Copies what the completion saw, because the thread object is only handed to the lambda. The
  // defaults (called false, NotStarted, empty reply, code 0) are what a test reads when no
  // completion ran. That is exactly what the refused-session test checks.
  struct TResult {
    bool called = false;
    TTaobaoAPIThread::TOutcome outcome = TTaobaoAPIThread::TOutcome::NotStarted;
    QString reply;
    int code = 0;
    QByteArray refreshed;
  };

  // Runs one call for the shop as it stands; the result when the completion ran.
  std::shared_ptr<TResult> Call(const QString& nick, const QByteArray& method, const QByteArrayList& names,
                                const QByteArrayList& values, bool waitForCompletion = true) {
    // The result is shared because the lambda captures the pointer by value and may run after Call
    // has returned when waitForCompletion is false. The test and the completion then look at the
    // same object.
    auto result = std::make_shared<TResult>();
    const TMyTaobaoShop* shop = ProgramShops().FindByNick(nick);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. A
    // missing shop hands back an untouched result.
    EXPECT_NE(shop, nullptr);
    if (!shop) return result;
    // The shop's refresh token and session are read at this moment. So a test that edits TOPParam
    // before calling changes what is sent.
    TTaobaoAPIThread::Run(&page_, shop->TOPParam.RefreshToken, shop->TOPParam.Session, nick, method,
                          QStringLiteral("onTop"), names, values, [result](TTaobaoAPIThread& thread) {
                            result->called = true;
                            result->outcome = thread.Outcome;
                            result->reply = thread.Reply;
                            result->code = thread.Error.Code;
                            result->refreshed = thread.SessionParam.Session;
                          });
    // Waits up to 30000 ms for the completion. The refused-session test passes false because its
    // completion must never run, and it waits on the shop's state instead.
    if (waitForCompletion) {
      EXPECT_TRUE(WaitFor([&] { return result->called; }, 30000));
    }
    return result;
  }

  QObject page_;  // stands for the page that asked
};

TEST_F(TaobaoAPIThreadTest, JsonSuccessReachesTheCompletion) {
  const auto result =
      Call(kDemoShop, "taobao.items.onsale.get", {"fields", "page_no"}, {"num_iid,outer_id", "1"});
  EXPECT_EQ(result->outcome, TTaobaoAPIThread::TOutcome::Done);
  EXPECT_TRUE(result->reply.startsWith(QStringLiteral("{\"items_onsale_get_response\":")))
      << result->reply.toStdString();
  EXPECT_TRUE(result->reply.contains(QStringLiteral("LMR100002")));
  EXPECT_EQ(result->code, 0);
}

// Leaving out the fields parameter makes TOP answer with error_response. The outcome is still Done
// because the reply reaches the page, and TOP's code 40 arrives in Error.Code.
TEST_F(TaobaoAPIThreadTest, JsonErrorReplyGoesToThePageWithItsCode) {
  const auto result = Call(kDemoShop, "taobao.items.onsale.get", {"page_no"}, {"1"});
  EXPECT_EQ(result->outcome, TTaobaoAPIThread::TOutcome::Done) << "TOP answered: the page reads the JSON";
  EXPECT_TRUE(result->reply.startsWith(QStringLiteral("{\"error_response\":")))
      << result->reply.toStdString();
  EXPECT_EQ(result->code, 40);
}

TEST_F(TaobaoAPIThreadTest, ASessionTOPRefusesMarksTheShopAndThePageHearsNothing) {
  TMyTaobaoShop* shop = ProgramShops().FindByNick(kDemoShop);
  // An invalid session and no refresh token leave nothing to fall back on. SessionState starts at
  // ShopSessionValid, so the change to ShopSessionNeedsAuthorisation proves the refusal was
  // recorded.
  shop->TOPParam.Session = "6100not-a-session";
  shop->TOPParam.RefreshToken.clear();
  shop->SessionState = ShopSessionValid;
  const auto result = Call(kDemoShop, "taobao.items.onsale.get", {"fields"}, {"num_iid"}, false);
  ASSERT_TRUE(WaitFor([&] { return shop->SessionState == ShopSessionNeedsAuthorisation; }, 30000));
  // Draining events after the state change gives any queued completion the chance to run, so
  // called being false means it truly was never invoked.
  DrainEvents();
  EXPECT_FALSE(result->called);
}

TEST_F(TaobaoAPIThreadTest, AnExpiredSessionIsRefreshedThroughTheJsonErrorAndStored) {
  const QString nick = QStringLiteral("lumora_demo_shop_2");
  const TMyTaobaoShop* shop = ProgramShops().FindByNick(nick);
  ASSERT_NE(shop, nullptr);
  // The refresh path needs a refresh token, so the test stops early if this shop has none.
  ASSERT_FALSE(shop->TOPParam.RefreshToken.isEmpty());
  const QByteArray expired = shop->TOPParam.Session;
  SetCurrentShopNick(nick);
  const auto result = Call(nick, "taobao.items.onsale.get", {"fields"}, {"num_iid,outer_id"});
  EXPECT_EQ(result->outcome, TTaobaoAPIThread::TOutcome::Done);
  EXPECT_EQ(result->code, 0) << result->reply.toStdString();
  EXPECT_TRUE(result->reply.startsWith(QStringLiteral("{\"items_onsale_get_response\":")));
  // The new session must differ from the expired one and must be the one now stored for the nick.
  // This shows the refresh was kept, while the reply itself is a success with code 0.
  ASSERT_FALSE(result->refreshed.isEmpty());
  EXPECT_NE(result->refreshed, expired);
  EXPECT_EQ(ProgramShops().FindByNick(nick)->TOPParam.Session, result->refreshed) << "stored for the shop";
}

TEST_F(TaobaoAPIThreadTest, ADeleteIsAnnouncedOnlyWhenTOPDeleted) {
  TDeletedRecorder recorder;
  app_->Subscribe(&recorder, &TDeletedRecorder::Changed);
  // Deleting an id that does not exist gives an error reply, which must not produce an
  // announcement.
  const auto missing = Call(kDemoShop, "taobao.item.delete", {"num_iid"}, {"999999999"});
  EXPECT_TRUE(missing->reply.contains(QStringLiteral("error_response")));
  const auto list = Call(kDemoShop, "taobao.items.onsale.get", {"fields"}, {"num_iid,outer_id"});
  const qsizetype at = list->reply.indexOf(QStringLiteral("\"num_iid\":"));
  ASSERT_GE(at, 0) << list->reply.toStdString();
  // Takes the first num_iid by hand: 10 is the length of "num_iid": including both quotes and the
  // colon. The value ends at the next comma or closing brace, so for
  // {"num_iid":123,"outer_id":"x"} the result is 123.
  const QString numIid = list->reply.mid(at + 10).section(u',', 0, 0).section(u'}', 0, 0);
  const auto deleted = Call(kDemoShop, "taobao.item.delete", {"num_iid"}, {numIid.toUtf8()});
  EXPECT_TRUE(deleted->reply.contains(QStringLiteral("item_delete_response")))
      << deleted->reply.toStdString();
  // Events are drained before reading the recorder, so messages posted during the delete have been
  // delivered.
  DrainEvents();
  EXPECT_EQ(recorder.ids, QStringList{numIid});
}

}  // namespace
}  // namespace lumora
