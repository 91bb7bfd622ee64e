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

TFileLockGuard::TFileLockGuard(const QString& lockPath) {
  const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  int result = 0;
  do {
    result = ::flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

TFileLockGuard::~TFileLockGuard() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace lumora::sys
