#pragma once

// What every call that moves money shares: amounts in fen from the box to the request, the
// three outcomes (done, refused, uncertain) and the platform's answer to a repeated request,
// the balance a reply carries, and the memory of a request whose outcome is not known, so
// that sending the same values again reuses its order id and the platform's duplicate check
// answers instead of moving the money a second time.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace lumora {

class TPlatformClient;

// An amount typed by the user, in yuan with at most two decimals ("12", "12.5", "0.01"),
// read without regard to the locale and with surrounding blanks removed: its fen, or nullopt
// for anything else (signs, exponents, group separators, a third decimal, more than 12 digits
// before the point).
std::optional<qint64> ParseYuan(const QString& text);
// Fen as the platform and the user read money: "1.50", "1000.00", "-1.60".
QString YuanText(qint64 fen);

// A money value of a reply (<balance>, <balance_lock>): nullopt when the tag is missing, is
// not a plain decimal number, is negative or is beyond any real balance (1e12 yuan) — such a
// value is ignored, never read as 0.
std::optional<double> ReplyMoney(const QString& reply, const char* tag);

enum class TMoneyOutcome {
  Done,       // the money moved
  Refused,    // the platform said no: nothing moved
  Duplicate,  // the platform had this request already: it moved once, before
  Uncertain,  // no answer: it may or may not have moved
};

struct TMoneyResult {
  TMoneyOutcome Outcome = TMoneyOutcome::Uncertain;
  QString Message;                // the platform's tips, or the client's own text for an uncertain outcome
  QString Reply;                  // the reply as it came (empty when there was none)
  std::optional<double> Balance;  // <balance> of an answered call, as ReplyMoney reads it
  std::optional<double> LockedBalance;  // <balance_lock>
};

// The platform's answer to an order id it has carried out before: tips saying "重复" or
// "存在" (not "不存在": no such account), or the <duplicate> mark.
bool IsDuplicateReply(const QString& reply);

// Sends a signed money call with CallPlatformOnce and sorts the reply: no reply, a network
// error or a reply that is not the service's (the time-out reply) is Uncertain with
// uncertainMessage; a duplicate answer is Duplicate; "<status>1</status>" is Done; any other
// reply of the service is Refused.
TMoneyResult CallMoney(TPlatformClient& platform, const QString& path, const QByteArray& signKind,
                       const QByteArray& secret, const QByteArrayList& names, const QByteArrayList& values,
                       const QString& uncertainMessage);

// The order ids of the money requests ("withdraw", "transfer", … with their values) whose
// outcome is not known. A request sent with the same kind and values as an uncertain one takes
// its order id again; a definite outcome of that request forgets it. Shared by every window
// of the program and safe from any thread, so closing a window loses nothing.
class TMoneyRequests {
 public:
  // The order id for a request of that kind with those values: the kept one of an uncertain
  // request with them, else a new one from makeSerial.
  QByteArray OrderIdFor(const QString& kind, const QByteArray& values,
                        const std::function<QByteArray()>& makeSerial);
  // After the request's outcome: Uncertain keeps (kind, values) with the order id, a definite
  // outcome forgets them.
  void Settle(const QString& kind, const QByteArray& values, const QByteArray& orderId,
              TMoneyOutcome outcome);
  // The kept order id of an uncertain request, for tests and for a hint to the user.
  std::optional<QByteArray> UncertainOrderId(const QString& kind, const QByteArray& values) const;
  // At sign-out: another account's requests have nothing to do with them.
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<QString, QByteArray>, QByteArray> kept_;
};

// The program's one memory of uncertain money requests.
TMoneyRequests& MoneyRequests();

}  // namespace lumora
