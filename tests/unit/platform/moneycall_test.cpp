// The rules every money call shares: amounts read in fen, the balance a reply carries, and
// the memory of a request whose outcome is not known.

#include "common/money/moneycall.h"

#include <gtest/gtest.h>

#include <optional>

namespace lumora {
namespace {

TEST(MoneyAmounts, YuanTextIsReadInFenWithoutTheLocale) {
  struct Case {
    const char* text;
    std::optional<qint64> fen;
  } const cases[] = {
      {"1.50", 150},
      {" 1.5 ", 150},
      {"0.01", 1},
      {"0.009", std::nullopt},
      {"12", 1200},
      {"1000", 100000},
      {"", std::nullopt},
      {".5", std::nullopt},
      {"5.", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1,50", std::nullopt},
      {"1e2", std::nullopt},
      {"1 000", std::nullopt},
      {"１", std::nullopt},
      {"999999999999.99", 99999999999999},
      {"1000000000000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseYuan(QString::fromUtf8(c.text)), c.fen) << c.text;
  EXPECT_EQ(YuanText(150), "1.50");
  EXPECT_EQ(YuanText(5), "0.05");
  EXPECT_EQ(YuanText(-160), "-1.60");
  EXPECT_EQ(YuanText(100000), "1000.00");
}

TEST(MoneyAmounts, ABalanceThatIsNotAPlainAmountIsIgnoredNotReadAsZero) {
  struct Case {
    const char* reply;
    std::optional<double> balance;
  } const cases[] = {
      {"<balance>980.00</balance>", 980.0},
      {"<balance>0</balance>", 0.0},
      {"<balance> 12.5 </balance>", 12.5},
      {"", std::nullopt},
      {"<balance></balance>", std::nullopt},
      {"<balance>-1.00</balance>", std::nullopt},
      {"<balance>abc</balance>", std::nullopt},
      {"<balance>1e308</balance>", std::nullopt},
      {"<balance>99999999999999999999</balance>", std::nullopt},
      {"<balance>1.2.3</balance>", std::nullopt},
      {"<balance>nan</balance>", std::nullopt},
      {"<balance>12,50</balance>", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        ReplyMoney(QStringLiteral("<lumora><status>1</status>%1</lumora>").arg(QString::fromUtf8(c.reply)),
                   "balance"),
        c.balance)
        << c.reply;
}

TEST(MoneyAmounts, DuplicateAnswersAreKnownByTheirTipsOrMark) {
  EXPECT_TRUE(IsDuplicateReply(QString::fromUtf8("<tips>重复提交</tips>")));
  EXPECT_TRUE(IsDuplicateReply(QString::fromUtf8("<tips>订单已存在</tips>")));
  EXPECT_TRUE(IsDuplicateReply(QStringLiteral("<status>1</status><duplicate>1</duplicate><tips>x</tips>")));
  EXPECT_FALSE(IsDuplicateReply(QString::fromUtf8("<status>1</status><tips>转账成功</tips>")));
  EXPECT_FALSE(IsDuplicateReply(QString::fromUtf8("<remark>重复</remark><tips>ok</tips>")));
}

TEST(MoneyRequestMemory, AnUncertainRequestKeepsItsOrderIdForTheSameValuesOnly) {
  TMoneyRequests requests;
  int made = 0;
  const auto make = [&made] { return QByteArray::number(++made); };
  const QByteArray first = requests.OrderIdFor("transfer", "to=a&amount=1.50", make);
  EXPECT_EQ(first, "1");
  requests.Settle("transfer", "to=a&amount=1.50", first, TMoneyOutcome::Uncertain);
  // The same values again: the same order id, so the platform can tell the repeat.
  EXPECT_EQ(requests.OrderIdFor("transfer", "to=a&amount=1.50", make), first);
  // Other values, or another kind with the same values, get their own.
  EXPECT_EQ(requests.OrderIdFor("transfer", "to=a&amount=1.51", make), "2");
  EXPECT_EQ(requests.OrderIdFor("withdraw", "to=a&amount=1.50", make), "3");
  // Still kept after another request's definite outcome.
  requests.Settle("transfer", "to=a&amount=1.51", "2", TMoneyOutcome::Done);
  EXPECT_EQ(requests.UncertainOrderId("transfer", "to=a&amount=1.50"), first);
  // A definite outcome of the request itself forgets it.
  requests.Settle("transfer", "to=a&amount=1.50", first, TMoneyOutcome::Duplicate);
  EXPECT_EQ(requests.UncertainOrderId("transfer", "to=a&amount=1.50"), std::nullopt);
  EXPECT_EQ(requests.OrderIdFor("transfer", "to=a&amount=1.50", make), "4");
}

}  // namespace
}  // namespace lumora
