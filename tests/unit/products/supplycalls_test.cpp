// The supplier listing's rules: the item id of a link, the supply price in fen, the item weight in
// grams and the picture list text.

#include "common/distribution/supplycalls.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

// The id is taken after "?id=" or "&id=" and must be 1 to 20 digits, ending at the end of the
// link, at '#' or at '&'. A bad "?id=" value falls back to a later "&id=". Anything else yields an
// empty id.
TEST(ItemIdFromLink, TakesOneToTwentyDigitsAfterIdAndRefusesTheRest) {
  const struct {
    const char* link;
    const char* id;
  } cases[] = {
      {"https://item.taobao.com/item.htm?id=41000000001", "41000000001"},
      {"https://item.taobao.com/item.htm?id=123#detail", "123"},
      {"https://item.taobao.com/item.htm?id=123&spm=a1", "123"},
      {"https://detail.tmall.com/item.htm?spm=a1&id=123&skuId=9", "123"},
      {"https://detail.tmall.com/item.htm?spm=a1&id=123", "123"},
      {"https://item.taobao.com/item.htm?id=12345678901234567890", "12345678901234567890"},
      // a bad "?id=" falls back to "&id="
      {"https://item.taobao.com/item.htm?id=x&id=77", "77"},
      {"https://item.taobao.com/item.htm?id=123456789012345678901", ""},
      {"https://item.taobao.com/item.htm?id=", ""},
      {"https://item.taobao.com/item.htm?id=12a", ""},
      {"https://item.taobao.com/item.htm?id=12/../x", ""},
      {"https://item.taobao.com/item.htm?id=12%26", ""},
      {"https://item.taobao.com/item.htm?nid=123", ""},
      {"https://item.taobao.com/item.htm?itemid=123", ""},
      {"https://item.taobao.com/123.htm", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(ItemIdFromLink(QString::fromLatin1(c.link)), QByteArray(c.id));
  }
}

// The market price is 100. Blank text gives Empty. Text that is not a plain number with an
// optional sign and at most two decimals gives NotANumber, as does one with too many digits. Zero
// or below gives NotPositive, and 100 or more gives NotBelowMarket. Digits before the point may be
// missing (".5"), but not digits after it ("1.").
TEST(CheckSupplyPrice, ReadsFenWithAtMostTwoDecimalsBelowTheMarketPrice) {
  using enum TSupplyPriceCheck;
  const struct {
    const char* text;
    TSupplyPriceCheck check;
    qint64 fen;
  } cases[] = {
      {"", Empty, 0},
      {"   ", Empty, 0},
      {"abc", NotANumber, 0},
      {"99.999", NotANumber, 0},
      {"1.", NotANumber, 0},
      {"1,5", NotANumber, 0},
      {"1e2", NotANumber, 0},
      {".", NotANumber, 0},
      {"0", NotPositive, 0},
      {"0.00", NotPositive, 0},
      {"-5", NotPositive, 0},
      {"100", NotBelowMarket, 0},
      {"100.00", NotBelowMarket, 0},
      {"100.01", NotBelowMarket, 0},
      {"1234567890", NotANumber, 0},
      {"99.99", Ok, 9999},
      {" 99.99 ", Ok, 9999},
      {"0.01", Ok, 1},
      {".5", Ok, 50},
      {"60", Ok, 6000},
      {"60.1", Ok, 6010},
      {"+7.05", Ok, 705},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // fen starts at -1 to show that it is written on every result, as 0 for each refusal.
    qint64 fen = -1;
    EXPECT_EQ(CheckSupplyPrice(QString::fromLatin1(c.text), 100, fen), c.check);
    EXPECT_EQ(fen, c.fen);
  }
}

TEST(CheckSupplyPrice, AMarketPriceWithBinaryNoiseIsComparedInFen) {
  qint64 fen = 0;
  // 0.1 + 0.2 is not exactly 0.3 as a double; one cent less than 0.30 is still accepted.
  EXPECT_EQ(CheckSupplyPrice(QStringLiteral("0.29"), 0.1 + 0.2, fen), TSupplyPriceCheck::Ok);
  EXPECT_EQ(fen, 29);
  EXPECT_EQ(CheckSupplyPrice(QStringLiteral("0.30"), 0.1 + 0.2, fen), TSupplyPriceCheck::NotBelowMarket);
  // Each refusal kind maps to its own message text for the user.
  EXPECT_EQ(SupplyPriceRefusal(TSupplyPriceCheck::NotBelowMarket), u"供货价必须小于市场价！"_qs);
  EXPECT_EQ(SupplyPriceRefusal(TSupplyPriceCheck::Empty), u"请设置进价格（最多两位小数）"_qs);
}

// Kilogram text is rounded to the nearest gram: 0.0005 gives 1, 0.0004 gives 0 and 1.2345 gives
// 1235. Above 1000 kg, zero, negatives, exponents, units and non-numbers all give 0.
TEST(ItemWeightGrams, RoundsKilogramsToGramsWithinRange) {
  const struct {
    const char* text;
    qint32 grams;
  } cases[] = {
      {"2", 2000},      {"0.3", 300},      {"0.35", 350},   {" 1.5 ", 1500}, {"0.0005", 1}, {"0.0004", 0},
      {"1.2345", 1235}, {"1000", 1000000}, {"1000.001", 0}, {"0", 0},        {"-1", 0},     {"", 0},
      {"abc", 0},       {"1e3", 0},        {"2kg", 0},      {"99999999", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ItemWeightGrams(QString::fromLatin1(c.text)), c.grams);
  }
}

// Entries are joined with commas. An entry holding a blank, comma or quote is wrapped in quotes,
// with inner quotes doubled. An empty list gives empty text.
TEST(PictureListText, QuotesEntriesWithBlanksCommasOrQuotes) {
  EXPECT_EQ(PictureListText({}), "");
  EXPECT_EQ(PictureListText({u"http://a/1.png"_qs, u"http://a/b c.png"_qs, u"http://a/x,y.png"_qs,
                             u"http://a/\"q\".png"_qs}),
            "http://a/1.png,\"http://a/b c.png\",\"http://a/x,y.png\",\"http://a/\"\"q\"\".png\"");
}

}  // namespace
}  // namespace lumora
