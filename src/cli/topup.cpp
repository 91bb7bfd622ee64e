// lumora-cli topup: redeems the order of a top-up card for the balance.
//
//   topup ORDER --account A --password-stdin [--buyer-password-stdin] [--poll-seconds S]
//       standard input: the login password, then (with --buyer-password-stdin) the password of
//       the order's Taobao buyer for the buyer check
//
// ORDER is reduced to its order number as the window does. Prints "done …" (exit 0), "refused
// …" (1) or "uncertain …" (5: no answer; the same ORDER again cannot credit twice). A pending
// top-up prints "pending …" and asks the platform every S seconds (10) for at most ten minutes:
// "done …" when the amount arrived, else "pending …" with exit 6 (S = 0: twenty questions
// without a wait). The buyer check signs in to
// Taobao as the buyer; a Paipai buyer check needs the window "平台加款" (refused, nothing sent).

#include "common/money/topup.h"

#include <QThread>
#include <exception>
#include <optional>

#include "cli/clicommon.h"
#include "common/base/files.h"
#include "common/platform/platformclient.h"

namespace lumora::cli {

namespace {

constexpr int kPollBudgetSeconds = 600;
constexpr int kQuickRounds = 20;

QString BalanceNote(const std::optional<double>& balance) {
  return balance ? QStringLiteral("; balance ") + QString::number(*balance, 'f', 2) : QString();
}

int Uncertain(const QString& message) {
  PrintLine(stdout, QStringLiteral("uncertain: ") + message);
  return kUncertain;
}

// Asks until the amount has arrived or the budget is spent (with no wait, a few quick rounds).
int Poll(const TUserInfo& user, const QString& number, int seconds) {
  const int rounds = seconds == 0 ? kQuickRounds : kPollBudgetSeconds / seconds;
  for (int round = 0; round < rounds; ++round) {
    QThread::sleep(static_cast<unsigned long>(seconds));
    try {
      const TTopUpTips tips = AskTopUp(Platform(), user.UserName, user.PassDigest, number);
      if (tips.Complete) {
        PrintLine(stdout, QStringLiteral("done: ") + tips.Message + BalanceNote(tips.Balance));
        return kDone;
      }
    } catch (const std::exception&) {
      // Asked again next round.
    }
  }
  PrintLine(stdout,
            QStringLiteral("pending: the platform has not credited ") + number + QStringLiteral(" yet"));
  return kPending;
}

}  // namespace

int RunTopUp(const QStringList& arguments) {
  QStringList args = arguments;
  const bool buyerPassword = TakeFlag(args, "--buyer-password-stdin");
  const QString pollText = TakeOption(args, QStringLiteral("--poll-seconds"));
  bool pollOk = true;
  const int pollSeconds = pollText.isEmpty() ? 10 : pollText.toInt(&pollOk);
  if (!pollOk || pollSeconds < 0 || pollSeconds > 600)
    throw TUsageError{QStringLiteral("--poll-seconds takes 0 to 600")};
  if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
    throw TUsageError{QStringLiteral("topup needs the order number first")};
  const QString number = TopUpOrderNumber(args.takeFirst());
  if (!IsSendableOrderNumber(number)) throw TUsageError{QStringLiteral("请输入正确的加款订单编号！")};
  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("topup"), args, user); code != kDone) return code;

  TTopUpReply reply = RedeemTopUp(Platform(), user.UserName, user.PassDigest, number, 1);
  if (!reply.Answered()) return Uncertain(reply.Money.Message);
  if (reply.NeedsBuyerCheck()) {
    PrintLine(stdout, QStringLiteral("buyer check: ") + reply.Money.Message + QStringLiteral(" (buyer ") +
                          reply.Buyer + u')');
    if (reply.Shop != kTopUpTaobaoShop)
      return Fail(kRefused,
                  QStringLiteral("a Paipai buyer check needs the window 平台加款; nothing credited"));
    if (!buyerPassword)
      return Fail(kRefused, QStringLiteral("the buyer check needs --buyer-password-stdin; nothing credited"));
    QByteArray password = ReadStdinPassword();
    int code = kDone;
    const TLoginSessionPtr session = SignInTaobaoWeb(reply.Buyer, password, code);
    WipeText(password);
    if (!session) return code == kDone ? kRefused : code;
    reply = RedeemTopUp(Platform(), user.UserName, user.PassDigest, number, 2);
    if (!reply.Answered()) return Uncertain(reply.Money.Message);
  }
  if (reply.Status == kTopUpCreditedStatus) {
    const bool again = reply.Money.Outcome == TMoneyOutcome::Duplicate;
    PrintLine(stdout, QStringLiteral("done: ") +
                          (again ? QStringLiteral("(already submitted) ") : QString()) + reply.Money.Message +
                          BalanceNote(reply.Money.Balance));
    return kDone;
  }
  if (reply.Pending()) {
    PrintLine(stdout, QStringLiteral("pending: ") + reply.Money.Message);
    return Poll(user, number, pollSeconds);
  }
  PrintLine(stdout, QStringLiteral("refused: ") + reply.Money.Message);
  return kRefused;
}

}  // namespace lumora::cli
