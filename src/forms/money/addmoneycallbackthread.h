#pragma once

// The completion poller of a pending top-up: a worker of its own that asks the platform
// ("/exe/saving_tips") about one order number every ten seconds for at most ten minutes, until
// the amount has arrived. Then, on the main thread, the balance the reply carries goes into the
// user record, mmtBalanceChanged is announced and the balance balloon shown. No message when it
// gives up; its errors go to the debug output only.
//
// One poller per order number. The application's quit stops them with every other worker
// (TAsyncWorkSyncResultThread::StopAllWorkers); a sign-out calls StopAll. Each frees itself
// once it has ended.

#include <QByteArray>
#include <QString>

#include "app/threads.h"
#include "common/money/topup.h"

namespace lumora {

class TAddMoneyCallbackThread : public TAsyncWorkSyncResultThread {
 public:
  // The wait before each question and the whole budget, in milliseconds.
  static constexpr int kWaitMs = 10000;
  static constexpr int kBudgetMs = 600000;

  // Main thread: starts the poller of the signed-in user for the order number; false when one
  // polls that order already (or there is no application object to finish it).
  static bool Start(const QString& orderNumber);
  // Main thread: tells every poller to stop (at sign-out); they end at once.
  static void StopAll();
  // Main thread: whether a poller runs for the order; how many run.
  static bool IsPolling(const QString& orderNumber);
  static int Count();
  // The timing of the pollers started from now on (tests shorten the wait).
  static void SetTiming(int waitMs, int budgetMs);

  ~TAddMoneyCallbackThread() override;

  // The questions this poller has sent.
  int Questions() const { return questions_; }

 protected:
  void DoWork() override;
  void DoResult() override;

 private:
  TAddMoneyCallbackThread(QString orderNumber, QByteArray userName, QByteArray passDigest, int waitMs,
                          int budgetMs);

  QString order_;
  QByteArray userName_;
  QByteArray passDigest_;
  int waitMs_;
  int budgetMs_;
  int questions_ = 0;
  TTopUpTips tips_;
};

}  // namespace lumora
