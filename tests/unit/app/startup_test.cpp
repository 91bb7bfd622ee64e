// Start-up steps of the application object: home migration, log switches, platform hosts.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/log/platformlog.h"
#include "common/platform/hostlist.h"
#include "common/settings/settings.h"
#include "support/tempdir.h"
#include "system/registry.h"
#include "unit/app/printers.h"

namespace lumora {

namespace {

// The marker makes a missing file visible in the failure message instead of comparing as empty
// bytes.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first. The ASSERT only ends this helper, not the calling test.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// The registry store in a scratch folder, and two program folders: where the program ran
// before and where it runs now.
class HomeMigration : public ::testing::Test {
 protected:
  // The registry is redirected into the scratch folder. The old home gets a config.ini and two
  // users' files, one of them two folders deep, to test recursive copying.
  void SetUp() override {
    sys::SetRegistryFile(dir_.file(QStringLiteral("config/lumora/registry.ini")));
    oldHome_ = dir_.file(QStringLiteral("old")) + u'/';
    newHome_ = dir_.file(QStringLiteral("new")) + u'/';
    QDir().mkpath(oldHome_);
    QDir().mkpath(newHome_);
    WriteFile(oldHome_ + QStringLiteral("config.ini"), "[main]\r\nServerList=old\r\n");
    WriteFile(oldHome_ + QStringLiteral("users/alice@example.com/config.ini"), "alice");
    WriteFile(oldHome_ + QStringLiteral("users/bob/deep/notes.txt"), "bob");
  }
  void TearDown() override { sys::SetRegistryFile({}); }

  // Creates the key if needed and records a home folder and a version under it.
  static void Record(const QString& key, const QString& home, const QString& version) {
    sys::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(key, true));
    registry.WriteString(QStringLiteral("home"), home);
    registry.WriteString(QStringLiteral("version"), version);
  }
  // Reads only the newer key, so a case recorded under the older key shows that the migration
  // writes its result under the newer one.
  static QString Recorded(const QString& name) {
    sys::TRegistry registry;
    return registry.OpenKey(QStringLiteral("Software\\Quenditt\\lumora"), false) ? registry.ReadString(name)
                                                                                 : QString();
  }

  test::TempDir dir_;
  QString oldHome_, newHome_;
};

TEST_F(HomeMigration, SameFolderCopiesNothing) {
  Record(QStringLiteral("Software\\Quenditt\\lumora"), newHome_, QStringLiteral("1.07"));
  // The recorded home equals the current one, so nothing is copied and the recorded version stays
  // 1.07, not 1.09.
  EXPECT_EQ(MigrateHomeFrom(newHome_, QStringLiteral("1.09")), THomeMigration::Unchanged);
  EXPECT_FALSE(QFileInfo::exists(newHome_ + QStringLiteral("users")));
  EXPECT_FALSE(QFileInfo::exists(newHome_ + QStringLiteral("config.ini")));
  EXPECT_EQ(Recorded(QStringLiteral("version")), QStringLiteral("1.07")) << "nothing is written either";
}

TEST_F(HomeMigration, AnotherFolderCopiesUsersAndAMissingConfig) {
  struct TCase {
    const char* name;
    const char* recordedUnder;
    bool newHasConfig;
  };
  const TCase cases[] = {
      {"config.ini absent", "Software\\Quenditt\\lumora", false},
      {"config.ini present", "Software\\Quenditt\\lumora", true},
      {"recorded under the older key", "Software\\lumora", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The registry file and the new home are wiped for each case, so no case sees what the one
    // before it copied or recorded.
    QFile::remove(sys::RegistryFile());
    QDir(newHome_).removeRecursively();
    QDir().mkpath(newHome_);
    Record(QString::fromLatin1(c.recordedUnder), oldHome_, QStringLiteral("1.08"));
    if (c.newHasConfig) WriteFile(newHome_ + QStringLiteral("config.ini"), "[main]\r\nServerList=new\r\n");
    // A file the new folder already has is replaced by the one carried over.
    WriteFile(newHome_ + QStringLiteral("users/alice@example.com/config.ini"), "stale");

    EXPECT_EQ(MigrateHomeFrom(newHome_, QStringLiteral("1.09")), THomeMigration::Copied);

    EXPECT_EQ(ReadAll(newHome_ + QStringLiteral("users/alice@example.com/config.ini")), "alice");
    EXPECT_EQ(ReadAll(newHome_ + QStringLiteral("users/bob/deep/notes.txt")), "bob");
    // Qt reports the User bits for the current user, who owns these files, so owner-only files
    // show both the Owner and the User read/write bits.
    const QFile::Permissions ownerOnly =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    for (const char* copied :
         {"config.ini", "users/alice@example.com/config.ini", "users/bob/deep/notes.txt"})
      EXPECT_EQ(QFile::permissions(newHome_ + QLatin1String(copied)), ownerOnly) << copied;
    EXPECT_EQ(QFile::permissions(newHome_ + QStringLiteral("users/bob/deep")),
              ownerOnly | QFile::ExeOwner | QFile::ExeUser);
    EXPECT_EQ(ReadAll(newHome_ + QStringLiteral("config.ini")),
              c.newHasConfig ? QByteArray("[main]\r\nServerList=new\r\n")
                             : QByteArray("[main]\r\nServerList=old\r\n"));
    // Compared as a string, so the trailing slash of newHome_ must be kept.
    EXPECT_EQ(Recorded(QStringLiteral("home")), newHome_);
    EXPECT_EQ(Recorded(QStringLiteral("version")), QStringLiteral("1.09"));
    // The next start from the same folder is a plain start.
    EXPECT_EQ(MigrateHomeFrom(newHome_, QStringLiteral("1.09")), THomeMigration::Unchanged);
  }
}

TEST_F(HomeMigration, FirstRunRecordsTheFolderOnly) {
  // With no registry entry there is nothing to copy; the current folder and version are only
  // recorded.
  EXPECT_EQ(MigrateHomeFrom(newHome_, QStringLiteral("1.09")), THomeMigration::Recorded);
  EXPECT_EQ(Recorded(QStringLiteral("home")), newHome_);
  EXPECT_EQ(Recorded(QStringLiteral("version")), QStringLiteral("1.09"));
  EXPECT_FALSE(QFileInfo::exists(newHome_ + QStringLiteral("users")));
}

TEST_F(HomeMigration, APreviousFolderThatIsGoneIsRecordedOver) {
  Record(QStringLiteral("Software\\Quenditt\\lumora"), dir_.file(QStringLiteral("vanished/")),
         QStringLiteral("1.08"));
  // The recorded folder no longer exists, yet the result is still Copied. Nothing arrives, and
  // config.ini is not created.
  EXPECT_EQ(MigrateHomeFrom(newHome_, QStringLiteral("1.09")), THomeMigration::Copied);
  EXPECT_EQ(Recorded(QStringLiteral("home")), newHome_);
  EXPECT_FALSE(QFileInfo::exists(newHome_ + QStringLiteral("config.ini")));
}

TEST(LogSwitches, FilesAlwaysHandedOverAndSwitchesFromTheDebugSection) {
  struct TCase {
    const char* name;
    QByteArray ini;
    bool request, error;
  };
  // With no keys, request logging is off and error logging is on. Only the lmrapi keys in [debug]
  // change them, so the TOP keys leave the defaults.
  const TCase cases[] = {
      {"keys absent", "", false, true},
      {"both switched", "[debug]\r\nlmrapiLogRequest=1\r\nlmrapiLogError=0\r\n", true, false},
      {"TOP switches do not count", "[debug]\r\nTOPLogRequest=1\r\nTOPLogError=0\r\n", false, true},
  };
  // These settings are program-wide, so they are saved here and restored after the loop; an EXPECT
  // failure does not return early, so the restore always runs.
  const bool savedRequest = RequestLogEnabled(), savedError = ErrorLogEnabled();
  const QString savedRequestFile = RequestLogFile(), savedErrorFile = ErrorLogFile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    WriteFile(dir.file(QStringLiteral("config.ini")), c.ini);
    const QString logDir = dir.file(QStringLiteral("logs")) + u'/';
    ApplyLogSwitchesFrom(TSettings(dir.file(QStringLiteral("config.ini"))), logDir);
    EXPECT_EQ(RequestLogEnabled(), c.request);
    EXPECT_EQ(ErrorLogEnabled(), c.error);
    // The log files are set to lmrapi.log and lmrapi_error.log under logDir whatever the switches
    // say.
    EXPECT_EQ(RequestLogFile(), logDir + QStringLiteral("lmrapi.log"));
    EXPECT_EQ(ErrorLogFile(), logDir + QStringLiteral("lmrapi_error.log"));
  }
  SetRequestLogEnabled(savedRequest);
  SetErrorLogEnabled(savedError);
  SetRequestLogFile(savedRequestFile);
  SetErrorLogFile(savedErrorFile);
}

TEST(PlatformHosts, FromTheProgramSettings) {
  struct TCase {
    const char* name;
    QByteArray ini;
    std::vector<TPlatformHost> hosts;
  };
  // A non-empty ServerList wins over [hosts]; a missing port there means 80, and the space after
  // the comma is trimmed. An empty ServerList falls back to the PlatformHostN names, and an empty
  // file to the built-in hosts, both on port 1024.
  const TCase cases[] = {
      {"ServerList given",
       "[main]\r\nServerList=a.example:8080, b.example\r\n[hosts]\r\nPlatformHost1=x\r\n",
       {{"a.example", 8080}, {"b.example", 80}}},
      {"defaults named in the settings",
       "[main]\r\nServerList=\r\n[hosts]\r\nPlatformHost1=one.example\r\nPlatformHost2=two.example\r\n",
       {{"one.example", 1024}, {"two.example", 1024}}},
      {"built-in defaults", "", {{"api1.lumora.example", 1024}, {"api2.lumora.example", 1024}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    WriteFile(dir.file(QStringLiteral("config.ini")), c.ini);
    THostList hosts;
    LoadPlatformHostsFrom(TSettings(dir.file(QStringLiteral("config.ini"))), hosts);
    // The snapshot is compared in order; the PrintTo in printers.h prints each host as host:port
    // when this fails.
    EXPECT_EQ(hosts.Snapshot(), c.hosts);
  }
}

}  // namespace
}  // namespace lumora
