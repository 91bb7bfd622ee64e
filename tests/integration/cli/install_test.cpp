// "cmake --install" into a temporary prefix, then the installed lumora-cli against
// lumora-sandbox: the programs, the desktop entry and the icon land in their folders, and the
// installed program keeps its data under $XDG_DATA_HOME/lumora, not beside itself.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "support/sandboxprocess.h"
#include "support/tempdir.h"
#include "support/testmain.h"

namespace lumora {
namespace {

// Runs program with args and the environment; the exit code, or -1 when it did not end
// normally within a minute. out gets standard output, err standard error.
int RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env, QString& out,
               QString& err) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, args);
  if (!process.waitForStarted(10000)) {
    err = process.errorString();
    return -1;
  }
  process.closeWriteChannel();
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    err = QStringLiteral("timed out");
    return -1;
  }
  out = QString::fromUtf8(process.readAllStandardOutput());
  err = QString::fromUtf8(process.readAllStandardError());
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(Install, InstalledCliAsksTheSandboxForTheTimeAndKeepsItsDataInTheUsersFolder) {
  test::TempDir dir;
  const QString prefix = dir.file(QStringLiteral("usr"));
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  QString out, err;
  ASSERT_EQ(RunProgram(QStringLiteral(LUMORA_CMAKE_COMMAND),
                       {QStringLiteral("--install"), test::BuildDir(), QStringLiteral("--prefix"), prefix},
                       system, out, err),
            0)
      << out.toStdString() << err.toStdString();

  QStringList expected = {"bin/lumora-cli", "bin/lumora-sandbox", "share/applications/lumora.desktop",
                          "share/icons/hicolor/64x64/apps/lumora.png"};
  if (LUMORA_INSTALLS_GUI) expected << QStringLiteral("bin/lumora");
  for (const QString& file : expected)
    EXPECT_TRUE(QFileInfo::exists(prefix + u'/' + file)) << file.toStdString();
  EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/lumora-cli")).isExecutable());

  test::SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.start()) << sandbox.errorText().toStdString();
  // The user's data folder holds the sandbox's settings; nothing names a home.
  const QString data = dir.file(QStringLiteral("data"));
  ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/lumora")));
  ASSERT_TRUE(QFile::copy(sandbox.configFile(), data + QStringLiteral("/lumora/config.ini")));
  QProcessEnvironment env = system;
  env.remove(QStringLiteral("LUMORA_HOME"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), data);
  env.insert(QStringLiteral("HOME"), dir.file(QStringLiteral("user")));

  ASSERT_EQ(RunProgram(QString(prefix + QStringLiteral("/bin/lumora-cli")), {QStringLiteral("time")}, env,
                       out, err),
            0)
      << err.toStdString();
  static const QRegularExpression shape(
      QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (\\d+)\n$"));
  const QRegularExpressionMatch match = shape.match(out);
  ASSERT_TRUE(match.hasMatch()) << out.toStdString();
  EXPECT_LT(std::abs(match.captured(1).toLongLong() - QDateTime::currentSecsSinceEpoch()), 60);
  EXPECT_GT(sandbox.requestCount('a') + sandbox.requestCount('b'), 0);

  // The logs went to the data folder; the program folder holds only the programs.
  EXPECT_TRUE(QFileInfo(data + QStringLiteral("/lumora/logs")).isDir());
  QStringList programs =
      QDir(prefix + QStringLiteral("/bin")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  programs.removeAll(QStringLiteral("lumora"));
  EXPECT_EQ(programs, (QStringList{"lumora-cli", "lumora-sandbox"}));
}

}  // namespace
}  // namespace lumora
