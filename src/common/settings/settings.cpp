/*
 * Keeps two process-wide settings handles, one for the program file and one for the account file.
 * Each Open function replaces its handle under one mutex, and each getter returns a copy, so a
 * caller's handle stays usable after a later reopen. TSettings converts wide section, key and
 * value text to the system code page before each ini-file call, and converts back on reads. The
 * TSetting overloads look up the section, name and default in the key table and forward to the
 * text overloads. The registry values and the recent-login list are built on top of these handles.
 */
#include "common/settings/settings.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

#include "common/settings/programvalues.h"
#include "common/text/codepage.h"
#include "common/text/strings.h"
#include "common/text/validate.h"
#include "system/inifile.h"
#include "system/ownerfiles.h"
#include "system/registry.h"

namespace lumora {

namespace {

// Guards only the two handle variables. Handles are copied out under it, but the file a copy
// shares is not locked here.
QMutex g_mutex;
TSettings g_program;
TSettings g_user;

const QString kProgramKey = QStringLiteral("Software\\Quenditt\\lumora");
const QString kOlderProgramKey = QStringLiteral("Software\\lumora");

// On failure value is left as it was, so callers load their default into it first. Example: " 42 "
// gives 42 after Trim, while "4x" or "" keep the earlier value.
bool ParseDecimal(const QByteArray& text, int& value) {
  bool ok = false;
  const int parsed = Trim(text).toInt(&ok, 10);
  if (ok) value = parsed;
  return ok;
}

// A table default that is empty or not a decimal number counts as 0.
int TableInteger(const TSettingKey& key) {
  int value = 0;
  ParseDecimal(key.defaultValue, value);
  return value;
}

}  // namespace

TSettings::TSettings() = default;

TSettings::TSettings(const QString& filePath) : file_(std::make_shared<sys::TIniFile>(filePath)) {}

QString TSettings::FilePath() const { return file_ ? file_->FilePath() : QString(); }

QString TSettings::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  if (!file_) return defaultValue;
  const std::optional<QByteArray> value = file_->Value(WideToSys(section), WideToSys(key));
  return value ? SysToWide(*value) : defaultValue;
}

int TSettings::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  if (!file_) return defaultValue;
  const std::optional<QByteArray> text = file_->Value(WideToSys(section), WideToSys(key));
  int value = defaultValue;
  // ParseDecimal overwrites value only on success, so a present but unparsable key still yields
  // defaultValue.
  if (text) ParseDecimal(*text, value);
  return value;
}

bool TSettings::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  // A true default goes in as 1. A stored "2" or "-1" reads true, "0" reads false, and "yes" does
  // not parse, so it gives the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TSettings::ValueExists(const QString& section, const QString& key) const {
  return file_ && file_->ValueExists(WideToSys(section), WideToSys(key));
}

bool TSettings::WriteString(const QString& section, const QString& key, const QString& value) {
  // A closed handle returns false before any code-page conversion is done.
  return file_ && file_->WriteString(WideToSys(section), WideToSys(key), WideToSys(value));
}

bool TSettings::WriteInteger(const QString& section, const QString& key, int value) {
  return WriteString(section, key, QString::number(value));
}

bool TSettings::WriteBool(const QString& section, const QString& key, bool value) {
  return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString TSettings::ReadString(TSetting setting) const {
  const TSettingKey& key = SettingKey(setting);
  return ReadString(QString::fromUtf8(key.section), QString::fromUtf8(key.name),
                    QString::fromUtf8(key.defaultValue));
}

int TSettings::ReadInteger(TSetting setting) const {
  const TSettingKey& key = SettingKey(setting);
  return ReadInteger(QString::fromUtf8(key.section), QString::fromUtf8(key.name), TableInteger(key));
}

bool TSettings::ReadBool(TSetting setting) const {
  const TSettingKey& key = SettingKey(setting);
  return ReadBool(QString::fromUtf8(key.section), QString::fromUtf8(key.name), TableInteger(key) != 0);
}

bool TSettings::WriteString(TSetting setting, const QString& value) {
  const TSettingKey& key = SettingKey(setting);
  return WriteString(QString::fromUtf8(key.section), QString::fromUtf8(key.name), value);
}

bool TSettings::WriteInteger(TSetting setting, int value) {
  const TSettingKey& key = SettingKey(setting);
  return WriteInteger(QString::fromUtf8(key.section), QString::fromUtf8(key.name), value);
}

bool TSettings::WriteBool(TSetting setting, bool value) {
  const TSettingKey& key = SettingKey(setting);
  return WriteBool(QString::fromUtf8(key.section), QString::fromUtf8(key.name), value);
}

// The file is opened before the lock is taken, so the mutex is held only for the swap. Copies
// handed out earlier keep the old file.
void OpenProgramSettings() {
  TSettings settings(HomeDir() + QStringLiteral("config.ini"));
  QMutexLocker lock(&g_mutex);
  g_program = std::move(settings);
}

TSettings ProgramSettings() {
  QMutexLocker lock(&g_mutex);
  return g_program;
}

// Accepts only names that stay a single folder. It rejects empty, ".", "..", code points 0x00–0x1F
// and 0x7F, and separators; for example "a/b" fails at '/'.
bool IsValidAccountFolderName(const QString& account) {
  if (account.isEmpty() || account == QLatin1String(".") || account == QLatin1String("..")) return false;
  for (const QChar c : account) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    // Separators of any system, and what Windows refuses in a file name.
    if (QStringView(u"/\\:*?\"<>|").contains(c)) return false;
  }
  return true;
}

namespace {

QString AccountFolder(const QString& usersFolder, const QString& account) {
  // The platform does not tell accounts apart by case: an existing folder of any spelling is
  // the account's, and a new one gets the lower-case spelling.
  const QStringList existing = QDir(usersFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  // When several folders differ only in case, the first one in the listing wins.
  for (const QString& name : existing)
    if (name.compare(account, Qt::CaseInsensitive) == 0) return usersFolder + name;
  return usersFolder + account.toLower();
}

}  // namespace

bool OpenUserSettings(const QString& account) {
  TSettings settings;
  bool opened = false;
  // The name comes from the login box: it must stay one folder below "users".
  if (IsValidAccountFolderName(account)) {
    const QString users = HomeDir() + QStringLiteral("users/");
    // The users folder must be made owner-only first. If that fails, folder stays empty and
    // nothing is opened.
    const QString folder = sys::ForceOwnerOnlyFolder(users) ? AccountFolder(users, account) : QString();
    if (!folder.isEmpty() && sys::ForceOwnerOnlyFolder(folder)) {
      settings = TSettings(folder + QStringLiteral("/config.ini"));
      opened = true;
    }
  }
  // This runs on failure too, so a failed open closes any account file opened earlier instead of
  // leaving it current.
  QMutexLocker lock(&g_mutex);
  g_user = std::move(settings);
  return opened;
}

TSettings UserSettings() {
  QMutexLocker lock(&g_mutex);
  return g_user;
}

void WriteProgramValue(const QString& name, const QString& text) {
  sys::TRegistry registry;
  if (registry.OpenKey(kProgramKey, true)) registry.WriteString(name, text);
}

// Tries the program key, then the older key, both with false, then the program key with true as
// WriteProgramValue does. Returns empty only when all three fail.
QString ReadProgramValue(const QString& name) {
  sys::TRegistry registry;
  if (registry.OpenKey(kProgramKey, false) || registry.OpenKey(kOlderProgramKey, false) ||
      registry.OpenKey(kProgramKey, true)) {
    return registry.ReadString(name);
  }
  return {};
}

QStringList LoadRecentLogins(const TSettings& settings) {
  const TSettingKey& user = SettingKey(TSetting::RecentLoginsUser);
  const QString section = QString::fromUtf8(user.section);
  // The count comes from the key table's default when missing. A count of 0 or less makes the loop
  // below do nothing.
  const int count = settings.ReadInteger(TSetting::RecentLoginsCount);
  QStringList list;
  // Keys are numbered from 1. With count 3, the names user1, user2 and user3 are read, with the
  // table's name as the prefix. Blank or non-e-mail entries are skipped, so the result can be
  // shorter than count.
  for (int i = 1; i <= count; ++i) {
    const QString name =
        Trim(settings.ReadString(section, QString::fromUtf8(user.name) + QString::number(i)));
    if (IsEmailFormat(name)) list.append(name);
  }
  return list;
}

QStringList LoadRecentLogins() { return LoadRecentLogins(ProgramSettings()); }

void AddRecentLogin(TSettings& settings, const QString& account) {
  // The list rewritten below starts from this loaded list, which keeps only names in e-mail form.
  QStringList list = LoadRecentLogins(settings);
  for (qsizetype i = 0; i < list.size(); ++i) {
    // Only the first case-insensitive match is removed. The new account is written as given.
    if (list[i].compare(account, Qt::CaseInsensitive) == 0) {
      list.removeAt(i);
      break;
    }
  }
  list.prepend(account);
  const TSettingKey& user = SettingKey(TSetting::RecentLoginsUser);
  const QString section = QString::fromUtf8(user.section);
  // Example: for [b@x, a@x], adding A@x gives [A@x, b@x]. The count is written as 2, then entry 1
  // = A@x and entry 2 = b@x.
  settings.WriteInteger(TSetting::RecentLoginsCount, static_cast<int>(list.size()));
  for (qsizetype i = 0; i < list.size(); ++i) {
    settings.WriteString(section, QString::fromUtf8(user.name) + QString::number(i + 1), list[i]);
  }
}

void AddRecentLogin(const QString& account) {
  // The copy shares its file with the program handle, so the writes land in the program settings
  // file.
  TSettings settings = ProgramSettings();
  AddRecentLogin(settings, account);
}

}  // namespace lumora
