// The mobile-number rule, the carrier table, the fixed-line lookup and the masked number.

#include "common/security/mobile.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

// One number and the carrier text expected for it; an empty carrier also means the number must be
// rejected.
struct TNumberCase {
  const char* name;
  const char* number;
  const char16_t* carrier;  // empty: no carrier, not valid
};

TEST(MobileNumber, CarrierTableDecidesValidity) {
  const TNumberCase cases[] = {
      {"China Mobile 138", "13812345678", u"移动"},
      {"China Mobile 147", "14712345678", u"移动"},
      {"China Mobile 188", "18812345678", u"移动"},
      {"China Unicom 130", "13012345678", u"联通"},
      {"China Unicom 186", "18612345678", u"联通"},
      {"China Telecom 133", "13312345678", u"电信"},
      {"China Telecom 189", "18912345678", u"电信"},
      {"140 is no carrier's", "14012345678", u""},
      {"154 is no carrier's", "15412345678", u""},
      {"ten digits", "1381234567", u""},
      {"twelve digits", "138123456789", u""},
      {"a letter inside", "1381234567a", u""},
      {"a blank inside", "138 1234567", u""},
      {"full-width digits", "１３８１２３４５６７８", u""},
      {"empty", "", u""},
  };
  for (const TNumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString number = QString::fromUtf8(c.number);
    EXPECT_EQ(MobileCarrier(number), QString::fromUtf16(c.carrier));
    // Validity is read off the expected carrier: a non-empty carrier text means valid, so no case
    // can expect a carrier for an invalid number or the reverse.
    EXPECT_EQ(IsValidMobile(number), c.carrier[0] != 0);
  }
}

TEST(MobileNumber, EveryPrefixOfTheTableIsValidAndItsNeighboursAreNot) {
  int valid = 0;
  // Each of the hundred three-digit prefixes gets the same eight digits, giving an eleven-digit
  // number whose validity depends only on the prefix.
  for (int prefix = 100; prefix <= 199; ++prefix) {
    const QString number = QString::number(prefix) + QStringLiteral("12345678");
    if (IsValidMobile(number)) ++valid;
  }
  // 8 of 联通, 5 of 电信, 18 of 移动.
  EXPECT_EQ(valid, 31);
}

// Numbers starting with 0 are looked up as fixed lines. With a known area code and 11 or 12 digits
// in all, they get the fixed-line carrier text. Ten or thirteen digits, an unknown area, a hyphen
// or a leading 2 give empty text.
TEST(PhoneCarrier, MobileAndFixedLines) {
  const TNumberCase cases[] = {
      {"mobile", "13812345678", u"移动"},
      {"Beijing, 11 digits", "01012345678", u"电信"},
      {"Shanghai, 12 digits", "021123456789", u"电信"},
      {"Hangzhou 0571", "05711234567", u"电信"},
      {"Urumqi 0991, 12 digits", "099112345678", u"电信"},
      {"unknown area 0200", "02001234567", u""},
      {"Yili 0999", "09991234567", u"电信"},
      {"unknown area 0123", "01231234567", u""},
      {"fixed line too short", "0571123456", u""},
      {"fixed line too long", "0571123456789", u""},
      {"starts with 2", "21234567890", u""},
      {"not digits", "0571-1234567", u""},
      {"mobile prefix without carrier", "14012345678", u""},
  };
  for (const TNumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PhoneCarrier(QString::fromUtf8(c.number)), QString::fromUtf16(c.carrier));
  }
}

TEST(AreaName, TwoDigitCitiesThenThreeDigitCodes) {
  EXPECT_EQ(AreaName(u"10"), QStringLiteral("北京 北京"));
  EXPECT_EQ(AreaName(u"23"), QStringLiteral("重庆 重庆"));
  EXPECT_EQ(AreaName(u"571"), QStringLiteral("浙江 杭州"));
  EXPECT_EQ(AreaName(u"755"), QStringLiteral("广东 深圳"));
  EXPECT_TRUE(AreaName(u"20").isEmpty()) << "only the four cities under the state have two digits";
  EXPECT_TRUE(AreaName(u"100").isEmpty());
  EXPECT_TRUE(AreaName(u"5710").isEmpty());
  // Every name is a province and a city, separated by one blank.
  for (int code = 100; code <= 999; ++code) {
    // Codes from 100 to 999 that have no name are skipped, so the blank check covers only names
    // the table holds.
    const QString name = AreaName(QString::number(code));
    if (name.isEmpty()) continue;
    EXPECT_EQ(name.count(u' '), 1) << code;
    EXPECT_FALSE(name.startsWith(u' ') || name.endsWith(u' ')) << code;
  }
}

TEST(BoundMobile, MaskedNumberAndBindingState) {
  // Eleven digits become five kept digits, four stars and two kept digits, so the masked text
  // keeps the length of the number.
  EXPECT_EQ(MaskMobile("13812345678"), QByteArray("13812****78"));
  // A masked number still counts as bound, so the bound check cannot require all digits; a
  // ten-digit text does not count.
  EXPECT_TRUE(HasBoundMobile(MaskMobile("13812345678")));
  EXPECT_TRUE(HasBoundMobile("13812345678"));
  EXPECT_FALSE(HasBoundMobile(kUnboundMobile));
  EXPECT_FALSE(HasBoundMobile(""));
  EXPECT_FALSE(HasBoundMobile("1381234567"));
}

}  // namespace
}  // namespace lumora
