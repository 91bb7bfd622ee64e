/*
 * Checks TRegistry, a key and value store kept in an INI file, and RegistryFile, which says where
 * that file lives. Each fixture test gets its own temporary folder, with the store at a nested
 * path. An object must OpenKey a backslash-separated key, creating it if asked, before ReadString
 * and WriteString act on it. The tests cover creation rules, exact text round trips through a
 * second object, corrupt or unreadable stores, and how XDG_CONFIG_HOME and an override choose the
 * file.
 */
#include "system/registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/tempdir.h"

namespace lumora::sys {
namespace {

class RegistryTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  QString path_ = dir_.file(QStringLiteral("lumora/registry.ini"));
};

TEST_F(RegistryTest, OpenWithoutCreateNeedsAnExistingKey) {
  TRegistry reg(path_);
  // Passing false means do not create; a missing key then fails.
  EXPECT_FALSE(reg.OpenKey(QStringLiteral("Software\\Quenditt\\lumora"), false));
  EXPECT_FALSE(QFileInfo::exists(path_)) << "a failed open must not create anything";
  EXPECT_TRUE(reg.ReadString(QStringLiteral("home")).isEmpty());
  // With no key open, reads give empty text and writes fail.
  EXPECT_FALSE(reg.WriteString(QStringLiteral("home"), QStringLiteral("/x/"))) << "no key is open";

  // Passing true creates the key, and with it the file and its folder.
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Quenditt\\lumora"), true));
  EXPECT_TRUE(QFileInfo::exists(path_));
  TRegistry other(path_);
  // Key paths match whatever their case, so a second object opens the key under a differently
  // cased spelling.
  EXPECT_TRUE(other.OpenKey(QStringLiteral("SOFTWARE\\quenditt\\LUMORA"), false)) << "key names ignore case";
}

TEST_F(RegistryTest, TextValuesRoundTripExactly) {
  TRegistry reg(path_);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\corvex"), true));
  struct Case {
    const char* name;
    QString valueName, value;
  };
  // Blanks at both ends and enclosing quotes are what the INI layer strips on reading, so these
  // cases show that values come back exactly as written. The empty case must also still count as
  // an existing value.
  const Case cases[] = {
      {"plain path", QStringLiteral("home"), QStringLiteral("/opt/lumora/")},
      {"blanks at both ends", QStringLiteral("spaced"), QStringLiteral("  padded  ")},
      {"enclosing quotes", QStringLiteral("quoted"), QStringLiteral("\"q\"")},
      {"Chinese text", QStringLiteral("name"), QStringLiteral("开店软件")},
      {"empty", QStringLiteral("a@b.com_CertKey"), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(reg.WriteString(c.valueName, c.value));
    // A new object per case reads the store from disk rather than from the writer's state.
    TRegistry fresh(path_);
    ASSERT_TRUE(fresh.OpenKey(QStringLiteral("software\\CORVEX"), false));
    EXPECT_EQ(fresh.ReadString(c.valueName), c.value);
    // Value names match whatever their case.
    EXPECT_TRUE(fresh.ValueExists(c.valueName.toUpper()));
  }
  EXPECT_FALSE(reg.ValueExists(QStringLiteral("missing")));
  // Names holding '=' and values holding a line break are refused.
  EXPECT_FALSE(reg.WriteString(QStringLiteral("a=b"), QStringLiteral("v")));
  EXPECT_FALSE(reg.WriteString(QStringLiteral("v"), QStringLiteral("line\nbreak")));
}

TEST_F(RegistryTest, CorruptOrUnreadableStoreGivesEmptyTexts) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path_).absolutePath()));
  {
    QFile f(path_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Bytes that form no valid key header or value line.
    static const char kCorrupt[] = "\x00\xff\xfe[[[\n=\n[Software\\corvex\nhome\n\x80\x81=";
    f.write(QByteArray(kCorrupt, sizeof kCorrupt - 1));
  }
  TRegistry corrupt(path_);
  // The corrupt store holds no readable key, so opening without create fails.
  EXPECT_FALSE(corrupt.OpenKey(QStringLiteral("Software\\corvex"), false));
  EXPECT_TRUE(corrupt.ReadString(QStringLiteral("home")).isEmpty());
  // Opening with create still works on the corrupt store, and the value then reads back.
  ASSERT_TRUE(corrupt.OpenKey(QStringLiteral("Software\\corvex"), true));
  EXPECT_TRUE(corrupt.WriteString(QStringLiteral("home"), QStringLiteral("ok")));
  EXPECT_EQ(corrupt.ReadString(QStringLiteral("home")), QStringLiteral("ok"));

  ASSERT_TRUE(QFile::remove(path_));
  ASSERT_TRUE(QDir().mkpath(path_));  // a folder where the file should be
  TRegistry unreadable(path_);
  // With a folder at the file's path, even opening with create fails.
  EXPECT_FALSE(unreadable.OpenKey(QStringLiteral("Software\\corvex"), true));
  EXPECT_TRUE(unreadable.ReadString(QStringLiteral("home")).isEmpty());
}

TEST(RegistryFileTest, LivesInTheUserConfigFolderUnlessOverridden) {
  test::TempDir dir;
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  // Keeps apart "unset" and "set but empty", so the variable can be restored exactly as it was.
  const bool hadValue = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
  // The default path is XDG_CONFIG_HOME followed by /lumora/registry.ini.
  EXPECT_EQ(RegistryFile(), dir.path() + QStringLiteral("/lumora/registry.ini"));
  SetRegistryFile(dir.file(QStringLiteral("mine.ini")));
  EXPECT_EQ(RegistryFile(), dir.file(QStringLiteral("mine.ini")));
  // An empty override returns to the default path.
  SetRegistryFile({});
  EXPECT_EQ(RegistryFile(), dir.path() + QStringLiteral("/lumora/registry.ini"));
  if (hadValue) {
    qputenv("XDG_CONFIG_HOME", saved);
  } else {
    qunsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace lumora::sys
