/*
 * Classifies a TOP error reply into the action a publishing run takes. A reply with no code,
 * sub-code or message is no error. The call-limit, permission and session codes decide next, then
 * the sub-code's prefix, and anything else is permanent. A call-limit error is waited out only
 * when its sub-message states a ban within TOPMaxBanWaitSeconds.
 */
#include "common/distribution/toperrors.h"

#include <QRegularExpression>

namespace lumora {

namespace {

constexpr int kCallLimited = 7;
constexpr int kInsufficientPermissions = 12;
constexpr int kInvalidSession = 27;
constexpr int kSessionExpired = 53;

}  // namespace

int TOPBanSeconds(const QString& subMsg) {
  // Built once. At most nine digits keeps toInt within int range, so "last for 12 more seconds"
  // gives 12 and a longer number gives -1.
  static const QRegularExpression kBan(QStringLiteral("last for (\\d{1,9}) more second"),
                                       QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = kBan.match(subMsg);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

TTOPErrorAction ClassifyTOPError(const TTOPError& error) {
  // SubMsg is not looked at here, so a reply holding only a sub-message still counts as no error.
  if (error.Code == 0 && error.SubCode.isEmpty() && error.Msg.isEmpty()) return {};
  switch (error.Code) {
    case kCallLimited: {
      const int ban = TOPBanSeconds(error.SubMsg);
      // A stated ban of 0 waits 0 seconds; 61 seconds, or no stated ban (-1), stops the run.
      if (ban >= 0 && ban <= TOPMaxBanWaitSeconds) return {TTOPErrorClass::Wait, ban};
      return {TTOPErrorClass::StopRun, 0};
    }
    case kInsufficientPermissions:
    case kInvalidSession:
    case kSessionExpired:
      return {TTOPErrorClass::Reauthorise, 0};
    default:
      break;
  }
  // Reached only for codes outside the switch, so code 7 with an "isp." sub-code still goes by its
  // ban.
  if (error.SubCode.startsWith(QLatin1String("isp."))) return {TTOPErrorClass::Retry, 0};
  if (error.SubCode.startsWith(QLatin1String("isv."))) return {TTOPErrorClass::NeedsEditing, 0};
  return {TTOPErrorClass::Permanent, 0};
}

}  // namespace lumora
