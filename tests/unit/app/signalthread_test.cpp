// The stop signal of worker threads and the reference counting of objects handed between
// threads.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "app/refcounted.h"
#include "app/threads.h"

namespace lumora {
namespace {

// A polling worker as the top-up poller uses it: sleeps on its event between rounds.
class TPollingThread : public TSignalThread {
 public:
  // Atomic because run() writes these on the worker thread while the test thread reads them.
  std::atomic<int> rounds{0};
  std::atomic<bool> started{false};

 protected:
  void run() override {
    started = true;
    // Terminated is checked after every wake. A stop that signals the event therefore ends the
    // loop without waiting out the 60-second timeout.
    while (!Terminated()) {
      ++rounds;
      WaitSignal(60000);
    }
  }
};

TEST(SignalThread, WaitSignalTimesOutWhenNotSignalled) {
  TPollingThread t;  // not started: only the event is used
  // A timeout of 0 only polls. Neither call may see a signal, because Signal was never called.
  EXPECT_FALSE(t.WaitSignal(0));
  EXPECT_FALSE(t.WaitSignal(20));
}

TEST(SignalThread, EventResetsAfterOneWait) {
  TPollingThread t;
  t.Signal();
  EXPECT_TRUE(t.WaitSignal(0));
  EXPECT_FALSE(t.WaitSignal(0)) << "an auto-reset event wakes one wait only";
  t.Signal();
  t.Signal();
  EXPECT_TRUE(t.WaitSignal(1000));
  EXPECT_FALSE(t.WaitSignal(0)) << "two signals before a wait count once";
}

TEST(SignalThread, StopAndWaitEndsALongWaitAtOnce) {
  TPollingThread t;
  t.Start();
  QElapsedTimer clock;
  clock.start();
  while (!t.started && clock.elapsed() < 5000) QThread::msleep(1);
  ASSERT_TRUE(t.started);

  clock.restart();
  t.StopAndWait();
  // The worker sleeps for a minute per round; only the signal can end it this early.
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_TRUE(t.isFinished());
  EXPECT_TRUE(t.Terminated());
  // The first increment comes before the first wait, so any worker that ran counts at least one
  // round.
  EXPECT_GE(t.rounds.load(), 1);
}

class TCounted : public TRefCountedObject {
 public:
  explicit TCounted(int* destroyed) : destroyed_(destroyed) {}
  ~TCounted() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(RefCounted, LastReleaseFreesTheObject) {
  int destroyed = 0;
  auto* object = new TCounted(&destroyed);
  EXPECT_EQ(object->RefCount(), 1) << "the creator holds the first reference";
  // AddRef and Release return the new count: 1 goes to 2, then back to 1, and the object survives
  // until the count reaches 0.
  EXPECT_EQ(AddRef(object), 2);
  EXPECT_EQ(Release(object), 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(Release(object), 0);
  EXPECT_EQ(destroyed, 1);
}

TEST(RefCounted, NoneCountsZero) {
  EXPECT_EQ(AddRef(nullptr), 0);
  EXPECT_EQ(Release(nullptr), 0);
}

TEST(RefCounted, ReferencesTakenOnManyThreadsBalance) {
  int destroyed = 0;
  auto* object = new TCounted(&destroyed);
  std::vector<std::thread> threads;
  // Four threads each make 10000 AddRef/Release pairs. The creator's reference keeps the count at
  // 1 or more throughout, so no pair can free the object, and after the joins the count is exactly
  // 1.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([object] {
      for (int i = 0; i < 10000; ++i) {
        AddRef(object);
        Release(object);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(object->RefCount(), 1);
  EXPECT_EQ(destroyed, 0);
  Release(object);
  EXPECT_EQ(destroyed, 1);
}

TEST(RefCounted, FreeRefReleasesCountedAndDeletesOthers) {
  int destroyed = 0;
  auto* counted = new TCounted(&destroyed);
  AddRef(counted);
  FreeRef(counted);
  // AddRef made the count 2, and this FreeRef lowers it to 1.
  EXPECT_EQ(destroyed, 0) << "a counted object only loses one reference";
  FreeRef(counted);
  EXPECT_EQ(destroyed, 1);

  struct TPlain {
    int* destroyed;
    ~TPlain() { ++*destroyed; }
  };
  // TPlain is not a TRefCountedObject, so FreeRef deletes it outright and destroyed goes from 1 to
  // 2.
  FreeRef(new TPlain{&destroyed});
  EXPECT_EQ(destroyed, 2);
}

TEST(RefCounted, RefPtrDropsItsReference) {
  int destroyed = 0;
  auto* object = new TCounted(&destroyed);
  {
    // Share adds a reference, 1 to 2; the move passes it on without a change, and leaving the
    // block releases it, back to 1.
    auto shared = TRefPtr<TCounted>::Share(object);
    EXPECT_EQ(object->RefCount(), 2);
    auto moved = std::move(shared);
    EXPECT_EQ(object->RefCount(), 2);
  }
  EXPECT_EQ(object->RefCount(), 1);
  { auto adopted = TRefPtr<TCounted>::Adopt(object); }
  // Adopt took over the creator's reference without adding one, so the end of its scope freed the
  // object.
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace lumora
