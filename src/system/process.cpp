#include "system/process.h"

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
  return process.startDetached();
}

bool MakeExecutable(const QString& path) {
  const QFile::Permissions permissions = QFile::permissions(path);
  return QFile::setPermissions(path, permissions | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup |
                                         QFile::ExeOther | QFile::ReadGroup | QFile::ReadOther);
}

void ExitProcessNow(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace lumora::sys
