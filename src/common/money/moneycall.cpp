/*
 * Provides the pieces shared by the money calls: amounts in fen parsed from and written as yuan
 * text, balances and duplicate marks read from replies, one signed platform call turned into a
 * TMoneyResult, and a process-wide table of order ids kept for uncertain requests. CallMoney sets
 * only the caller's uncertain message when the call throws, times out or gets no platform reply; a
 * platform reply sets Duplicate, Done or Refused. TMoneyRequests keys a mutex-guarded map by kind
 * and request values; it is read before a send and settled after it.
 */
#include "common/money/moneycall.h"

#include <cmath>
#include <exception>

#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/text/tags.h"

namespace lumora {

namespace {

constexpr double kLargestBalance = 1e12;

}  // namespace

std::optional<qint64> ParseYuan(const QString& text) {
  const QString trimmed = text.trimmed();
  const qsizetype dot = trimmed.indexOf(QLatin1Char('.'));
  const QStringView whole = QStringView(trimmed).left(dot < 0 ? trimmed.size() : dot);
  const QStringView cents = dot < 0 ? QStringView() : QStringView(trimmed).mid(dot + 1);
  // "12." and ".5" are refused, as is any sign or separator. Up to 12 whole digits, times 100 plus
  // 99, fits in qint64.
  if (whole.isEmpty() || whole.size() > 12 || cents.size() > 2 || (dot >= 0 && cents.isEmpty()))
    return std::nullopt;
  qint64 fen = 0;
  for (const QChar c : whole) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    fen = fen * 10 + (c.unicode() - '0');
  }
  for (int i = 0; i < 2; ++i) {
    // Missing cent digits count as '0': "12.5" gives 1250 and "12" gives 1200.
    const QChar c = i < cents.size() ? cents[i] : QLatin1Char('0');
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    fen = fen * 10 + (c.unicode() - '0');
  }
  return fen;
}

QString YuanText(qint64 fen) {
  const bool negative = fen < 0;
  // The magnitude is negated as an unsigned value, so even the smallest qint64 converts without
  // overflow.
  const quint64 magnitude = negative ? quint64{0} - static_cast<quint64>(fen) : static_cast<quint64>(fen);
  // -160 becomes "-1.60" and 5 becomes "0.05".
  return QStringLiteral("%1%2.%3")
      .arg(negative ? QStringLiteral("-") : QString())
      .arg(magnitude / 100)
      .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

std::optional<double> ReplyMoney(const QString& reply, const char* tag) {
  const QString open = QStringLiteral("<%1>").arg(QLatin1String(tag));
  const QString close = QStringLiteral("</%1>").arg(QLatin1String(tag));
  // A missing tag gives nothing, which differs from a present but refused value.
  if (!reply.contains(open)) return std::nullopt;
  const QString text = TagText(reply, open, close).trimmed();
  // A plain decimal number: digits with at most one point, nothing else.
  bool digit = false;
  int points = 0;
  for (const QChar c : text) {
    if (c == QLatin1Char('.')) {
      ++points;
    } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      digit = true;
    } else {
      return std::nullopt;
    }
  }
  // A lone "." and "1.2.3" are refused.
  if (!digit || points > 1) return std::nullopt;
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value) || value < 0 || value > kLargestBalance) return std::nullopt;
  return value;
}

bool IsDuplicateReply(const QString& reply) {
  const QString tips = TagText(reply, "<tips>", "</tips>");
  // "存在" says the order exists already; "不存在" is a refusal (no such account).
  return reply.contains(QLatin1String("<duplicate>1</duplicate>")) || tips.contains(QStringLiteral("重复")) ||
         (tips.contains(QStringLiteral("存在")) && !tips.contains(QStringLiteral("不存在")));
}

TMoneyResult CallMoney(TPlatformClient& platform, const QString& path, const QByteArray& signKind,
                       const QByteArray& secret, const QByteArrayList& names, const QByteArrayList& values,
                       const QString& uncertainMessage) {
  TMoneyResult result;
  result.Message = uncertainMessage;
  try {
    result.Reply = platform.CallPlatformOnce(path, QByteArray(ClientId), signKind, secret, names, values);
  } catch (const std::exception&) {
    result.Reply.clear();
    return result;
  }
  // On a timeout or non-platform text, the reply is kept but the message stays uncertain and no
  // balance is set.
  if (result.Reply == PlatformTimeoutReply || !IsPlatformReply(result.Reply)) return result;
  result.Message = TagText(result.Reply, "<tips>", "</tips>");
  result.Balance = ReplyMoney(result.Reply, "balance");
  result.LockedBalance = ReplyMoney(result.Reply, "balance_lock");
  // A duplicate mark is checked before status 1, so a duplicate with status 1 counts as Duplicate.
  if (IsDuplicateReply(result.Reply))
    result.Outcome = TMoneyOutcome::Duplicate;
  else if (result.Reply.contains(QLatin1String("<status>1</status>")))
    result.Outcome = TMoneyOutcome::Done;
  else
    result.Outcome = TMoneyOutcome::Refused;
  return result;
}

QByteArray TMoneyRequests::OrderIdFor(const QString& kind, const QByteArray& values,
                                      const std::function<QByteArray()>& makeSerial) {
  {
    std::lock_guard lock(mutex_);
    const auto it = kept_.find({kind, values});
    // A kept id is returned before makeSerial, and makeSerial runs only after the lock is
    // released. The new serial is not stored here; only Settle stores ids.
    if (it != kept_.end()) return it->second;
  }
  return makeSerial();
}

void TMoneyRequests::Settle(const QString& kind, const QByteArray& values, const QByteArray& orderId,
                            TMoneyOutcome outcome) {
  std::lock_guard lock(mutex_);
  // Only an Uncertain outcome is remembered, and any later definite outcome for the same kind and
  // values erases it.
  if (outcome == TMoneyOutcome::Uncertain)
    kept_[{kind, values}] = orderId;
  else
    kept_.erase({kind, values});
}

std::optional<QByteArray> TMoneyRequests::UncertainOrderId(const QString& kind,
                                                           const QByteArray& values) const {
  std::lock_guard lock(mutex_);
  const auto it = kept_.find({kind, values});
  if (it == kept_.end()) return std::nullopt;
  return it->second;
}

void TMoneyRequests::Clear() {
  std::lock_guard lock(mutex_);
  kept_.clear();
}

TMoneyRequests& MoneyRequests() {
  // A function-local static, built on the first call and shared by every caller.
  static TMoneyRequests requests;
  return requests;
}

}  // namespace lumora
