#pragma once

// One publishing lock per shop and account folder: an in-process table (two windows of this
// program) plus an exclusive lock on a file in the account's folder (another process, such as
// lumora-cli). The system drops the file lock when the process dies, so a killed run never
// leaves its shop locked.

#include <QString>
#include <memory>

namespace lumora {

class TShopLock {
 public:
  ~TShopLock();
  TShopLock(const TShopLock&) = delete;
  TShopLock& operator=(const TShopLock&) = delete;

  // The lock of nick in accountDir, or nullptr with the message for the user when a run of
  // this or another process holds it (or the lock file cannot be opened).
  static std::unique_ptr<TShopLock> Acquire(const QString& accountDir, const QString& nick, QString& message);
  // True when some run (of any process) holds the lock now.
  static bool IsHeld(const QString& accountDir, const QString& nick);
  // The lock file of nick.
  static QString FilePath(const QString& accountDir, const QString& nick);

 private:
  TShopLock(QString key, int fd);
  QString key_;
  int fd_ = -1;
};

}  // namespace lumora
