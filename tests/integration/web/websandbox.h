#pragma once

// The executable's shared lumora-sandbox with the program settings opened on its client
// config (the web hosts and the CA file), and the web fault switches of the hosts a test uses
// turned off before it.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <initializer_list>

#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "support/sharedsandbox.h"
#include "support/tempdir.h"

namespace lumora::test {

class WebSandboxTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    SandboxProcess* sandbox = SharedSandbox::Get();
    if (!sandbox || opened_) return;
    qputenv("LUMORA_HOME", QFile::encodeName(sandbox->homeDir()));
    InitProgramPaths(sandbox->homeDir() + QStringLiteral("/lumora"));
    OpenProgramSettings();
    opened_ = true;
  }

  void SetUp() override {
    ASSERT_TRUE(SharedSandbox::Get()) << SharedSandbox::StartError().toStdString();
    for (const char* host :
         {"paipai", "qq_frame", "qq_check", "qq_captcha", "qq_login", "qq_login2", "item", "avatar"})
      Switch(host, "reset", 1);
  }

  // Sets a fault switch of a web host ("qq_frame", "fail", 2).
  static void Switch(const char* host, const char* name, int value) {
    SharedSandbox::Admin("/admin/web/fault",
                         {{"host", QString::fromLatin1(host)}, {QByteArray(name), QString::number(value)}});
  }

  static inline bool opened_ = false;
};

}  // namespace lumora::test
