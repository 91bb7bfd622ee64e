/*
 * Tests UrlEncode and UrlDecode against a table of cases each, then checks that decoding undoes
 * encoding for every byte but the blank. UrlEncode takes a keep set of punctuation that it leaves
 * as is. UrlDecode reports the first malformed percent through an out parameter and returns empty
 * text when it finds one.
 */
#include "common/text/url.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

TEST(UrlEncode, KeptCharactersBlanksAndEscapes) {
  struct Case {
    const char* name;
    QByteArray text;
    const char* keep;
    const char* expected;
  };
  // The keep set is chosen per case. '@' and ',' are escaped under "*._-" but kept under "@*.,_-",
  // and an empty set escapes even the dot.
  const Case cases[] = {
      {"letters, digits and the kept set stay", "azAZ09*._-", "*._-", "azAZ09*._-"},
      {"blank becomes plus", "a b", "*._-", "a+b"},
      {"slash", "a/b", "*._-", "a%2Fb"},
      {"plus sign is escaped", "+", "*._-", "%2B"},
      {"percent sign is escaped", "%", "*._-", "%25"},
      {"UTF-8 bytes in uppercase hex", "\xC3\xA9", "*._-", "%C3%A9"},
      {"GBK bytes", "\xB0\xA1", "*._-", "%B0%A1"},
      {"not kept unless asked", "a@b,c~", "*._-", "a%40b%2Cc%7E"},
      {"another kept set", "a@b,c", "@*.,_-", "a@b,c"},
      {"NUL byte", QByteArray("\0", 1), "*._-", "%00"},
      {"empty keep", "a.b", "", "a%2Eb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UrlEncode(c.text, c.keep), QByteArray(c.expected));
  }
}

TEST(UrlDecode, EscapesAndMalformedPercent) {
  struct Case {
    const char* name;
    const char* text;
    QByteArray expected;
    qsizetype errorPos;
  };
  // errorPos is the 1-based offset of the first bad percent, and 0 means none. In "ok%1Z" the
  // percent is the third byte, so the result is 3. In "%41%x%y" the valid %41 is passed over and
  // the percent at byte 4 is reported. Decoding never turns '+' into a blank.
  const Case cases[] = {
      {"escape", "%41", "A", 0},
      {"either case", "%e4%B8%aD", "\xE4\xB8\xAD", 0},
      {"plus stays plus", "a+b", "a+b", 0},
      {"double percent", "100%%", "100%", 0},
      {"double percent then escape", "%%%41", "%A", 0},
      {"other bytes stay", "a=b&c", "a=b&c", 0},
      {"NUL escape", "x%00y", QByteArray("x\0y", 3), 0},
      {"percent and one hex digit at the end", "abc%4", "", 4},
      {"percent at the end", "abc%", "", 4},
      {"bad first digit", "%G1", "", 1},
      {"bad second digit", "ok%1Z", "", 3},
      {"first bad percent is reported", "%41%x%y", "", 4},
      {"empty", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qsizetype err = -1;
    EXPECT_EQ(UrlDecode(c.text, &err), c.expected);
    EXPECT_EQ(err, c.errorPos);
  }
}

TEST(UrlCoding, EveryByteButBlankSurvivesTheRoundTrip) {
  QByteArray all;
  // The blank is left out because UrlEncode turns it into '+', and UrlDecode keeps '+' as '+'.
  for (int b = 0; b < 256; ++b)
    if (b != ' ') all.append(char(b));
  qsizetype err = -1;
  EXPECT_EQ(UrlDecode(UrlEncode(all, "*._-"), &err), all);
  EXPECT_EQ(err, 0);
}

}  // namespace
