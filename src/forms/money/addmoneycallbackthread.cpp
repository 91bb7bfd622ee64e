/*
 * Runs one background poll per top-up order, registered by order number in a table used on the
 * main thread, so a second Start for the same order is refused. Start copies the signed-in user's
 * name, password digest and the current timing into a new poller. DoWork then asks the platform
 * repeatedly on the worker. DoResult, back on the main thread, unregisters the order and writes
 * returned balances into the user record if that account is still signed in.
 */
#include "forms/money/addmoneycallbackthread.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <atomic>
#include <exception>

#include "app/application.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/accountstate.h"
#include "common/platform/platformclient.h"
#include "common/platform/userinfo.h"

namespace lumora {

namespace {

// These values are read once per Start, so SetTiming affects only pollers started afterwards.
std::atomic<int> gWaitMs{TAddMoneyCallbackThread::kWaitMs};
std::atomic<int> gBudgetMs{TAddMoneyCallbackThread::kBudgetMs};

// The running pollers by order number (main thread).
QHash<QString, TAddMoneyCallbackThread*>& Pollers() {
  static QHash<QString, TAddMoneyCallbackThread*> pollers;
  return pollers;
}

}  // namespace

TAddMoneyCallbackThread::TAddMoneyCallbackThread(QString orderNumber, QByteArray userName,
                                                 QByteArray passDigest, int waitMs, int budgetMs)
    : order_(std::move(orderNumber)),
      userName_(std::move(userName)),
      passDigest_(std::move(passDigest)),
      waitMs_(waitMs),
      budgetMs_(budgetMs) {}

TAddMoneyCallbackThread::~TAddMoneyCallbackThread() {
  // Freed without its result step (the application went first): not polling any more.
  if (Pollers().value(order_) == this) Pollers().remove(order_);
  WipeText(passDigest_);
}

bool TAddMoneyCallbackThread::Start(const QString& orderNumber) {
  if (Pollers().contains(orderNumber) || !TMyApplication::Instance()) return false;
  auto* poller = new TAddMoneyCallbackThread(orderNumber, ProgramUser().UserName, ProgramUser().PassDigest,
                                             gWaitMs.load(), gBudgetMs.load());
  Pollers().insert(orderNumber, poller);
  poller->TSignalThread::Start();
  return true;
}

void TAddMoneyCallbackThread::StopAll() {
  for (TAddMoneyCallbackThread* poller : Pollers()) poller->Stop();
}

bool TAddMoneyCallbackThread::IsPolling(const QString& orderNumber) {
  return Pollers().contains(orderNumber);
}

int TAddMoneyCallbackThread::Count() { return static_cast<int>(Pollers().size()); }

void TAddMoneyCallbackThread::SetTiming(int waitMs, int budgetMs) {
  gWaitMs = waitMs;
  gBudgetMs = budgetMs;
}

void TAddMoneyCallbackThread::DoWork() {
  QElapsedTimer clock;
  clock.start();
  // The budget is checked before each wait. With a 10 s wait and a 600 s budget, a check at 595 s
  // still leads to a question near 605 s.
  while (!Terminated() && clock.elapsed() <= budgetMs_) {
    // The wait comes before the question, so the first question is sent only after one full wait.
    // A true result from WaitSignal ends the poll without asking.
    if (WaitSignal(waitMs_) || Terminated()) return;
    try {
      ++questions_;
      TTopUpTips tips = AskTopUp(Platform(), userName_, passDigest_, order_);
      if (!tips.Success) {
        qDebug().noquote() << "top-up" << order_ << ":" << tips.Message;
        // An unsuccessful answer keeps polling. Only a Complete answer ends the loop early.
        continue;
      }
      if (tips.Complete) {
        tips_ = std::move(tips);
        Success = true;
        return;
      }
    } catch (const std::exception& e) {
      // Exceptions are logged and the loop carries on to the next wait.
      qDebug().noquote() << "top-up" << order_ << ":" << ExceptionMessage(e);
    }
  }
}

void TAddMoneyCallbackThread::DoResult() {
  Pollers().remove(order_);
  if (!Success) return;
  // The user record belongs to the main thread, and to the account that asked.
  TUserInfo& user = ProgramUser();
  // If another account has signed in meanwhile, its record is left alone.
  if (user.UserName != userName_) return;
  // Only the balances the reply carries are written.
  if (tips_.Balance) user.Balance = *tips_.Balance;
  if (tips_.LockedBalance) user.LockedBalance = *tips_.LockedBalance;
  if (TMyApplication* app = TMyApplication::Instance()) {
    app->Notify(mmtBalanceChanged);
    app->ShowBalance(user.Balance);
  }
}

}  // namespace lumora
