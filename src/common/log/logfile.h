#pragma once

// One plain-text log file shared by every thread: opened at the first record and kept open
// with other writers shut out, appended to one whole record at a time under its own lock.
// Nothing that goes wrong here reaches the caller; it goes to the debugger output.

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>

class QFile;

namespace lumora {

class TLogFile {
 public:
  // defaultName: the file in the program's folder used until a path is set.
  // lockTag: the debugger-output tag under which a failure to open is reported.
  TLogFile(QString defaultName, QString lockTag);
  ~TLogFile();
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  // Closes the open file; the next record opens the new path. Empty: the default file.
  void SetPath(const QString& path);
  QString Path() const;

  // Appends the record in one piece. A failure to open is reported under the lock tag,
  // a failure to write under writeTag; either way false.
  bool Append(const QByteArray& record, const QString& writeTag);

 private:
  QString PathLocked() const;
  bool OpenLocked();

  mutable std::mutex mutex_;
  const QString defaultName_;
  const QString lockTag_;
  QString path_;
  std::unique_ptr<QFile> file_;
};

}  // namespace lumora
