/*
 * Tests the random text generator: which alphabet each flag combination selects, that draws stay
 * inside the chosen alphabet and cover all of it, and how empty alphabets and non-positive lengths
 * behave, for both byte and UTF-16 alphabets.
 */
#include "common/text/random.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace lumora;

namespace {

TEST(RandomText, FlagsChooseTheAlphabet) {
  struct Case {
    unsigned flags;
    const char* expected;
  };
  // The lowercase alphabet leaves out i while the uppercase one keeps I. kRandomBothCases only
  // matters together with kRandomUppercase, and digits always follow the letters.
  const Case cases[] = {
      {0, "abcdefghjklmnopqrstuvwxyz"},
      {kRandomDigits, "abcdefghjklmnopqrstuvwxyz0123456789"},
      {kRandomBothCases, "abcdefghjklmnopqrstuvwxyz"},  // bit 2 alone changes nothing
      {kRandomUppercase, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {kRandomUppercase | kRandomDigits, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},
      {kRandomUppercase | kRandomBothCases, "abcdefghjklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {kRandomUppercase | kRandomBothCases | kRandomDigits,
       "abcdefghjklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(RandomAlphabet(c.flags), QByteArrayView(c.expected));
  }
}

TEST(RandomText, LowercaseAlphabetsNeverGiveI) {
  for (const unsigned flags : {0u, unsigned(kRandomDigits), unsigned(kRandomUppercase | kRandomBothCases)}) {
    SCOPED_TRACE(flags);
    // With 5000 draws, a letter that was part of the alphabet would be practically certain to
    // appear.
    const QByteArray text = RandomText(flags, 5000);
    EXPECT_EQ(text.size(), 5000);
    EXPECT_FALSE(text.contains('i'));
  }
}

TEST(RandomText, UsesEveryCharacterOfTheAlphabetAndNothingElse) {
  // 36 characters, 5000 draws: missing one by chance has a probability far below 1e-50.
  const QByteArray text = RandomText(kLowerAlnum, 5000);
  ASSERT_EQ(text.size(), 5000);
  QSet<char> seen;
  for (const char c : text) {
    ASSERT_TRUE(QByteArrayView(kLowerAlnum).contains(c)) << c;
    seen.insert(c);
  }
  EXPECT_EQ(seen.size(), QByteArrayView(kLowerAlnum).size());
  // Two draws of 32 characters are equal with probability 36^-32.
  EXPECT_NE(RandomText(kLowerAlnum, 32), RandomText(kLowerAlnum, 32));
}

TEST(RandomText, Utf16AlphabetAndDegenerateArguments) {
  // Over 300 draws from three characters, each one is missing with probability about (2/3)^300.
  // The count check shows nothing else appears.
  const QString text = RandomText(QStringView(u"甲乙丙"), 300);
  ASSERT_EQ(text.size(), 300);
  EXPECT_TRUE(text.contains(u'甲') && text.contains(u'乙') && text.contains(u'丙'));
  EXPECT_EQ(text.count(u'甲') + text.count(u'乙') + text.count(u'丙'), 300);
  // An empty alphabet and a zero or negative length each give an empty result, and a one-character
  // alphabet just repeats that character.
  EXPECT_TRUE(RandomText(QByteArrayView(), 10).isEmpty());
  EXPECT_TRUE(RandomText(kLowerAlnum, 0).isEmpty());
  EXPECT_TRUE(RandomText(kLowerAlnum, -3).isEmpty());
  EXPECT_EQ(RandomText(QByteArrayView("x"), 4), QByteArray("xxxx"));
}

}  // namespace
