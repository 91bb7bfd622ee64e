#pragma once

#include <QString>

class QFile;

namespace lumora::sys {

// Shuts other writers out of an open file, as opening it without write sharing does:
// an exclusive lock on the open file, taken without waiting. False when another
// program (or another handle) holds it. Released when the file is closed.
bool LockFileExclusive(QFile& file);

// An exclusive lock on a lock file (created owner-only when missing), waited for, held until
// the guard goes away. Serialises read-modify-write of a file that is replaced by renaming
// (the replaced file itself cannot carry the lock): other processes of the user and other
// handles in this process wait alike. The system drops it when the process dies.
class TFileLockGuard {
 public:
  explicit TFileLockGuard(const QString& lockPath);
  ~TFileLockGuard();
  TFileLockGuard(const TFileLockGuard&) = delete;
  TFileLockGuard& operator=(const TFileLockGuard&) = delete;

  // False when the lock file could not be opened or locked.
  bool Locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace lumora::sys
