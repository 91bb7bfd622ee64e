#include "system/singleinstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace lumora::sys {

namespace {

QString LockFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) {
    // The shared temporary folder: keep the users apart by name.
    folder = QDir::tempPath() + QStringLiteral("/lumora-locks-") + QString::number(::getuid());
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  return folder;
}

}  // namespace

TSingleInstance::TSingleInstance(const QString& name) {
  const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
  path_ = LockFolder() + QStringLiteral("/lumora-instance-") + QString::fromLatin1(digest) +
          QStringLiteral(".lock");
  encodedPath_ = QFile::encodeName(path_);
}

TSingleInstance::~TSingleInstance() { Release(); }

bool TSingleInstance::Acquire() {
  if (fd_ >= 0) return true;
  // Close-on-exec: a program started later (a browser, the updated client) must not keep
  // the lock alive after this process ends.
  const int fd = ::open(encodedPath_.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // flock() belongs to the open file, so a second handle of this same process is refused
  // just like another process.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void TSingleInstance::Release() {
  if (fd_ < 0) return;
  // The file stays: removing it would let a newcomer lock a fresh file while an old
  // waiter still locks the unlinked one.
  ::close(fd_);
  fd_ = -1;
}

}  // namespace lumora::sys
