#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <functional>

#include "app/threads.h"
#include "common/platform/tradecounts.h"

namespace lumora {

// Refreshes the order counts of the signed-in user. The work step loads them into the worker's
// own record; the result step, on the main thread, makes a successful record the program's
// OrderCounts and then runs the completion (while its owner exists).
class TRefreshTradeListThread : public TAsyncWorkSyncResultThread {
 public:
  using TCompletion = std::function<void(TRefreshTradeListThread& thread)>;

  // Main thread. Creates and starts a worker unless one is still running (a slow host would
  // otherwise stack refreshes, and their popups, up); null then.
  static TRefreshTradeListThread* Run(QObject* owner, TCompletion completion);
  // A refresh has been started and has not yet finished its result step.
  static bool Running();
  ~TRefreshTradeListThread() override;

  TCompletion Completion;
  QByteArray UserName;
  QByteArray PassDigest;
  TTradeCounts Counts;

 protected:
  void DoWork() override;
  void DoResult() override;

 private:
  TRefreshTradeListThread(QObject* owner, TCompletion completion);

  bool hasOwner_;
  QPointer<QObject> owner_;
};

}  // namespace lumora
