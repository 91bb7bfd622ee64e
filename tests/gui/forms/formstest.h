#pragma once

// Helpers of the window tests: encoded test pictures, a private home for settings, and a
// shell opener that records what it was asked to open.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QStringList>

#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "support/tempdir.h"
#include "system/shell.h"

namespace lumora::test {

inline QByteArray Encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

inline QImage Filled(QSize size, QColor colour, QImage::Format format = QImage::Format_ARGB32) {
  QImage image(size, format);
  image.fill(colour);
  return image;
}

// Two 1 x 1 frames, black then white, a tenth of a second each, looping.
inline QByteArray TwoFrameGif() {
  return QByteArray::fromHex(
      "474946383961"                                 // GIF89a
      "0100 0100 80 00 00 000000 ffffff"             // 1 x 1; a table of two colours: black, white
      "21ff0b 4e45545343415045322e30 03 01 0000 00"  // NETSCAPE2.0: loop for ever
      "21f904 00 0a00 00 00"                         // a tenth of a second
      "2c 0000 0000 0100 0100 00 02 02 4401 00"      // one pixel of colour 0: clear, 0, end
      "21f904 00 0a00 00 00"                         //
      "2c 0000 0000 0100 0100 00 02 02 4c01 00"      // one pixel of colour 1
      "3b");
}

// LUMORA_HOME and the program-wide settings in a scratch folder for one test.
class PrivateHome {
 public:
  PrivateHome() : saved_(qgetenv("LUMORA_HOME")), had_(qEnvironmentVariableIsSet("LUMORA_HOME")) {
    qputenv("LUMORA_HOME", QFile::encodeName(dir_.file(QStringLiteral("home"))));
    InitProgramPaths(dir_.file(QStringLiteral("home/lumora")));
    OpenProgramSettings();
  }
  ~PrivateHome() {
    if (had_)
      qputenv("LUMORA_HOME", saved_);
    else
      qunsetenv("LUMORA_HOME");
  }
  QString file(const QString& name) const { return dir_.file(name); }

 private:
  TempDir dir_;
  QByteArray saved_;
  bool had_;
};

// Points ShellOpen at a script that appends each target to a file, one per line.
class ShellRecorder {
 public:
  ShellRecorder() {
    QFile script(dir_.file(QStringLiteral("open.sh")));
    script.open(QIODevice::WriteOnly);
    script.write(QByteArrayLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"") + QFile::encodeName(log()) +
                 "\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    sys::SetShellOpener(script.fileName());
  }
  ~ShellRecorder() { sys::SetShellOpener({}); }
  QString log() const { return dir_.file(QStringLiteral("opened.txt")); }
  QStringList Opened() const {
    QFile file(log());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

 private:
  TempDir dir_;
};

}  // namespace lumora::test
