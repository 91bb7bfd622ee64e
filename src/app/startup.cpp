/*
 * Runs the application's start-up steps, each as a program-wide call that fetches its folders or
 * settings and hands them to a "From" form that does the work. Versioned leftovers of the
 * self-update are deleted, user data follows a moved home folder, the platform and TOP logs get
 * their files, switches and options, and the platform client gets its session options and host
 * list. Every step is a plain function; shared state lives in the settings, program values and log
 * modules they call.
 */
#include "app/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "common/base/files.h"
#include "common/log/platformlog.h"
#include "common/log/toplog.h"
#include "common/platform/hostlist.h"
#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/top/topcall.h"
#include "system/ownerfiles.h"

namespace lumora {

int DeleteOldProgramsIn(const QString& installDir, const QString& exePath) {
  const QFileInfo self(exePath);
  const QString selfName = self.fileName();
  // Comparing canonical paths also spares the running program when exePath names it by another
  // spelling of its path; if exePath does not exist this is empty and only the name comparison
  // applies.
  const QString selfCanonical = self.canonicalFilePath();
  // Only versioned names: lumora-cli and lumora-sandbox may live in the same folder.
  static const QRegularExpression versioned(QStringLiteral("^lumora-[0-9]+(\\.[0-9]+)*$"));
  int deleted = 0;
  // Symbolic links are left out, so a link named like an old version is never removed; hidden
  // files are included and matching is case-sensitive.
  const QFileInfoList entries =
      QDir(installDir)
          .entryInfoList({QStringLiteral("lumora-*")},
                         QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::CaseSensitive);
  for (const QFileInfo& file : entries) {
    // For example, "lumora-1.08" passes, while "lumora-cli" and "lumora-1.08.bak" fail the
    // pattern; files without execute permission are kept too.
    if (!file.isExecutable() || !versioned.match(file.fileName()).hasMatch()) continue;
    if (file.fileName() == selfName || file.canonicalFilePath() == selfCanonical) continue;
    // A file that cannot be removed is passed over without being counted.
    if (QFile::remove(file.absoluteFilePath())) ++deleted;
  }
  return deleted;
}

void DeleteOldPrograms() { DeleteOldProgramsIn(InstallDir(), ExePath()); }

THomeMigration MigrateHomeFrom(const QString& homeDir, const QString& appVersion) {
  const QString previous = ReadProgramValue(QStringLiteral("home"));
  // Nothing is written in this case, so the recorded version stays the one stored at the last
  // move.
  if (previous == homeDir) return THomeMigration::Unchanged;
  WriteProgramValue(QStringLiteral("home"), homeDir);
  WriteProgramValue(QStringLiteral("version"), appVersion);
  // On the first run there is no earlier folder to take data from.
  if (previous.isEmpty()) return THomeMigration::Recorded;

  QString from = previous;
  // The recorded folder may lack a trailing separator of either kind: "C:/old" becomes "C:/old/",
  // so the copy source is "C:/old/users".
  if (!from.endsWith(u'/') && !from.endsWith(u'\\')) from += u'/';
  CopyFolderTree(from + QStringLiteral("users"), homeDir + QStringLiteral("users"), true);
  const QString config = homeDir + QStringLiteral("config.ini");
  // A config.ini already in the new folder is never overwritten.
  if (!QFileInfo::exists(config)) QFile::copy(from + QStringLiteral("config.ini"), config);
  // The copies hold protected values: owner-only whatever the old folder allowed.
  sys::MakeTreeOwnerOnly(homeDir + QStringLiteral("users"));
  if (QFileInfo::exists(config)) QFile::setPermissions(config, sys::kOwnerOnlyFile);
  return THomeMigration::Copied;
}

void MigrateHome() { MigrateHomeFrom(HomeDir(), QString::fromLatin1(AppVersion)); }

void ApplyLogSwitchesFrom(const TSettings& settings, const QString& logDir) {
  // The files are handed over whatever the switches say: the switch only decides whether
  // records are written.
  SetRequestLogFile(logDir + QStringLiteral("lmrapi.log"));
  SetErrorLogFile(logDir + QStringLiteral("lmrapi_error.log"));
  SetRequestLogEnabled(settings.ReadBool(TSetting::LmrapiLogRequest));
  SetErrorLogEnabled(settings.ReadBool(TSetting::LmrapiLogError));

  SetTOPRequestLogFile(logDir + QStringLiteral("TOPRequest.log"));
  SetTOPErrorLogFile(logDir + QStringLiteral("TOPError.log"));
  SetTOPRequestLogEnabled(settings.ReadBool(TSetting::TOPLogRequest));
  SetTOPErrorLogEnabled(settings.ReadBool(TSetting::TOPLogError));
  // The TOP calls read their gateway, container and session options once, with the logs.
  LoadTOPSettings(settings);
}

void ApplyLogSwitches() { ApplyLogSwitchesFrom(ProgramSettings(), LogDir()); }

int LoadPlatformHostsFrom(const TSettings& settings, THostList& hosts) {
  return LoadHostList(settings.ReadString(TSetting::ServerList), hosts,
                      settings.ReadString(TSetting::PlatformHost1),
                      settings.ReadString(TSetting::PlatformHost2));
}

void LoadPlatformHosts() {
  // Both the session options and the hosts come from this one copy of the settings.
  const TSettings settings = ProgramSettings();
  Platform().SetSessionOptions(PlatformSessionOptions(settings));
  LoadPlatformHostsFrom(settings, PlatformHosts());
}

}  // namespace lumora
