// The sandbox's ledger: money in fen, a money request carried out once per (account, order
// id), every balance the sum of its records.

#include "sandbox/platform/ledger.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/text/tags.h"
#include "sandbox/platform/store.h"
#include "support/tempdir.h"

namespace lumora::test {
namespace {

namespace sb = lumora::sandbox;

TEST(LedgerMoney, FenTextAndParseFen) {
  struct Case {
    const char* text;
    std::optional<int64_t> fen;
  } const cases[] = {
      {"0", 0},
      {"12", 1200},
      {"12.5", 1250},
      {"12.05", 1205},
      {"0.01", 1},
      {"1.50", 150},
      {"100000000", sb::kMaxAmountFen},
      {"100000000.01", std::nullopt},
      {"", std::nullopt},
      {".5", std::nullopt},
      {"5.", std::nullopt},
      {"1.005", std::nullopt},
      {"-1", std::nullopt},
      {"1e3", std::nullopt},
      {"1,5", std::nullopt},
      {" 1", std::nullopt},
      {"999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sb::ParseFen(c.text), c.fen) << c.text;
  EXPECT_EQ(sb::FenText(0), "0.00");
  EXPECT_EQ(sb::FenText(5), "0.05");
  EXPECT_EQ(sb::FenText(-160), "-1.60");
  EXPECT_EQ(sb::FenText(100000), "1000.00");
  EXPECT_EQ(sb::FenText(INT64_MIN), "-92233720368547758.08");
}

class LedgerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(store.Open(dir.path().toStdString(), true, &error)) << error;
    ASSERT_TRUE(ledger.Open(dir.path().toStdString(), true, &error)) << error;
  }

  // Moves amount from the dealer to the supplier, as a transfer would.
  std::string Transfer(const std::string& orderId, int64_t amount) {
    return ledger.Run(sb::kDemoDealer, orderId, "transfer " + std::to_string(amount), 1700000000,
                      [amount](sb::TLedger::TScope& scope) -> std::string {
                        if (!scope.Move(sb::kDemoDealer, -amount, "transfer", "out")) return "<refused/>";
                        if (!scope.Move(sb::kDemoSupplier, amount, "transfer", "in")) return {};
                        return "<lumora><status>1</status><tips>ok</tips></lumora>";
                      });
  }

  TempDir dir;
  sb::TSandboxStore store;
  sb::TLedger ledger;
};

TEST_F(LedgerTest, TheStartingBalancesAreRecordsOfTheirOwn) {
  EXPECT_EQ(ledger.Balance(sb::kDemoDealer), 100000);
  ASSERT_EQ(ledger.Entries(sb::kDemoDealer).size(), 1u);
  EXPECT_EQ(ledger.Entries(sb::kDemoDealer)[0].kind, "opening");
  EXPECT_TRUE(ledger.Entries(sb::kDemoMobileAccount).empty());
  EXPECT_EQ(ledger.Check(), "");
}

TEST_F(LedgerTest, ARepeatedOrderIdMovesNothingTwice) {
  EXPECT_EQ(TagText(QByteArray::fromStdString(Transfer("T1", 150)), "<status>", "</status>"), "1");
  // The same request again: the platform says it was done, with the balance as it is.
  const QByteArray again = QByteArray::fromStdString(Transfer("T1", 150));
  EXPECT_EQ(TagText(again, "<status>", "</status>"), "1");
  EXPECT_EQ(TagText(again, "<tips>", "</tips>"), QByteArray(sb::kTipsDuplicateRequest));
  EXPECT_EQ(TagText(again, "<balance>", "</balance>"), "998.50");
  // The same order id with other values is refused.
  EXPECT_EQ(TagText(QByteArray::fromStdString(Transfer("T1", 999)), "<tips>", "</tips>"),
            QByteArray(sb::kTipsOrderIdTaken));
  EXPECT_EQ(ledger.Balance(sb::kDemoDealer), 100000 - 150);
  EXPECT_EQ(ledger.Balance(sb::kDemoSupplier), 500000 + 150);
  EXPECT_EQ(ledger.Entries(sb::kDemoDealer).size(), 2u);
  EXPECT_EQ(ledger.Check(), "");
}

TEST_F(LedgerTest, AFailedBodyLeavesNoTraceAndMayBeSentAgain) {
  // The second leg fails: the first one is rolled back with it, and the order id is not kept.
  const std::string failed =
      ledger.Run(sb::kDemoDealer, "T2", "x", 1700000000, [](sb::TLedger::TScope& scope) {
        EXPECT_TRUE(scope.Move(sb::kDemoDealer, -100, "transfer", "out"));
        EXPECT_FALSE(scope.Move("nobody@example.com", 100, "transfer", "in"));
        return std::string();
      });
  EXPECT_EQ(TagText(QByteArray::fromStdString(failed), "<tips>", "</tips>"),
            QByteArray(sb::kTipsLedgerFailed));
  EXPECT_EQ(ledger.Balance(sb::kDemoDealer), 100000);
  EXPECT_EQ(ledger.Entries(sb::kDemoDealer).size(), 1u);
  // A debit below zero is refused and writes nothing.
  EXPECT_EQ(Transfer("T2", 100001), "<refused/>");
  EXPECT_EQ(ledger.Balance(sb::kDemoDealer), 100000);
  EXPECT_EQ(ledger.Check(), "");
}

}  // namespace
}  // namespace lumora::test
