/*
 * Grants one publishing lock per lock-file path in two layers: a set of paths held in this
 * process, then a non-blocking exclusive flock on the file for other processes. Acquire does both
 * under one mutex, so a concurrent Acquire or release cannot slip between the set check and the
 * file lock. The returned object owns the descriptor. Its destructor closes it, which drops the
 * flock, and then removes the path from the set.
 */
#include "common/distribution/shoplock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <mutex>

namespace lumora {

namespace {

// Guards HeldKeys. It is held through the open and flock in Acquire, and again in the destructor.
std::mutex tableMutex;
QSet<QString>& HeldKeys() {
  static QSet<QString> keys;
  return keys;
}

QString BusyMessage(const QString& nick) {
  return QStringLiteral("店铺“") + nick +
         QStringLiteral("”正在铺货（另一个铺货窗口或命令行），请等它完成后再试。");
}

}  // namespace

QString TShopLock::FilePath(const QString& accountDir, const QString& nick) {
  // Nicks that differ only in ASCII letter case are the same shop.
  const QByteArray name = nick.toLower().toUtf8().toPercentEncoding();
  return QDir(accountDir)
      .filePath(QStringLiteral("publish-") + QString::fromLatin1(name) + QStringLiteral(".lock"));
}

TShopLock::TShopLock(QString key, int fd) : key_(std::move(key)), fd_(fd) {}

TShopLock::~TShopLock() {
  ::close(fd_);  // drops the file lock
  std::lock_guard lock(tableMutex);
  HeldKeys().remove(key_);
}

std::unique_ptr<TShopLock> TShopLock::Acquire(const QString& accountDir, const QString& nick,
                                              QString& message) {
  const QString path = FilePath(accountDir, nick);
  std::lock_guard lock(tableMutex);
  if (HeldKeys().contains(path)) {
    message = BusyMessage(nick);
    return nullptr;
  }
  QDir().mkpath(accountDir);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    message = QStringLiteral("无法打开铺货锁文件：") + path;
    return nullptr;
  }
  // LOCK_NB makes a busy shop fail at once with the busy message instead of blocking the caller.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    message = BusyMessage(nick);
    return nullptr;
  }
  HeldKeys().insert(path);
  return std::unique_ptr<TShopLock>(new TShopLock(path, fd));
}

bool TShopLock::IsHeld(const QString& accountDir, const QString& nick) {
  QString message;
  // The probe takes the lock and then drops it when the temporary is destroyed at the end of this
  // statement.
  return Acquire(accountDir, nick, message) == nullptr;
}

}  // namespace lumora
