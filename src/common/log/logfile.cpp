/*
 * Implements TLogFile with one mutex over the path and the open file, so SetPath, Path and Append
 * never race. The file is opened lazily inside Append. OpenLocked prepares the file in a local
 * pointer and stores it only after the open, the lock and the owner-only permissions all succeed.
 * Any failure is reported and leaves file_ empty, so the next Append tries again from the start.
 */
#include "common/log/logfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "common/base/exception.h"
#include "common/base/report.h"
#include "system/filelock.h"
#include "system/ownerfiles.h"

namespace lumora {

namespace {

// A log file is written by one program at a time.
bool ShutOutOtherWriters(QFile& file) { return sys::LockFileExclusive(file); }

Exception OpenError(const QString& path, const QString& reason) {
  return Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason));
}

}  // namespace

TLogFile::TLogFile(QString defaultName, QString lockTag)
    : defaultName_(std::move(defaultName)), lockTag_(std::move(lockTag)) {}

TLogFile::~TLogFile() = default;

void TLogFile::SetPath(const QString& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Resetting closes the file and releases its lock before the path changes, so the next Append
  // reopens under the new path.
  file_.reset();
  path_ = path;
}

QString TLogFile::Path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return PathLocked();
}

QString TLogFile::PathLocked() const {
  if (!path_.isEmpty()) return path_;
  // Without an application object the bare default name is used, which QFile resolves against the
  // current directory.
  const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  return folder.isEmpty() ? defaultName_ : folder + u'/' + defaultName_;
}

bool TLogFile::OpenLocked() {
  if (file_) return true;
  const QString path = PathLocked();
  auto file = std::make_unique<QFile>(path);
  try {
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
      throw OpenError(path, file->errorString());
    if (!ShutOutOtherWriters(*file))
      throw OpenError(path, QStringLiteral("The file is being used by another process."));
    // Requests and replies are in there: for the owner's eyes only.
    file->setPermissions(sys::kOwnerOnlyFile);
  } catch (const std::exception& e) {
    ReportException(lockTag_, e);
    return false;
  }
  file_ = std::move(file);
  return true;
}

bool TLogFile::Append(const QByteArray& record, const QString& writeTag) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!OpenLocked()) return false;
  try {
    // In unbuffered mode the record goes to the system in a single write, and a short count is
    // treated as failure.
    if (file_->write(record) != record.size())
      throw Exception(QStringLiteral("Error writing \"%1\". %2")
                          .arg(QDir::toNativeSeparators(file_->fileName()), file_->errorString()));
  } catch (const std::exception& e) {
    // Reopen at the next record rather than keep writing to a broken stream.
    file_.reset();
    ReportException(writeTag, e);
    return false;
  }
  return true;
}

}  // namespace lumora
