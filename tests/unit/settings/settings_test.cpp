/*
 * Tests the INI-backed settings store across its rules. Integers and booleans are read by the
 * profile-function rules, values are written as digits and system-code-page text, a key table
 * supplies defaults that the config file overrides, and a closed store reads defaults and refuses
 * writes. Each account gets its own file under a users folder, with its name checked and its
 * folder matched without regard to case, and every file and folder created must be owner-only.
 * Fixture tests take their paths from HomeFixture's dir_, HomeDir() and LogDir(). UserSettings()
 * stays closed until OpenUserSettings succeeds, and a refused name closes it again.
 */
#include "common/settings/settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cstring>
#include <optional>

#include "common/log/platformlog.h"
#include "common/text/codepage.h"
#include "homefixture.h"

namespace lumora {
namespace {

using SettingsTest = test::HomeFixture;

// Truncates any earlier content, so each call leaves exactly the given bytes; an ASSERT inside a
// void helper only returns from the helper, not from the calling test.
void WriteAll(const QString& path, const QByteArray& content) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content);
}

// Keys cover surrounding blanks (read as 7), a sign, text, an empty value, a number beyond int
// range and digits followed by letters; all but the numeric ones must fall back to the default,
// -777 here.
TEST_F(SettingsTest, IntegersAndBooleansReadLikeTheProfileFunctions) {
  const QString path = dir_.file(QStringLiteral("any.ini"));
  WriteAll(path,
           "[n]\nplain=42\nblanks=  7  \nnegative=-3\nword=abc\nempty=\nhuge=99999999999\nmixed=12abc\n"
           "zero=0\ntwo=2\n");
  const TSettings settings(path);
  struct Case {
    const char* key;
    std::optional<int> number;  // nullopt: the default is returned
  };
  const Case cases[] = {
      {"plain", 42},
      {"blanks", 7},
      {"negative", -3},
      {"word", std::nullopt},
      {"empty", std::nullopt},
      {"huge", std::nullopt},
      {"mixed", std::nullopt},
      {"missing", std::nullopt},
      {"zero", 0},
      {"two", 2},
  };
  // Each key is read three times: once as an integer and twice as a boolean with opposite
  // defaults.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const QString key = QString::fromLatin1(c.key);
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("n"), key, -777), c.number.value_or(-777));
    // Only when both boolean reads return their own default is the value unreadable; otherwise any
    // non-zero number is true, so two=2 reads true and zero=0 reads false whatever the default.
    EXPECT_EQ(settings.ReadBool(QStringLiteral("n"), key, true), c.number ? *c.number != 0 : true);
    EXPECT_EQ(settings.ReadBool(QStringLiteral("n"), key, false), c.number ? *c.number != 0 : false);
  }
}

// Expected text shows the layout: sections in the order first written, keys in write order, a
// blank line between sections, booleans as 1 and 0, and the Chinese text stored as WideToSys bytes
// rather than UTF-8.
TEST_F(SettingsTest, WritesBooleansAsDigitsAndTextInTheSystemCodePage) {
  const QString path = dir_.file(QStringLiteral("any.ini"));
  TSettings settings(path);
  ASSERT_TRUE(settings.WriteBool(QStringLiteral("main"), QStringLiteral("on"), true));
  ASSERT_TRUE(settings.WriteBool(QStringLiteral("main"), QStringLiteral("off"), false));
  ASSERT_TRUE(settings.WriteInteger(QStringLiteral("main"), QStringLiteral("n"), -12));
  const QString chinese = QStringLiteral("支付宝账号");
  ASSERT_TRUE(settings.WriteString(QStringLiteral("withdrawal"), QStringLiteral("AlipayAccount"), chinese));
  EXPECT_EQ(test::HomeFixture::ReadAll(path),
            "[main]\non=1\noff=0\nn=-12\n\n[withdrawal]\nAlipayAccount=" + WideToSys(chinese) + "\n");
  // A fresh object proves the value came from the file, and the changed case of section and key
  // shows lookups ignore case.
  EXPECT_EQ(TSettings(path).ReadString(QStringLiteral("WITHDRAWAL"), QStringLiteral("alipayaccount")),
            chinese);
}

// With no config.ini yet, every read returns the key table's default: true for the error log,
// false for the request logs, 30 for the delay, empty for the server list.
TEST_F(SettingsTest, KeyTableGivesDefaultsThatTheFileOverrides) {
  TSettings settings = ProgramSettings();
  EXPECT_TRUE(settings.ReadBool(TSetting::LmrapiLogError));
  EXPECT_FALSE(settings.ReadBool(TSetting::LmrapiLogRequest));
  EXPECT_FALSE(settings.ReadBool(TSetting::TOPLogRequest));
  EXPECT_FALSE(settings.ReadBool(TSetting::TOPLogError));
  EXPECT_EQ(settings.ReadInteger(TSetting::OrderDelayMin), 30);
  EXPECT_TRUE(settings.ReadString(TSetting::ServerList).isEmpty());

  // The same settings object sees the new file without reopening, and "lmrapiLogError" matches the
  // key despite its lower-case first letter.
  WriteAll(HomeDir() + QStringLiteral("config.ini"),
           "[debug]\nlmrapiLogError=0\nOrderDelayMin=45\n[hosts]\nPlatformHost1=127.0.0.1\n");
  EXPECT_FALSE(settings.ReadBool(TSetting::LmrapiLogError));
  EXPECT_EQ(settings.ReadInteger(TSetting::OrderDelayMin), 45);
  EXPECT_EQ(settings.ReadString(TSetting::PlatformHost1), QStringLiteral("127.0.0.1"));
  // A write through the enum lands in section "debug" under "TOPLogRequest", checked by a separate
  // object reading by name.
  ASSERT_TRUE(settings.WriteBool(TSetting::TOPLogRequest, true));
  EXPECT_TRUE(ProgramSettings().ReadBool(QStringLiteral("debug"), QStringLiteral("TOPLogRequest"), false));
}

// A row's id joins the file number with the lower-cased section and name, so rows differing only
// in case count as duplicates, matching the case-blind lookups.
TEST(SettingKeyTableTest, RowsAreUniqueAndBuiltInKeysHaveTheirLengths) {
  QSet<QString> seen;
  for (const TSettingKey& key : kSettingTable) {
    const QString id = QString::number(static_cast<int>(key.file)) + QLatin1Char('/') +
                       QString::fromUtf8(key.section).toLower() + QLatin1Char('/') +
                       QString::fromUtf8(key.name).toLower();
    EXPECT_FALSE(seen.contains(id)) << "twice: " << id.toStdString();
    seen.insert(id);
  }
  // The lengths the protected values are built on.
  struct Case {
    TSetting setting;
    std::size_t length;
  };
  const Case cases[] = {
      {TSetting::MachineKeySuffix, 4},
      {TSetting::PayPasswordCheckText, 18},
      {TSetting::WebLoginPasswordCheckText, 21},
      {TSetting::LoginPasswordCheckText, 16},
      {TSetting::CertKey, 15},
  };
  // strlen counts bytes up to the first NUL, so each default must be a plain string of exactly
  // that many bytes, and every one of them lives in section "keys".
  for (const Case& c : cases) {
    SCOPED_TRACE(SettingKey(c.setting).name);
    EXPECT_EQ(std::strlen(SettingKey(c.setting).defaultValue), c.length);
    EXPECT_STREQ(SettingKey(c.setting).section, "keys");
  }
}

// A default-constructed store is closed: reads still give the table default (30) and every write
// returns false.
TEST_F(SettingsTest, ClosedSettingsReadDefaultsAndDropWrites) {
  TSettings closed;
  EXPECT_FALSE(closed.IsOpen());
  EXPECT_EQ(closed.ReadInteger(TSetting::OrderDelayMin), 30);
  EXPECT_FALSE(closed.WriteString(QStringLiteral("main"), QStringLiteral("k"), QStringLiteral("v")));
  EXPECT_FALSE(UserSettings().IsOpen()) << "no account file before OpenUserSettings";
  EXPECT_FALSE(UserSettings().WriteInteger(TSetting::WithdrawalChannel, 2));
}

// The account file is HomeDir()/users/<name>/config.ini and the first write creates it.
TEST_F(SettingsTest, AccountFileLivesInItsOwnFolder) {
  ASSERT_TRUE(OpenUserSettings(QStringLiteral("seller@example.com")));
  TSettings user = UserSettings();
  ASSERT_TRUE(user.WriteInteger(TSetting::WithdrawalChannel, 2));
  EXPECT_EQ(user.FilePath(), HomeDir() + QStringLiteral("users/seller@example.com/config.ini"));
  EXPECT_TRUE(ReadAll(user.FilePath()).contains("channel=2"));
  // A second name opens a different, empty file, so the channel falls back to its default 0.
  ASSERT_TRUE(OpenUserSettings(QStringLiteral("13800138000")));
  EXPECT_EQ(UserSettings().ReadInteger(TSetting::WithdrawalChannel), 0) << "another account, another file";
}

// The refused names cover dot names, either path separator, a drive prefix, an embedded NUL, a
// newline, the empty string and a pipe.
TEST_F(SettingsTest, AccountNamesThatLeaveTheUsersFolderAreRefused) {
  ASSERT_TRUE(OpenUserSettings(QStringLiteral("first@example.com")));
  const QString bad[] = {
      QStringLiteral(".."),
      QStringLiteral("."),
      QStringLiteral("../x"),
      QStringLiteral("../../etc"),
      QStringLiteral("/tmp/x"),
      QStringLiteral("a/b"),
      QStringLiteral("a\\..\\b"),
      QStringLiteral("C:x"),
      QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")),
      QStringLiteral("a\nb"),
      QString(),
      QStringLiteral("a|b"),
  };
  for (const QString& name : bad) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_FALSE(OpenUserSettings(name));
    // A refused name must also close the account opened before it, so no later write reaches the
    // wrong file.
    EXPECT_FALSE(UserSettings().IsOpen()) << "the previous account's file must not stay in use";
  }
  // Nothing appeared next to "users" or above the home folder.
  EXPECT_EQ(QDir(HomeDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral("logs"), QStringLiteral("users")}));
  EXPECT_EQ(QDir(HomeDir() + QStringLiteral("users")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("first@example.com")});
  EXPECT_FALSE(QFileInfo::exists(dir_.file(QStringLiteral("x"))));

  // Dots inside a name, non-ASCII letters and a leading dot are accepted.
  for (const QString& good :
       {QStringLiteral("a..b@example.com"), QStringLiteral("卖家"), QStringLiteral(".hidden")}) {
    SCOPED_TRACE(good.toStdString());
    EXPECT_TRUE(OpenUserSettings(good));
  }
}

// The mixed-case name gets a lower-case folder; opening it again in lower case finds the same file
// and the value 2.
TEST_F(SettingsTest, AccountFolderIgnoresTheCaseOfTheName) {
  ASSERT_TRUE(OpenUserSettings(QStringLiteral("Dealer@Example.com")));
  ASSERT_TRUE(UserSettings().WriteInteger(TSetting::WithdrawalChannel, 2));
  EXPECT_EQ(UserSettings().FilePath(), HomeDir() + QStringLiteral("users/dealer@example.com/config.ini"))
      << "a new folder gets the lower-case spelling";
  ASSERT_TRUE(OpenUserSettings(QStringLiteral("dealer@example.com")));
  EXPECT_EQ(UserSettings().ReadInteger(TSetting::WithdrawalChannel), 2) << "the same account, the same file";

  // A folder made by an earlier version in another spelling is found, not doubled.
  ASSERT_TRUE(QDir().mkpath(HomeDir() + QStringLiteral("users/Seller@Example.COM")));
  // The existing mixed-case folder is reused; QDir::Name sorts case-sensitively, so "Seller..."
  // comes before "dealer...", and only two folders exist.
  ASSERT_TRUE(OpenUserSettings(QStringLiteral("seller@example.com")));
  EXPECT_EQ(UserSettings().FilePath(), HomeDir() + QStringLiteral("users/Seller@Example.COM/config.ini"));
  EXPECT_EQ(
      QDir(HomeDir() + QStringLiteral("users")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
      (QStringList{QStringLiteral("Seller@Example.COM"), QStringLiteral("dealer@example.com")}));
}

// Every file and folder the program makes under the home and the registry folder, also one
// that an atomic write replaces and one that was readable before.
TEST_F(SettingsTest, FilesAndFoldersAreOwnerOnly) {
  // This pre-existing file is made group- and world-readable first, so the test checks that the
  // program narrows permissions it did not set.
  const QString readable = HomeDir() + QStringLiteral("config.ini");
  {
    QFile old(readable);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[debug]\n");
    ASSERT_TRUE(
        old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  }
  // Each step creates one of the checked paths: the program config, the account folder and file
  // (written twice so the second write replaces it), the registry file and the error log.
  OpenProgramSettings();
  ASSERT_TRUE(
      ProgramSettings().WriteString(QStringLiteral("main"), QStringLiteral("k"), QStringLiteral("v")));
  ASSERT_TRUE(OpenUserSettings(QStringLiteral("owner@example.com")));
  ASSERT_TRUE(UserSettings().WriteInteger(TSetting::WithdrawalChannel, 2));
  ASSERT_TRUE(UserSettings().WriteInteger(TSetting::WithdrawalChannel, 3));
  WriteProgramValue(QStringLiteral("home"), HomeDir());
  SetErrorLogFile(LogDir() + QStringLiteral("lmrapi_error.log"));
  LogHttpError(QStringLiteral("h"), QStringLiteral("/p"), "a=1", QStringLiteral("r"), 80);
  // An empty path turns the error log off again after the one logged call.
  SetErrorLogFile(QString());

  // Qt reports the current user's bits alongside the owner's when the test owns the file, so an
  // owner-only file shows both pairs and no group or other bits.
  const QFile::Permissions ownerOnlyFile =
      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
  // Folders also need the execute bits to be entered.
  const QFile::Permissions ownerOnlyFolder = ownerOnlyFile | QFile::ExeOwner | QFile::ExeUser;
  const struct {
    QString path;
    QFile::Permissions expected;
  } cases[] = {
      {HomeDir(), ownerOnlyFolder},
      {readable, ownerOnlyFile},
      {LogDir(), ownerOnlyFolder},
      {LogDir() + QStringLiteral("lmrapi_error.log"), ownerOnlyFile},
      {HomeDir() + QStringLiteral("users"), ownerOnlyFolder},
      {HomeDir() + QStringLiteral("users/owner@example.com"), ownerOnlyFolder},
      {UserSettings().FilePath(), ownerOnlyFile},
      {QFileInfo(registryFile()).absolutePath(), ownerOnlyFolder},
      {registryFile(), ownerOnlyFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // Existence is asserted first so a missing path stops the test instead of comparing empty
    // permissions.
    ASSERT_TRUE(QFileInfo::exists(c.path));
    EXPECT_EQ(QFile::permissions(c.path), c.expected);
  }
}

}  // namespace
}  // namespace lumora
