#pragma once

#include <QString>

namespace lumora {

class THostList;
class TSettings;

// Start-up steps of the application object, each with a form that names its folders so that
// tests can run it on scratch folders.

// The self-update leaves versioned program files ("lumora-<version>") beside the running
// program. Deletes the regular executable files of installDir named "lumora-" and a version
// ("lumora-1.08"), except the running program itself; failures are ignored. Returns how many
// files were deleted.
int DeleteOldProgramsIn(const QString& installDir, const QString& exePath);
void DeleteOldPrograms();  // in InstallDir, sparing ExePath

enum class THomeMigration {
  Unchanged,  // the program runs from the folder recorded last time
  Recorded,   // first run: nothing to copy from, the folder was recorded
  Copied,     // user data copied from the previous folder, the new folder recorded
};

// Keeps user data when the program has moved: when the recorded "home" differs from homeDir
// (ending with "/"), records homeDir and the version, and copies the previous folder's
// "users" tree and, when homeDir has none yet, its config.ini. Copies that fail are skipped.
//
// The home folder, not the program folder, is compared and recorded: they are the same folder
// in portable use, and where the program folder is read-only the data lives in the home folder.
THomeMigration MigrateHomeFrom(const QString& homeDir, const QString& appVersion);
void MigrateHome();  // HomeDir, AppVersion

// Hands the platform request log and error log their files in logDir ("lmrapi.log",
// "lmrapi_error.log") and their switches lmrapiLogRequest and lmrapiLogError.
void ApplyLogSwitchesFrom(const TSettings& settings, const QString& logDir);
void ApplyLogSwitches();  // program settings, LogDir

// Fills the host list from ServerList, or with the two default hosts of the settings.
int LoadPlatformHostsFrom(const TSettings& settings, THostList& hosts);
// The platform client of the program from the program settings: its hosts (PlatformHosts())
// and the options of its HTTP session (CA file, reply limit), before any request is made.
void LoadPlatformHosts();

}  // namespace lumora
