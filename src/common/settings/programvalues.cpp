/*
 * Works out the program's folders once from the executable's path and the LUMORA_HOME variable,
 * and hands them out through lock-guarded getters. InitProgramPaths fills a local record and moves
 * it into the shared one under g_mutex, so readers see either the old set or the new one, never a
 * mix. Before the first call every getter returns an empty text or false.
 */
#include "common/settings/programvalues.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include "system/ownerfiles.h"

namespace lumora {

namespace {

struct TProgramPaths {
  QString home, install, log, exe;
  bool installed = false;
};

QMutex g_mutex;
TProgramPaths g_paths;

QString WithSlash(QString folder) {
  // cleanPath drops any trailing slash and resolves "." and "..", so the slash is added back once;
  // a relative folder is taken against the current directory.
  folder = QDir::cleanPath(QDir(folder).absolutePath());
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// programFolder ends with "/".
bool IsInstalledLayout(const QString& programFolder) {
  const QDir folder(programFolder);
  return folder.dirName() == QLatin1String("bin") &&
         QFileInfo::exists(folder.filePath(QStringLiteral("../share/applications/lumora.desktop")));
}

}  // namespace

void InitProgramPaths(const QString& exePath) {
  TProgramPaths paths;
  const QFileInfo exe(exePath);
  paths.exe = exe.absoluteFilePath();
  const QString programFolder = WithSlash(exe.absolutePath());
  // Any non-empty value wins, and the installed-layout test is then not run, so IsInstalledProgram
  // reports false.
  const QString override = qEnvironmentVariable("LUMORA_HOME");
  if (!override.isEmpty()) {
    paths.home = WithSlash(override);
    paths.install = paths.home;
  } else {
    paths.install = programFolder;
    paths.installed = IsInstalledLayout(programFolder);
    // An installed layout always keeps its data in the per-user data folder, even when the program
    // folder is writable.
    paths.home = QFileInfo(programFolder).isWritable() && !paths.installed
                     ? programFolder
                     : WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                 QStringLiteral("/lumora"));
  }
  paths.log = paths.home + QStringLiteral("logs/");
  // The home holds the settings with protected values, the logs and the account folders.
  sys::ForceOwnerOnlyFolder(paths.home);
  sys::ForceOwnerOnlyFolder(paths.log);

  QMutexLocker lock(&g_mutex);
  g_paths = std::move(paths);
}

QString HomeDir() {
  QMutexLocker lock(&g_mutex);
  return g_paths.home;
}

QString InstallDir() {
  QMutexLocker lock(&g_mutex);
  return g_paths.install;
}

QString LogDir() {
  QMutexLocker lock(&g_mutex);
  return g_paths.log;
}

bool IsInstalledProgram() {
  QMutexLocker lock(&g_mutex);
  return g_paths.installed;
}

QString ExePath() {
  QMutexLocker lock(&g_mutex);
  return g_paths.exe;
}

}  // namespace lumora
