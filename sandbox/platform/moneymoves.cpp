/*
 * Carries out the platform service's two routes that take money out of a balance. Each route reads
 * and checks the query's values outside the ledger, builds the values string that identifies the
 * request besides its order id, and hands TLedger::Run a body that checks the certificate and the
 * balance and moves the money. A refusal found before Run is answered at once and never reaches
 * the ledger. A refusal returned from the body is a non-empty reply, so under Run's rule it is
 * kept for the order id. A body that returns an empty string rolls its moves back.
 */
#include "sandbox/platform/moneymoves.h"

#include <optional>
#include <string>

#include "sandbox/base/xmlreply.h"
#include "sandbox/platform/ledger.h"
#include "sandbox/platform/platformservice.h"
#include "sandbox/platform/smsoutbox.h"

namespace lumora::sandbox {

namespace {

inline constexpr const char* kTipsBadAmount = "金额不正确！";
inline constexpr const char* kTipsBadWithdrawAccount = "提现账号不正确！";
inline constexpr const char* kTipsBadWithdrawChannel = "提现方式不正确！";
inline constexpr const char* kTipsFeeExceedsAmount = "提现金额不足以支付手续费！";
inline constexpr const char* kTipsBadCross = "转入平台不正确！";
// Upper bound of a withdrawal, 50000 yuan in fen; the lower bound of 1 yuan is written where the
// amount is checked.
inline constexpr int64_t kWithdrawMaxFen = int64_t{5000000};

// Empty text counts as not digits, so a missing amount or a missing Tenpay account is refused.
bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Large amounts need the certificate issued to the account; nullopt when the request may go.
std::optional<std::string> CertRefusal(int64_t amountFen, const std::string& sent,
                                       const std::string& issued) {
  // Exactly kCertFreeLimitFen (500 yuan) still goes without a certificate, while 500.01 yuan needs
  // one. An account with no issued certificate is refused as invalid even when one was sent.
  if (amountFen <= kCertFreeLimitFen) return std::nullopt;
  if (sent.empty()) return std::string(kTipsCertRequired);
  if (issued.empty() || sent != issued) return std::string(kTipsCertInvalid);
  return std::nullopt;
}

// What both routes read first: the query's values, the order id (a request serial of the
// account) and the certificate sent with the one the account was issued.
struct TMoneyOut {
  // Declared before orderId and cert, so the constructor's Value calls read through a call that is
  // already bound.
  const TPlatformCall& call;
  std::string orderId;
  std::string cert;
  std::string issued;

  // issued stays empty without an SMS outbox, so CertRefusal then refuses every amount above the
  // limit.
  TMoneyOut(const TPlatformCall& c, const TSmsOutbox* sms)
      : call(c),
        orderId(Value("orderid")),
        cert(Value("cert")),
        issued(sms ? sms->Certificate(c.account->userName) : std::string()) {}
  std::string Value(const char* name) const { return call.query->Value(name).value_or(""); }
  bool OrderIdGood() const { return IsOrderIdOf(orderId, *call.account, false); }
};

}  // namespace

// Rounds up to the fen, then applies the floor. 100 yuan (10000 fen) at one minute gives 50 fen,
// which is raised to 500; 2000 yuan at one minute gives 1000 fen; 1000 yuan at 48 hours gives 200
// fen.
int64_t WithdrawalFeeFen(int64_t amountFen, bool oneMinute) {
  const int64_t perMille = oneMinute ? 5 : 2;
  const int64_t least = oneMinute ? 500 : 100;
  const int64_t fee = (amountFen * perMille + 999) / 1000;
  return fee < least ? least : fee;
}

std::string TPlatformService::WithdrawCash(const TPlatformCall& call) const {
  if (!ledger_) return FailureReply(kTipsNotYetAvailable);
  const TMoneyOut out(call, sms_);
  const TAccount& account = *call.account;
  const std::string to = out.Value("to");
  const std::string amount = out.Value("amount");
  const std::string channel = out.Value("channel");
  const std::string type = out.Value("type");
  // The order id is checked before any other value.
  if (!out.OrderIdGood()) return FailureReply(kTipsBadOrderId);
  if (channel != "6" && channel != "7") return FailureReply(kTipsBadWithdrawChannel);
  if (type != "3" && type != "4") return FailureReply(kTipsBadWithdrawChannel);
  const bool tenpay = channel == "7";
  if (to.empty() || to.size() > 50 || (tenpay && (to.size() < 5 || to.size() > 12 || !AllDigits(to))))
    return FailureReply(kTipsBadWithdrawAccount);
  // Whole yuan only.
  const std::optional<int64_t> fen = AllDigits(amount) ? ParseFen(amount) : std::nullopt;
  // A digits-only amount such as "12" becomes 1200 fen, while "12.50" is refused by AllDigits
  // before ParseFen sees it; at least 1 yuan is required.
  if (!fen || *fen < 100 || *fen > kWithdrawMaxFen) return FailureReply(kTipsBadAmount);
  const bool oneMinute = type == "3";
  const int64_t fee = WithdrawalFeeFen(*fen, oneMinute);
  // The fee comes out of the amount, so something must be left: 5 yuan at one minute carries a 5
  // yuan fee and is refused.
  if (fee >= *fen) return FailureReply(kTipsFeeExceedsAmount);
  const std::string remark = std::string(tenpay ? "提现到财付通：" : "提现到支付宝：") + to +
                             (oneMinute ? "（1分钟到账）" : "（48小时到账）");
  // Every parameter that decides the movement is in values, so reusing the order id with another
  // amount or account answers kTipsOrderIdTaken.
  const std::string values = "/exe/withdraw_cash\n" + to + "\n" + amount + "\n" + channel + "\n" + type;
  return ledger_->Run(account.userName, out.orderId, values, call.now,
                      [&](TLedger::TScope& scope) -> std::string {
                        // The certificate is checked inside the body, so its refusal is kept like
                        // any reply and a repeat of the order id gets the duplicate answer.
                        if (auto refusal = CertRefusal(*fen, out.cert, out.issued))
                          return FailureReply(*refusal);
                        const auto balance = scope.Balance(account.userName);
                        if (!balance) return {};
                        if (*balance < *fen) return FailureReply(kTipsWithdrawNoFunds);
                        // The two records together take exactly *fen. For 100 yuan at 48 hours,
                        // withdraw is -99.00 and fee is -1.00, and after is the balance once both
                        // are written.
                        if (!scope.Move(account.userName, -(*fen - fee), "withdraw", remark)) return {};
                        const auto after = scope.Move(account.userName, -fee, "fee", "提现手续费");
                        if (!after) return {};
                        return TXmlReply()
                            .Add("balance", FenText(*after))
                            .Add("fee", FenText(fee))
                            .Success(kTipsWithdrawDone);
                      });
}

std::string TPlatformService::TransferAccounts(const TPlatformCall& call) const {
  if (!ledger_) return FailureReply(kTipsNotYetAvailable);
  const TMoneyOut out(call, sms_);
  const TAccount& account = *call.account;
  const std::string to = out.Value("to");
  const std::string amount = out.Value("amount");
  const std::string remark = out.Value("remark");
  const std::string cross = out.Value("cross");
  if (!out.OrderIdGood()) return FailureReply(kTipsBadOrderId);
  // Only transfers within the current system (cross 0) are served.
  if (cross != "0") return FailureReply(kTipsBadCross);
  const std::optional<int64_t> fen = ParseFen(amount);
  // Unlike a withdrawal, decimals are allowed here; zero is refused.
  if (!fen || *fen < 1) return FailureReply(kTipsBadAmount);
  const std::optional<TAccount> receiver = store_.FindAccount(to);
  if (!receiver) return FailureReply(kTipsNoReceiver);
  // Compared by row id rather than by the name as sent.
  if (receiver->rowId == account.rowId) return FailureReply(kTipsTransferToSelf);
  // Holds the receiver's stored user name rather than the raw to value.
  const std::string values =
      "/es/transfer_accounts\n" + receiver->userName + "\n" + amount + "\n" + remark + "\n" + cross;
  return ledger_->Run(
      account.userName, out.orderId, values, call.now, [&](TLedger::TScope& scope) -> std::string {
        if (auto refusal = CertRefusal(*fen, out.cert, out.issued)) return FailureReply(*refusal);
        const auto balance = scope.Balance(account.userName);
        // A missing account on either side rolls the transaction back instead of answering a
        // refusal.
        if (!balance || !scope.Balance(receiver->userName)) return {};
        // The sender must cover the amount plus 0.10 yuan, so a balance of 10.00 allows a transfer
        // of at most 9.90.
        if (*balance < *fen + kTransferFeeFen) return FailureReply(kTipsTransferNoFunds);
        // The order is sender's amount, sender's fee, then receiver's gain. The reply's balance is
        // the sender's after the fee, and any failed move empties the reply so all three roll
        // back.
        if (!scope.Move(account.userName, -*fen, "transfer", remark)) return {};
        const auto after = scope.Move(account.userName, -kTransferFeeFen, "fee", "转账手续费");
        if (!after || !scope.Move(receiver->userName, *fen, "transfer", remark)) return {};
        return TXmlReply().Add("balance", FenText(*after)).Success(kTipsTransferDone);
      });
}

}  // namespace lumora::sandbox
