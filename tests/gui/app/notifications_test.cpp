// Change notifications: the subscriber list of the application object and delivery on the
// main thread.
#include <gtest/gtest.h>

#include <QObject>
#include <atomic>
#include <functional>
#include <semaphore>
#include <thread>
#include <vector>

#include "app/application.h"
#include "gui/app/waitfor.h"

namespace lumora {
namespace {

// One recorded handler call: which subscriber ran (with "/other" added for its second method) and
// the message type; the defaulted equality lets a whole call log be checked with one EXPECT_EQ.
struct TCall {
  QString who;
  TMulticastMessageType type;
  bool operator==(const TCall&) const = default;
};

// A window-like subscriber; `then` lets a test act from inside the handler.
class TSubscriber : public QObject {
 public:
  // The call log is not owned and must outlive the subscriber, because every handler call appends
  // to it.
  TSubscriber(QString name, std::vector<TCall>* calls) : name_(std::move(name)), calls_(calls) {}
  std::function<void()> then;
  bool throws = false;

  // The call is logged before `then` runs and before the throw, so a throwing subscriber still
  // appears in the log, as the first test expects for b.
  void OnChange(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
    calls_->push_back({name_, type});
    if (then) then();
    if (throws) throw std::runtime_error("handler failed");
  }
  void OnOtherChange(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
    calls_->push_back({name_ + QStringLiteral("/other"), type});
  }

 private:
  QString name_;
  std::vector<TCall>* calls_;
};

// Each test builds its own application object, so subscriptions made in one test never reach the
// next.
class Notifications : public ::testing::Test {
 protected:
  TMyApplication app;
  std::vector<TCall> calls;
};

// b throws, yet the expected log still ends with c. The application is expected to catch a
// handler's exception and go on to the next subscriber, in the order Subscribe was called.
TEST_F(Notifications, HandlersAreCalledInSubscriptionOrderAndAThrowDoesNotStopThem) {
  TSubscriber a(QStringLiteral("a"), &calls), b(QStringLiteral("b"), &calls), c(QStringLiteral("c"), &calls);
  app.Subscribe(&a, &TSubscriber::OnChange);
  app.Subscribe(&b, &TSubscriber::OnChange);
  app.Subscribe(&c, &TSubscriber::OnChange);
  b.throws = true;
  app.Notify(mmtCartChanged);
  EXPECT_EQ(calls, (std::vector<TCall>{{"a", mmtCartChanged}, {"b", mmtCartChanged}, {"c", mmtCartChanged}}));
}

TEST_F(Notifications, SubscribingTwiceKeepsOneEntry) {
  TSubscriber a(QStringLiteral("a"), &calls), b(QStringLiteral("b"), &calls);
  // Subscribe returns the entry's position. b gets 1, and subscribing a again returns a's existing
  // position instead of adding a third entry, so the count stays at 2.
  const int first = app.Subscribe(&a, &TSubscriber::OnChange);
  EXPECT_EQ(app.Subscribe(&b, &TSubscriber::OnChange), 1);
  EXPECT_EQ(app.Subscribe(&a, &TSubscriber::OnChange), first);
  EXPECT_EQ(app.SubscriberCount(), 2);
  app.Notify(mmtBalanceChanged);
  EXPECT_EQ(calls, (std::vector<TCall>{{"a", mmtBalanceChanged}, {"b", mmtBalanceChanged}}));

  calls.clear();
  // Only a's entry goes. b has the same class and the same method but keeps its entry, so entries
  // are matched by object and method together.
  app.Unsubscribe(&a, &TSubscriber::OnChange);
  app.Notify(mmtBalanceChanged);
  EXPECT_EQ(calls, (std::vector<TCall>{{"b", mmtBalanceChanged}}))
      << "unsubscribing one window of a class leaves the other window's entry";
  // Removing a pair that is no longer listed leaves b's entry in place; the count stays at 1.
  app.Unsubscribe(&a, &TSubscriber::OnChange);  // nothing left to remove
  EXPECT_EQ(app.SubscriberCount(), 1);
}

TEST_F(Notifications, OneWindowMaySubscribeTwoMethods) {
  TSubscriber a(QStringLiteral("a"), &calls);
  app.Subscribe(&a, &TSubscriber::OnChange);
  // A second method on the same object is a separate entry, so removing OnChange leaves only the
  // "/other" call.
  app.Subscribe(&a, &TSubscriber::OnOtherChange);
  app.Unsubscribe(&a, &TSubscriber::OnChange);
  app.Notify(mmtOrderChanged);
  EXPECT_EQ(calls, (std::vector<TCall>{{"a/other", mmtOrderChanged}}));
}

// Each case changes the list from inside a handler during Notify. `first` is the log of that
// notification, and `second` is the log of the next one, after the actions are switched off.
TEST_F(Notifications, ChangesToTheListDuringADelivery) {
  struct TCase {
    const char* name;
    // Arranges a, b and c (subscribed in that order) and what a does while it is called.
    std::function<void(TMyApplication&, TSubscriber& a, TSubscriber*& b, TSubscriber& c, TSubscriber& d)>
        arrange;
    std::vector<TCall> first, second;
  };
  // The expected logs encode the rules. An entry removed ahead of the current one is skipped in
  // the same delivery; one that has already run stays in that delivery's log; one added during a
  // delivery is called only from the next notification on.
  const TCase cases[] = {
      {"a unsubscribes b",
       [](TMyApplication& app, TSubscriber& a, TSubscriber*& b, TSubscriber&, TSubscriber&) {
         // b is captured by value: the pointer as it was when the case was arranged.
         a.then = [&app, b] { app.Unsubscribe(b, &TSubscriber::OnChange); };
       },
       {{"a", mmtCartChanged}, {"c", mmtCartChanged}},
       {{"a", mmtCartChanged}, {"c", mmtCartChanged}}},
      {"a unsubscribes itself and b",
       [](TMyApplication& app, TSubscriber& a, TSubscriber*& b, TSubscriber&, TSubscriber&) {
         // a has already been called when it removes itself, so it appears in the first log but
         // not in the second.
         a.then = [&app, &a, b] {
           app.Unsubscribe(&a, &TSubscriber::OnChange);
           app.Unsubscribe(b, &TSubscriber::OnChange);
         };
       },
       {{"a", mmtCartChanged}, {"c", mmtCartChanged}},
       {{"c", mmtCartChanged}}},
      {"a subscribes d: d waits for the next notification",
       [](TMyApplication& app, TSubscriber& a, TSubscriber*&, TSubscriber&, TSubscriber& d) {
         // d is subscribed while a runs, but it is absent from the first log and only appears in
         // the second.
         a.then = [&app, &d] { app.Subscribe(&d, &TSubscriber::OnChange); };
       },
       {{"a", mmtCartChanged}, {"b", mmtCartChanged}, {"c", mmtCartChanged}},
       {{"a", mmtCartChanged}, {"b", mmtCartChanged}, {"c", mmtCartChanged}, {"d", mmtCartChanged}}},
      {"a destroys b without unsubscribing",
       [](TMyApplication&, TSubscriber& a, TSubscriber*& b, TSubscriber&, TSubscriber&) {
         // b is captured by reference and nulled after the delete, so the loop's closing `delete
         // b` becomes a delete of null. The expected logs show the destroyed b skipped without any
         // Unsubscribe.
         a.then = [&b] {
           delete b;
           b = nullptr;
         };
       },
       {{"a", mmtCartChanged}, {"c", mmtCartChanged}},
       {{"a", mmtCartChanged}, {"c", mmtCartChanged}}},
      {"c unsubscribes everyone, the list ends early",
       [](TMyApplication& app, TSubscriber& a, TSubscriber*& b, TSubscriber& c, TSubscriber&) {
         // c is the last entry, so emptying the list from inside c's handler leaves nothing to
         // call now and no one for the second notification.
         c.then = [&app, &a, b, &c] {
           app.Unsubscribe(&a, &TSubscriber::OnChange);
           app.Unsubscribe(b, &TSubscriber::OnChange);
           app.Unsubscribe(&c, &TSubscriber::OnChange);
         };
       },
       {{"a", mmtCartChanged}, {"b", mmtCartChanged}, {"c", mmtCartChanged}},
       {}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Each case uses its own application and subscribers, so one case's changes cannot leak into
    // the next.
    TMyApplication local;
    std::vector<TCall> seen;
    TSubscriber a(QStringLiteral("a"), &seen), c(QStringLiteral("c"), &seen), d(QStringLiteral("d"), &seen);
    // Only b is on the heap, so that one case can destroy it in the middle of a delivery.
    TSubscriber* b = new TSubscriber(QStringLiteral("b"), &seen);
    local.Subscribe(&a, &TSubscriber::OnChange);
    local.Subscribe(b, &TSubscriber::OnChange);
    local.Subscribe(&c, &TSubscriber::OnChange);
    // arrange takes b as a reference to the pointer, so the destroying case can null it here.
    tc.arrange(local, a, b, c, d);
    local.Notify(mmtCartChanged);
    EXPECT_EQ(seen, tc.first);
    // Clearing the actions keeps them from repeating, so the second notification shows only the
    // state the list was left in.
    a.then = nullptr;
    c.then = nullptr;
    seen.clear();
    local.Notify(mmtCartChanged);
    EXPECT_EQ(seen, tc.second);
    // Frees b unless the destroying case already did; in that case b is null and the delete does
    // nothing.
    delete b;
  }
}

TEST_F(Notifications, ADestroyedSubscriberIsNotCalled) {
  TSubscriber a(QStringLiteral("a"), &calls);
  auto* gone = new TSubscriber(QStringLiteral("gone"), &calls);
  app.Subscribe(gone, &TSubscriber::OnChange);
  app.Subscribe(&a, &TSubscriber::OnChange);
  // The count drops from 2 to 1 with no Unsubscribe, so destroying a subscribed object removes its
  // entry.
  delete gone;
  EXPECT_EQ(app.SubscriberCount(), 1);
  app.Notify(mmtMyShopsChanged);
  EXPECT_EQ(calls, (std::vector<TCall>{{"a", mmtMyShopsChanged}}));
  // A new window at the same address is a new subscriber.
  auto* next = new TSubscriber(QStringLiteral("next"), &calls);
  // `next` may reuse gone's address. A count of 2 shows it is added as a new entry rather than
  // matched to a stale one.
  app.Subscribe(next, &TSubscriber::OnChange);
  EXPECT_EQ(app.SubscriberCount(), 2);
  delete next;
}

TEST_F(Notifications, FromAWorkerTheyArriveLaterOnTheMainThread) {
  std::atomic<bool> delivered{false};
  std::thread::id handlerThread{};
  TSubscriber a(QStringLiteral("a"), &calls);
  a.then = [&] {
    handlerThread = std::this_thread::get_id();
    delivered = true;
  };
  app.Subscribe(&a, &TSubscriber::OnChange);

  // This starts true, so the check below fails unless the worker really stored false.
  bool deliveredBeforeReturn = true;
  std::binary_semaphore returned(0);
  // Notify is called off the main thread. The worker reads `delivered` right after Notify returns,
  // which shows whether the handler ran inside the call.
  std::thread worker([&] {
    app.Notify(mmtSoftConfigChanged);
    deliveredBeforeReturn = delivered;
    returned.release();
  });
  returned.acquire();  // the main thread runs no events until Notify has returned
  worker.join();
  EXPECT_FALSE(deliveredBeforeReturn);
  EXPECT_TRUE(calls.empty());
  // WaitFor runs the main thread's event loop, where the posted delivery is expected to run;
  // handlerThread then equals the main thread's id.
  ASSERT_TRUE(WaitFor([&] { return delivered.load(); }));
  EXPECT_EQ(handlerThread, std::this_thread::get_id());
  EXPECT_EQ(calls, (std::vector<TCall>{{"a", mmtSoftConfigChanged}}));
}

// Sets *freed in its destructor, so a test can see the moment the last reference to a notification
// parameter goes.
class TTrackedParam : public TUnicodeStringParam {
 public:
  TTrackedParam(QString value, bool* freed) : TUnicodeStringParam(std::move(value)), freed_(freed) {}
  ~TTrackedParam() override { *freed_ = true; }

 private:
  bool* freed_;
};

// Reads a text parameter. When `keep` is set, it takes its own reference and stores the pointer so
// the test can release it later.
class TParamReader : public QObject {
 public:
  QString seen;
  TRefCountedObject* kept = nullptr;
  bool keep = false;
  void OnChange(TMyApplication&, TMulticastMessageType, TRefCountedObject* param) {
    if (auto* text = dynamic_cast<TUnicodeStringParam*>(param)) seen = text->Value;
    if (keep) {
      // Without this AddRef, the reference Notify drops after delivery would free the parameter,
      // and `kept` would point at a freed object.
      AddRef(param);
      kept = param;
    }
  }
};

TEST_F(Notifications, TheParameterLosesOneReferenceAfterDelivery) {
  TParamReader reader;
  app.Subscribe(&reader, &TParamReader::OnChange);

  bool freed = false;
  // The test hands over a new object without adding a reference. `freed` is already true when
  // Notify returns, so Notify dropped the parameter's one reference after delivering it.
  app.Notify(mmtAskIssueItem, new TTrackedParam(QStringLiteral("520"), &freed));
  EXPECT_EQ(reader.seen, QStringLiteral("520"));
  EXPECT_TRUE(freed) << "nobody kept it";

  // A handler that keeps the parameter holds the only reference afterwards.
  freed = false;
  reader.keep = true;
  app.Notify(mmtAskIssueItem, new TTrackedParam(QStringLiteral("521"), &freed));
  EXPECT_FALSE(freed);
  // The reader's AddRef is the only reference left, so this Release frees the parameter.
  EXPECT_EQ(reader.kept->RefCount(), 1);
  Release(reader.kept);
  EXPECT_TRUE(freed);

  // Posted from a worker: freed on the main thread after the delivery.
  freed = false;
  reader.keep = false;
  // From a worker, the parameter lives until the posted delivery has run on the main thread;
  // WaitFor runs events until it is freed.
  std::thread([&] { app.Notify(mmtAskIssueItem, new TTrackedParam(QStringLiteral("522"), &freed)); }).join();
  ASSERT_TRUE(WaitFor([&] { return freed; }));
  EXPECT_EQ(reader.seen, QStringLiteral("522"));

  // Without subscribers it is freed all the same.
  app.Unsubscribe(&reader, &TParamReader::OnChange);
  freed = false;
  // With no subscribers left, the parameter is still freed before Notify returns.
  app.Notify(mmtAskIssueItem, new TTrackedParam(QString(), &freed));
  EXPECT_TRUE(freed);
}

}  // namespace
}  // namespace lumora
