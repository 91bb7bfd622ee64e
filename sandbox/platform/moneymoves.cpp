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
inline constexpr int64_t kWithdrawMaxFen = int64_t{5000000};

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool SameAccount(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Large amounts need the certificate issued to the account; nullopt when the request may go.
std::optional<std::string> CertRefusal(int64_t amountFen, const std::string& sent, const std::string& issued) {
  if (amountFen <= kCertFreeLimitFen) return std::nullopt;
  if (sent.empty()) return std::string(kTipsCertRequired);
  if (issued.empty() || sent != issued) return std::string(kTipsCertInvalid);
  return std::nullopt;
}

}  // namespace

int64_t WithdrawalFeeFen(int64_t amountFen, bool oneMinute) {
  const int64_t perMille = oneMinute ? 5 : 2;
  const int64_t least = oneMinute ? 500 : 100;
  const int64_t fee = (amountFen * perMille + 999) / 1000;
  return fee < least ? least : fee;
}

std::string TPlatformService::WithdrawCash(const TPlatformCall& call) const {
  if (!ledger_) return FailureReply(kTipsNotYetAvailable);
  const auto value = [&call](const char* name) { return call.query->Value(name).value_or(""); };
  const TAccount& account = *call.account;
  const std::string orderId = value("orderid");
  const std::string to = value("to");
  const std::string amount = value("amount");
  const std::string channel = value("channel");
  const std::string type = value("type");
  if (!IsOrderIdOf(orderId, account, false)) return FailureReply(kTipsBadOrderId);
  if (channel != "6" && channel != "7") return FailureReply(kTipsBadWithdrawChannel);
  if (type != "3" && type != "4") return FailureReply(kTipsBadWithdrawChannel);
  const bool tenpay = channel == "7";
  if (to.empty() || to.size() > 50 || (tenpay && (to.size() < 5 || to.size() > 12 || !AllDigits(to))))
    return FailureReply(kTipsBadWithdrawAccount);
  // Whole yuan only.
  const std::optional<int64_t> fen = AllDigits(amount) ? ParseFen(amount) : std::nullopt;
  if (!fen || *fen < 100 || *fen > kWithdrawMaxFen) return FailureReply(kTipsBadAmount);
  const bool oneMinute = type == "3";
  const int64_t fee = WithdrawalFeeFen(*fen, oneMinute);
  if (fee >= *fen) return FailureReply(kTipsFeeExceedsAmount);
  const std::string issued = sms_ ? sms_->Certificate(account.userName) : std::string();
  const std::string cert = value("cert");
  const std::string remark = std::string(tenpay ? "提现到财付通：" : "提现到支付宝：") + to +
                             (oneMinute ? "（1分钟到账）" : "（48小时到账）");
  const std::string values = "/exe/withdraw_cash\n" + to + "\n" + amount + "\n" + channel + "\n" + type;
  return ledger_->Run(account.userName, orderId, values, call.now, [&](TLedger::TScope& scope) -> std::string {
    if (auto refusal = CertRefusal(*fen, cert, issued)) return FailureReply(*refusal);
    const auto balance = scope.Balance(account.userName);
    if (!balance) return {};
    if (*balance < *fen) return FailureReply(kTipsWithdrawNoFunds);
    if (!scope.Move(account.userName, -(*fen - fee), "withdraw", remark)) return {};
    const auto after = scope.Move(account.userName, -fee, "fee", "提现手续费");
    if (!after) return {};
    return TXmlReply().Add("balance", FenText(*after)).Add("fee", FenText(fee)).Success(kTipsWithdrawDone);
  });
}

std::string TPlatformService::TransferAccounts(const TPlatformCall& call) const {
  if (!ledger_) return FailureReply(kTipsNotYetAvailable);
  const auto value = [&call](const char* name) { return call.query->Value(name).value_or(""); };
  const TAccount& account = *call.account;
  const std::string orderId = value("orderid");
  const std::string to = value("to");
  const std::string amount = value("amount");
  const std::string remark = value("remark");
  const std::string cross = value("cross");
  if (!IsOrderIdOf(orderId, account, false)) return FailureReply(kTipsBadOrderId);
  if (cross != "0") return FailureReply(kTipsBadCross);
  const std::optional<int64_t> fen = ParseFen(amount);
  if (!fen || *fen < 1) return FailureReply(kTipsBadAmount);
  const std::optional<TAccount> receiver = store_.FindAccount(to);
  if (!receiver) return FailureReply(kTipsNoReceiver);
  if (SameAccount(receiver->userName, account.userName)) return FailureReply(kTipsTransferToSelf);
  const std::string issued = sms_ ? sms_->Certificate(account.userName) : std::string();
  const std::string cert = value("cert");
  const std::string values = "/es/transfer_accounts\n" + receiver->userName + "\n" + amount + "\n" + remark + "\n" + cross;
  return ledger_->Run(account.userName, orderId, values, call.now, [&](TLedger::TScope& scope) -> std::string {
    if (auto refusal = CertRefusal(*fen, cert, issued)) return FailureReply(*refusal);
    const auto balance = scope.Balance(account.userName);
    if (!balance || !scope.Balance(receiver->userName)) return {};
    if (*balance < *fen + kTransferFeeFen) return FailureReply(kTipsTransferNoFunds);
    if (!scope.Move(account.userName, -*fen, "transfer", remark)) return {};
    const auto after = scope.Move(account.userName, -kTransferFeeFen, "fee", "转账手续费");
    if (!after || !scope.Move(receiver->userName, *fen, "transfer", remark)) return {};
    return TXmlReply().Add("balance", FenText(*after)).Success(kTipsTransferDone);
  });
}

}  // namespace lumora::sandbox
