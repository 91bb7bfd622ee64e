#pragma once

// A signed-out program against lumora-sandbox for one test: one sandbox per test executable,
// and per test a fresh home (the sandbox's client config.ini, LUMORA_HOME), registry and
// XDG_CONFIG_HOME, an application object, an empty user record and no login lock.

#include <gtest/gtest.h>
#include <sqlite3.h>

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
#include "support/tempdir.h"
#include "system/registry.h"

namespace lumora::test {

inline const QString kDealer = QStringLiteral("dealer@example.com");
inline const QString kSupplier = QStringLiteral("supplier@example.com");
inline const QString kMobileAccount = QStringLiteral("13800138000");
inline const QString kDemoPassword = QStringLiteral("demo1234");

class SignInFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!sandbox_) {
      sandbox_ = new SandboxProcess;
      if (!sandbox_->start()) return;
      // The program's host list only grows; this executable talks to this one sandbox.
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('a'));
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('b'));
    }
  }

  void SetUp() override {
    ASSERT_TRUE(sandbox_->isRunning()) << sandbox_->errorText().toStdString();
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
  // data does not have. The sandbox reads its database on every request.
  static bool SandboxSql(const QByteArray& sql) {
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(sandbox_->dataDir() + QStringLiteral("/sandbox.db"));
    bool ok = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
      sqlite3_busy_timeout(db, 5000);
      ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(db);
    return ok;
  }

  friend class SandboxStopper;
  static SandboxProcess* sandbox_;
  TempDir dir_;
  std::unique_ptr<TMyApplication> app_;

 private:
  QByteArray savedHome_;
  QByteArray savedConfig_;
  QByteArray savedRuntime_;
};

inline SandboxProcess* SignInFixture::sandbox_ = nullptr;

// Stops the sandbox when the tests of the executable have run, while the application exists.
class SandboxStopper : public ::testing::Environment {
 public:
  void TearDown() override {
    delete SignInFixture::sandbox_;
    SignInFixture::sandbox_ = nullptr;
  }
};

inline ::testing::Environment* const kSandboxStopper =
    ::testing::AddGlobalTestEnvironment(new SandboxStopper);

}  // namespace lumora::test
