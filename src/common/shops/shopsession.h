#pragma once

// The shop session string: how a shop's TOP credentials travel to and from the platform, so
// that the platform can act for the shop while the client is offline. It is the Base64 of
//   "key=" APPKEY "&session=" S "&expires_at=" E "&re_expires_at=" R "&refresh_token=" T
// with E and R the two expiries as Unix seconds (UTC).

#include <QByteArray>
#include <QDateTime>

#include "common/shops/shop.h"

namespace lumora {

// A date-time as whole Unix seconds: milliseconds since 1970-01-01 00:00 UTC divided by 1000
// toward zero; 0 for an invalid one.
qint64 LocalToUnixSeconds(const QDateTime& local);
// Unix seconds as a local date-time.
QDateTime UnixSecondsToLocal(qint64 seconds);

QByteArray EncodeShopSession(const QByteArray& appKey, const QByteArray& session,
                             const QByteArray& refreshToken, const QDateTime& sessionExpires,
                             const QDateTime& refreshExpires);

// Reads the session, the refresh token and the two expiries into param; the application key
// is dropped. Each value runs from the first occurrence of its name up to the next "&". A
// missing session or refresh token reads as empty; a missing or non-numeric expiry leaves
// the old one. True when the session is not empty, so text that is not Base64 or lacks
// "session=" yields an empty session and false.
bool DecodeShopSession(const QByteArray& sessionString, TTOPParam& param);

}  // namespace lumora
