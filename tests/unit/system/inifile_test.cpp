/*
 * Checks TIniFile, a byte-level INI reader and writer, against files written by hand. Each test
 * writes raw bytes with WriteAll, opens a TIniFile on the fixture's path, then compares lookups,
 * or the exact bytes left on disk through ReadAll. The fixture gives every test a fresh temporary
 * folder holding config.ini, so tests share no files. The reading case fixes the lookup rules:
 * ASCII case folding, quote stripping, and first occurrence wins. Later tests fix that writes keep
 * untouched lines, line endings and order, and that the file is replaced by rename. Other tests
 * cover outside changes, refused names, and GBK versus UTF-8 byte handling.
 */
#include "system/inifile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <optional>

#include "support/tempdir.h"

namespace lumora::sys {
namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // Gives a marker text when the file cannot be opened, so a failed open shows up as a visible
  // mismatch rather than as empty content that could equal an expected empty file.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteAll(const QString& path, const QByteArray& content) {
  QFile f(path);
  // A failed assertion here returns only from this helper; the calling test goes on and then fails
  // on its content checks.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(content), content.size());
}

class IniFileTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  // Built from dir_, so dir_ must stay declared above this member: members are initialised in
  // declaration order.
  QString path_ = dir_.file(QStringLiteral("config.ini"));
};

TEST_F(IniFileTest, ReadsLikeTheWindowsProfileFunctions) {
  // Mixes CRLF endings, a key before any section, padding, quotes, a line without '=', control and
  // high bytes, and a [main] section split in two parts with differently cased headers.
  WriteAll(path_,
           "; a comment at the top\r\n"
           "orphan=before any section\r\n"
           "[Main]\r\n"
           "Name =   Value with spaces  \r\n"
           "Quoted=\"  keep inner  \"\r\n"
           "HalfQuoted=\"abc\r\n"
           "Empty=\r\n"
           "garbage line without an equals sign\r\n"
           "\x01\x02 binary junk \xff\r\n"
           "  Indented=yes\r\n"
           "Eq=a=b\r\n"
           "[ second ]\r\n"
           "Key=1\r\n"
           "[main]\r\n"
           "Later=from the second part\r\n"
           "name=shadowed\r\n");
  TIniFile ini(path_);
  struct Case {
    const char* name;
    QByteArray section, key;
    // std::nullopt means the key must be reported as absent, which Value keeps apart from a key
    // that is present with an empty value, as in the Empty case.
    std::optional<QByteArray> expected;
  };
  // Example for first occurrence wins: "name=shadowed" in the second [main] part matches "nAmE"
  // too, but lookup stops at the earlier "Name = ..." line.
  const Case cases[] = {
      {"section and key ignore ASCII case", "MAIN", "nAmE", "Value with spaces"},
      {"enclosing quotes dropped, inner blanks kept", "main", "Quoted", "  keep inner  "},
      {"a lone quote stays", "main", "HalfQuoted", "\"abc"},
      {"empty value is present", "main", "Empty", ""},
      {"indented key", "main", "Indented", "yes"},
      {"value may hold '='", "main", "Eq", "a=b"},
      {"section name trimmed", "second", "Key", "1"},
      {"repeated section continues", "main", "Later", "from the second part"},
      {"first occurrence wins", "main", "name", "Value with spaces"},
      {"key before any section belongs to none", "main", "orphan", std::nullopt},
      {"garbage line is not a key", "main", "garbage line without an equals sign", std::nullopt},
      {"missing key", "main", "Nothing", std::nullopt},
      {"missing section", "third", "Key", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Checks both entry points: Value gives an optional, and ReadString falls back to "dflt" only
    // when the key is absent, so Empty gives "" and not "dflt".
    EXPECT_EQ(ini.Value(c.section, c.key), c.expected);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected.value_or("dflt"));
  }
  // Section lookup folds case as well, and the header "[ second ]" matches after its blanks are
  // trimmed.
  EXPECT_TRUE(ini.SectionExists("SECOND"));
  EXPECT_FALSE(ini.SectionExists("third"));
}

TEST_F(IniFileTest, WritesKeepEverythingElseInPlace) {
  WriteAll(path_,
           "; keep me\r\n"
           "[main]\r\n"
           "Count=1\r\n"
           "junk without equals\r\n"
           "\r\n"
           "[other]\r\n"
           "a=b\r\n");
  TIniFile ini(path_);
  // The match ignores case, but only the value is rewritten, so the line still reads "Count".
  EXPECT_TRUE(ini.WriteString("MAIN", "count", "2"));    // existing key keeps its spelling
  // A new key in an existing section lands after that section's last non-blank line, here after
  // the junk line and before the empty separator.
  EXPECT_TRUE(ini.WriteString("main", "Added", "new"));  // before the blank separator
  EXPECT_TRUE(ini.WriteString("fresh", "k", "v"));       // new section at the end
  // The file's CRLF endings carry over to the added lines; a new file instead gets LF, as the next
  // test shows.
  EXPECT_EQ(ReadAll(path_),
            "; keep me\r\n"
            "[main]\r\n"
            "Count=2\r\n"
            "junk without equals\r\n"
            "Added=new\r\n"
            "\r\n"
            "[other]\r\n"
            "a=b\r\n"
            "\r\n"
            "[fresh]\r\n"
            "k=v\r\n");
}

// A missing file reads as defaults and is created on the first write; a missing folder is not
// created, so that write fails.
TEST_F(IniFileTest, CreatesAMissingFileAndReportsAMissingFolder) {
  TIniFile ini(path_);
  EXPECT_EQ(ini.ReadString("main", "k", "d"), "d");
  EXPECT_TRUE(ini.WriteString("main", "k", "v"));
  EXPECT_EQ(ReadAll(path_), "[main]\nk=v\n");

  TIniFile nowhere(dir_.file(QStringLiteral("no/such/folder/config.ini")));
  EXPECT_FALSE(nowhere.WriteString("main", "k", "v"));
  EXPECT_EQ(nowhere.ReadString("main", "k", "d"), "d");
}

TEST_F(IniFileTest, WriteReplacesTheFileAndLeavesNoTemporaryFiles) {
  WriteAll(path_, "[main]\nk=old\n");
  QFile before(path_);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));  // a reader that opened the old file

  TIniFile ini(path_);
  // Five replacements in a row must each leave only config.ini behind.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ini.WriteString("main", "k", QByteArray::number(i)));

  // Written in place, the open reader would see a truncated or mixed file.
  EXPECT_EQ(before.readAll(), "[main]\nk=old\n");
  EXPECT_EQ(ReadAll(path_), "[main]\nk=4\n");
  // Hidden is included so that a temporary file whose name starts with a dot would also be
  // counted.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("config.ini")});

  // What a write killed between naming its new file and the rename leaves: the next write
  // replaces it, and the file becomes owner-only.
  WriteAll(path_ + QStringLiteral(".lumora-new"), "[main]\nk=cut\n");
  // Other-read is granted on purpose, so that owner-only rights afterwards come from the write
  // itself and are not kept from the old file.
  QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
  ASSERT_TRUE(ini.WriteString("main", "k", "5"));
  EXPECT_EQ(ReadAll(path_), "[main]\nk=5\n");
  // ReadUser and WriteUser appear because the test process owns the file and Qt reports the
  // current user's rights alongside the owner's.
  EXPECT_EQ(QFile::permissions(path_),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  // The leftover file from the interrupted write is gone as well.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("config.ini")});
}

TEST_F(IniFileTest, SeesChangesMadeOnDiskByOthers) {
  WriteAll(path_, "[main]\nk=1\n");
  TIniFile reader(path_);
  ASSERT_EQ(reader.ReadString("main", "k", ""), "1");

  // The new text has the same length as the old, so the change shows only in content and not in
  // size.
  WriteAll(path_, "[main]\nk=2\n");  // same size, written in place
  EXPECT_EQ(reader.ReadString("main", "k", ""), "2");

  TIniFile writer(path_);
  ASSERT_TRUE(writer.WriteString("main", "k", "3"));
  // The writer replaced the file through another object; the reader still sees the new value.
  EXPECT_EQ(reader.ReadString("main", "k", ""), "3");
  // A write through the first object must not bring back what it had cached.
  ASSERT_TRUE(reader.WriteString("main", "other", "x"));
  EXPECT_EQ(ReadAll(path_), "[main]\nk=3\nother=x\n");

  QFile::remove(path_);
  // After the file is removed, reads fall back to the default again.
  EXPECT_EQ(reader.ReadString("main", "k", "gone"), "gone");
}

TEST_F(IniFileTest, UnreadableFileGivesDefaultsAndIsNotOverwritten) {
  // A folder in place of the file cannot be read whoever runs the test.
  ASSERT_TRUE(QDir().mkpath(path_));
  // The subfolder gives the final check something to find: if a write had removed or replaced the
  // folder, it would be gone.
  ASSERT_TRUE(QDir(path_).mkpath(QStringLiteral("inside")));
  TIniFile ini(path_);
  EXPECT_EQ(ini.ReadString("main", "k", "d"), "d");
  EXPECT_FALSE(ini.SectionExists("main"));
  EXPECT_FALSE(ini.WriteString("main", "k", "v"));
  // Adding a section is refused in the same way as writing a key.
  EXPECT_FALSE(ini.AddSection("main"));
  EXPECT_TRUE(QFileInfo(path_ + QStringLiteral("/inside")).isDir());
}

TEST_F(IniFileTest, RefusesNamesAndValuesTheFormatCannotHold) {
  WriteAll(path_, "[main]\nk=v\n");
  TIniFile ini(path_);
  struct Case {
    const char* name;
    QByteArray section, key, value;
  };
  // Each value would, if written, produce a line that parses differently: a line break adds a
  // section, '=' splits a key, and a leading '[' or ';' reads as a section or a comment.
  const Case cases[] = {
      {"value with a line break injecting a section", "main", "k", "x\n[debug]\nlmrapiLogRequest=1"},
      {"value with a carriage return", "main", "k", "x\ry=1"},
      {"value with NUL", "main", "k", QByteArray("a\0b", 3)},
      {"key with '='", "main", "a=b", "v"},
      {"key that reads as a section", "main", "[debug]", "v"},
      {"key that reads as a comment", "main", ";k", "v"},
      {"empty key", "main", "  ", "v"},
      {"section with ']'", "ma]in", "k", "v"},
      {"section with a line break", "main\nx", "k", "v"},
      {"empty section", "", "k", "v"},
      // In GBK a last byte from 0x81 on would take the "=" or "]" behind it as its second
      // byte: the line would be neither an entry nor a section.
      {"key ending in half a double-byte character", "main", "k\x81", "v"},
      {"key ending in half a double-byte character before blanks", "main", "\xB5\xC7\xB5 ", "v"},
      {"section ending in half a double-byte character", "ma\xFE", "k", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value));
  }
  // The file is byte for byte unchanged, so every refusal happens before anything reaches the
  // disk.
  EXPECT_EQ(ReadAll(path_), "[main]\nk=v\n");
}

TEST_F(IniFileTest, GbkDoubleByteCharactersAreNeitherFoldedNorSyntax) {
  // 0x81 0x5D has "]" as its second byte; 0x81 0x41 and 0x81 0x61 differ only in a byte
  // that would be a letter on its own.
  const QByteArray section("\x81\x5D\xB5\xC7");
  const QByteArray upper("\x81\x41");
  const QByteArray lower("\x81\x61");
  TIniFile ini(path_);
  ASSERT_TRUE(ini.WriteString(section, upper, "upper"));
  // Both writes must land as separate keys, which shows that the second byte of a double-byte pair
  // is not folded as a letter.
  ASSERT_TRUE(ini.WriteString(section, lower, "lower"));
  // A second object reads from disk, so the checks cover what was written and not only what one
  // object holds.
  TIniFile again(path_);
  EXPECT_EQ(again.ReadString(section, upper, ""), "upper");
  EXPECT_EQ(again.ReadString(section, lower, ""), "lower");
  ASSERT_TRUE(ini.WriteString(section, "MixedCase", "ascii"));
  // ASCII letters in the same section still fold. The object was opened before this write, so it
  // also has to pick up the changed file.
  EXPECT_EQ(again.ReadString(section, "mixedcase", ""), "ascii");
}

TEST_F(IniFileTest, Utf8FileTakesEveryNonAsciiByteAsText) {
  // "中" is three bytes in UTF-8; pairing bytes as GBK does would swallow the "=".
  WriteAll(path_, "\xEF\xBB\xBF[\xE4\xB8\xAD]\n\xE4\xB8\xAD=\xE6\x96\x87\nA=b\n");
  TIniFile ini(path_, TIniFile::TCharset::Utf8);
  EXPECT_EQ(ini.ReadString("\xE4\xB8\xAD", "\xE4\xB8\xAD", ""), "\xE6\x96\x87");
  // ASCII case folding still applies in UTF-8 mode: "a" finds the key "A".
  EXPECT_EQ(ini.ReadString("\xE4\xB8\xAD", "a", ""), "b");
  ASSERT_TRUE(ini.WriteString("\xE4\xB8\xAD", "a", "c"));
  // Only the value of A changes; the mark, the other lines and the key's spelling stay as they
  // were.
  EXPECT_EQ(ReadAll(path_), "\xEF\xBB\xBF[\xE4\xB8\xAD]\n\xE4\xB8\xAD=\xE6\x96\x87\nA=c\n");
}

}  // namespace
}  // namespace lumora::sys
