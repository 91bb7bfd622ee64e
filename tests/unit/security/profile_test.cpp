// The rules of the profile form without a network: the legal name, the identity number in its
// 18- and 15-digit forms, and the masks the record keeps.

#include "common/security/profile.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(IdCardNumber, CheckCharacterBirthDateAndLength) {
  struct TCase {
    const char* number;
    bool valid;
  };
  const TCase cases[] = {
      {"11010519491231002X", true},   // the check character X
      {"11010519491231002x", true},   // in lowercase
      {"110105194912310021", false},  // the wrong check character
      {"110105194912310020", false},
      {"440524188001010014", true},    // a digit as check character
      {"440524188001010015", false},   // one off
      {"11010519490231002X", false},   // 31 February
      {"1101051949123100XX", false},   // X only as the last character
      {"11010519491231002", false},    // 17 characters
      {"11010519491231002X1", false},  // 19
      {"110105990228123", true},       // 15 digits: 28 February 1999
      {"110105990230123", false},      // 30 February 1999
      {"110105991301123", false},      // month 13
      {"11010599022812X", false},      // no check character in the old form
      {"1101059902281２3", false},     // a full-width digit
      {"", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsIdCardNumber(QString::fromUtf8(c.number)), c.valid) << c.number;
}

TEST(LegalName, TwoToFourCommonChineseCharacters) {
  struct TCase {
    const char16_t* name;
    bool valid;
  };
  const TCase cases[] = {
      {u"张", false},  {u"张三", true},         {u"欧阳明月", true},      {u"欧阳明月亮", false},
      {u"张a", false}, {u" 张三 ", true},       {u"张 三", false},        {u"张三·", false},
      {u"", false},    {u"\u9FA5\u4E00", true}, {u"\u9FA6\u4E00", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IsLegalName(QString::fromUtf16(c.name)), c.valid) << QString::fromUtf16(c.name).toStdString();
}

TEST(ProfileMasks, NameKeepsAllButTheLastIdKeepsEightAndTwo) {
  EXPECT_EQ(MaskRealName(QStringLiteral("张三")), QStringLiteral("张*"));
  EXPECT_EQ(MaskRealName(QStringLiteral("欧阳明月")), QStringLiteral("欧阳明*"));
  EXPECT_EQ(MaskIdCard("11010519491231002X"), QByteArray("11010519********2X"));
  EXPECT_EQ(MaskIdCard("110105990228123"), QByteArray("11010599*****23"));
}

}  // namespace
}  // namespace lumora
