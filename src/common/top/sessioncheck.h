#pragma once

// The check of one shop's TOP session: a probe call that needs a valid session and does
// nothing (the delete of an item that does not exist), and a refresh at the container when
// TOP calls the session invalid while the refresh token still lives.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

namespace lumora {

enum TTOPSessionCheckCode {
  tscFailed = 0,     // nothing is known: network, container, or no whole TOP answer; see Message
  tscValid = 1,      // TOP accepted the session
  tscRefreshed = 2,  // the session was renewed: the new values are in the result
  tscExpired = 3,    // invalid, and the refresh token has expired or was refused
};

// The item number of the probe; no shop holds it.
inline constexpr char TOPProbeItemId[] = "11111111111";

struct TTOPSessionCheckResult {
  int Code = tscFailed;
  QString Message;
  QByteArray NewSession;
  QByteArray NewRefreshToken;
  QDateTime NewSessionExpires;  // local time
  QDateTime NewRefreshExpires;  // local time
};

// Runs on a worker thread. now gives the platform-synchronised local time; the expiries of
// a refresh are counted from it.
TTOPSessionCheckResult CheckTOPSession(const QByteArray& appKey, const QByteArray& secret,
                                       const QByteArray& session, const QByteArray& refreshToken,
                                       const QDateTime& refreshExpires,
                                       const std::function<QDateTime()>& now);

}  // namespace lumora
