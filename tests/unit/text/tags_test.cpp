/*
 * Tests extraction of the value between an opening and a closing text in replies and pages. The
 * forms cover the raw text between the first matching pair, a trimmed copy, a view into the text,
 * and values parsed as 32-bit or 64-bit integers or decimals. Positions are 1-based: a from below
 * 1 means 1, an upTo of 0 or less means the end, and both tags must fit inside the range. Parsing
 * forms trim codes up to 32 and, on a missing or malformed value, report failure and write 0. The
 * TextUntil forms instead end the value at the first of a set of stop characters.
 */
#include "common/text/tags.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/text/codepage.h"

using namespace lumora;

namespace {

constexpr qsizetype kHuge = std::numeric_limits<qsizetype>::max();

// A sample reply with two item elements, an entity and a CDATA section. It is plain ASCII, so
// toLatin1 keeps every position the same for the byte forms.
const QString kReply = QStringLiteral(
    "<lumora><status>1</status><tips>saved</tips>"
    "<item><id> 42 </id><name>A&amp;B</name></item>"
    "<item><id>43</id><name><![CDATA[x]]></name></item></lumora>");

struct TagCase {
  const char* name;
  QString text;
  const char* open;
  const char* close;
  qsizetype from;
  qsizetype upTo;
  QString expected;
};

TEST(TagText, FindsTheFirstPairInsideTheRange) {
  // indexOf is 0-based, so adding 1 turns the start of the second <item> into the 1-based from
  // that skips the first element.
  const qsizetype second = kReply.indexOf(u"<item>", kReply.indexOf(u"<item>") + 1) + 1;
  // "<a>value</a>" has 12 characters, so its closing tag ends at 12 and an upTo of 10 leaves it
  // out. An empty open starts the value at from, and an empty close runs it to upTo or to the end.
  // In the last case "<lumora><status>1</status>" is 26 characters long, so the rest begins at
  // mid(26). A missing element and an empty one both give an empty QString here.
  const TagCase cases[] = {
      {"simple value", kReply, "<status>", "</status>", 1, 0, QStringLiteral("1")},
      {"second element", kReply, "<tips>", "</tips>", 1, 0, QStringLiteral("saved")},
      {"first of two elements", kReply, "<id>", "</id>", 1, 0, QStringLiteral(" 42 ")},
      {"from skips the first element", kReply, "<id>", "</id>", second, 0, QStringLiteral("43")},
      {"entities are not decoded", kReply, "<name>", "</name>", 1, 0, QStringLiteral("A&amp;B")},
      {"CDATA is not unwrapped", kReply, "<name>", "</name>", second, 0, QStringLiteral("<![CDATA[x]]>")},
      {"a tag differing in case does not match", kReply, "<Status>", "</Status>", 1, 0, QString()},
      {"missing closing tag", QStringLiteral("<a>value"), "<a>", "</a>", 1, 0, QString()},
      {"missing opening tag", QStringLiteral("value</a>"), "<a>", "</a>", 1, 0, QString()},
      {"closing tag before the opening one", QStringLiteral("</a>x<a>y"), "<a>", "</a>", 1, 0, QString()},
      {"empty value", QStringLiteral("<a></a>"), "<a>", "</a>", 1, 0, QString()},
      {"empty open starts at from", QStringLiteral("abc</a>"), "", "</a>", 2, 0, QStringLiteral("bc")},
      {"empty close runs to the end", QStringLiteral("x<a>rest"), "<a>", "", 1, 0, QStringLiteral("rest")},
      {"empty close runs to upTo", QStringLiteral("x<a>rest"), "<a>", "", 1, 6, QStringLiteral("re")},
      {"closing tag behind upTo", QStringLiteral("<a>value</a>"), "<a>", "</a>", 1, 10, QString()},
      {"closing tag ending at upTo", QStringLiteral("<a>value</a>"), "<a>", "</a>", 1, 12,
       QStringLiteral("value")},
      {"open tag must lie inside upTo", QStringLiteral("<a>v</a>"), "<a>", "</a>", 1, 2, QString()},
      {"huge from", kReply, "<status>", "</status>", kHuge, 0, QString()},
      {"negative from and upTo", kReply, "<status>", "</status>", -3, -9, QStringLiteral("1")},
      {"empty text", QString(), "<a>", "</a>", 1, 0, QString()},
      {"literal with its value", kReply, "<status>1</status>", "", 1, 0, kReply.mid(26)},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TagText(c.text, c.open, c.close, c.from, c.upTo), c.expected);
    // The byte form follows the same rules.
    EXPECT_EQ(TagText(c.text.toLatin1(), c.open, c.close, c.from, c.upTo), c.expected.toLatin1());
  }
}

TEST(TagText, NonAsciiTextsAndTags) {
  const QString reply = QStringLiteral("<店名>小店</店名><店名>二号</店名>");
  EXPECT_EQ(TagText(reply, "<店名>", "</店名>"), QStringLiteral("小店"));
  // A from of 3 lies past the start of the first <店名>, so the search finds the second one, which
  // begins at 12.
  EXPECT_EQ(TagText(reply, u"<店名>", u"</店名>", 3), QStringLiteral("二号"));
}

TEST(TagText, ByteTextsInGbk) {
  const QByteArray reply = WideToSys(QStringLiteral("<nick>小店</nick><nick>二号</nick>"));
  EXPECT_EQ(SysToWide(TagText(reply, "<nick>", "</nick>")), QStringLiteral("小店"));
  // Positions in the byte form count bytes of the converted text. A from of 3 still skips the
  // first <nick> and finds the second.
  EXPECT_EQ(SysToWide(TagText(reply, "<nick>", "</nick>", 3)), QStringLiteral("二号"));
  EXPECT_EQ(TagTextTrim(QByteArray("<a>\r\n x \t</a>"), "<a>", "</a>"), QByteArray("x"));
}

TEST(TagText, ViewTellsMissingFromEmpty) {
  const QString text = QStringLiteral("<a></a>");
  // A null view means the element is missing, while a non-null empty view means it is present but
  // empty. The returned QString of TagText cannot make that distinction.
  EXPECT_TRUE(TagTextView(text, "<b>", "</b>").isNull());
  const QStringView empty = TagTextView(text, "<a>", "</a>");
  EXPECT_FALSE(empty.isNull());
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.data(), text.constData() + 3);  // a part of the reply, not a copy
}

TEST(TagText, TrimRemovesCodesUpTo32) {
  EXPECT_EQ(TagTextTrim(QStringLiteral("<a>\n\t 值 \r</a>"), "<a>", "</a>"), QStringLiteral("值"));
  // A value of blanks alone trims to an empty QString.
  EXPECT_EQ(TagTextTrim(QStringLiteral("<a>   </a>"), "<a>", "</a>"), QString());
}

struct IntCase {
  const char* name;
  const char* value;  // placed between <n> and </n>; nullptr: no element at all
  bool ok;
  qint64 expected;
};

// Each value comes after "<x/>", so the element does not start at position 1. Blanks around the
// digits are trimmed, but a blank inside fails. Decimal points, letters and a lone sign fail as
// well.
const IntCase kIntCases[] = {
    {"plain", "42", true, 42},
    {"blanks around the digits", " \t42\r\n", true, 42},
    {"blank between the digits", "4 2", false, 0},
    {"negative", "-17", true, -17},
    {"plus sign", "+8", true, 8},
    {"hexadecimal", "$1F", true, 31},
    {"hexadecimal in lowercase", "$ff", true, 255},
    {"empty value", "", false, 0},
    {"letters", "abc", false, 0},
    {"trailing letter", "12a", false, 0},
    {"decimal point", "1.5", false, 0},
    {"sign only", "-", false, 0},
    {"missing element", nullptr, false, 0},
};

TEST(TagInt, ParsesTheTrimmedValue) {
  for (const IntCase& c : kIntCases) {
    SCOPED_TRACE(c.name);
    const QString text =
        c.value ? QStringLiteral("<x/><n>") + QString::fromLatin1(c.value) + QStringLiteral("</n>")
                : QStringLiteral("<x/>");
    // Seeded with -99, so the check on 0 proves that a failing call overwrites the variable.
    // TagIntDef falls back to the same 0.
    int value = -99;
    EXPECT_EQ(TagInt(text, "<n>", "</n>", value), c.ok);
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(TagIntDef(text, "<n>", "</n>"), c.expected);
    qint64 value64 = -99;
    EXPECT_EQ(TagInt64(text, "<n>", "</n>", value64), c.ok);
    EXPECT_EQ(value64, c.expected);
    int byteValue = -99;
    EXPECT_EQ(TagInt(text.toLatin1(), "<n>", "</n>", byteValue), c.ok);
    EXPECT_EQ(byteValue, c.expected);
  }
}

TEST(TagInt, RangeOfEachWidth) {
  const QString big = QStringLiteral("<num_iid>12345678901234</num_iid>");
  int value = -1;
  // 12345678901234 exceeds 32 bits, so the int form fails and writes 0 while the 64-bit form reads
  // it. Eight F digits wrap to -1 in 32 bits.
  EXPECT_FALSE(TagInt(big, "<num_iid>", "</num_iid>", value));
  EXPECT_EQ(value, 0);
  EXPECT_EQ(TagInt64Def(big, "<num_iid>", "</num_iid>"), 12345678901234);
  EXPECT_EQ(TagIntDef(QStringLiteral("<n>$FFFFFFFF</n>"), "<n>", "</n>"), -1);
  EXPECT_EQ(TagInt64Def(QStringLiteral("<n>-9223372036854775808</n>"), "<n>", "</n>"),
            std::numeric_limits<qint64>::min());
}

TEST(TagFloat, ParsesDecimalsWithoutExponent) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
    double expected;
  };
  // A comma is not a decimal separator, and, as in ParseFloat, an exponent or a second point
  // fails. The Def form gives 0.0 whenever TagFloat reports failure.
  const Case cases[] = {
      {"price", "<price> 12.50 </price>", true, 12.5}, {"negative", "<price>-0.25</price>", true, -0.25},
      {"integer", "<price>7</price>", true, 7.0},      {"two points", "<price>1.2.3</price>", false, 0.0},
      {"exponent", "<price>1e5</price>", false, 0.0},  {"comma", "<price>1,5</price>", false, 0.0},
      {"missing", "<cost>1</cost>", false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double value = -1;
    EXPECT_EQ(TagFloat(QString::fromLatin1(c.text), "<price>", "</price>", value), c.ok);
    EXPECT_DOUBLE_EQ(value, c.expected);
    EXPECT_DOUBLE_EQ(TagFloatDef(QByteArray(c.text), "<price>", "</price>"), c.expected);
  }
}

TEST(TextUntil, StopsAtTheFirstStopCharacter) {
  struct Case {
    const char* name;
    const char* text;
    const char* open;
    const char* stops;
    bool toEnd;
    qsizetype upTo;
    const char* expected;
  };
  // The value runs from the end of open to just before the first stop character. With no stop
  // character, toEnd chooses between the rest of the text and an empty result. For "<id>12<x>", an
  // upTo of 6 leaves the '<' at 7 out of range, so the result is empty even with toEnd set, while
  // an upTo of 7 still admits it.
  const Case cases[] = {
      {"value before the next tag", "<id>12<x>", "<id>", "<", false, 0, "12"},
      {"first of several stop characters", "name=ab;c&d", "name=", "&;", false, 0, "ab"},
      {"no stop character, to the end", "<id>12", "<id>", "<", true, 0, "12"},
      {"no stop character, not to the end", "<id>12", "<id>", "<", false, 0, ""},
      {"no stop character inside upTo", "<id>12<x>", "<id>", "<", true, 6, ""},
      {"stop character inside upTo", "<id>12<x>", "<id>", "<", false, 7, "12"},
      {"opening text missing", "<id>12<", "<nid>", "<", true, 0, ""},
      {"empty value", "<id><", "<id>", "<", false, 0, ""},
      {"empty open starts at from", "12<", "", "<", false, 0, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextUntil(QString::fromLatin1(c.text), c.open, c.stops, c.toEnd, 1, c.upTo),
              QString::fromLatin1(c.expected));
    EXPECT_EQ(TextUntil(QByteArray(c.text), c.open, c.stops, c.toEnd, 1, c.upTo), QByteArray(c.expected));
  }
}

TEST(TextUntil, TrimmedAndIntegerForms) {
  const QString page = QStringLiteral("<td>count: 17 <br>");
  // TextUntilTrim trims " 17 " to "17". Starting at "<td>", the value "count: 17 " is not a
  // number, so TextUntilInt fails and writes 0.
  EXPECT_EQ(TextUntilTrim(page, "count:", "<", false), QStringLiteral("17"));
  int value = -1;
  EXPECT_TRUE(TextUntilInt(page, "count:", "<", false, value));
  EXPECT_EQ(value, 17);
  EXPECT_FALSE(TextUntilInt(page, "<td>", "<", false, value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(TextUntilInt(QByteArray("id=$10&x"), "id=", "&", false, value));
  EXPECT_EQ(value, 16);
}

}  // namespace
