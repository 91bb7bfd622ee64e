#pragma once

#include <QString>
#include <QTemporaryDir>

namespace lumora::test {

// A fresh folder for one test; LUMORA_HOME and the XDG folders can be pointed into it.
class TempDir {
 public:
  TempDir();
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
};

}  // namespace lumora::test
