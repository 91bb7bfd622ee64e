// Background workers: the work step on its own thread, the result step on the main thread,
// delivered through the application object in posting order.
#include <gtest/gtest.h>

#include <QObject>
#include <atomic>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/application.h"
#include "common/base/exception.h"
#include "gui/app/waitfor.h"

namespace lumora {
namespace {

// The fixture records its thread id when it is built, which happens on the test's thread, so step
// thread ids can be compared with the main thread.
class Workers : public ::testing::Test {
 protected:
  TMyApplication app;
  std::thread::id mainThread = std::this_thread::get_id();
};

// One row per way the work step can end, with the Error, Success and Message the result step
// should then see.
struct TFailureCase {
  const char* name;
  std::function<void(TMyAnonymousThread&)> work;
  bool error;
  bool success;
  QString message;
};

TEST_F(Workers, ResultStepRunsOnTheMainThreadWithTheWorkOutcome) {
  // An ordinary return keeps the work step's Success and Message. An Exception or a std::exception
  // sets Error, takes the exception's text, and forces Success to false even though the work step
  // set it first. Any other thrown value sets Error with a fixed message.
  const TFailureCase cases[] = {
      {"work succeeds",
       [](TMyAnonymousThread& t) {
         t.Success = true;
         t.Message = QStringLiteral("好");
       },
       false, true, QStringLiteral("好")},
      {"program exception",
       [](TMyAnonymousThread& t) {
         t.Success = true;
         throw Exception(QStringLiteral("网络错误"));
       },
       true, false, QStringLiteral("网络错误")},
      {"standard exception", [](TMyAnonymousThread&) { throw std::runtime_error("socket closed"); }, true,
       false, QStringLiteral("socket closed")},
      {"anything else thrown", [](TMyAnonymousThread&) { throw 42; }, true, false,
       QStringLiteral("未知错误")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QObject window;
    // This is atomic because the worker thread writes it and the main thread reads it after
    // `done`.
    std::atomic<std::thread::id> workThread{};
    std::thread::id resultThread{};
    bool done = false, error = false, success = false;
    QString message;
    // The work step runs on another thread and the result step on the main thread; `window` is the
    // context the result is tied to.
    app.RunAsync(
        &window,
        [&](TMyAnonymousThread& t) {
          workThread = std::this_thread::get_id();
          c.work(t);
        },
        [&](TMyAnonymousThread& t) {
          resultThread = std::this_thread::get_id();
          error = t.Error;
          success = t.Success;
          message = t.Message;
          done = true;
        });
    // `done` is set by the result step, which only runs while WaitFor turns the main thread's
    // event loop.
    ASSERT_TRUE(WaitFor([&] { return done; }));
    EXPECT_NE(workThread.load(), mainThread);
    EXPECT_EQ(resultThread, mainThread);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(success, c.success);
    EXPECT_EQ(message, c.message);
  }
}

// Counts its destructions so tests see that every worker is freed.
class TCountingWorker : public TAsyncWorkSyncResultThread {
 public:
  // A null gate lets the work finish at once. `results` and `destroyed` are counters owned by the
  // test.
  TCountingWorker(QObject* context, std::binary_semaphore* gate, int* results, int* destroyed)
      : TAsyncWorkSyncResultThread(context), gate_(gate), results_(results), destroyed_(destroyed) {}
  // The counter goes up only after StopAndWait, so when a test sees `destroyed` reach a value,
  // that worker's teardown has run through.
  ~TCountingWorker() override {
    StopAndWait();
    ++*destroyed_;
  }

 protected:
  // Blocking on the gate keeps the work running while the test deletes the window.
  void DoWork() override {
    if (gate_) gate_->acquire();
    Success = true;
  }
  void DoResult() override { ++*results_; }

 private:
  std::binary_semaphore* gate_;
  int* results_;
  int* destroyed_;
};

TEST_F(Workers, ResultIsDroppedWhenTheWindowIsGoneButTheWorkerIsFreed) {
  int results = 0, destroyed = 0;
  std::binary_semaphore gate(0);
  auto* window = new QObject;
  (new TCountingWorker(window, &gate, &results, &destroyed))->Start();
  // The expected counts: with its window deleted before the work ends, the worker's result step is
  // skipped (results stays 0), but the worker still deletes itself (destroyed becomes 1).
  delete window;  // closed while the work is still running
  gate.release();
  ASSERT_TRUE(WaitFor([&] { return destroyed == 1; }));
  EXPECT_EQ(results, 0);

  // The same worker with its window still open does run its result step.
  QObject open;
  (new TCountingWorker(&open, nullptr, &results, &destroyed))->Start();
  ASSERT_TRUE(WaitFor([&] { return destroyed == 2; }));
  EXPECT_EQ(results, 1);

  // Without a context the result step always runs.
  (new TCountingWorker(nullptr, nullptr, &results, &destroyed))->Start();
  ASSERT_TRUE(WaitFor([&] { return destroyed == 3; }));
  EXPECT_EQ(results, 2);
}

// `alive` is moved into the work step's captures, so `watch` expires only when the worker holding
// that lambda is destroyed.
TEST_F(Workers, RunAsyncDropsTheResultOfAClosedWindowAndFreesTheWorker) {
  std::binary_semaphore gate(0);
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  bool resultRan = false;
  auto* window = new QObject;
  app.RunAsync(
      window, [&gate, keep = std::move(alive)](TMyAnonymousThread&) { gate.acquire(); },
      [&](TMyAnonymousThread&) { resultRan = true; });
  delete window;
  gate.release();
  // The work step's captures live as long as the worker does.
  ASSERT_TRUE(WaitFor([&] { return watch.expired(); }));
  // Events that are already posted get delivered first, so resultRan staying false does not depend
  // on timing.
  DrainEvents();
  EXPECT_FALSE(resultRan);
}

// Appends its id to the shared order log and, when given a slot, records the thread it ran on.
class TRecordingTask : public TRunnable {
 public:
  TRecordingTask(std::vector<int>* order, int id, std::thread::id* ranOn)
      : order_(order), id_(id), ranOn_(ranOn) {}
  void Run(TMyApplication&) override {
    order_->push_back(id_);
    if (ranOn_) *ranOn_ = std::this_thread::get_id();
  }

 private:
  std::vector<int>* order_;
  int id_;
  std::thread::id* ranOn_;
};

// Logs notifications as 100 plus the type, so they cannot be confused with task ids 0 to 2 or the
// result's -1.
class TOrderSubscriber : public QObject {
 public:
  std::vector<int>* order = nullptr;
  void OnNotify(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
    order->push_back(100 + static_cast<int>(type));
  }
};

TEST_F(Workers, PostedTasksNotificationsAndResultsArriveInPostingOrder) {
  std::vector<int> order;
  TOrderSubscriber subscriber;
  subscriber.order = &order;
  app.Subscribe(&subscriber, &TOrderSubscriber::OnNotify);

  QObject window;
  bool done = false;
  app.RunAsync(
      &window,
      [&](TMyAnonymousThread&) {
        // The worker posts task i and then notification i. The expected {0, 100, 1, 101, 2, 102,
        // -1} shows that tasks, notifications and the result step come through one queue in
        // posting order.
        for (int i = 0; i < 3; ++i) {
          app.RunOnMainThread(new TRecordingTask(&order, i, nullptr));
          // The values 0 to 2 are used only as distinct message types.
          app.Notify(static_cast<TMulticastMessageType>(i));
        }
      },
      [&](TMyAnonymousThread&) {
        order.push_back(-1);
        done = true;
      });
  ASSERT_TRUE(WaitFor([&] { return done; }));
  EXPECT_EQ(order, (std::vector<int>{0, 100, 1, 101, 2, 102, -1}));
}

// Four threads each post 200 tasks with ids t*1000+i. Tasks from different threads may interleave,
// but each thread's ids must arrive in increasing order.
TEST_F(Workers, PostsFromManyThreadsKeepEachThreadsOrder) {
  constexpr int kThreads = 4, kEach = 200;
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) app.RunOnMainThread(new TRecordingTask(&order, t * 1000 + i, nullptr));
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE(WaitFor([&] { return order.size() == kThreads * kEach; }));
  std::vector<int> next(kThreads, 0);
  for (const int id : order) {
    // Example: id 2005 belongs to thread 2, and the check passes only if 2000 to 2004 came before
    // it, so next[2] is 5.
    const int t = id / 1000;
    EXPECT_EQ(id % 1000, next[t]++) << "thread " << t;
  }
}

TEST_F(Workers, RunOnMainThreadRunsAtOnceThereAndReleasesTheTask) {
  std::vector<int> order;
  std::thread::id ranOn{};
  auto* task = new TRecordingTask(&order, 7, &ranOn);
  AddRef(task);  // keep it observable after the program's reference is dropped
  // On the main thread, RunOnMainThread runs the task before it returns.
  app.RunOnMainThread(task);
  EXPECT_EQ(order, std::vector<int>{7}) << "no event loop needed on the main thread";
  EXPECT_EQ(ranOn, mainThread);
  // After Run, only the test's AddRef is left; RunOnMainThread has dropped its own reference.
  EXPECT_EQ(task->RefCount(), 1);
  Release(task);

  // From a worker the task runs later, on the main thread.
  ranOn = {};
  std::thread([&] { app.RunOnMainThread(new TRecordingTask(&order, 8, &ranOn)); }).join();
  // The worker has been joined, but the task was only posted; it runs once WaitFor turns the event
  // loop.
  EXPECT_EQ(order.size(), 1u);
  ASSERT_TRUE(WaitFor([&] { return order.size() == 2; }));
  EXPECT_EQ(ranOn, mainThread);
}

// Throws from Run and sets *freed in its destructor, so a test sees it released despite the throw.
class TThrowingTask : public TRunnable {
 public:
  explicit TThrowingTask(bool* freed) : freed_(freed) {}
  ~TThrowingTask() override { *freed_ = true; }
  void Run(TMyApplication&) override { throw Exception(QStringLiteral("task failed")); }

 private:
  bool* freed_;
};

TEST_F(Workers, AThrowingResultStepDoesNotStopLaterDeliveries) {
  std::vector<int> order;
  bool taskFreed = false;
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  QObject window;
  // The throwing task is posted ahead of task 1. The final order {1, 2} shows that neither that
  // throw nor the throwing result step below stopped later deliveries.
  std::thread([&] {
    app.RunOnMainThread(new TThrowingTask(&taskFreed));
    app.RunOnMainThread(new TRecordingTask(&order, 1, nullptr));
  }).join();
  // The result step throws; `watch` expiring shows the worker was freed all the same.
  app.RunAsync(
      &window, [keep = std::move(alive)](TMyAnonymousThread&) {},
      [](TMyAnonymousThread&) { throw std::runtime_error("result failed"); });
  ASSERT_TRUE(WaitFor([&] { return watch.expired(); }))
      << "the worker is freed although its result step threw";
  EXPECT_TRUE(taskFreed);
  std::thread([&] { app.RunOnMainThread(new TRecordingTask(&order, 2, nullptr)); }).join();
  ASSERT_TRUE(WaitFor([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// No event loop runs inside this scope, so the posted task and the finished worker are still
// waiting when the application object is destroyed.
TEST(WorkersWithoutApplication, PostedWorkIsFreedWhenTheApplicationEnds) {
  bool taskFreed = false;
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  {
    TMyApplication app;
    std::binary_semaphore posted(0);
    std::thread([&] {
      app.RunOnMainThread(new TThrowingTask(&taskFreed));
      posted.release();
    }).join();
    posted.acquire();
    bool resultRan = false;
    QObject window;
    auto* worker = app.RunAsync(
        &window, [keep = std::move(alive)](TMyAnonymousThread&) {},
        [&](TMyAnonymousThread&) { resultRan = true; });
    worker->wait();  // finished and posted, not delivered: no event loop ran
    EXPECT_FALSE(resultRan);
  }
  EXPECT_TRUE(taskFreed) << "an undelivered task loses its reference";
  EXPECT_TRUE(watch.expired()) << "an undelivered worker is freed";
}

}  // namespace
}  // namespace lumora

namespace lumora {
namespace {

// Quitting while a worker is still in its work step: the application object waits for it
// and frees it without running its result step (a worker posting to a destroyed object, or
// deleted while running, ends the process).
TEST(WorkersAtExit, ApplicationEndWaitsForWorkersStillWorking) {
  // Atomic because it is set on the worker thread and read after the application object is gone.
  std::atomic<bool> finished{false};
  bool resultRan = false;
  {
    TMyApplication app;
    // The context is null, so the result step is not tied to any window. The 300 ms sleep keeps
    // the work running when the application leaves scope: `finished` being true afterwards shows
    // the destructor waited, and resultRan being false shows the result step never ran.
    app.RunAsync(
        nullptr,
        [&](TMyAnonymousThread&) {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          finished = true;
        },
        [&](TMyAnonymousThread&) { resultRan = true; });
  }
  EXPECT_TRUE(finished.load());
  EXPECT_FALSE(resultRan);
}

}  // namespace
}  // namespace lumora
