#include "common/top/sessioncheck.h"

#include <exception>

#include "common/base/report.h"
#include "common/top/itemcalls.h"
#include "common/top/toprefresh.h"

namespace lumora {

namespace {

constexpr qint32 kInvalidSession = 27;

}  // namespace

TTOPSessionCheckResult CheckTOPSession(const QByteArray& appKey, const QByteArray& secret,
                                       const QByteArray& session, const QByteArray& refreshToken,
                                       const QDateTime& refreshExpires,
                                       const std::function<QDateTime()>& now) {
  TTOPSessionCheckResult result;
  TTOPError error;
  try {
    // No refresh token: the probe must see the 27 itself rather than refresh inside the call.
    if (DeleteItem(appKey, secret, session, QByteArray(), QByteArray(TOPProbeItemId), nullptr, &error)) {
      result.Code = tscValid;
      return result;
    }
  } catch (const std::exception& e) {
    result.Message = QStringLiteral("taobao_item_delete: ") + ExceptionMessage(e);
    return result;
  }
  if (error.Code == 0) {
    // No whole answer of TOP (an error page, a reply cut short): nothing is known.
    result.Message = QStringLiteral("taobao_item_delete: ") +
                     (TOPErrorMessage(error).isEmpty() ? TOPIncompleteReplyMessage : TOPErrorMessage(error));
    return result;
  }
  if (error.Code != kInvalidSession) {
    // Any other refusal (above all "no such item") means TOP took the session.
    result.Code = tscValid;
    return result;
  }

  const QDateTime current = now();
  if (!refreshExpires.isValid() || current >= refreshExpires) {
    result.Code = tscExpired;
    return result;
  }
  QByteArray newSession;
  QByteArray newRefreshToken;
  qint64 reExpiresIn = 0;
  qint64 expiresIn = 0;
  try {
    if (!RefreshTOPSession(appKey, secret, session, refreshToken, newSession, newRefreshToken, reExpiresIn,
                           expiresIn)) {
      result.Code = tscExpired;
      return result;
    }
  } catch (const std::exception& e) {
    result.Message = QStringLiteral("TOPRefreshSession: ") + ExceptionMessage(e);
    return result;
  }
  result.Code = tscRefreshed;
  result.NewSession = newSession;
  result.NewRefreshToken = newRefreshToken;
  result.NewSessionExpires = current.addSecs(expiresIn);
  result.NewRefreshExpires = current.addSecs(reExpiresIn);
  return result;
}

}  // namespace lumora
