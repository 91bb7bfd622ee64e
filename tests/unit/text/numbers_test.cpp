/*
 * Tests the helpers that turn text into numbers and numbers into text: 32- and 64-bit integer
 * parsing, decimal parsing, boolean words, hexadecimal bytes and byte-order swapping. Most tests
 * feed one case table to both the UTF-16 and the byte overload, so the two must agree on every
 * value and every error position. The error out-argument is 0 on success. Otherwise it is the
 * 1-based position of the first refused character, or one past the end when the text ran out. The
 * returned value keeps what was read before that point.
 */
#include "common/text/numbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace lumora;

namespace {

struct ParseCase {
  const char* name;
  const char* text;
  qint64 value;
  qsizetype errorPos;
};

TEST(ParseInt, ValueAndErrorPosition) {
  // Overflow stops before the digit that would exceed 32 bits: in "2147483648" the tenth digit
  // fails, so the result keeps the first nine, 214748364, with error 10. Hexadecimal counts bits,
  // not sign: eight F digits fill 32 bits and read as -1, while a ninth significant digit fails at
  // position 10, counting the "$". Leading zeros add no width.
  const ParseCase cases[] = {
      {"decimal", "123", 123, 0},
      {"plus sign", "+5", 5, 0},
      {"minus sign", "-5", -5, 0},
      {"leading zeros", "007", 7, 0},
      {"hexadecimal", "$ff", 255, 0},
      {"hexadecimal uppercase", "$FF", 255, 0},
      {"negative hexadecimal", "-$10", -16, 0},
      {"empty text", "", 0, 1},
      {"sign only", "-", 0, 2},
      {"dollar only", "$", 0, 2},
      {"letter stops the parse", "12a3", 12, 3},
      {"leading blank", " 1", 0, 1},
      {"trailing blank", "1 ", 1, 2},
      {"hex digit in a decimal", "1f", 1, 2},
      {"bad hex digit", "$1g", 1, 3},
      {"largest", "2147483647", 2147483647, 0},
      {"smallest", "-2147483648", -2147483648LL, 0},
      {"one too large", "2147483648", 214748364, 10},
      {"one too small", "-2147483649", -214748364, 11},
      {"many digits", "99999999999999999999", 999999999, 10},
      {"full-width hex wraps", "$FFFFFFFF", -1, 0},
      {"hex wider than 32 bits", "$100000000", 0x10000000, 10},
      {"hex with leading zeros", "$000000001", 1, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeding with -1 makes a call that never writes the out-argument fail the check, since every
    // expected position is 0 or more.
    qsizetype err = -1;
    EXPECT_EQ(ParseInt(QString::fromLatin1(c.text), &err), c.value);
    EXPECT_EQ(err, c.errorPos);
    // Reset so the byte overload cannot pass on the value left by the UTF-16 call.
    err = -1;
    EXPECT_EQ(ParseInt(QByteArray(c.text), &err), c.value);
    EXPECT_EQ(err, c.errorPos);
  }
}

// Only the byte overload skips commas inside a hexadecimal number. "$,F,F," still reads as 255,
// and a "$" followed only by commas fails one past the end (3 for "$,"). A decimal number stops at
// its first comma.
TEST(ParseInt, ByteTextsSkipCommasInHex) {
  qsizetype err = -1;
  EXPECT_EQ(ParseInt(QStringView(u"$1,0"), &err), 1);  // not so in UTF-16 texts
  EXPECT_EQ(err, 3);
  EXPECT_EQ(ParseInt(QByteArray("$1,0"), &err), 16);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ParseInt(QByteArray("$,F,F,"), &err), 255);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ParseInt(QByteArray("$,"), &err), 0);
  EXPECT_EQ(err, 3);
  EXPECT_EQ(ParseInt(QByteArray("1,000"), &err), 1);  // decimals keep their commas
  EXPECT_EQ(err, 2);
}

TEST(ParseInt64, FullRange) {
  // The same rules at 64 bits: the nineteenth digit of "9223372036854775808" overflows, leaving
  // 922337203685477580 and error 19, and sixteen F digits wrap to -1.
  const ParseCase cases[] = {
      {"largest", "9223372036854775807", std::numeric_limits<qint64>::max(), 0},
      {"smallest", "-9223372036854775808", std::numeric_limits<qint64>::min(), 0},
      {"one too large", "9223372036854775808", 922337203685477580, 19},
      {"item id", "12345678901234", 12345678901234, 0},
      {"full-width hex", "$FFFFFFFFFFFFFFFF", -1, 0},
      {"largest hex", "$7fffffffffffffff", std::numeric_limits<qint64>::max(), 0},
      {"empty text", "", 0, 1},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    qsizetype err = -1;
    EXPECT_EQ(ParseInt64(QString::fromLatin1(c.text), &err), c.value);
    EXPECT_EQ(err, c.errorPos);
    EXPECT_EQ(ParseInt64(QByteArray(c.text), &err), c.value);
    EXPECT_EQ(err, c.errorPos);
  }
}

TEST(ParseFloat, DecimalsWithoutExponent) {
  struct Case {
    const char* name;
    const char* text;
    double value;
    qsizetype errorPos;
  };
  // A decimal takes one optional sign, digits and at most one point, with digits on either side of
  // the point optional but not both, so "." fails at 2. No exponent is read: "1e5" stops at the
  // "e" with 1.0 and error 2, and a second point fails at its own position.
  const Case cases[] = {
      {"plain", "1.5", 1.5, 0},           {"negative", "-0.25", -0.25, 0},
      {"plus sign", "+2", 2.0, 0},        {"no integer part", ".5", 0.5, 0},
      {"point at the end", "5.", 5.0, 0}, {"amount", "1234567.89", 1234567.89, 0},
      {"second point", "1.2.3", 1.2, 4},  {"exponent", "1e5", 1.0, 2},
      {"empty text", "", 0.0, 1},         {"point only", ".", 0.0, 2},
      {"sign only", "-", 0.0, 2},         {"blank", " 1", 0.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qsizetype err = -1;
    EXPECT_DOUBLE_EQ(ParseFloat(QString::fromLatin1(c.text), &err), c.value);
    EXPECT_EQ(err, c.errorPos);
    EXPECT_DOUBLE_EQ(ParseFloat(QByteArray(c.text), &err), c.value);
    EXPECT_EQ(err, c.errorPos);
  }
}

TEST(ParseFloat, BeyondTheRangeOfADoubleIsNotANumber) {
  const std::string huge = "1" + std::string(400, '0');  // 1e400
  const std::string tiny = "0." + std::string(400, '0') + "1";
  struct Case {
    const char* name;
    std::string text;
    double value;
    qsizetype errorPos;
  };
  // Overflow keeps the last value that fit, so a leading minus moves the error one further, to
  // 311, and a fraction behind the overflowing digit is never reached. 309 integer digits with a
  // fraction still parse without error, and a value too small to hold becomes 0.0 without an
  // error.
  const Case cases[] = {
      // The 310th digit makes 1e309, beyond the largest double: the parse stops there with 1e308.
      {"400 digits", huge, 1e308, 310},
      {"negative", "-" + huge, -1e308, 311},
      {"with a fraction", huge + ".5", 1e308, 310},
      {"largest double's size", "1" + std::string(308, '0') + ".25", 1e308, 0},
      {"too small to tell from zero", tiny, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qsizetype err = -1;
    EXPECT_DOUBLE_EQ(ParseFloat(QString::fromStdString(c.text), &err), c.value);
    EXPECT_EQ(err, c.errorPos);
    EXPECT_DOUBLE_EQ(ParseFloat(QByteArray::fromStdString(c.text), &err), c.value);
    EXPECT_EQ(err, c.errorPos);
  }
}

TEST(TextToBool, WordsDigitsAndDefault) {
  struct Case {
    const char* text;
    bool def;
    bool expected;
  };
  // Only the whole words true and false, in any letter case, and the single digits 1 and 0 are
  // recognised. Every other text returns the given default, including the empty text, a prefix, a
  // longer word, a leading blank or "01".
  const Case cases[] = {
      {"true", false, true},  {"TRUE", false, true},  {"True", false, true}, {"1", false, true},
      {"false", true, false}, {"FaLsE", true, false}, {"0", true, false},    {"", true, true},
      {"", false, false},     {"yes", false, false},  {"2", true, true},     {"truex", false, false},
      {"tru", true, true},    {" 1", false, false},   {"01", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.def ? " (default true)" : " (default false)"));
    EXPECT_EQ(TextToBool(QString::fromLatin1(c.text), c.def), c.expected);
    EXPECT_EQ(TextToBool(QByteArray(c.text), c.def), c.expected);
  }
}

TEST(Hex, BytesToDigitsAndBack) {
  const QByteArray bytes("\x00\x9f\xab\xff\x10", 5);
  EXPECT_EQ(HexOfBytes(bytes), QByteArray("009fabff10"));
  EXPECT_EQ(HexOfBytes(bytes, true), QByteArray("009FABFF10"));
  EXPECT_EQ(HexOfBytes(QByteArray()), QByteArray());

  // out starts non-empty to show that HexToBytes replaces its contents rather than appending. The
  // input may mix letter cases.
  QByteArray out("old");
  EXPECT_TRUE(HexToBytes(QByteArrayView("009FabFF10"), out));
  EXPECT_EQ(out, bytes);
  EXPECT_TRUE(HexToBytes(QStringView(u"009fabff10"), out));
  EXPECT_EQ(out, bytes);
  EXPECT_TRUE(HexToBytes(QByteArrayView(""), out));
  EXPECT_TRUE(out.isEmpty());
}

TEST(Hex, MalformedInputIsRefused) {
  struct Case {
    const char* name;
    QString text;
  };
  const Case cases[] = {
      {"odd length", QStringLiteral("abc")}, {"letter beyond f", QStringLiteral("0g")},
      {"blank", QStringLiteral("0 ")},       {"full-width digits", QStringLiteral("１２")},
      {"sign", QStringLiteral("-1")},        {"prefix", QStringLiteral("0x10")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray out("old");
    EXPECT_FALSE(HexToBytes(QStringView(c.text), out));
    // Each refused text must also leave out empty, so no stale contents from before the call
    // remain.
    EXPECT_TRUE(out.isEmpty());
    out = "old";
    EXPECT_FALSE(HexToBytes(QByteArrayView(c.text.toUtf8()), out));
    EXPECT_TRUE(out.isEmpty());
  }
}

// SwapInt64 reverses the order of the eight bytes, and applying it twice gives back the original.
// The minimum values are the ones whose magnitude has no positive counterpart of the same width.
TEST(Numbers, TextOfIntegersAndByteOrder) {
  EXPECT_EQ(IntToText(std::numeric_limits<int>::min()), QStringLiteral("-2147483648"));
  EXPECT_EQ(IntToBytes(1234567), QByteArray("1234567"));
  EXPECT_EQ(Int64ToText(std::numeric_limits<qint64>::min()), QStringLiteral("-9223372036854775808"));
  EXPECT_EQ(Int64ToBytes(-12345678901234), QByteArray("-12345678901234"));
  EXPECT_EQ(SwapInt64(0x0102030405060708ULL), 0x0807060504030201ULL);
  EXPECT_EQ(SwapInt64(SwapInt64(0xDEADBEEF00C0FFEEULL)), 0xDEADBEEF00C0FFEEULL);
}

}  // namespace
