#pragma once

// The lock that keeps one account from signing in twice on this machine ("lumora_" + account),
// program-wide: the login takes it, a failed attempt lets it go, a successful sign-in keeps it
// until the program ends. Main thread only.

#include <QString>

namespace lumora {

// False when another holder has the account: this process (a second handle) or another one.
bool TakeLoginLock(const QString& account);
// Lets the account go (a failed attempt, tests, and first thing when the program ends).
void ReleaseLoginLock();
// Whether this process holds the lock, and for which account.
bool HoldsLoginLock();
QString LoginLockAccount();

}  // namespace lumora
