#pragma once

// The program-wide settings file (HomeDir + "config.ini"), the account's settings file
// (HomeDir + "users/<account>/config.ini"), the program's registry values and the list of
// recent logins. Settings files are Windows profile files in the system code page; every
// write reaches the disk at once and a failed write is not reported.

#include <QString>
#include <QStringList>
#include <memory>

#include "common/settings/settingkeys.h"

namespace lumora {

namespace sys {
class TIniFile;
}

// A settings file. A cheap handle: copies share the file. A handle that is not open
// (default-constructed) reads every key as its default and drops writes; tests make their
// own on any path.
class TSettings {
 public:
  TSettings();
  explicit TSettings(const QString& filePath);

  bool IsOpen() const { return file_ != nullptr; }
  QString FilePath() const;

  QString ReadString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
  // A missing key, or a value that is not a decimal number, gives the default.
  int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
  // True when the stored integer is not 0.
  bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
  bool ValueExists(const QString& section, const QString& key) const;

  // False when nothing was written (callers are free to ignore it).
  bool WriteString(const QString& section, const QString& key, const QString& value);
  bool WriteInteger(const QString& section, const QString& key, int value);
  bool WriteBool(const QString& section, const QString& key, bool value);  // "1" or "0"

  // The same through the key table, with the table's default.
  QString ReadString(TSetting setting) const;
  int ReadInteger(TSetting setting) const;
  bool ReadBool(TSetting setting) const;
  bool WriteString(TSetting setting, const QString& value);
  bool WriteInteger(TSetting setting, int value);
  bool WriteBool(TSetting setting, bool value);

 private:
  std::shared_ptr<sys::TIniFile> file_;
};

// Opens HomeDir + "config.ini" as the program-wide settings (at start, after
// InitProgramPaths).
void OpenProgramSettings();
TSettings ProgramSettings();

// Opens the account's settings file, creating its folder when missing: owner-only, named in
// lower case, and an existing folder of the account found whatever its case. False, with the
// account settings left closed, when the name could leave the users folder ("..", "/", "\",
// control characters, characters no file system allows) or the folder cannot be created.
bool OpenUserSettings(const QString& account);
// The account file of this run; not open before OpenUserSettings.
TSettings UserSettings();
// Whether an account name can serve as the name of its settings folder.
bool IsValidAccountFolderName(const QString& account);

// The program's registry values under "Software\Quenditt\lumora" ("home", "version").
// Reading falls back to the older key "Software\lumora"; any error reads as empty.
void WriteProgramValue(const QString& name, const QString& text);
QString ReadProgramValue(const QString& name);

// Recent account names, newest first. Only names in e-mail form are listed; others are kept
// in the file but not shown.
QStringList LoadRecentLogins(const TSettings& settings);
QStringList LoadRecentLogins();
// Moves the account to the top (a name equal but for letter case is replaced by this form).
void AddRecentLogin(TSettings& settings, const QString& account);
void AddRecentLogin(const QString& account);

}  // namespace lumora
