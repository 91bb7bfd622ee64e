#pragma once

// A private home for one test: LUMORA_HOME, the program paths, the program-wide settings and
// the registry store all point into a scratch folder, and are put back afterwards.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "support/tempdir.h"
#include "system/registry.h"

namespace lumora::test {

class HomeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    hadHome_ = qEnvironmentVariableIsSet("LUMORA_HOME");
    savedHome_ = qgetenv("LUMORA_HOME");
    qputenv("LUMORA_HOME", QFile::encodeName(home()));
    InitProgramPaths(dir_.file(QStringLiteral("bin/lumora")));
    OpenProgramSettings();
    OpenUserSettings(QString());  // no account file from an earlier test
    sys::SetRegistryFile(registryFile());
  }

  void TearDown() override {
    sys::SetRegistryFile({});
    if (hadHome_) {
      qputenv("LUMORA_HOME", savedHome_);
    } else {
      qunsetenv("LUMORA_HOME");
    }
  }

  QString home() const { return dir_.file(QStringLiteral("home")); }
  QString registryFile() const { return dir_.file(QStringLiteral("config/lumora/registry.ini")); }

  static QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  TempDir dir_;

 private:
  bool hadHome_ = false;
  QByteArray savedHome_;
};

}  // namespace lumora::test
