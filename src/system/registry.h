#pragma once

// The current user's "registry": a small store of text values under keys named like the
// Windows registry paths ("Software\Quenditt\lumora"). Here it is an INI-format file in the
// user's configuration folder, one section per key. Errors never escape: a store that cannot
// be read behaves as empty, and a failed write is reported as false.

#include <QString>
#include <memory>

namespace lumora::sys {

class TIniFile;

// The store of the current user: $XDG_CONFIG_HOME/lumora/registry.ini unless a file was set
// with SetRegistryFile (tests point it into a scratch folder; an empty path restores it).
QString RegistryFile();
void SetRegistryFile(const QString& filePath);

class TRegistry {
 public:
  TRegistry();                                  // the current user's store
  explicit TRegistry(const QString& filePath);  // a store of one's own
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Opens a key. Without canCreate it fails when the key does not exist; with it a missing
  // key is created (the store file too).
  bool OpenKey(const QString& key, bool canCreate);
  void CloseKey();
  bool KeyExists(const QString& key) const;

  // Read from the open key: empty when no key is open, the value is missing or the store
  // cannot be read.
  QString ReadString(const QString& name) const;
  bool ValueExists(const QString& name) const;
  // Writes into the open key; false when no key is open or the value could not be stored
  // (a name holding "=" or a line break, a text holding a line break, a failed write).
  bool WriteString(const QString& name, const QString& value);

 private:
  std::unique_ptr<TIniFile> file_;
  QString key_;
};

}  // namespace lumora::sys
