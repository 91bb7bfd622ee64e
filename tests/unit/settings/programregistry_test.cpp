/*
 * Checks the program-wide values kept in the registry store, which HomeFixture points into a
 * scratch folder. WriteProgramValue writes under kKey. ReadProgramValue reads from kKey and turns
 * to kOlderKey only when kKey does not exist at all, so a kKey that exists without the value still
 * reads empty. A read that finds neither key leaves kKey created. A store path that is a folder
 * makes writes do nothing and reads come back empty.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "common/settings/settings.h"
#include "homefixture.h"
#include "system/registry.h"

namespace lumora {
namespace {

const QString kKey = QStringLiteral("Software\\Quenditt\\lumora");
const QString kOlderKey = QStringLiteral("Software\\lumora");

class ProgramRegistryTest : public test::HomeFixture {
 protected:
  // Opens the key with creation allowed. An empty name creates the key but writes no value, which
  // is how a case gets a program key without home.
  void Put(const QString& key, const QString& name, const QString& value) {
    sys::TRegistry reg(registryFile());
    ASSERT_TRUE(reg.OpenKey(key, true));
    if (!name.isEmpty()) {
      ASSERT_TRUE(reg.WriteString(name, value));
    }
  }
};

TEST_F(ProgramRegistryTest, WritesUnderTheProgramKey) {
  WriteProgramValue(QStringLiteral("home"), QStringLiteral("/opt/lumora/"));
  WriteProgramValue(QStringLiteral("version"), QStringLiteral("1.09"));
  sys::TRegistry reg(registryFile());
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_EQ(reg.ReadString(QStringLiteral("home")), QStringLiteral("/opt/lumora/"));
  EXPECT_EQ(ReadProgramValue(QStringLiteral("version")), QStringLiteral("1.09"));
}

TEST_F(ProgramRegistryTest, ReadingFallsBackToTheOlderKeyOnlyWhenTheProgramKeyIsMissing) {
  struct Case {
    const char* name;
    std::optional<QString> current, older;  // "home" in each key; nullopt: the key is absent
    QString expected;
  };
  const Case cases[] = {
      {"program key wins", QStringLiteral("/new/"), QStringLiteral("/old/"), QStringLiteral("/new/")},
      {"older key when the program key is absent", std::nullopt, QStringLiteral("/old/"),
       QStringLiteral("/old/")},
      {"program key present without the value", QString(), QStringLiteral("/old/"), QString()},
      {"neither key", std::nullopt, std::nullopt, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from no store file, so keys left by the case before cannot leak in.
    QFile::remove(registryFile());
    if (c.current) Put(kKey, c.current->isEmpty() ? QString() : QStringLiteral("home"), *c.current);
    if (c.older) Put(kOlderKey, QStringLiteral("home"), *c.older);
    EXPECT_EQ(ReadProgramValue(QStringLiteral("home")), c.expected);
  }
  // The last read found no key and created the program key.
  EXPECT_TRUE(sys::TRegistry(registryFile()).KeyExists(kKey));
}

TEST_F(ProgramRegistryTest, AnUnusableStoreReadsEmpty) {
  // mkpath makes a folder at the store file's own path, so the store cannot be opened as a file.
  ASSERT_TRUE(QDir().mkpath(registryFile()));  // a folder where the store should be
  WriteProgramValue(QStringLiteral("home"), QStringLiteral("/x/"));
  EXPECT_TRUE(ReadProgramValue(QStringLiteral("home")).isEmpty());
  EXPECT_TRUE(QFileInfo(registryFile()).isDir());
}

}  // namespace
}  // namespace lumora
