#pragma once

// Money out of the platform balance: a withdrawal to the user's Alipay or Tenpay account
// ("/exe/withdraw_cash") and a transfer to another platform account ("/es/transfer_accounts"),
// both signed with the digest of the payment password typed for them, with the installed
// certificate and an order id that the platform uses to recognise a repeated submission.
// What the user typed is checked here (the windows and the command line share the checks),
// and the amount goes as fen from the box to the request.

#include <QByteArray>
#include <QString>
#include <optional>

#include "common/money/moneycall.h"

namespace lumora {

class TPlatformClient;
class TServerClock;

// The withdrawal's channel and speed as the window lists them (index 0 first).
enum class TCashChannel { Alipay = 0, Tenpay = 1 };
enum class TCashSpeed { OneMinute = 0, TwoDays = 1 };

QByteArray ChannelCode(TCashChannel channel);  // "6" Alipay, "7" Tenpay
QByteArray SpeedCode(TCashSpeed speed);        // "3" one minute, "4" 48 hours
// "0.5%手续费，最低5元" or "0.2%手续费，最低1元".
QString FeeText(TCashSpeed speed);

inline constexpr qint64 kWithdrawMinYuan = 1;
inline constexpr qint64 kWithdrawMaxYuan = 50000;
inline constexpr qint64 kTransferMinFen = 1;
inline constexpr qint64 kTransferMaxFen = qint64{100000000};  // one million yuan a transfer
inline constexpr qint64 kTransferFeeFen = 10;
inline constexpr int kTransferRemarkMax = 40;
inline const QString kDefaultTransferRemark = QStringLiteral("手动转账");

// The checks of what was typed; each gives the warning to show, or nothing when it passes.
// An Alipay account is an e-mail address or a mobile number; a Tenpay account 5 to 12 digits.
std::optional<QString> CheckWithdrawalAccount(TCashChannel channel, const QString& account);
// Whole yuan, 1 to 50000; *yuan receives it.
std::optional<QString> CheckWithdrawalAmount(const QString& text, qint64* yuan);
// The receiving account is an e-mail address.
std::optional<QString> CheckTransferAccount(const QString& account);
// Yuan with at most two decimals, 0.01 to one million; *fen receives it.
std::optional<QString> CheckTransferAmount(const QString& text, qint64* fen);
// 8 to 16 characters.
std::optional<QString> CheckTransferPayPassword(const QString& password);

// The messages of an outcome the platform did not give.
extern const QString kWithdrawUncertain;  // "网络连接超时，请点击“财务查询”查看是否提交！"
extern const QString kTransferUncertain;  // "连接网络超时，不确定是否转账成功，…"
// "already submitted": the platform had carried the request out before; nothing moved now.
QString AlreadySubmittedText(const QString& what);

// A request serial ("yyyyMMddHHmmsszzz" of the server's clock, "v" and the user id) that no
// other money request of this program has had: two requests in the same millisecond take the
// next free one.
QByteArray NewMoneySerial(const TServerClock& clock, const QByteArray& userId);

struct TWithdrawal {
  QByteArray userName;
  QByteArray userId;
  QByteArray payDigest;  // PayPasswordDigest of the typed payment password
  QByteArray to;         // the Alipay or Tenpay account
  qint64 yuan = 0;
  TCashChannel channel = TCashChannel::Alipay;
  TCashSpeed speed = TCashSpeed::OneMinute;
  QByteArray cert;     // InstalledCert when it was built
  QByteArray orderId;  // empty: the kept one of an uncertain request with these values, or a new one
};

struct TTransfer {
  QByteArray userName;
  QByteArray userId;
  QByteArray payDigest;
  QByteArray to;
  qint64 fen = 0;
  QString remark;
  QByteArray cert;
  int cross = 0;  // the receiving platform: 0 the current system
  QByteArray orderId;
};

// The amount as it goes in the request and in the confirmation question: "1000" (whole yuan)
// for a withdrawal, "1.50" for a transfer.
QString WithdrawalAmountText(qint64 yuan);
inline QString TransferAmountText(qint64 fen) { return YuanText(fen); }

// Sends the request once with its order id (kept under MoneyRequests() when the outcome is
// uncertain, forgotten after a definite one); the order id used is written back.
TMoneyResult WithdrawCash(TPlatformClient& platform, TWithdrawal& request);
TMoneyResult TransferAccounts(TPlatformClient& platform, TTransfer& request);

// The transfer's reply read as the platform writes it: "<status>1</status>", or tips saying
// success without a negation ("转账成功" is, "转账不成功" and "未成功" are not), is Done; the
// duplicate mark or tips is Duplicate; a reply without tips is Uncertain; anything else Refused.
TMoneyOutcome TransferOutcome(const QString& reply);
// Tips that say the thing succeeded: "成功" not preceded by 不, 未 or 没, and no "失败".
bool TipsSaySuccess(const QString& tips);

}  // namespace lumora
