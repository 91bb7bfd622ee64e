#pragma once

// The session refresh at the TOP container and the seller query that confirms a session.

#include <QByteArray>
#include <QString>

#include "common/top/topcall.h"

namespace lumora {

// The field names of the refresh signature.
extern const QByteArray TOPRefreshAppKeyName;      // "appkey"
extern const QByteArray TOPRefreshTokenName;       // "refresh_token"
extern const QByteArray TOPRefreshSessionKeyName;  // "sessionkey"

// Upper-case hex MD5 of "appkey" + key + "refresh_token" + token + "sessionkey" + session + secret.
QByteArray TOPRefreshSign(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                          const QByteArray& refreshToken);

// Reads the container's reply. A field F is found by the text "F": " (one blank after the
// colon, exactly) and runs to the next double quote. Both lifetimes must be there and be
// numbers, and top_session must not be empty, or nothing is read and the result is false.
bool ParseTOPRefreshReply(const QString& reply, TTOPSessionParam& result);

// Asks the container for a new session and refresh token. False when the reply does not
// carry them; a transport failure raises the HTTP session's exception.
bool RefreshTOPSession(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                       const QByteArray& refreshToken, QByteArray& newSession, QByteArray& newRefreshToken,
                       qint64& reExpiresIn, qint64& expiresIn);

// taobao.user.seller.get with fields "user_id,nick" through TOPCall. False when the reply
// is an error (see error) or holds no whole <nick> element; otherwise nick is its text.
bool GetSellerNick(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                   const QByteArray& refreshToken, TTOPSessionParam* sessionParam, TTOPError& error,
                   QString& nick);

}  // namespace lumora
