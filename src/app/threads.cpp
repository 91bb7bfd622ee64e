#include "app/threads.h"

#include <QDeadlineTimer>
#include <chrono>
#include <exception>
#include <mutex>
#include <set>

#include "app/application.h"
#include "common/base/exception.h"

namespace lumora {

TSignalThread::TSignalThread() = default;

TSignalThread::~TSignalThread() {
  // Destroying a running QThread aborts the process; a worker is always stopped first.
  if (isRunning()) StopAndWait();
}

void TSignalThread::Signal() {
  {
    std::lock_guard lock(mutex_);
    isSet_ = true;
  }
  signalled_.notify_one();
}

bool TSignalThread::WaitSignal(int ms) {
  std::unique_lock lock(mutex_);
  if (ms < 0) {
    signalled_.wait(lock, [this] { return isSet_; });
  } else if (!signalled_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return isSet_; })) {
    return false;
  }
  isSet_ = false;
  return true;
}

void TSignalThread::Stop() {
  terminated_.store(true, std::memory_order_release);
  Signal();
}

void TSignalThread::StopAndWait() {
  Stop();
  if (QThread::currentThread() != this) wait();
}

namespace {
std::mutex g_workersMutex;
std::set<TAsyncWorkSyncResultThread*> g_workers;
}  // namespace

TAsyncWorkSyncResultThread::TAsyncWorkSyncResultThread(QObject* context)
    : hasContext_(context != nullptr), context_(context) {
  std::lock_guard lock(g_workersMutex);
  g_workers.insert(this);
}

TAsyncWorkSyncResultThread::~TAsyncWorkSyncResultThread() {
  std::lock_guard lock(g_workersMutex);
  g_workers.erase(this);
}

bool TAsyncWorkSyncResultThread::WaitForAllWorkers(int ms) {
  // Workers are deleted only on the main thread, which is here: the snapshot stays valid.
  std::set<TAsyncWorkSyncResultThread*> workers;
  {
    std::lock_guard lock(g_workersMutex);
    workers = g_workers;
  }
  for (TAsyncWorkSyncResultThread* worker : workers) worker->Stop();
  const QDeadlineTimer deadline = ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms);
  bool allEnded = true;
  for (TAsyncWorkSyncResultThread* worker : workers) {
    if (!worker->wait(deadline)) allEnded = false;
  }
  return allEnded;
}

void TAsyncWorkSyncResultThread::StopAllWorkers() {
  std::lock_guard lock(g_workersMutex);
  for (TAsyncWorkSyncResultThread* worker : g_workers) worker->Stop();
}

bool TAsyncWorkSyncResultThread::AnyWorkerRunning() {
  std::lock_guard lock(g_workersMutex);
  for (const TAsyncWorkSyncResultThread* worker : g_workers) {
    if (worker->isRunning()) return true;
  }
  return false;
}

bool TAsyncWorkSyncResultThread::ResultWanted() const { return !hasContext_ || !context_.isNull(); }

void TAsyncWorkSyncResultThread::run() {
  Error = false;
  try {
    DoWork();
  } catch (const Exception& e) {
    Error = true;
    Success = false;
    Message = e.Message();
  } catch (const std::exception& e) {
    Error = true;
    Success = false;
    Message = QString::fromUtf8(e.what());
  } catch (...) {
    // Anything else would end the process from a worker thread; the result step is the
    // place where the window learns of the failure.
    Error = true;
    Success = false;
    Message = QStringLiteral("未知错误");
  }
  // From here on the main thread owns this object: nothing below may touch it.
  TMyApplication::PostToMainThread(this);
}

TMyAnonymousThread::TMyAnonymousThread(QObject* context, TThreadProc work, TThreadProc result)
    : TAsyncWorkSyncResultThread(context), WorkProc(std::move(work)), ResultProc(std::move(result)) {}

void TMyAnonymousThread::DoWork() {
  if (WorkProc) WorkProc(*this);
}

void TMyAnonymousThread::DoResult() {
  TAsyncWorkSyncResultThread::DoResult();
  if (ResultProc) ResultProc(*this);
}

}  // namespace lumora
