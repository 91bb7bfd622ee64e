/*
 * Checks the mapping between character-set names and numeric code pages. CharsetToCodePage takes
 * byte or Qt strings, ignores ASCII case, and gives -1 for unknown or padded names.
 * CodePageToCharset gives one usual name per page, or empty bytes. The code page a name gives is
 * then fed to ToWide for conversion.
 */
#include "common/text/charsets.h"

#include <gtest/gtest.h>

#include "common/text/codepage.h"

using namespace lumora;

namespace {

TEST(CharsetToCodePage, NamesAndAliasesWithoutCase) {
  struct Case {
    const char* name;
    int codePage;
  };
  // Names must match exactly apart from ASCII case, so padding, cut endings and extra letters all
  // give -1.
  const Case cases[] = {
      {"utf-8", 65001},       {"UTF-8", 65001},
      {"utf8", 65001},        {"gb2312", 936},
      {"GB2312", 936},        {"GBK", 936},
      {"gbk", 936},           {"x-gbk", 936},
      {"big5", 950},          {"iso-8859-1", 28591},
      {"ISO-8859-1", 28591},  {"latin1", 28591},
      {"windows-1252", 1252}, {"Windows-1252", 1252},
      {"shift_jis", 932},     {"euc-kr", 51949},
      {"EUC-JP", 51932},      {"gb18030", 54936},
      {"us-ascii", 20127},    {"koi8-r", 20866},
      {"utf-16", 1200},       {"unicodeFFFE", 1201},
      {"iso-2022-jp", 50220}, {"hz-gb-2312", 52936},
      {"unknown", -1},        {"", -1},
      {"utf-8 ", -1},         {" utf-8", -1},
      {"utf-", -1},           {"utf-8x", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CharsetToCodePage(c.name), c.codePage);
    // The byte-string and Qt-string overloads must agree.
    EXPECT_EQ(CharsetToCodePage(QString::fromLatin1(c.name)), c.codePage);
  }
  // Full-width letters are no ASCII letters.
  EXPECT_EQ(CharsetToCodePage(QStringLiteral("ｕｔｆ-8")), -1);
}

TEST(CodePageToCharset, UsualNameAndConsistency) {
  // Several names lead to 936, but the reverse direction gives a single usual name.
  EXPECT_EQ(CodePageToCharset(936), QByteArray("gb2312"));
  EXPECT_EQ(CodePageToCharset(65001), QByteArray("utf-8"));
  EXPECT_EQ(CodePageToCharset(28591), QByteArray("iso-8859-1"));
  EXPECT_EQ(CodePageToCharset(12345), QByteArray());
  EXPECT_EQ(CodePageToCharset(-1), QByteArray());
  // Each code page's name leads back to the same code page.
  int named = 0;
  // Scans every 16-bit page number; each named page must lead back to itself, and more than 100
  // must be named.
  for (int cp = 0; cp <= 65535; ++cp) {
    const QByteArray name = CodePageToCharset(cp);
    if (name.isEmpty()) continue;
    ++named;
    EXPECT_EQ(CharsetToCodePage(name), cp) << name.constData();
  }
  EXPECT_GT(named, 100);
}

TEST(CharsetToCodePage, LeadsToAWorkingConverter) {
  // A page declaring its character set: the name chooses the conversion.
  const QByteArray gbk("\xD6\xD0\xCE\xC4");
  // Each call pairs bytes with the code page its name gives, so a wrong lookup would garble the
  // expected text.
  EXPECT_EQ(ToWide(gbk, CharsetToCodePage("GBK")), QStringLiteral("中文"));
  EXPECT_EQ(ToWide(QByteArray("\xB4\xFA\xB8\xD5"), CharsetToCodePage("big5")), QStringLiteral("測試"));
  EXPECT_EQ(ToWide(QByteArray("caf\xE9"), CharsetToCodePage("ISO-8859-1")), QStringLiteral("café"));
}

}  // namespace
