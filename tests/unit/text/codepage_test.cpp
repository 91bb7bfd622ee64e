/*
 * Checks conversions between byte strings and Qt strings. WideToSys and SysToWide use the system
 * code page, which is GBK here; ToWide and FromWide take a code page number; WideToUtf8 and
 * Utf8ToWide handle UTF-8. Tests fix the exact bytes of a GBK round trip, '?' for unmapped
 * characters, U+FFFD for bad bytes, and empty results for an unknown page. They also cover a GBK
 * fallback for pages named in the table without a converter, flushing of converters that hold a
 * character back, and pages that do not share ASCII's bytes.
 */
#include "common/text/codepage.h"

#include <gtest/gtest.h>

#include "common/text/charsets.h"

using namespace lumora;

TEST(CodePage, GbkRoundTrip) {
  const QString text = QStringLiteral("开店软件 abc");
  const QByteArray gbk = WideToSys(text);
  // The exact bytes are fixed, with ASCII passed through unchanged.
  EXPECT_EQ(gbk, QByteArray("\xBF\xAA\xB5\xEA\xC8\xED\xBC\xFE abc"));
  EXPECT_EQ(SysToWide(gbk), text);
}

// Each unmapped character, a surrogate pair counting as one, becomes a single '?'.
TEST(CodePage, UnmappedCharacterBecomesQuestionMark) {
  // An emoji (a surrogate pair) and a Hebrew letter have no GBK mapping.
  EXPECT_EQ(WideToSys(QStringLiteral("a\U0001F600b\u05D0c")), QByteArray("a?b?c"));
}

TEST(CodePage, InvalidGbkBytesDoNotStopTheConversion) {
  // Only the prefix and a lower bound on length are checked here; the exact replacements are fixed
  // further down.
  const QString s = SysToWide(QByteArray("ab\xFF\xBF", 4));
  EXPECT_TRUE(s.startsWith(QStringLiteral("ab")));
  EXPECT_GE(s.size(), 3);
}

TEST(CodePage, UnknownCodePageGivesEmptyText) {
  EXPECT_TRUE(ToWide(QByteArray("abc"), -1).isEmpty());
  // An unknown page gives empty text, while a known page converts ASCII as is.
  EXPECT_EQ(ToWide(QByteArray("abc"), 1252), QStringLiteral("abc"));
}

TEST(CodePage, KnownCharsetWithoutConverterReadsAsTheSystemCodePage) {
  // The names are in the charset table, but no converter here speaks their code pages.
  for (const char* name : {"DOS-720", "IBM870", "x-mac-japanese"}) {
    SCOPED_TRACE(name);
    const int codePage = CharsetToCodePage(name);
    ASSERT_GT(codePage, 0);
    // The same GBK bytes must decode for every such page.
    EXPECT_EQ(ToWide(QByteArray("\xD6\xD0\xCE\xC4 ok"), codePage), QStringLiteral("中文 ok"));
  }
}

TEST(CodePage, ConvertersThatWaitForTheNextCharacterAreFlushed) {
  struct Case {
    const char* name;
    int codePage;
    QByteArray bytes;
    QString expected;
  };
  const Case cases[] = {
      {"Hebrew", 1255, "\xF9\xEC\xE5\xED", QStringLiteral("\u05E9\u05DC\u05D5\u05DD")},
      {"Vietnamese", 1258, "Vi\xEA", QStringLiteral("Vi\u00EA")},
      {"one letter", 1255, "\xE0", QStringLiteral("\u05D0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These pages' converters can hold the last character back, so the result shows whether the
    // end is flushed.
    EXPECT_EQ(ToWide(c.bytes, c.codePage), c.expected);
  }
}

TEST(CodePage, WideToUtf8WritesSurrogatesSeparately) {
  EXPECT_EQ(WideToUtf8(QStringLiteral("\u00E9")), QByteArray("\xC3\xA9"));
  EXPECT_EQ(WideToUtf8(QStringLiteral("\u4E2D")), QByteArray("\xE4\xB8\xAD"));
  // A character outside the basic plane comes out as 6 bytes: each surrogate is written as its own
  // 3-byte sequence.
  EXPECT_EQ(WideToUtf8(QStringLiteral("\U0001F600")).size(), 6);
}

TEST(CodePage, InvalidOrCutGbkBytesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString expected;
  };
  // After a bad lead byte, an invalid trail byte such as 0x7F is kept as a character of its own.
  const Case cases[] = {
      {"byte that never starts a character",
       QByteArray("ab\xFF"
                  "c"),
       QStringLiteral("ab\uFFFDc")},
      {"lead byte cut off at the end", QByteArray("ab\xD6"), QStringLiteral("ab\uFFFD")},
      {"lead byte followed by an invalid trail byte",
       QByteArray("\xD6\x7F"
                  "x"),
       QStringLiteral("\uFFFD\x7Fx")},
      {"valid character between bad bytes", QByteArray("\xFF\xD6\xD0\xFF"), QStringLiteral("\uFFFD中\uFFFD")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SysToWide(c.bytes), c.expected);
  }
}

TEST(CodePage, AsciiIsConvertedForCodePagesThatAreNotAscii) {
  // EBCDIC: "AB" is C1 C2; UTF-16LE: two bytes per character.
  EXPECT_EQ(ToWide(QByteArray("\xC1\xC2"), 37), QStringLiteral("AB"));
  EXPECT_EQ(FromWide(QStringLiteral("AB"), 37), QByteArray("\xC1\xC2"));
  EXPECT_EQ(FromWide(QStringLiteral("AB"), 1200), QByteArray("A\0B\0", 4));
  EXPECT_EQ(ToWide(QByteArray("A\0B\0", 4), 1200), QStringLiteral("AB"));
  // UTF-7 writes '+' as "+-", so "a+-b" decodes to "a+b".
  EXPECT_EQ(ToWide(QByteArray("a+-b"), 65000), QStringLiteral("a+b"));  // UTF-7 escapes "+" as "+-"
}

TEST(CodePage, SystemCodePageIsGbkAndUtf8IsDirect) {
  const QString text = QStringLiteral("铺货 ok");
  EXPECT_EQ(ToWide(FromWide(text, CP_SYSTEM), CP_GBK), text);
  EXPECT_EQ(FromWide(text, CP_UTF8), text.toUtf8());
  EXPECT_EQ(Utf8ToWide(text.toUtf8()), text);
  // An unknown page gives empty bytes when encoding too.
  EXPECT_TRUE(FromWide(text, -1).isEmpty());
}
