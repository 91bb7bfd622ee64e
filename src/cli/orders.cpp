// lumora-cli orders: the order counts that need the account's attention, one "name: count"
// line each, in the platform's order (supplier's three, then dealer's three).

#include "cli/clicommon.h"
#include "common/platform/tradecounts.h"

namespace lumora::cli {

int RunOrders(const QStringList& arguments) {
  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("orders"), arguments, user); code != kDone) return code;
  TTradeCounts counts;
  QString message;
  if (!LoadTradeCounts(user.UserName, user.PassDigest, counts, message)) {
    PrintLine(stderr,
              message.isEmpty() ? QStringLiteral("the platform did not give the order counts") : message);
    return kRefused;
  }
  const std::pair<const char*, qint32> lines[] = {
      {"new orders", counts.NewOrders},           {"refunds pending", counts.RefundsPending},
      {"returns pending", counts.ReturnsPending}, {"shipped", counts.Shipped},
      {"refunds failed", counts.RefundsFailed},   {"returns failed", counts.ReturnsFailed}};
  for (const auto& [name, count] : lines)
    PrintLine(stdout, QString::fromLatin1(name) + QStringLiteral(": ") + QString::number(count));
  return kDone;
}

}  // namespace lumora::cli
