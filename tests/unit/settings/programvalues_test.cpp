#include "common/settings/programvalues.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "homefixture.h"

namespace lumora {
namespace {

using ProgramPathsTest = test::HomeFixture;

TEST_F(ProgramPathsTest, LumoraHomeOverridesAndIsAlsoTheInstallFolder) {
  EXPECT_EQ(HomeDir(), home() + QLatin1Char('/'));
  EXPECT_EQ(InstallDir(), HomeDir());
  EXPECT_EQ(LogDir(), HomeDir() + QStringLiteral("logs/"));
  EXPECT_EQ(ExePath(), dir_.file(QStringLiteral("bin/lumora")));
  EXPECT_TRUE(QFileInfo(HomeDir()).isDir());
  EXPECT_TRUE(QFileInfo(LogDir()).isDir());
}

TEST_F(ProgramPathsTest, WithoutOverrideTheProgramFolderIsHomeWhenWritable) {
  qunsetenv("LUMORA_HOME");
  const QString bin = dir_.file(QStringLiteral("portable"));
  ASSERT_TRUE(QDir().mkpath(bin));
  InitProgramPaths(bin + QStringLiteral("/lumora"));
  EXPECT_EQ(HomeDir(), bin + QLatin1Char('/'));
  EXPECT_EQ(InstallDir(), bin + QLatin1Char('/'));
  EXPECT_TRUE(QFileInfo(bin + QStringLiteral("/logs")).isDir());

  // A folder that cannot take files (here: one that does not exist, which even root cannot
  // write into) sends the data to the user's data folder.
  const QByteArray savedData = qgetenv("XDG_DATA_HOME");
  const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.file(QStringLiteral("data"))));
  const QString readOnly = dir_.file(QStringLiteral("missing/bin"));
  InitProgramPaths(readOnly + QStringLiteral("/lumora"));
  EXPECT_EQ(HomeDir(), dir_.file(QStringLiteral("data/lumora/")));
  EXPECT_EQ(InstallDir(), readOnly + QLatin1Char('/'));
  EXPECT_EQ(LogDir(), HomeDir() + QStringLiteral("logs/"));
  EXPECT_TRUE(QFileInfo(LogDir()).isDir());
  EXPECT_FALSE(IsInstalledProgram());

  // An installed layout (<prefix>/bin beside <prefix>/share/applications/lumora.desktop)
  // keeps its data in the user's folder even when it could write beside the program (root);
  // a folder named bin without the entry stays portable.
  const QString prefix = dir_.file(QStringLiteral("usr"));
  ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
  InitProgramPaths(prefix + QStringLiteral("/bin/lumora"));
  EXPECT_EQ(HomeDir(), prefix + QStringLiteral("/bin/"));
  EXPECT_FALSE(IsInstalledProgram());
  ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/applications")));
  QFile entry(prefix + QStringLiteral("/share/applications/lumora.desktop"));
  ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
  entry.close();
  ASSERT_TRUE(QDir(prefix + QStringLiteral("/bin/logs")).removeRecursively());
  InitProgramPaths(prefix + QStringLiteral("/bin/lumora"));
  EXPECT_TRUE(IsInstalledProgram());
  EXPECT_EQ(HomeDir(), dir_.file(QStringLiteral("data/lumora/")));
  EXPECT_EQ(InstallDir(), prefix + QStringLiteral("/bin/"));
  EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("/bin/logs")));
  if (hadData) {
    qputenv("XDG_DATA_HOME", savedData);
  } else {
    qunsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace lumora
