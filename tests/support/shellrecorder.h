#pragma once

// Stands in for the desktop's opener: every address the program opens with the shell is
// appended to a file, one per line.

#include <QFile>
#include <QString>
#include <QStringList>

#include "gui/app/waitfor.h"
#include "system/shell.h"

namespace lumora::test {

class ShellRecorder {
 public:
  explicit ShellRecorder(const QString& folder)
      : script_(folder + QStringLiteral("/opener.sh")), log_(folder + QStringLiteral("/opened.txt")) {
    QFile file(script_);
    if (file.open(QIODevice::WriteOnly)) {
      file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + QFile::encodeName(log_) + "\"\n");
      file.close();
      file.setPermissions(file.permissions() | QFile::ExeOwner);
    }
    sys::SetShellOpener(script_);
  }
  ~ShellRecorder() { sys::SetShellOpener({}); }
  ShellRecorder(const ShellRecorder&) = delete;
  ShellRecorder& operator=(const ShellRecorder&) = delete;

  QStringList Opened() const {
    QFile file(log_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return lines;
  }
  // Waits until count addresses were opened.
  bool WaitForOpened(int count, int timeoutMs = 5000) const {
    return WaitFor([&] { return Opened().size() >= count; }, timeoutMs);
  }

 private:
  QString script_;
  QString log_;
};

}  // namespace lumora::test
