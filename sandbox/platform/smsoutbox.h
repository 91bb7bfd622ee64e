#pragma once

// The platform's SMS codes: every code it sends is kept in an outbox (account, phone,
// channel, code, what it was sent for, when, wrong tries, used), and the code check carries
// out the change the code confirms.
//
// The "certificate" action issues the account a new certificate (letters and digits), kept in
// the table certificates for the money calls to check.
//
// Rules: at least kSendSpacingSeconds between two sends of one account and at most
// kDailySends in a day; only the newest code of an account counts, for kCodeLifeSeconds, once;
// kMaxWrongTries wrong checks void it. A code sent to a new number binds only that number; a
// code sent to the bound number never binds one.
//
// Admin routes (loopback only):
//   GET  /admin/sms/last?account=A        the newest code: "phone channel code purpose"
//   POST /admin/sms/refuse?channel=N&on=1 the SMS route N refuses to send (on=0: sends again)
//   POST /admin/sms/age?account=A&seconds=S
//                                         makes the account's codes S seconds older (also their
//                                         sends, for the spacing and the daily count)
//   GET  /admin/cert?account=A            the account's certificate, empty when none was issued

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "sandbox/base/sqlite.h"
#include "sandbox/platform/store.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

inline constexpr int64_t kSendSpacingSeconds = 60;
inline constexpr int kDailySends = 10;
inline constexpr int64_t kCodeLifeSeconds = 600;
inline constexpr int kMaxWrongTries = 5;

inline constexpr const char* kTipsCodeSent = "验证码已发送，请注意查收！";
inline constexpr const char* kTipsSendTooSoon = "验证码发送过于频繁，请60秒后再试！";
inline constexpr const char* kTipsDailyCap = "今日验证码发送次数已达上限，请明天再试！";
inline constexpr const char* kTipsChannelRefused = "短信通道繁忙(channel refused)，请重新获取！";
inline constexpr const char* kTipsBadPhone = "手机号码格式不正确！";
inline constexpr const char* kTipsAlreadyBound = "您已绑定手机，请先解绑！";
inline constexpr const char* kTipsPhoneTaken = "该手机号码已被其他账号绑定！";
inline constexpr const char* kTipsNoPhone = "您还未绑定手机！";
inline constexpr const char* kTipsCodeWrong = "验证码错误，请重新输入！";
inline constexpr const char* kTipsCodeVoid = "验证码错误次数过多，请重新获取！";
inline constexpr const char* kTipsCodeExpired = "验证码已失效，请重新获取！";
inline constexpr const char* kTipsCodeNotForThis = "该验证码不能用于此操作，请重新获取！";
inline constexpr const char* kTipsBadOrderId = "订单号错误！";
inline constexpr const char* kTipsBadChannel = "短信通道错误！";
inline constexpr const char* kTipsCertInstalled = "数字证书安装成功！";
inline constexpr const char* kTipsPayPasswordReset = "交易密码重置成功！";
inline constexpr const char* kTipsRealNameChanged = "真实姓名修改成功！";
inline constexpr const char* kTipsSafeCardRemoved = "解绑密保卡成功！";
inline constexpr const char* kTipsNoSafeCard = "您没有绑定密保卡！";

// What a code was sent for.
enum class TCodePurpose { NewPhone, BoundPhone };

struct TSmsCode {
  int64_t id = 0;
  std::string phone;
  int channel = 0;
  std::string code;
  TCodePurpose purpose = TCodePurpose::BoundPhone;
  int64_t created = 0;
  int wrongTries = 0;
  bool used = false;
};

// The outcome of a send or a check: the tips, and on success what the reply adds.
struct TSmsOutcome {
  bool ok = false;
  std::string tips;
  std::string cert;  // the certificate issued by the "certificate" action
};

class TSmsOutbox {
 public:
  explicit TSmsOutbox(TSandboxStore& store) : store_(store) {}

  bool Open(const std::string& dataDir, bool reset, std::string* error);

  // "/exe/msg_code_send_first": a code to a new number, for binding it.
  TSmsOutcome SendToNewPhone(const TAccount& account, const std::string& phone, const std::string& channel,
                             const std::string& orderId, int64_t now);
  // "/exe/msg_code_send": a code to the account's bound number.
  TSmsOutcome SendToBoundPhone(const TAccount& account, const std::string& channel,
                               const std::string& orderId, int64_t now);
  // "/exe/msg_code_check" for the phone actions, the certificate, the payment password's reset,
  // the legal name and the security card's removal; any other action is
  // refused before the code is looked at.
  TSmsOutcome Check(const TAccount& account, const std::string& action, const std::string& code,
                    const std::string& param, int64_t now);

  std::optional<TSmsCode> Newest(const std::string& account) const;
  // The certificate last issued to the account, empty when none.
  std::string Certificate(const std::string& account) const;

  void RegisterAdmin(httplib::Server& server);

 private:
  TSmsOutcome Send(const TAccount& account, const std::string& phone, TCodePurpose purpose,
                   const std::string& channel, const std::string& orderId, int64_t now);
  std::optional<TSmsCode> NewestLocked(const std::string& account) const;

  TSandboxStore& store_;
  mutable std::mutex mutex_;
  TSqliteDb db_;
  std::set<int> refusedChannels_;
};

// The platform's request serial: 17 digits of time, "v" and the account's user id. A code to
// the bound phone may also be asked for with nobody signed in (the password recovery, the
// card's removal at a pending sign-in): then nothing follows the "v" when signedOutAllowed.
bool IsOrderIdOf(const std::string& orderId, const TAccount& account, bool signedOutAllowed);

// The number as the platform shows it: the first five digits, "****" and the last two.
std::string MaskedMobile(const std::string& mobile);

}  // namespace lumora::sandbox
