// The shop session string: its exact text, the round trip, and what a damaged string gives.

#include "common/shops/shopsession.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>

#include "common/crypto/base64.h"

namespace lumora {
namespace {

// Builds a local-time date, the same time spec UnixSecondsToLocal returns, so equality checks
// compare like with like.
QDateTime At(qint64 unixSeconds) { return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::LocalTime); }

// The decoded text lists key, session, expires_at, re_expires_at and refresh_token in that order,
// joined by &.
TEST(ShopSession, EncodesTheFieldsInTheirOrderWithUnixSeconds) {
  const QByteArray encoded =
      EncodeShopSession("21436587", "6100a7c1", "6101a7c1", At(1700000000), At(1702592000));
  EXPECT_EQ(Base64Decode(encoded),
            QByteArray("key=21436587&session=6100a7c1&expires_at=1700000000&re_expires_at=1702592000"
                       "&refresh_token=6101a7c1"));
  // Standard Base64 with its fill: the platform decodes it as such.
  EXPECT_EQ(encoded, Base64Encode(Base64Decode(encoded)));
}

// Milliseconds are cut toward zero: 1700000000999 ms gives 1700000000 and -1500 ms gives -1, not
// -2; an invalid date gives 0.
TEST(ShopSession, ExpiriesAreWholeSecondsCutTowardZero) {
  EXPECT_EQ(LocalToUnixSeconds(QDateTime::fromMSecsSinceEpoch(1700000000999)), 1700000000);
  EXPECT_EQ(LocalToUnixSeconds(QDateTime::fromMSecsSinceEpoch(-1500)), -1);
  EXPECT_EQ(LocalToUnixSeconds(QDateTime()), 0);
  EXPECT_EQ(UnixSecondsToLocal(1700000000).toSecsSinceEpoch(), 1700000000);
  EXPECT_EQ(UnixSecondsToLocal(1700000000).timeSpec(), Qt::LocalTime);
}

// Dashes, underscores, dots and an asterisk in the tokens must come back unchanged.
TEST(ShopSession, RoundTripKeepsEveryValue) {
  const QByteArray encoded =
      EncodeShopSession("key1", "sess-A_b.c", "refresh*1", At(1800000000), At(1900000000));
  TTOPParam param;
  ASSERT_TRUE(DecodeShopSession(encoded, param));
  EXPECT_EQ(param.Session, QByteArray("sess-A_b.c"));
  EXPECT_EQ(param.RefreshToken, QByteArray("refresh*1"));
  EXPECT_EQ(param.SessionExpires, At(1800000000));
  EXPECT_EQ(param.RefreshExpires, At(1900000000));
}

// Every field starts with a known old value, so each case shows which fields decoding overwrote.
TEST(ShopSession, DamagedStrings) {
  const QDateTime before = At(1234567890);
  struct Case {
    const char* name;
    QByteArray text;  // Base64-encoded unless raw
    bool raw;
    bool ok;
    QByteArray session;
    QByteArray refreshToken;
    qint64 sessionExpires;  // -1: left as it was
    qint64 refreshExpires;
  };
  // Session and refresh token come out empty whenever their field is missing, even for text that
  // is no Base64; expiries keep their old value unless a number is read; decoding succeeds only
  // with a non-empty session.
  const Case cases[] = {
      {"not Base64", "%%%%&&&&", true, false, "", "", -1, -1},
      {"empty", "", true, false, "", "", -1, -1},
      {"no session=", "key=1&expires_at=100&re_expires_at=200&refresh_token=r", false, false, "", "r", 100,
       200},
      {"empty session", "key=1&session=&expires_at=100", false, false, "", "", 100, -1},
      {"non-numeric expiry", "key=1&session=s&expires_at=soon&re_expires_at=200&refresh_token=r", false, true,
       "s", "r", -1, 200},
      {"empty expiries", "key=1&session=s&expires_at=&re_expires_at=&refresh_token=r", false, true, "s", "r",
       -1, -1},
      {"no expiries", "session=s", false, true, "s", "", -1, -1},
      {"values end at the next &", "session=s&x=1&refresh_token=t&y=2", false, true, "s", "t", -1, -1},
      {"fields in another order", "refresh_token=t&session=s&key=k", false, true, "s", "t", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTOPParam param;
    param.Session = "old-session";
    param.RefreshToken = "old-token";
    param.SessionExpires = before;
    param.RefreshExpires = before;
    // Raw cases go in as written; the rest are Base64-encoded first.
    EXPECT_EQ(DecodeShopSession(c.raw ? c.text : Base64Encode(c.text), param), c.ok);
    EXPECT_EQ(param.Session, c.session);
    EXPECT_EQ(param.RefreshToken, c.refreshToken);
    EXPECT_EQ(param.SessionExpires, c.sessionExpires < 0 ? before : At(c.sessionExpires));
    EXPECT_EQ(param.RefreshExpires, c.refreshExpires < 0 ? before : At(c.refreshExpires));
  }
}

}  // namespace
}  // namespace lumora
