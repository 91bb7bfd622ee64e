// The order number that "加款" sends for what the user typed or pasted.

#include <gtest/gtest.h>

#include "common/money/topup.h"

namespace lumora::test {
namespace {

TEST(TopUpOrderNumber, IsTakenOutOfWhatWasTyped) {
  const struct {
    const char* typed;
    const char* sent;
    bool sendable;
  } cases[] = {
      // The placeholder is no number.
      {"淘宝或拍拍订单编号", "", false},
      {"", "", false},
      {"   ", "", false},
      // Chinese words around a fifteen-digit number.
      {"订单编号：123456789012345，请尽快处理", "123456789012345", true},
      {"  3100000000000001  ", "3100000000000001", true},
      // A Paipai deal code keeps its dashes.
      {"拍拍订单 10001234-20261216-0000000004 已付款", "10001234-20261216-0000000004", true},
      // Lower-case letters or blanks inside the number: only the part before them.
      {"12345678901x2345", "12345678901", true},
      {"1234567 89012345", "1234567", false},
      {"123456789012 345", "123456789012", true},
      // Five digits or capitals start the number; four do not.
      {"ab1234cd56789012345", "56789012345", true},
      {"AB12-CD34", "", false},
      {"ABCDE-12345", "ABCDE-12345", true},
      // Nine characters are refused, ten are sent.
      {"123456789", "123456789", false},
      {"1234567890", "1234567890", true},
      // Full-width digits are not digits of an order number.
      {"１２３４５６７８９０１", "", false},
  };
  for (const auto& c : cases) {
    const QString sent = TopUpOrderNumber(QString::fromUtf8(c.typed));
    EXPECT_EQ(sent, QString::fromUtf8(c.sent)) << c.typed;
    EXPECT_EQ(IsSendableOrderNumber(sent), c.sendable) << c.typed;
  }
}

TEST(TopUpOrderNumber, ThePlatformsOwnCodesAreSentAsTyped) {
  // Both marks: nothing is taken out, only the blanks around go.
  EXPECT_EQ(TopUpOrderNumber(QStringLiteral(" LM20261216CZ000006 ")), QStringLiteral("LM20261216CZ000006"));
  EXPECT_EQ(TopUpOrderNumber(QStringLiteral("卡号LMx-CZ 99")), QStringLiteral("卡号LMx-CZ 99"));
  // One mark alone is an ordinary text.
  EXPECT_EQ(TopUpOrderNumber(QStringLiteral("卡号 LM2026121600 已付")), QStringLiteral("LM2026121600"));
  EXPECT_EQ(ExtractOrderNumber(QStringLiteral("卡号LMx-CZ 99")), QString());
}

}  // namespace
}  // namespace lumora::test
