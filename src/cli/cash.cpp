// lumora-cli balance, withdraw and transfer: the account's balance, and money out of it to an
// Alipay or Tenpay account or to another platform account. Standard input holds the login
// password, then (withdraw, transfer) the payment password. The outcome is printed as
// "done: …", "refused: …" or "uncertain: …" with the exit codes 0, 1 and 5; an uncertain
// request names its order id, and sending the same values again with --order-id ID lets the
// platform answer "already submitted" instead of moving the money twice.
//
//   balance --account A --password-stdin
//   withdraw --account A --password-stdin --to ACCOUNT --amount YUAN --channel alipay|tenpay
//            --speed 1m|48h [--order-id ID]
//   transfer --account A --password-stdin --to ACCOUNT --amount YUAN [--remark R] [--order-id ID]

#include <QString>
#include <cmath>
#include <functional>
#include <optional>

#include "cli/clicommon.h"
#include "common/base/files.h"
#include "common/money/cashcalls.h"
#include "common/platform/accountcalls.h"
#include "common/platform/envelope.h"
#include "common/platform/platformclient.h"
#include "common/security/certificate.h"
#include "common/text/codepage.h"

namespace lumora::cli {

namespace {

// Signs in and loads the profile (its user id makes the order id, its balance is printed).
int SignInWithProfile(const QString& command, const QStringList& args, TUserInfo& user) {
  if (const int code = SignIn(command, args, user); code != kDone) return code;
  QString message;
  int cartCount = 0;
  if (LoadUserInfo(user.UserName, user.PassDigest, message, cartCount, user) && !user.UserId.isEmpty())
    return kDone;
  return Fail(kRefused,
              message.isEmpty() ? QStringLiteral("the platform did not give the profile") : message);
}

// The payment password's line of standard input, checked, as its digest (the caller wipes it).
QByteArray ReadPayDigest(const std::function<std::optional<QString>(const QString&)>& check) {
  QByteArray typed = ReadStdinPassword();
  QString text = SysToWide(typed);
  const std::optional<QString> problem = check(text);
  WipeText(text);
  if (problem) {
    WipeText(typed);
    throw TUsageError{*problem};
  }
  QByteArray digest = PayPasswordDigest(typed);
  WipeText(typed);
  return digest;
}

int Report(const TMoneyResult& result, const QString& what, const QByteArray& orderId) {
  switch (result.Outcome) {
    case TMoneyOutcome::Done:
      PrintLine(stdout, QStringLiteral("done: ") + result.Message);
      break;
    case TMoneyOutcome::Duplicate:
      PrintLine(stdout, QStringLiteral("done: ") + AlreadySubmittedText(what));
      break;
    case TMoneyOutcome::Refused:
      PrintLine(stdout, QStringLiteral("refused: ") + result.Message);
      return kRefused;
    case TMoneyOutcome::Uncertain:
      PrintLine(stdout, QStringLiteral("uncertain: ") + result.Message + QStringLiteral(" (order id ") +
                            QString::fromLatin1(orderId) +
                            QStringLiteral(
                                "; send the same values again with --order-id to let the platform answer)"));
      return kUncertain;
  }
  if (result.Balance)
    PrintLine(stdout, QStringLiteral("balance: ") + YuanText(std::llround(*result.Balance * 100)));
  return kDone;
}

std::optional<QString> PayPasswordProblem(const QString& typed) {
  QString message;
  if (!CheckPayPassword(typed, message)) return message;
  return std::nullopt;
}

// Signs in, completes the request with the account, its certificate and the payment password's
// digest (the second line of standard input), sends it and prints the outcome.
template <class TRequest>
int Send(const QString& command, const QStringList& args, TRequest& request,
         const std::function<std::optional<QString>(const QString&)>& checkPayPassword,
         TMoneyResult (*send)(TPlatformClient&, TRequest&), const QString& what) {
  TUserInfo user;
  if (const int code = SignInWithProfile(command, args, user); code != kDone) return code;
  request.userName = user.UserName;
  request.userId = user.UserId;
  LoadInstalledCert(SysToWide(user.UserName));
  request.cert = InstalledCert();
  request.payDigest = ReadPayDigest(checkPayPassword);
  const TMoneyResult result = send(Platform(), request);
  WipeText(request.payDigest);
  return Report(result, what, request.orderId);
}

}  // namespace

int RunBalance(const QStringList& arguments) {
  TUserInfo user;
  if (const int code = SignInWithProfile(QStringLiteral("balance"), arguments, user); code != kDone)
    return code;
  PrintLine(stdout, QStringLiteral("balance: ") + YuanText(std::llround(user.Balance * 100)));
  return kDone;
}

int RunWithdraw(const QStringList& arguments) {
  QStringList args = arguments;
  TWithdrawal request;
  const QString to = TakeOption(args, QStringLiteral("--to")).trimmed();
  const QString amount = TakeOption(args, QStringLiteral("--amount"));
  const QString channel = TakeOption(args, QStringLiteral("--channel"));
  const QString speed = TakeOption(args, QStringLiteral("--speed"));
  request.orderId = TakeOption(args, QStringLiteral("--order-id")).toLatin1();
  if (channel != QLatin1String("alipay") && channel != QLatin1String("tenpay"))
    throw TUsageError{QStringLiteral("withdraw needs --channel alipay|tenpay")};
  if (speed != QLatin1String("1m") && speed != QLatin1String("48h"))
    throw TUsageError{QStringLiteral("withdraw needs --speed 1m|48h")};
  request.channel = channel == QLatin1String("tenpay") ? TCashChannel::Tenpay : TCashChannel::Alipay;
  request.speed = speed == QLatin1String("48h") ? TCashSpeed::TwoDays : TCashSpeed::OneMinute;
  if (const auto problem = CheckWithdrawalAccount(request.channel, to)) throw TUsageError{*problem};
  if (const auto problem = CheckWithdrawalAmount(amount, &request.yuan)) throw TUsageError{*problem};
  request.to = WideToSys(to);

  return Send(QStringLiteral("withdraw"), args, request, PayPasswordProblem, WithdrawCash,
              QStringLiteral("提现"));
}

int RunTransfer(const QStringList& arguments) {
  QStringList args = arguments;
  TTransfer request;
  const QString to = TakeOption(args, QStringLiteral("--to")).trimmed();
  const QString amount = TakeOption(args, QStringLiteral("--amount"));
  request.remark = TakeOption(args, QStringLiteral("--remark")).trimmed().left(kTransferRemarkMax);
  if (request.remark.isEmpty()) request.remark = kDefaultTransferRemark;
  request.orderId = TakeOption(args, QStringLiteral("--order-id")).toLatin1();
  if (const auto problem = CheckTransferAccount(to)) throw TUsageError{*problem};
  if (const auto problem = CheckTransferAmount(amount, &request.fen)) throw TUsageError{*problem};
  request.to = WideToSys(to);

  return Send(QStringLiteral("transfer"), args, request, CheckTransferPayPassword, TransferAccounts,
              QStringLiteral("转账"));
}

}  // namespace lumora::cli
