/*
 * Both locks use flock: one is tried without waiting on an already open file, the other is waited
 * for on a folder opened read-only.
 */
#include "system/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

namespace lumora::sys {

bool LockFileExclusive(QFile& file) {
  const int fd = file.handle();
  return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

TFolderLock::TFolderLock(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  int result = 0;
  // A signal that interrupts the wait is retried; any other failure closes the descriptor and
  // leaves fd_ at -1, so Locked() is false.
  do {
    result = ::flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

TFolderLock::~TFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace lumora::sys
