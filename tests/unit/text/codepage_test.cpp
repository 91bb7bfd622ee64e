#include <gtest/gtest.h>

#include "common/text/codepage.h"

using namespace lumora;

TEST(CodePage, GbkRoundTrip) {
  const QString text = QStringLiteral("开店软件 abc");
  const QByteArray gbk = WideToSys(text);
  EXPECT_EQ(gbk, QByteArray("\xBF\xAA\xB5\xEA\xC8\xED\xBC\xFE abc"));
  EXPECT_EQ(SysToWide(gbk), text);
}

TEST(CodePage, UnmappedCharacterBecomesQuestionMark) {
  // An emoji (a surrogate pair) and a Hebrew letter have no GBK mapping.
  EXPECT_EQ(WideToSys(QStringLiteral("a\U0001F600b\u05D0c")), QByteArray("a?b?c"));
}

TEST(CodePage, InvalidGbkBytesDoNotStopTheConversion) {
  const QString s = SysToWide(QByteArray("ab\xFF\xBF", 4));
  EXPECT_TRUE(s.startsWith(QStringLiteral("ab")));
  EXPECT_GE(s.size(), 3);
}

TEST(CodePage, UnknownCodePageGivesEmptyText) {
  EXPECT_TRUE(ToWide(QByteArray("abc"), -1).isEmpty());
  EXPECT_EQ(ToWide(QByteArray("abc"), 1252), QStringLiteral("abc"));
}

TEST(CodePage, WideToUtf8WritesSurrogatesSeparately) {
  EXPECT_EQ(WideToUtf8(QStringLiteral("\u00E9")), QByteArray("\xC3\xA9"));
  EXPECT_EQ(WideToUtf8(QStringLiteral("\u4E2D")), QByteArray("\xE4\xB8\xAD"));
  EXPECT_EQ(WideToUtf8(QStringLiteral("\U0001F600")).size(), 6);
}
