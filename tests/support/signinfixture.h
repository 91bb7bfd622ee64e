#pragma once

// A signed-out program against the executable's shared lumora-sandbox for one test: per test
// a fresh home (the sandbox's client config.ini, LUMORA_HOME), registry and
// XDG_CONFIG_HOME, an application object, an empty user record and no login lock.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/platform/accountcalls.h"
#include "common/platform/accountstate.h"
#include "common/platform/hostlist.h"
#include "common/platform/userinfo.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/shops/shopstate.h"
#include "common/top/topcall.h"
#include "forms/login/loginlogic.h"
#include "gui/app/waitfor.h"
#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"
#include "support/tempdir.h"
#include "system/registry.h"

namespace lumora::test {

inline const QString kDealer = QStringLiteral("dealer@example.com");
inline const QString kSupplier = QStringLiteral("supplier@example.com");
inline const QString kMobileAccount = QStringLiteral("13800138000");
inline const QString kDemoPassword = QStringLiteral("demo1234");

class SignInFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_ = SharedSandbox::Get();
    ASSERT_TRUE(sandbox_) << SharedSandbox::StartError().toStdString();
    static const bool hostsAdded = [] {
      // The program's host list only grows; this executable talks to this one sandbox.
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('a'));
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('b'));
      return true;
    }();
    (void)hostsAdded;
    for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox_->setFault(host, "none"));

    savedHome_ = qgetenv("LUMORA_HOME");
    savedConfig_ = qgetenv("XDG_CONFIG_HOME");
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    // The sign-in and update locks live in the runtime folder; tests of other processes that
    // run at the same time sign the same demo accounts in, so each test gets its own.
    const QString runtime = dir_.file(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString home = dir_.file(QStringLiteral("home/"));
    QDir().mkpath(home);
    ASSERT_TRUE(QFile::copy(sandbox_->configFile(), home + QStringLiteral("config.ini")));
    qputenv("LUMORA_HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.file(QStringLiteral("config"))));
    sys::SetRegistryFile(dir_.file(QStringLiteral("config/lumora/registry.ini")));
    InitProgramPaths(home + QStringLiteral("lumora"));
    OpenProgramSettings();
    OpenUserSettings(QString());
    LoadTOPSettings(ProgramSettings());  // the program does it with its log switches

    ReleaseLoginLock();
    MessageBoxes::clearAnswers();
    ProgramUser() = TUserInfo();
    ProgramShops().Clear();
    SetCurrentShopNick(QString());
    SetShopsLoading(false);
    SetShopsLoaded(false);
    app_ = std::make_unique<TMyApplication>();
  }

  void TearDown() override {
    app_.reset();
    ReleaseLoginLock();
    MessageBoxes::clearAnswers();
    sys::SetRegistryFile({});
    qputenv("LUMORA_HOME", savedHome_);
    qputenv("XDG_CONFIG_HOME", savedConfig_);
    qputenv("XDG_RUNTIME_DIR", savedRuntime_);
  }

  // Changes the sandbox's state behind its back (accounts, settings), for the cases its demo
  // data does not have.
  static bool SandboxSql(const QByteArray& sql) { return SharedSandbox::Sql(sql); }

  static inline SandboxProcess* sandbox_ = nullptr;
  TempDir dir_;
  std::unique_ptr<TMyApplication> app_;

 private:
  QByteArray savedHome_;
  QByteArray savedConfig_;
  QByteArray savedRuntime_;
};

}  // namespace lumora::test
