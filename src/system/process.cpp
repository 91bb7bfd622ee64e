/*
 * Helpers over QProcess, file permissions and the Linux /proc file system. The two /proc readers
 * return -1 when the information cannot be read.
 */
#include "system/process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <cstdlib>

namespace lumora::sys {

bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingDir) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
  // startDetached launches the child and returns at once; the local QProcess going out of scope
  // does not end the child.
  return process.startDetached();
}

bool MakeExecutable(const QString& path) {
  const QFile::Permissions permissions = QFile::permissions(path);
  // Execute for everyone and read for group and others are added to the existing bits; write bits
  // stay as they were.
  return QFile::setPermissions(path, permissions | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup |
                                         QFile::ExeOther | QFile::ReadGroup | QFile::ReadOther);
}

void ExitProcessNow(int code) {
  // Every C stream is flushed here, because _Exit skips atexit handlers, static destructors and
  // stream flushing.
  std::fflush(nullptr);
  std::_Exit(code);
}

qint64 ResidentMemoryKb() {
  QFile file(QStringLiteral("/proc/self/status"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray name("VmRSS:");
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (!line.startsWith(name)) continue;
    bool ok = false;
    // A line such as "VmRSS:    123456 kB" yields 123456: the text after the label is trimmed and
    // its first space-separated word is parsed.
    const qint64 kb = line.mid(name.size()).trimmed().split(' ').value(0).toLongLong(&ok);
    return ok ? kb : -1;
  }
  return -1;
}

int ChildProcessesNamed(const QString& prefix) {
  const QDir tasks(QStringLiteral("/proc/self/task"));
  if (!tasks.exists()) return -1;
  int count = 0;
  // Children are listed per thread in each task's children file, and a child counts when its
  // command name starts with prefix. A child whose comm file cannot be opened is skipped, but an
  // unreadable children file makes the whole result -1.
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile children(tasks.filePath(task + QStringLiteral("/children")));
    if (!children.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& pid : children.readAll().split(' ')) {
      if (pid.trimmed().isEmpty()) continue;
      QFile comm(QStringLiteral("/proc/") + QString::fromLatin1(pid.trimmed()) + QStringLiteral("/comm"));
      if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).startsWith(prefix)) ++count;
    }
  }
  return count;
}

}  // namespace lumora::sys
