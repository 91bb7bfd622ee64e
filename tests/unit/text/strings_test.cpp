/*
 * Tests searching, prefix and suffix checks, splitting, replacing, trimming and comma-list
 * splitting for QString and QByteArray texts. Positions are 1-based. A from below 1 means 1, and
 * an upTo of 0, a negative one or one past the end means the end of the text. A match must end at
 * or before upTo, and 0 is the not-found result. Case-insensitive forms fold only the ASCII
 * letters A to Z. Shared case tables run through every overload, so the overloads stay in step.
 */
#include "common/text/strings.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumora;

namespace {

// These extreme values used as from must behave like any other out-of-range position, with no
// wrap-around in the position arithmetic.
constexpr qsizetype kHuge = std::numeric_limits<qsizetype>::max();
constexpr qsizetype kMostNegative = std::numeric_limits<qsizetype>::min();

struct PosCase {
  const char* name;
  const char* needle;
  const char* text;
  qsizetype from;
  qsizetype upTo;
  qsizetype expected;
};

// In "abcab" the second "ab" occupies positions 4 and 5, so an upTo of 4 excludes it while 5
// admits it. An empty needle is never found, although every text contains it.
const PosCase kPosCases[] = {
    {"found at the start", "ab", "abcab", 1, 0, 1},
    {"from skips the first occurrence", "ab", "abcab", 2, 0, 4},
    {"needle must end inside upTo", "ab", "abcab", 2, 4, 0},
    {"needle ending exactly at upTo", "ab", "abcab", 2, 5, 4},
    {"from of zero or less means 1", "ab", "abcab", -5, 0, 1},
    {"most negative from", "ab", "abcab", kMostNegative, 0, 1},
    {"upTo beyond the text means the end", "ab", "xxab", 1, 1000, 3},
    {"negative upTo means the end", "ab", "xxab", 1, -1, 3},
    {"huge from finds nothing", "ab", "abcab", kHuge, 0, 0},
    {"from behind the text", "b", "ab", 3, 0, 0},
    {"upTo before from", "ab", "abcab", 4, 2, 0},
    {"empty needle is never found", "", "abc", 1, 0, 0},
    {"needle longer than the text", "abcd", "abc", 1, 0, 0},
    {"letter case matters", "AB", "abc", 1, 0, 0},
    {"empty text", "a", "", 1, 0, 0},
};

TEST(PosEx, RangesAndResults) {
  for (const PosCase& c : kPosCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PosEx(c.needle, QString::fromLatin1(c.text), c.from, c.upTo), c.expected);
    EXPECT_EQ(PosEx(c.needle, QByteArray(c.text), c.from, c.upTo), c.expected);
    // PosExBytes gets the same table, so its results must match PosEx on byte texts.
    EXPECT_EQ(PosExBytes(c.needle, QByteArray(c.text), c.from, c.upTo), c.expected);
  }
}

TEST(PosEx, NeedleGivenAsUtf8Utf16OrLongText) {
  // Positions count UTF-16 units. In this text the first 价格 starts at 1 and the second at 6, after
  // the full-width colon at 3, so a from of 2 skips the first. A const char* needle is read as
  // UTF-8.
  const QString text = QStringLiteral("价格：中文价格");
  EXPECT_EQ(PosEx("价格", text, 2), 6);  // a UTF-8 literal with non-ASCII characters
  EXPECT_EQ(PosEx(u"价格", text, 2), 6);
  EXPECT_EQ(PosEx(QStringLiteral("价格"), text), 1);
  // Longer than the needle buffer kept on the stack.
  const QString longNeedle(100, u'x');
  EXPECT_EQ(PosEx(longNeedle.toLatin1().constData(), QString(QStringLiteral("ab") + longNeedle)), 3);
}

TEST(PosExCI, FoldsAsciiLettersOnly) {
  struct Case {
    const char* name;
    QString needle;
    QString text;
    qsizetype from;
    qsizetype expected;
  };
  // Folding covers only A to Z. '[' and '{' differ by the same bit that separates the two cases of
  // a letter, yet they do not match. The Kelvin sign, whose Unicode lowercase is k, does not match
  // k either.
  const Case cases[] = {
      {"ASCII letters of either case", QStringLiteral("<TaG>"), QStringLiteral("x<tAg>"), 1, 2},
      {"respects from", QStringLiteral("a"), QStringLiteral("AaA"), 3, 3},
      {"non-ASCII letters keep their case", QStringLiteral("Ä"), QStringLiteral("ä"), 1, 0},
      {"the Kelvin sign is not a k", QStringLiteral("k"), QStringLiteral("\u212A"), 1, 0},
      {"digits and signs compare exactly", QStringLiteral("1@"), QStringLiteral("1@"), 1, 1},
      {"[ is not the lowercase of {", QStringLiteral("["), QStringLiteral("{"), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PosExCI(c.needle, c.text, c.from), c.expected);
  }
  // "abc" occupies positions 3 to 5, so an upTo of 4 cuts it off and 5 finds it. The byte C4 is
  // not folded to E4: bytes above 127 compare exactly.
  EXPECT_EQ(PosExCI("ABC", QByteArray("xxabc"), 1, 4), 0);
  EXPECT_EQ(PosExCI("ABC", QByteArray("xxabc"), 1, 5), 3);
  EXPECT_EQ(PosExCI("\xC4", QByteArray("\xE4")), 0);
}

TEST(StartsEnds, ExactAndWithoutCase) {
  // StartsWith and EndsWith compare exactly. StartsWithCI folds ASCII letters only, fails when the
  // text is shorter than the prefix, and accepts an empty prefix.
  EXPECT_TRUE(StartsWith(QStringLiteral("Content-Type: x"), "Content-Type"));
  EXPECT_FALSE(StartsWith(QStringLiteral("content-type: x"), "Content-Type"));
  EXPECT_TRUE(StartsWithCI(QStringLiteral("content-TYPE: x"), "Content-Type"));
  EXPECT_TRUE(StartsWithCI(QByteArray("HTTP/1.1 200"), "http/"));
  EXPECT_FALSE(StartsWithCI(QByteArray("HT"), "http"));
  EXPECT_FALSE(StartsWithCI(QStringLiteral("Ärger"), "ärger"));
  EXPECT_TRUE(StartsWithCI(QStringLiteral("abc"), ""));
  EXPECT_TRUE(EndsWith(QStringLiteral("photo.JPG"), ".JPG"));
  EXPECT_FALSE(EndsWith(QStringLiteral("photo.JPG"), ".jpg"));
  EXPECT_TRUE(EndsWith(QByteArray("a\r\n"), "\r\n"));
}

TEST(SplitAt, BeforeAndAfterInsideTheRange) {
  struct Case {
    const char* name;
    const char* text;
    const char* separator;
    qsizetype from;
    qsizetype upTo;
    const char* before;
    const char* after;
  };
  // The split happens inside from..upTo. In "xxkey=value;rest", positions 3 to 11 span
  // "key=value", so the tail ";rest" is excluded. Without a separator in range, or with an empty
  // one, the whole range becomes the first part and the second is empty. A from past the text
  // gives two empty parts.
  const Case cases[] = {
      {"found", "key=value", "=", 1, 0, "key", "value"},
      {"first separator wins", "a=b=c", "=", 1, 0, "a", "b=c"},
      {"not found gives the whole range", "novalue", "=", 1, 0, "novalue", ""},
      {"range limits both parts", "xxkey=value;rest", "=", 3, 11, "key", "value"},
      {"separator outside the range", "key;x=y", "=", 1, 3, "key", ""},
      {"separator at the end", "key=", "=", 1, 0, "key", ""},
      {"multi-character separator", "a::b", "::", 1, 0, "a", "b"},
      {"empty separator", "ab", "", 1, 0, "ab", ""},
      {"huge from", "ab", "=", kHuge, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [before, after] = SplitAt(QString::fromLatin1(c.text), c.separator, c.from, c.upTo);
    EXPECT_EQ(before, QString::fromLatin1(c.before));
    EXPECT_EQ(after, QString::fromLatin1(c.after));
    const auto [b, a] = SplitAt(QByteArray(c.text), c.separator, c.from, c.upTo);
    EXPECT_EQ(b, QByteArray(c.before));
    EXPECT_EQ(a, QByteArray(c.after));
  }
}

TEST(ReplaceText, FirstAllAndWithoutCase) {
  struct Case {
    const char* name;
    const char* text;
    const char* oldText;
    const char* newText;
    unsigned flags;
    const char* expected;
  };
  // After each replacement the search resumes behind the inserted text. So "aaa" with "aa"
  // replaced gives "ba", and replacing "a" by "aa" gives "aaaa" instead of matching the inserted
  // letters again. Without kReplaceAll only the first match changes, and an empty old text leaves
  // everything as it was.
  const Case cases[] = {
      {"first only", "a-b-c", "-", "+", 0, "a+b-c"},
      {"all", "a-b-c", "-", "+", kReplaceAll, "a+b+c"},
      {"case matters by default", "Ab ab", "ab", "x", kReplaceAll, "Ab x"},
      {"ignore case", "Ab ab", "ab", "x", kReplaceAll | kReplaceIgnoreCase, "x x"},
      {"ignore case, first only", "AB ab", "ab", "x", kReplaceIgnoreCase, "x ab"},
      {"no overlapping matches", "aaa", "aa", "b", kReplaceAll, "ba"},
      {"new text holding the old one", "aa", "a", "aa", kReplaceAll, "aaaa"},
      {"replace by nothing", "a, b, c", ", ", "", kReplaceAll, "abc"},
      {"empty old text changes nothing", "abc", "", "x", kReplaceAll, "abc"},
      {"not found", "abc", "z", "x", kReplaceAll, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceText(QString::fromLatin1(c.text), c.oldText, c.newText, c.flags),
              QString::fromLatin1(c.expected));
    EXPECT_EQ(ReplaceText(QByteArray(c.text), c.oldText, c.newText, c.flags), QByteArray(c.expected));
  }
}

TEST(WideLowerAscii, ChangesAsciiCapitalsOnlyAndLeavesCopiesAlone) {
  QString text = QStringLiteral("ÄBC-Ωxyz[@]");
  // copy shares its data with text before the call. Checking copy afterwards shows that the
  // in-place change does not reach another QString holding the same data.
  const QString copy = text;
  WideLowerAscii(text);
  EXPECT_EQ(text, QStringLiteral("Äbc-Ωxyz[@]"));
  EXPECT_EQ(copy, QStringLiteral("ÄBC-Ωxyz[@]"));
}

TEST(Trim, RemovesControlCharactersAndBlanksOnly) {
  // Codes 0 to 32 count as blanks at either end, NUL included. The same codes inside the text
  // stay, and a text made only of blanks becomes empty.
  EXPECT_EQ(Trim(QStringLiteral(" \t\r\n\x01value x\x1f ")), QStringLiteral("value x"));
  // The ideographic space and a no-break space lie above 32.
  EXPECT_EQ(Trim(QStringLiteral("\u3000a\u00A0")), QStringLiteral("\u3000a\u00A0"));
  EXPECT_EQ(Trim(QStringLiteral(" \n ")), QString());
  EXPECT_EQ(Trim(QByteArray(" \xB0\xA1\t")), QByteArray("\xB0\xA1"));  // GBK bytes are not blanks
  EXPECT_EQ(Trim(QByteArray("\0a\0", 3)), QByteArray("a"));
}

}  // namespace

TEST(SplitCommaText, CommasAndBlanksSeparateQuotesKeep) {
  struct Case {
    const char* name;
    QString text;
    QStringList items;
  };
  // Commas, blanks and tabs separate items, and blanks around a comma merge with it. Two commas in
  // a row still give an empty item, and a trailing comma adds one. A double quote opens an item
  // that keeps separators, and inside it a doubled quote stands for one. An unclosed quote takes
  // the rest of the text. A blank line yields no items, and a NUL stops the scan.
  const Case cases[] = {
      {"the program's line",
       QStringLiteral("默认,DefaultSkin"),
       {QStringLiteral("默认"), QStringLiteral("DefaultSkin")}},
      {"blank separated",
       QStringLiteral("Blue BlueSkin"),
       {QStringLiteral("Blue"), QStringLiteral("BlueSkin")}},
      {"tab separated",
       QStringLiteral("Blue\tBlueSkin"),
       {QStringLiteral("Blue"), QStringLiteral("BlueSkin")}},
      {"blanks around the comma", QStringLiteral("  a ,  b  "), {QStringLiteral("a"), QStringLiteral("b")}},
      {"quoted item keeps blanks",
       QStringLiteral("\"Metro Blue\",MetroSkin"),
       {QStringLiteral("Metro Blue"), QStringLiteral("MetroSkin")}},
      {"quoted item keeps commas", QStringLiteral("\"a,b\" c"), {QStringLiteral("a,b"), QStringLiteral("c")}},
      {"doubled quote is one",
       QStringLiteral("\"say \"\"hi\"\"\" x"),
       {QStringLiteral("say \"hi\""), QStringLiteral("x")}},
      {"unclosed quote runs to the end", QStringLiteral("\"open end"), {QStringLiteral("open end")}},
      {"empty item between commas",
       QStringLiteral("a,,b"),
       {QStringLiteral("a"), QString(), QStringLiteral("b")}},
      {"comma at the end", QStringLiteral("a,"), {QStringLiteral("a"), QString()}},
      {"three items",
       QStringLiteral("x y z"),
       {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}},
      {"blank line", QStringLiteral("   "), {}},
      {"a NUL ends the text",
       QStringLiteral("a b") + QChar(u'\0') + QStringLiteral(" c"),
       {QStringLiteral("a"), QStringLiteral("b")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitCommaText(c.text), c.items);
  }
}

TEST(SplitCommaEntries, QuotesKeepSeparatorsAndDoubledQuotes) {
  EXPECT_EQ(SplitCommaEntries(QStringLiteral("\"a b,c\" d")), (QStringList{"a b,c", "d"}));
  EXPECT_EQ(SplitCommaEntries(QStringLiteral("\"say \"\"hi\"\"\"")), (QStringList{"say \"hi\""}));
  EXPECT_EQ(SplitCommaEntries(QStringLiteral("\"open")), (QStringList{"open"}))
      << "an unclosed quote runs to the end";
  // Newlines separate entries just as tabs and blanks do.
  EXPECT_EQ(SplitCommaEntries(QStringLiteral("a\tb\nc")), (QStringList{"a", "b", "c"}));
  // Unlike SplitCommaText: runs of separators give no empty entries, and a NUL separates.
  EXPECT_EQ(SplitCommaEntries(QStringLiteral(" a,, b ,")), (QStringList{"a", "b"}));
  const QString withNul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
  EXPECT_EQ(SplitCommaEntries(withNul), (QStringList{"a", "b"}));
  EXPECT_EQ(SplitCommaEntries(QStringLiteral("\"\",x")), (QStringList{"", "x"}))
      << "a quoted empty entry stays";
}
