/*
 * Checks what the user typed for a withdrawal or a transfer, and sends each one as a single signed
 * money call whose order id carries over from an earlier uncertain attempt. WithdrawCash and
 * TransferAccounts build the request's identifying values and pass them, with a send lambda, to
 * SendOnce. SendOnce takes the order id kept in MoneyRequests() for those values, or makes a new
 * one with NewMoneySerial, then calls CallMoney and settles the outcome back into MoneyRequests().
 * The order id used is written into the request, so sending the same request again reuses it.
 */
#include "common/money/cashcalls.h"

#include <QDateTime>
#include <functional>
#include <initializer_list>
#include <mutex>

#include "common/platform/platformclient.h"
#include "common/platform/serverclock.h"
#include "common/security/mobile.h"
#include "common/text/tags.h"
#include "common/text/validate.h"

namespace lumora {

namespace {

const QString kKindWithdraw = QStringLiteral("withdraw");
const QString kKindTransfer = QStringLiteral("transfer");

// True only for non-empty text made of ASCII digits; empty text skips the loop and fails at the
// final check.
bool AllDigits(const QString& text) {
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return !text.isEmpty();
}

// The identity of a request besides its order id: everything that decides what moves.
QByteArray Values(std::initializer_list<QByteArray> parts) {
  QByteArray values;
  // Each part ends with a newline, so ("ab", "c") and ("a", "bc") give different keys: "ab\nc\n"
  // and "a\nbc\n".
  for (const QByteArray& part : parts) values += part + '\n';
  return values;
}

// Sends with the kept order id of an uncertain request with the same values (or the one the
// caller gave, or a new one) and settles the outcome.
TMoneyResult SendOnce(const QString& kind, const QByteArray& values, QByteArray& orderId,
                      const QByteArray& userId, TPlatformClient& platform,
                      const std::function<TMoneyResult(const QByteArray&)>& send) {
  // A caller-given order id is used as it is and is never looked up. The serial lambda runs only
  // when the id is empty and nothing is kept for these values.
  if (orderId.isEmpty())
    orderId =
        MoneyRequests().OrderIdFor(kind, values, [&] { return NewMoneySerial(platform.Clock(), userId); });
  const TMoneyResult result = send(orderId);
  // Settle runs after each send. An Uncertain outcome keeps this order id for the next send with
  // the same values; any other outcome forgets it.
  MoneyRequests().Settle(kind, values, orderId, result.Outcome);
  return result;
}

}  // namespace

const QString kWithdrawUncertain = QStringLiteral("网络连接超时，请点击“财务查询”查看是否提交！");
const QString kTransferUncertain =
    QStringLiteral("连接网络超时，不确定是否转账成功，请点击“财务查询”看看是否转账成功了！");

QByteArray ChannelCode(TCashChannel channel) {
  return channel == TCashChannel::Tenpay ? QByteArrayLiteral("7") : QByteArrayLiteral("6");
}

QByteArray SpeedCode(TCashSpeed speed) {
  return speed == TCashSpeed::TwoDays ? QByteArrayLiteral("4") : QByteArrayLiteral("3");
}

QString FeeText(TCashSpeed speed) {
  return speed == TCashSpeed::TwoDays ? QStringLiteral("0.2%手续费，最低1元")
                                      : QStringLiteral("0.5%手续费，最低5元");
}

std::optional<QString> CheckWithdrawalAccount(TCashChannel channel, const QString& account) {
  if (channel == TCashChannel::Tenpay) {
    if (account.size() < 5 || account.size() > 12 || !AllDigits(account))
      return QStringLiteral("您输入的“财付通账号/QQ号”不正确，请重新输入！");
    return std::nullopt;
  }
  if (!IsEmailFormat(account) && !IsValidMobile(account))
    return QStringLiteral("您输入的“支付宝账号”不正确，请重新输入！");
  return std::nullopt;
}

std::optional<QString> CheckWithdrawalAmount(const QString& text, qint64* yuan) {
  // Text that is not an amount counts as nothing typed.
  const qint64 fen = ParseYuan(text).value_or(0);
  if (fen <= 0) return QStringLiteral("请输入提现金额！");
  // ParseYuan gives fen: "12.50" is 1250 and is refused, because 1250 % 100 is 50; "12.00" is 1200
  // and passes as 12 yuan.
  if (fen % 100 != 0) return QStringLiteral("提现金额只能是整数元，请重新输入！");
  // The bounds are in whole yuan. *yuan is written only after every check passes, so after a
  // warning it keeps its earlier value.
  if (fen / 100 < kWithdrawMinYuan || fen / 100 > kWithdrawMaxYuan)
    return QStringLiteral("提现金额最多5万元/次（含手续费），请重新输入！");
  *yuan = fen / 100;
  return std::nullopt;
}

std::optional<QString> CheckTransferAccount(const QString& account) {
  if (!IsEmailFormat(account)) return QStringLiteral("您输入的“转入账号”不正确，请输入E-Mail账号");
  return std::nullopt;
}

std::optional<QString> CheckTransferAmount(const QString& text, qint64* fen) {
  const qint64 value = ParseYuan(text).value_or(0);
  // Empty or unparseable text becomes 0, which is below kTransferMinFen, so it gets this warning.
  if (value < kTransferMinFen) return QStringLiteral("您输入的金额不正确！（转账金额必须大于等于0.01元）");
  // The limit is shown through YuanText: 100000000 fen reads "1000000.00".
  if (value > kTransferMaxFen)
    return QStringLiteral("您输入的金额不正确！（单笔转账金额不能超过") + YuanText(kTransferMaxFen) +
           QStringLiteral("元）");
  *fen = value;
  return std::nullopt;
}

std::optional<QString> CheckTransferPayPassword(const QString& password) {
  // Only the length is checked, counted in UTF-16 units; the characters themselves are not.
  if (password.size() < 8 || password.size() > 16)
    return QStringLiteral("您输入的交易密码不正确，请重新输入！");
  return std::nullopt;
}

QString AlreadySubmittedText(const QString& what) {
  return QStringLiteral("这笔") + what +
         QStringLiteral("已经提交过，平台已处理，本次没有再次扣款。请点击“财务查询”查看结果。");
}

QByteArray NewMoneySerial(const TServerClock& clock, const QByteArray& userId) {
  // The mutex and the last serial's millisecond are static, so every call in the process shares
  // them.
  static std::mutex mutex;
  static qint64 last = 0;
  const QDateTime now = clock.Now();
  qint64 ms = now.toMSecsSinceEpoch();
  {
    std::lock_guard lock(mutex);
    // A millisecond already handed out, or an earlier one after the clock stepped back, becomes
    // last + 1. Two calls at ...123 give ...123 and ...124.
    if (ms <= last) ms = last + 1;
    last = ms;
  }
  // The adjustment is applied by shifting now, so the formatted time keeps now's time zone; "zzz"
  // is the millisecond.
  return now.addMSecs(ms - now.toMSecsSinceEpoch()).toString(QStringLiteral("yyyyMMddHHmmsszzz")).toLatin1() +
         'v' + userId;
}

QString WithdrawalAmountText(qint64 yuan) { return QString::number(yuan); }

TMoneyResult WithdrawCash(TPlatformClient& platform, TWithdrawal& request) {
  const QByteArray amount = WithdrawalAmountText(request.yuan).toLatin1();
  const QByteArray channel = ChannelCode(request.channel);
  const QByteArray type = SpeedCode(request.speed);
  // The order id, certificate and pay digest are not part of the values. A retry with another
  // typed password but the same user, account, amount, channel and speed reuses the kept order id.
  const QByteArray values = Values({request.userName, request.to, amount, channel, type});
  return SendOnce(
      kKindWithdraw, values, request.orderId, request.userId, platform, [&](const QByteArray& orderId) {
        return CallMoney(
            platform, QStringLiteral("/exe/withdraw_cash"), QByteArrayLiteral("signpayment"),
            request.payDigest, {"username", "orderid", "to", "amount", "channel", "type", "cert"},
            {request.userName, orderId, request.to, amount, channel, type, request.cert}, kWithdrawUncertain);
      });
}

TMoneyResult TransferAccounts(TPlatformClient& platform, TTransfer& request) {
  const QByteArray amount = TransferAmountText(request.fen).toLatin1();
  const QByteArray remark = request.remark.toUtf8();
  const QByteArray cross = QByteArray::number(request.cross);
  // The transfer's identity: user, receiving account, amount in yuan text, remark as UTF-8, and
  // the cross platform code.
  const QByteArray values = Values({request.userName, request.to, amount, remark, cross});
  return SendOnce(
      kKindTransfer, values, request.orderId, request.userId, platform, [&](const QByteArray& orderId) {
        TMoneyResult result = CallMoney(
            platform, QStringLiteral("/es/transfer_accounts"), QByteArrayLiteral("signpayment"),
            request.payDigest, {"username", "to", "amount", "remark", "orderid", "cert", "cross"},
            {request.userName, request.to, amount, remark, orderId, request.cert, cross}, kTransferUncertain);
        // The transfer's reply is read by its tips as well as by its status.
        if (result.Outcome != TMoneyOutcome::Uncertain) {
          // Only a reply that CallMoney found definite is read again. A reply without status 1 and
          // with empty tips turns Uncertain here.
          result.Outcome = TransferOutcome(result.Reply);
          if (result.Outcome == TMoneyOutcome::Uncertain) {
            // An outcome turned Uncertain takes the uncertain message and drops the balances read
            // from the reply.
            result.Message = kTransferUncertain;
            result.Balance.reset();
            result.LockedBalance.reset();
          }
        }
        return result;
      });
}

bool TipsSaySuccess(const QString& tips) {
  // Any "失败" decides false before "成功" is looked for.
  if (tips.contains(QStringLiteral("失败"))) return false;
  bool success = false;
  for (qsizetype at = tips.indexOf(QStringLiteral("成功")); at >= 0;
       at = tips.indexOf(QStringLiteral("成功"), at + 1)) {
    // At the start of the text there is no preceding character, and QChar() matches none of the
    // negations.
    const QChar before = at > 0 ? tips[at - 1] : QChar();
    // One negated "成功" makes the whole false, even if a plain one appears elsewhere.
    if (before == u'不' || before == u'未' || before == u'没') return false;
    success = true;
  }
  return success;
}

TMoneyOutcome TransferOutcome(const QString& reply) {
  // Order matters: a duplicate mark wins over status 1, and status 1 counts as Done whatever the
  // tips say.
  if (IsDuplicateReply(reply)) return TMoneyOutcome::Duplicate;
  const QString tips = TagText(reply, "<tips>", "</tips>");
  if (reply.contains(QLatin1String("<status>1</status>"))) return TMoneyOutcome::Done;
  if (tips.trimmed().isEmpty()) return TMoneyOutcome::Uncertain;
  return TipsSaySuccess(tips) ? TMoneyOutcome::Done : TMoneyOutcome::Refused;
}

}  // namespace lumora
