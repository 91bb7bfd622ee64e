#include "system/filelock.h"

#include <sys/file.h>

#include <QFile>

namespace lumora::sys {

bool LockFileExclusive(QFile& file) {
  const int fd = file.handle();
  return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace lumora::sys
