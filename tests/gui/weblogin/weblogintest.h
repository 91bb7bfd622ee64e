#pragma once

// A home for the sign-in dialog's tests: the sandbox's client config, an account folder for
// the saved web passwords, the application object for the workers, and the sign-in state of
// the sandbox reset.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "integration/web/taobaosandbox.h"
#include "support/tempdir.h"
#include "system/registry.h"

namespace lumora::test {

class WebLoginHome : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TaobaoSandbox::Start()) << SharedSandbox::StartError().toStdString();
    TaobaoSandbox::Reset();
    savedHome_ = qgetenv("LUMORA_HOME");
    savedConfig_ = qgetenv("XDG_CONFIG_HOME");
    const QString home = dir_.file(QStringLiteral("home/"));
    QDir().mkpath(home);
    ASSERT_TRUE(QFile::copy(SharedSandbox::Process().configFile(), home + QStringLiteral("config.ini")));
    qputenv("LUMORA_HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.file(QStringLiteral("config"))));
    sys::SetRegistryFile(dir_.file(QStringLiteral("config/lumora/registry.ini")));
    InitProgramPaths(home + QStringLiteral("lumora"));
    OpenProgramSettings();
    ASSERT_TRUE(OpenUserSettings(QStringLiteral("dealer@example.com")));
    app_ = std::make_unique<TMyApplication>();
    MessageBoxes::clearAnswers();
  }
  void TearDown() override {
    MessageBoxes::clearAnswers();
    app_.reset();
    sys::SetRegistryFile({});
    qputenv("LUMORA_HOME", savedHome_);
    qputenv("XDG_CONFIG_HOME", savedConfig_);
  }

  // Answers the next n message boxes with OK, so that none waits for a user.
  static void AnswerBoxes(int n = 8) {
    for (int i = 0; i < n; ++i) MessageBoxes::setNextAnswer(QMessageBox::Ok);
  }

  TempDir dir_;
  QByteArray savedHome_, savedConfig_;
  std::unique_ptr<TMyApplication> app_;
};

}  // namespace lumora::test
