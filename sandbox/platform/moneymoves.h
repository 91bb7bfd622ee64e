#pragma once

// The platform's money out of a balance, carried out through the ledger once per (account,
// order id):
//
// "/exe/withdraw_cash" (username, orderid, to, amount, channel, type, cert): whole yuan, 1 to
// 50000, to an Alipay (channel 6) or Tenpay (channel 7) account, arriving in one minute (type
// 3, fee 0.5%, at least 5 yuan) or 48 hours (type 4, fee 0.2%, at least 1 yuan). The fee is
// inside the amount: the balance loses the amount, written as the withdrawal (the amount less
// the fee) and the fee.
//
// "/es/transfer_accounts" (username, to, amount, remark, orderid, cert, cross): to another
// existing account of the current system (cross 0), at least 0.01 yuan, with a fee of 0.10
// yuan: the sender loses the amount and the fee, the receiver gains the amount, the remark in
// both finance lists, all in one transaction.
//
// Above kCertFreeLimitFen both need the account's digital certificate (the one the SMS code
// check issued); their refusals then name "证书". Wrong payment passwords are counted and lock
// the payment calls (TPayLock, before the route is reached).

#include <cstdint>

namespace lumora::sandbox {

// The most a withdrawal or a transfer may move without the certificate: 500 yuan.
inline constexpr int64_t kCertFreeLimitFen = 50000;
inline constexpr int64_t kTransferFeeFen = 10;

inline constexpr const char* kTipsCertRequired = "大额交易需要安装数字证书，请先安装数字证书！";
inline constexpr const char* kTipsCertInvalid = "数字证书无效，请重新安装数字证书！";
inline constexpr const char* kTipsWithdrawDone = "提现申请已提交，请注意查收！";
inline constexpr const char* kTipsTransferDone = "转账成功！";
inline constexpr const char* kTipsTransferNoFunds = "您的账户余额不足，转账不成功！";
inline constexpr const char* kTipsWithdrawNoFunds = "您的账户余额不足，提现不成功！";
inline constexpr const char* kTipsNoReceiver = "转入账号错误，没有这个用户！";
inline constexpr const char* kTipsTransferToSelf = "不能转账给自己！";

// The fee of a withdrawal of amountFen at speed type "3" or "4" (rounded up to the fen).
int64_t WithdrawalFeeFen(int64_t amountFen, bool oneMinute);

}  // namespace lumora::sandbox
