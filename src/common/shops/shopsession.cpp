/*
 * Builds and reads the shop session string. EncodeShopSession joins the application key, session,
 * refresh token and two expiries as name=value pairs and Base64-encodes the result.
 * DecodeShopSession decodes it and pulls the values back out by plain substring search. Expiries
 * cross as Unix seconds through LocalToUnixSeconds and UnixSecondsToLocal.
 */
#include "common/shops/shopsession.h"

#include "common/crypto/base64.h"
#include "common/text/numbers.h"

namespace lumora {

namespace {

// The value behind the first "name" up to the next "&" or the end; empty when name is absent.
QByteArray FieldValue(const QByteArray& text, const char* name) {
  const QByteArrayView key(name);
  // A plain substring search: "expires_at=" also occurs inside "re_expires_at=", but the encoder
  // writes expires_at first, so the first match is the right one.
  const qsizetype at = text.indexOf(key);
  if (at < 0) return {};
  const qsizetype start = at + key.size();
  const qsizetype end = text.indexOf('&', start);
  return text.mid(start, end < 0 ? -1 : end - start);
}

void ReadExpiry(const QByteArray& text, const char* name, QDateTime& target) {
  const QByteArray value = FieldValue(text, name);
  if (value.isEmpty()) return;
  qsizetype errorPos = 0;
  const qint64 seconds = ParseInt64(value, &errorPos);
  // A nonzero errorPos is taken as a value that is not a whole number, and target keeps the
  // date-time it had.
  if (errorPos != 0) return;
  target = UnixSecondsToLocal(seconds);
}

}  // namespace

qint64 LocalToUnixSeconds(const QDateTime& local) {
  return local.isValid() ? local.toMSecsSinceEpoch() / 1000 : 0;
}

QDateTime UnixSecondsToLocal(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime); }

QByteArray EncodeShopSession(const QByteArray& appKey, const QByteArray& session,
                             const QByteArray& refreshToken, const QDateTime& sessionExpires,
                             const QDateTime& refreshExpires) {
  QByteArray text;
  // The five field names take 55 bytes and each expiry at most 20 digits with its sign, so 96 plus
  // the three variable parts is enough without regrowth.
  text.reserve(96 + appKey.size() + session.size() + refreshToken.size());
  text += "key=" + appKey;
  text += "&session=" + session;
  text += "&expires_at=" + QByteArray::number(LocalToUnixSeconds(sessionExpires));
  text += "&re_expires_at=" + QByteArray::number(LocalToUnixSeconds(refreshExpires));
  text += "&refresh_token=" + refreshToken;
  return Base64Encode(text);
}

bool DecodeShopSession(const QByteArray& sessionString, TTOPParam& param) {
  const QByteArray text = Base64Decode(sessionString);
  param.Session = FieldValue(text, "session=");
  param.RefreshToken = FieldValue(text, "refresh_token=");
  ReadExpiry(text, "expires_at=", param.SessionExpires);
  ReadExpiry(text, "re_expires_at=", param.RefreshExpires);
  // Only the session decides the result; an empty refresh token or an unreadable expiry still
  // gives true.
  return !param.Session.isEmpty();
}

}  // namespace lumora
