#include "common/top/toprefresh.h"

#include <optional>

#include "common/crypto/md5.h"
#include "common/log/toplog.h"
#include "common/top/topcall.h"

namespace lumora {

const QByteArray TOPRefreshAppKeyName = "appkey";
const QByteArray TOPRefreshTokenName = "refresh_token";
const QByteArray TOPRefreshSessionKeyName = "sessionkey";

namespace {

// The value behind "name": " up to the next double quote, or to the end of the text.
std::optional<QString> FieldValue(const QString& reply, QLatin1StringView name) {
  const QString key = QLatin1Char('"') + name + QStringLiteral("\": \"");
  const qsizetype start = reply.indexOf(key);
  if (start < 0) return std::nullopt;
  const qsizetype from = start + key.size();
  const qsizetype end = reply.indexOf(QLatin1Char('"'), from);
  return end < 0 ? reply.mid(from) : reply.mid(from, end - from);
}

std::optional<qint64> Lifetime(const QString& reply, QLatin1StringView name) {
  const std::optional<QString> text = FieldValue(reply, name);
  if (!text) return std::nullopt;
  bool ok = false;
  const qint64 value = text->trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

QByteArray TOPRefreshSign(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                          const QByteArray& refreshToken) {
  return Md5Hex(TOPRefreshAppKeyName + appKey + TOPRefreshTokenName + refreshToken +
                    TOPRefreshSessionKeyName + session + secret,
                true);
}

bool ParseTOPRefreshReply(const QString& reply, TTOPSessionParam& result) {
  const std::optional<qint64> reExpiresIn = Lifetime(reply, QLatin1StringView("re_expires_in"));
  if (!reExpiresIn) return false;
  const std::optional<qint64> expiresIn = Lifetime(reply, QLatin1StringView("expires_in"));
  if (!expiresIn) return false;
  // Without a new session there is nothing to go on with: storing an empty one would lose
  // the shop's authorisation on the platform as well.
  const QByteArray session = FieldValue(reply, QLatin1StringView("top_session")).value_or(QString()).toUtf8();
  if (session.isEmpty()) return false;
  result.ReExpiresIn = *reExpiresIn;
  result.ExpiresIn = *expiresIn;
  result.Session = session;
  result.RefreshToken = FieldValue(reply, QLatin1StringView("refresh_token")).value_or(QString()).toUtf8();
  return true;
}

bool RefreshTOPSession(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                       const QByteArray& refreshToken, QByteArray& newSession, QByteArray& newRefreshToken,
                       qint64& reExpiresIn, qint64& expiresIn) {
  // The values go into the URL as they are: keys, tokens and sessions are plain ASCII.
  const QString url =
      TOPRefreshContainerURL() + QStringLiteral("/container/refresh?") +
      QString::fromLatin1(TOPRefreshAppKeyName + '=' + appKey + '&' + TOPRefreshTokenName + '=' +
                          refreshToken + '&' + TOPRefreshSessionKeyName + '=' + session +
                          "&sign=" + TOPRefreshSign(appKey, secret, session, refreshToken));
  TTOPSessionParam result;
  const QString reply = TOPTransport()->GetText(url);
  if (!ParseTOPRefreshReply(reply, result)) {
    // The reason a shop then needs authorising again: the container's answer, under its
    // address without the query (which carries the session and the refresh token).
    if (TOPErrorLogEnabled())
      LogTOPError(TOPNow(), TOPRefreshContainerURL() + QStringLiteral("/container/refresh"), {}, reply);
    return false;
  }
  newSession = result.Session;
  newRefreshToken = result.RefreshToken;
  reExpiresIn = result.ReExpiresIn;
  expiresIn = result.ExpiresIn;
  return true;
}

bool GetSellerNick(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                   const QByteArray& refreshToken, TTOPSessionParam* sessionParam, TTOPError& error,
                   QString& nick) {
  const QString reply = TOPCall(appKey, secret, session, refreshToken, "taobao.user.seller.get", "xml",
                                {"fields"}, {"user_id,nick"}, &error, sessionParam);
  nick.clear();
  if (reply.contains(QLatin1StringView("error_response"))) return false;
  // A reply without a whole <nick> element (an error page, a reply cut short) confirms
  // nothing: taking it as success would bind a shop to an empty nick.
  const qsizetype start = reply.indexOf(QLatin1StringView("<nick>"));
  if (start < 0) return false;
  const qsizetype from = start + 6;
  const qsizetype end = reply.indexOf(QLatin1StringView("</nick>"), from);
  if (end < 0) return false;
  nick = reply.mid(from, end - from);
  return true;
}

}  // namespace lumora
