#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <any>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace lumora {

class TMyApplication;

// A thread with a stop flag and an auto-reset event, so that a polling worker can sleep
// between rounds and still end at once when asked to stop.
//
// The thread is started by Start() once the object is fully built; starting from a base
// constructor would let run() see a half-constructed worker.
class TSignalThread : public QThread {
 public:
  TSignalThread();
  ~TSignalThread() override;

  void Start() { start(); }

  // Sets the event; one waiter (now or later) wakes and resets it.
  void Signal();
  // Waits up to ms milliseconds (ms < 0: without limit); true when the event was set.
  bool WaitSignal(int ms);
  // Marks the thread terminated, sets its event and waits until run() has returned.
  // Called from the thread itself it only marks and signals.
  void StopAndWait();
  // Marks the thread terminated and sets its event; returns at once.
  void Stop();
  bool Terminated() const noexcept { return terminated_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::condition_variable signalled_;
  bool isSet_ = false;
  std::atomic<bool> terminated_{false};
};

// A worker whose work step runs on its own thread and whose result step runs on the main
// thread. When the work step ends the worker hands itself to the application object, which
// runs DoResult and then stops and frees the worker; nobody else frees it.
//
// A worker may name a context object (the window that started it). When that object is
// destroyed before the result step, the result step is skipped; the worker is still freed.
class TAsyncWorkSyncResultThread : public TSignalThread {
 public:
  explicit TAsyncWorkSyncResultThread(QObject* context = nullptr);
  ~TAsyncWorkSyncResultThread() override;

  // Main thread, at program end: tells every worker to stop and waits until each has
  // finished its work step, so that none is left running (or posting) once the application
  // object is gone. ms >= 0 bounds the whole wait; false when a worker was still running then.
  static bool WaitForAllWorkers(int ms = -1);
  // Any thread: marks every worker terminated and sets its event, without waiting.
  static void StopAllWorkers();
  // Whether a worker is still in its work step (one that WaitForAllWorkers left behind).
  static bool AnyWorkerRunning();

  bool Error = false;    // an exception ended the work step
  bool Success = false;  // the work's own result
  QString Message;

 protected:
  // Runs on the worker thread; touches only the worker's own fields and copies.
  virtual void DoWork() = 0;
  // Runs on the main thread, also after an exception (check Success).
  virtual void DoResult() {}

 private:
  friend class TMyApplication;
  void run() final;
  bool ResultWanted() const;

  bool hasContext_;
  QPointer<QObject> context_;
};

class TMyAnonymousThread;
using TThreadProc = std::function<void(TMyAnonymousThread& thread)>;

// The general-purpose worker behind TMyApplication::RunAsync: WorkProc on the worker thread,
// ResultProc on the main thread, and a few slots the two steps share besides Success and
// Message. The work step must not touch the context window: it may be gone meanwhile.
class TMyAnonymousThread : public TAsyncWorkSyncResultThread {
 public:
  TMyAnonymousThread(QObject* context, TThreadProc work, TThreadProc result);

  TThreadProc WorkProc;
  TThreadProc ResultProc;
  qint64 IntValue = 0;
  std::any ObjectValue;  // owned; freed with the worker when no result step took it
  void* PointerValue = nullptr;

 protected:
  void DoWork() override;
  void DoResult() override;
};

}  // namespace lumora
