#include "app/refreshtradelistthread.h"

#include "common/base/report.h"
#include "common/platform/accountstate.h"

namespace lumora {

namespace {

// Main thread only: set by Run, cleared by the result step (which every started worker gets,
// also after an exception, and which the application runs before freeing the worker).
bool refreshRunning = false;

}  // namespace

TRefreshTradeListThread::TRefreshTradeListThread(QObject* owner, TCompletion completion)
    : Completion(std::move(completion)),
      UserName(ProgramUser().UserName),
      PassDigest(ProgramUser().PassDigest),
      hasOwner_(owner != nullptr),
      owner_(owner) {}

TRefreshTradeListThread* TRefreshTradeListThread::Run(QObject* owner, TCompletion completion) {
  if (refreshRunning) return nullptr;
  refreshRunning = true;
  auto* thread = new TRefreshTradeListThread(owner, std::move(completion));
  thread->Start();
  return thread;
}

// Workers are freed on the main thread; one freed without its result step (at program end)
// must not leave the next sign-in without refreshes either.
TRefreshTradeListThread::~TRefreshTradeListThread() { refreshRunning = false; }

bool TRefreshTradeListThread::Running() { return refreshRunning; }

void TRefreshTradeListThread::DoWork() {
  try {
    Success = LoadTradeCounts(UserName, PassDigest, Counts, Message);
  } catch (const std::exception& e) {
    Success = false;
    Message = QStringLiteral("刷新订单数量失败：") + ExceptionMessage(e);
  }
}

void TRefreshTradeListThread::DoResult() {
  refreshRunning = false;
  if (Success) OrderCounts() = Counts;
  if (Completion && (!hasOwner_ || owner_)) Completion(*this);
}

}  // namespace lumora
