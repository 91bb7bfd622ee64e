// Files that survive a kill: a child process rewrites config.ini, the account's settings, the
// registry file and the publishing journal through the program's own writers, many times, and
// is killed with SIGKILL at random moments. Afterwards every file must be a whole version the
// child wrote (the last one it finished, or the one it was committing), readable by the
// program's readers, owner-only; the program must start with them. Two processes adding keys to
// one settings file at once must lose none.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "common/distribution/journal.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "integration/killsafe/killsafeversions.h"
#include "support/clirunner.h"
#include "support/tempdir.h"
#include "support/testmain.h"
#include "system/inifile.h"
#include "system/registry.h"

namespace lumora {
namespace {

const QString kAccount = QStringLiteral("killsafe@example.com");
const QString kProgramKey = QStringLiteral("Software\\Quenditt\\lumora");

// Rounds of kills: LUMORA_KILLSAFE_ROUNDS, 12 unless set; the seed: LUMORA_KILLSAFE_SEED, or
// a new one (printed).
int Rounds() {
  return qEnvironmentVariableIsSet("LUMORA_KILLSAFE_ROUNDS")
             ? qEnvironmentVariableIntValue("LUMORA_KILLSAFE_ROUNDS")
             : 12;
}

QString ChildProgram() {
  return test::BuildDir() + QStringLiteral("/tests/integration/killsafe/lumora-killsafe-child");
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A child of this test, started with the test's home and registry folders.
class Child {
 public:
  Child(const QStringList& args, const QString& configHome) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process_.setProcessEnvironment(env);
    process_.start(ChildProgram(), args);
  }
  ~Child() {
    if (process_.state() != QProcess::NotRunning) Kill();
  }
  bool Started() { return process_.waitForStarted(10000); }
  // Waits until the child has printed a line starting with prefix; false when it ended first.
  bool WaitFor(const QByteArray& prefix) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
      Collect();
      for (const QByteArray& line : out_.split('\n'))
        if (line.startsWith(prefix)) return true;
      if (process_.state() == QProcess::NotRunning) return false;
      process_.waitForReadyRead(100);
    }
    return false;
  }
  void Kill() {
    ::kill(pid_t(process_.processId()), SIGKILL);
    process_.waitForFinished(10000);
    Collect();
  }
  bool Finish() {
    const bool ended = process_.waitForFinished(60000);
    Collect();
    return ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
  }
  // The number of the last complete line "<what> n"; -1 when there is none.
  int Last(const QByteArray& what) const {
    int last = -1;
    for (const QByteArray& line : out_.left(out_.lastIndexOf('\n') + 1).split('\n')) {
      const QByteArrayList parts = line.split(' ');
      if (parts.size() == 2 && parts[0] == what) last = parts[1].toInt();
    }
    return last;
  }
  QByteArray Errors() { return process_.readAllStandardError(); }

 private:
  void Collect() { out_ += process_.readAllStandardOutput(); }
  QProcess process_;
  QByteArray out_;
};

class KillSafeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHome_ = qgetenv("LUMORA_HOME");
    savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
    home_ = home_dir_.path() + QStringLiteral("/home");
    configHome_ = home_dir_.path() + QStringLiteral("/xdg");
    ASSERT_TRUE(QDir().mkpath(home_));
    qputenv("LUMORA_HOME", QFile::encodeName(home_));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome_));
    InitProgramPaths(QDir(home_).filePath(QStringLiteral("lumora")));
    OpenProgramSettings();
    ASSERT_TRUE(OpenUserSettings(kAccount));
    sys::SetRegistryFile(RegistryFile());
  }
  void TearDown() override {
    sys::SetRegistryFile({});
    qputenv("LUMORA_HOME", savedHome_);
    qputenv("XDG_CONFIG_HOME", savedConfigHome_);
  }

  QString ConfigFile() const { return home_ + QStringLiteral("/config.ini"); }
  QString AccountFile() const {
    return home_ + QStringLiteral("/users/") + kAccount + QStringLiteral("/config.ini");
  }
  QString RegistryFile() const { return configHome_ + QStringLiteral("/lumora/registry.ini"); }

  test::TempDir home_dir_;
  QString home_, configHome_;
  QByteArray savedHome_, savedConfigHome_;
};

// What the program's own readers make of each file.
QByteArray ProgramReads(const QString& which) {
  if (which == QLatin1String("config"))
    return ProgramSettings().ReadString(test::kKillSafeSection, test::kKillSafeKey).toUtf8();
  if (which == QLatin1String("account"))
    return UserSettings().ReadString(test::kKillSafeSection, test::kKillSafeKey).toUtf8();
  return ReadProgramValue(test::kKillSafeKey).toUtf8();
}

TEST_F(KillSafeFiles, SettingsAndRegistryAreWholeAfterEveryKill) {
  // Version 0 of each file, beside values the rewrites must never lose.
  TSettings program = ProgramSettings();
  TSettings user = UserSettings();
  ASSERT_TRUE(program.WriteString(QStringLiteral("network"), QStringLiteral("ServerList"),
                                  QStringLiteral("127.0.0.1:9")));
  ASSERT_TRUE(user.WriteString(QStringLiteral("login"), QStringLiteral("kept"),
                               QStringLiteral("a value before the rewrites")));
  WriteProgramValue(QStringLiteral("home"), home_);
  const QString initial = QString::fromLatin1(test::KillSafeValue(0));
  ASSERT_TRUE(program.WriteString(test::kKillSafeSection, test::kKillSafeKey, initial));
  ASSERT_TRUE(user.WriteString(test::kKillSafeSection, test::kKillSafeKey, initial));
  WriteProgramValue(test::kKillSafeKey, initial);

  struct TFile {
    QString name;
    QString path;
    QByteArray base;  // version 0 as the program wrote it
    int version = 0;  // the version the file holds now
  };
  TFile files[] = {{"config", ConfigFile(), {}, 0},
                   {"account", AccountFile(), {}, 0},
                   {"registry", RegistryFile(), {}, 0}};
  for (TFile& f : files) {
    f.base = ReadAll(f.path);
    ASSERT_TRUE(f.base.contains(test::KillSafeValue(0))) << f.path.toStdString();
  }

  QRandomGenerator random(test::RandomSeed("LUMORA_KILLSAFE_SEED"));
  int newer = 0;
  for (int round = 0; round < Rounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int first = 1;
    for (const TFile& f : files) first = qMax(first, f.version + 1);
    Child child({QStringLiteral("rewrite"), home_, kAccount, QString::number(first)}, configHome_);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor("config")) << child.Errors().toStdString();
    std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(40000)));
    child.Kill();
    for (TFile& f : files) {
      SCOPED_TRACE(f.name.toStdString());
      const QByteArray bytes = ReadAll(f.path);
      ASSERT_FALSE(bytes.isEmpty());
      // The last version finished, and the one that may have been committed when the kill came.
      const int printed = child.Last(f.name.toLatin1());
      const int last = printed < 0 ? f.version : printed;
      const int next = printed < 0 ? first : printed + 1;
      // The whole file is version 0 with only the rewritten value changed.
      const QByteArray value = ProgramReads(f.name);
      const std::optional<int> version = test::KillSafeVersion(value);
      ASSERT_TRUE(version.has_value()) << "the program reads a version the child never wrote";
      EXPECT_TRUE(*version == last || *version == next)
          << "version " << *version << ", last finished " << last << ", next " << next;
      QByteArray expected = f.base;
      expected.replace(test::KillSafeValue(0), test::KillSafeValue(*version));
      EXPECT_EQ(bytes, expected);
      struct stat st {};
      ASSERT_EQ(::stat(QFile::encodeName(f.path).constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      if (*version > last) ++newer;
      f.version = *version;
    }
    EXPECT_EQ(program.ReadString(QStringLiteral("network"), QStringLiteral("ServerList")),
              QStringLiteral("127.0.0.1:9"));
    EXPECT_EQ(user.ReadString(QStringLiteral("login"), QStringLiteral("kept")),
              QStringLiteral("a value before the rewrites"));
    EXPECT_EQ(ReadProgramValue(QStringLiteral("home")), home_);
  }
  std::printf("kill-safety: %d rounds, %d files caught with the version being committed\n", Rounds(), newer);
  // The next write of each file (here, after the last kill).
  ASSERT_TRUE(program.WriteString(QStringLiteral("network"), QStringLiteral("after"), QStringLiteral("1")));
  ASSERT_TRUE(user.WriteString(QStringLiteral("login"), QStringLiteral("after"), QStringLiteral("1")));
  WriteProgramValue(QStringLiteral("after"), QStringLiteral("1"));
  for (const TFile& f : files) {
    EXPECT_GT(f.version, 0) << f.name.toStdString() << " was rewritten";
    // A temporary file of a write the kill cut short does not outlive the next write.
    const QFileInfo info(f.path);
    const QStringList beside =
        info.dir().entryList({info.fileName() + QStringLiteral("*")}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(beside, QStringList({info.fileName()}));
  }

  // The program starts with what the kills left: the command line reads the settings and the
  // registry of this home.
  const test::CliResult cli = test::RunCli({QStringLiteral("--home"), home_, QStringLiteral("cert"),
                                            QStringLiteral("status"), QStringLiteral("--account"), kAccount});
  EXPECT_EQ(cli.exitCode, 0) << cli.err.toStdString();
  EXPECT_EQ(cli.out.trimmed(), QStringLiteral("not installed"));
}

TEST_F(KillSafeFiles, JournalKeepsEveryCommittedStepAfterEveryKill) {
  const QString accountDir = home_ + QStringLiteral("/users/") + kAccount;
  QRandomGenerator random(test::RandomSeed("LUMORA_KILLSAFE_SEED"));
  const QByteArrayList codes = test::KillSafeJournalCodes();
  for (int round = 0; round < Rounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Child child({QStringLiteral("journal"), home_, kAccount}, configHome_);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor("journal")) << child.Errors().toStdString();
    std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(40000)));
    child.Kill();
    const int run = child.Last("run");
    const int last = child.Last("journal");
    ASSERT_GT(run, 0);

    TPublishJournal journal;
    QString message;
    ASSERT_TRUE(journal.Open(accountDir, message)) << message.toStdString();
    const std::optional<TJournalRun> started = journal.Run(run);
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->State, QStringLiteral("running"));
    EXPECT_EQ(started->Codes, codes);
    const QList<TJournalRow> rows = journal.Rows(run);
    ASSERT_EQ(rows.size(), codes.size());
    int newest = 0;
    for (const TJournalRow& row : rows) {
      if (row.Stage == TRowStage::Queued && row.NumIid.isEmpty()) continue;  // not reached yet
      const int n = row.NumIid.toInt();
      EXPECT_EQ(row.Message, QString::number(n)) << "one step, all of its fields";
      EXPECT_EQ(row.Stage, test::KillSafeStage(n));
      EXPECT_EQ(n % int(codes.size()), row.Index);
      newest = qMax(newest, n);
    }
    EXPECT_TRUE(newest == last || newest == last + 1)
        << "newest step " << newest << ", last finished " << last;

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(TPublishJournal::FilePath(accountDir)).constData(), &db,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
  }
}

TEST_F(KillSafeFiles, TwoProcessesAddingKeysToOneSettingsFileLoseNone) {
  constexpr int kKeys = 150;
  const QString file = AccountFile();
  ASSERT_TRUE(
      UserSettings().WriteString(QStringLiteral("login"), QStringLiteral("kept"), QStringLiteral("1")));
  Child a({QStringLiteral("addkeys"), file, QStringLiteral("a"), QString::number(kKeys)}, configHome_);
  Child b({QStringLiteral("addkeys"), file, QStringLiteral("b"), QString::number(kKeys)}, configHome_);
  ASSERT_TRUE(a.Started());
  ASSERT_TRUE(b.Started());
  ASSERT_TRUE(a.Finish()) << a.Errors().toStdString();
  ASSERT_TRUE(b.Finish()) << b.Errors().toStdString();
  const TSettings settings(file);
  int missing = 0;
  for (const char* prefix : {"a", "b"})
    for (int i = 0; i < kKeys; ++i)
      if (settings.ReadInteger(test::kKillSafeSection, QLatin1String(prefix) + QString::number(i), -1) != i)
        ++missing;
  EXPECT_EQ(missing, 0) << "of " << 2 * kKeys << " keys";
  EXPECT_EQ(settings.ReadString(QStringLiteral("login"), QStringLiteral("kept")), QStringLiteral("1"));
}

}  // namespace
}  // namespace lumora
