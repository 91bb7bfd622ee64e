// The shop options' texts: the trade parameters in Base64 and the reply of /kd/shop_config.

#include "common/shops/tradeoptions.h"

#include <gtest/gtest.h>

#include "common/crypto/base64.h"

namespace lumora {
namespace {

// Encodes a decoded parameter text as the reply would carry it.
QString Param(const char* decoded) { return QString::fromLatin1(Base64Encode(decoded)); }

// The text is psg=0 or psg=1 followed by &d= and the delay in decimal.
TEST(TradeOptions, TheTradeParametersAreBase64OfPartialShipmentAndDelay) {
  TTradeOptions options;
  options.OrderDelay = 60;
  EXPECT_EQ(Base64Decode(TradeParamText(options)), QByteArray("psg=0&d=60"));
  options.PartSendGoods = true;
  options.OrderDelay = 0;
  EXPECT_EQ(Base64Decode(TradeParamText(options)), QByteArray("psg=1&d=0"));
}

TEST(TradeOptions, RepliesAreReadWithTheirEntitiesAndLineBreaks) {
  struct TCase {
    const char* name;
    QString param;
    bool partSend;
    int delay;
  };
  // psg is true for 1 or true in any case and false for anything else; a missing or non-numeric
  // delay gives 0.
  const TCase cases[] = {
      {"partial shipment and an hour", Param("psg=1&d=60"), true, 60},
      {"words without case", Param("psg=TRUE&d=30"), true, 30},
      {"false", Param("psg=false&d=30"), false, 30},
      {"anything else is false", Param("psg=yes&d=30"), false, 30},
      {"no delay", Param("psg=1"), true, 0},
      {"a delay that is no number", Param("psg=0&d=ten"), false, 0},
  };
  for (const TCase& c : cases) {
    TTradeOptions options;
    // The comment text holds entities and #13#10, which must come out as &, <, > and a CR LF pair.
    ReadShopConfig(
        QStringLiteral("<status>1</status><titlekeyword>Lumora</titlekeyword><autocomment>1</autocomment>"
                       "<commenttext>A &amp; B#13#10&lt;C&gt;</commenttext><param>") +
            c.param + QStringLiteral("</param>"),
        options);
    EXPECT_EQ(options.PartSendGoods, c.partSend) << c.name;
    EXPECT_EQ(options.OrderDelay, c.delay) << c.name;
    EXPECT_TRUE(options.AutoComment) << c.name;
    EXPECT_EQ(options.CommentText, QStringLiteral("A & B\r\n<C>")) << c.name;
    EXPECT_EQ(options.TitleKeyword, QStringLiteral("Lumora")) << c.name;
  }

  // An empty parameter text leaves the trade values as they were.
  TTradeOptions kept;
  kept.PartSendGoods = true;
  kept.OrderDelay = 45;
  // Auto-comment is still read from its own tag and set false although the parameter text is
  // empty.
  ReadShopConfig(QStringLiteral("<autocomment>0</autocomment><param></param>"), kept);
  EXPECT_TRUE(kept.PartSendGoods);
  EXPECT_EQ(kept.OrderDelay, 45);
  EXPECT_FALSE(kept.AutoComment);
}

TEST(TradeOptions, LineBreaksTravelAsHashCodes) {
  // Encoding and decoding are inverses for CR LF: each character becomes # and its decimal code.
  EXPECT_EQ(EncodeCommentText(QStringLiteral("a\r\nb")), QStringLiteral("a#13#10b"));
  EXPECT_EQ(DecodeCommentText(QStringLiteral("a#13#10b")), QStringLiteral("a\r\nb"));
}

}  // namespace
}  // namespace lumora
