#pragma once

#include <QString>

class QFile;

namespace lumora::sys {

// Shuts other writers out of an open file, as opening it without write sharing does:
// an exclusive lock on the open file, taken without waiting. False when another
// program (or another handle) holds it. Released when the file is closed.
bool LockFileExclusive(QFile& file);

// An exclusive lock on a folder (flock on the folder itself), waited for, held until the guard
// goes away. Serialises read-modify-write of the files in it that are replaced by renaming (the
// replaced file cannot carry the lock itself) without leaving a lock file beside them: other
// processes of the user and other handles in this process wait alike. The system drops it when
// the process dies.
class TFolderLock {
 public:
  explicit TFolderLock(const QString& folder);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  // False when the folder could not be opened or locked.
  bool Locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace lumora::sys
