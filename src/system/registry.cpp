/*
 * Keeps text values in an INI file, with one section per key named by the key's UTF-8 text. A
 * TRegistry has at most one key open at a time, set by OpenKey. ReadString, ValueExists and
 * WriteString act only on that key, and with no key open they give empty or false. The file path
 * comes from RegistryFile unless a path is passed in, and an override guarded by a mutex can
 * replace the default. Before a section or value is written, the parent folder is made owner-only.
 */
#include "system/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include "system/inifile.h"
#include "system/ownerfiles.h"

namespace lumora::sys {

namespace {

// Guards g_override so that RegistryFile and SetRegistryFile can be called from separate threads.
QMutex g_overrideMutex;
QString g_override;

QByteArray KeyName(const QString& key) { return key.toUtf8(); }

bool MakeParentFolder(const QString& filePath) {
  return ForceOwnerOnlyFolder(QFileInfo(filePath).absolutePath());
}

}  // namespace

QString RegistryFile() {
  {
    QMutexLocker lock(&g_overrideMutex);
    // An empty override means none was set or it was cleared, so the default path under the
    // configuration folder applies.
    if (!g_override.isEmpty()) return g_override;
  }
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/lumora/registry.ini");
}

void SetRegistryFile(const QString& filePath) {
  QMutexLocker lock(&g_overrideMutex);
  g_override = filePath;
}

TRegistry::TRegistry() : TRegistry(RegistryFile()) {}

TRegistry::TRegistry(const QString& filePath)
    : file_(std::make_unique<TIniFile>(filePath, TIniFile::TCharset::Utf8)) {}

TRegistry::~TRegistry() = default;

bool TRegistry::KeyExists(const QString& key) const {
  return !key.isEmpty() && file_->SectionExists(KeyName(key));
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
  // The previous key is dropped first, so a failed open leaves no key open and later reads return
  // empty.
  CloseKey();
  if (key.isEmpty()) return false;
  if (!KeyExists(key)) {
    if (!canCreate) return false;
    // The folder result is not checked; only AddSection's result decides whether the key opens.
    MakeParentFolder(file_->FilePath());
    if (!file_->AddSection(KeyName(key))) return false;
  }
  key_ = key;
  return true;
}

void TRegistry::CloseKey() { key_.clear(); }

QString TRegistry::ReadString(const QString& name) const {
  if (key_.isEmpty()) return {};
  return QString::fromUtf8(file_->ReadString(KeyName(key_), name.toUtf8(), {}));
}

bool TRegistry::ValueExists(const QString& name) const {
  return !key_.isEmpty() && file_->ValueExists(KeyName(key_), name.toUtf8());
}

bool TRegistry::WriteString(const QString& name, const QString& value) {
  if (key_.isEmpty()) return false;
  MakeParentFolder(file_->FilePath());
  // Quoted, so that blanks at either end survive the profile-file reading, which drops them.
  return file_->WriteString(KeyName(key_), name.toUtf8(), '"' + value.toUtf8() + '"');
}

}  // namespace lumora::sys
