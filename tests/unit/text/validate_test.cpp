/*
 * Table-driven checks of three text validators. IsEmailFormat and IsAllDigits are called both with
 * the QString and with its UTF-8 bytes, and the two overloads must give the same answer for every
 * case.
 */
#include "common/text/validate.h"

#include <gtest/gtest.h>

#include <QString>

using namespace lumora;

namespace {

TEST(IsEmailFormat, CharactersOneAtAndADotBehindIt) {
  struct Case {
    const char* name;
    QString text;
    bool expected;
  };
  // The rule these cases pin down is loose: only ASCII letters, digits and a few marks, exactly
  // one '@', and a dot somewhere after it. Nothing is required before the '@' or between it and
  // the dot.
  const Case cases[] = {
      {"plain address", QStringLiteral("dealer_01@shop-mail.com.cn"), true},
      {"starts with @", QStringLiteral("@b.c"), true},
      {"dot right behind @", QStringLiteral("a@.c"), true},
      {"no dot behind @", QStringLiteral("a.b@c"), false},
      {"no dot at all", QStringLiteral("a@bc"), false},
      {"two @", QStringLiteral("a@b@c.d"), false},
      {"no @", QStringLiteral("ab.c"), false},
      {"blank", QStringLiteral("a b@c.d"), false},
      {"plus sign", QStringLiteral("a+b@c.d"), false},
      {"non-ASCII letter", QStringLiteral("店@c.d"), false},
      {"full-width @", QStringLiteral("a＠c.d"), false},
      {"empty", QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsEmailFormat(c.text), c.expected);
    EXPECT_EQ(IsEmailFormat(c.text.toUtf8()), c.expected);
  }
}

TEST(IsAllDigits, NonEmptyAsciiDigits) {
  struct Case {
    const char* name;
    QString text;
    bool expected;
  };
  // Only ASCII '0' to '9' count. Full-width digits and digits of other scripts fail, and empty
  // text is false.
  const Case cases[] = {
      {"digits", QStringLiteral("0123456789"), true},
      {"one digit", QStringLiteral("7"), true},
      {"empty", QString(), false},
      {"letter", QStringLiteral("12a"), false},
      {"sign", QStringLiteral("-12"), false},
      {"blank", QStringLiteral("12 "), false},
      {"full-width digits", QStringLiteral("１２"), false},
      {"Arabic-Indic digit", QStringLiteral("\u0661"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsAllDigits(c.text), c.expected);
    EXPECT_EQ(IsAllDigits(c.text.toUtf8()), c.expected);
  }
}

TEST(PasswordStrength, LengthRangeAndNeighbourDifferences) {
  struct Case {
    const char* name;
    QByteArray password;
    int expected;
  };
  // Each score starts from the byte count, so "a" scores 1. "zzzz" scores exactly its length 4
  // because its neighbouring bytes never differ. The difference terms are worked out beside the
  // cases.
  const Case cases[] = {
      {"empty", "", 0},
      {"one byte", "a", 1},
      // 2 + round(sqrt(1)) + round(sqrt(min(1, 0)))
      {"two neighbours", "ab", 3},
      // 3 + round(sqrt(2)) + round(sqrt(min(1 + 1, 4)))
      {"three in a row", "abc", 5},
      {"repeated byte", "zzzz", 4},
      // 'a' and 'B' are both letters: 66 - 97; '1' and 'B': 49 - 66; '1' and 'a' counts 'a'
      // as 'A': 49 - 65. 3 + round(sqrt(48)) + round(sqrt(min(961 + 289, 256))) = 3 + 7 + 16
      {"letter next to a digit counts as uppercase", "aB1", 26},
      // 2 + round(sqrt(0xB0 - 0xA1)) + 0 = 2 + 4
      {"GBK bytes count unsigned", "\xB0\xA1", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PasswordStrength(c.password), c.expected);
  }
}

}  // namespace
