/*
 * Holds at most one account lock for the process in a function-local static. A new lock replaces
 * the current holder only after it has been acquired.
 */
#include "app/loginlock.h"

#include <memory>

#include "system/singleinstance.h"

namespace lumora {

namespace {

struct TLoginLock {
  std::unique_ptr<sys::TSingleInstance> lock;
  QString account;
};

TLoginLock& Lock() {
  static TLoginLock lock;  // main thread only
  return lock;
}

}  // namespace

bool TakeLoginLock(const QString& account) {
  auto lock = std::make_unique<sys::TSingleInstance>(QStringLiteral("lumora_") + account);
  // On failure the new handle is destroyed here, and any lock already held stays in place.
  if (!lock->Acquire()) return false;
  Lock().lock = std::move(lock);
  Lock().account = account;
  return true;
}

void ReleaseLoginLock() {
  Lock().lock.reset();
  Lock().account.clear();
}

bool HoldsLoginLock() { return Lock().lock && Lock().lock->IsHeld(); }

QString LoginLockAccount() { return HoldsLoginLock() ? Lock().account : QString(); }

}  // namespace lumora
