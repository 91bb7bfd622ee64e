#pragma once

// The platform's security cards as far as the sign-in sees them: a random grid of two-digit
// numbers per account and card serial (not derived from the serial), the check of three cells
// (/es/safecard_check), and the state of an account's sign-in from a new address while a card is
// bound: pending until the check passes (the last verified address is kept, and every other
// signed call is refused meanwhile), locked after three wrong checks.
//
// Cards are issued by /es/safecard_marker (a serial of 12 capital letters and digits chosen by
// the client, a fresh random grid, the card's picture as the reply) and bound by
// /es/safecard_bind: only a card issued to that account and not bound yet, for a fee of
// kSafeCardFeeFen taken from the balance in the same transaction that binds it, with an entry in
// the ledger's finance records. An order id is
// carried out once: repeated, it answers the first outcome again.
//
// The admin listener binds a card for tests and tells its grid:
//
//   POST /admin/safecard?account=A        binds a new card; answers "SERIAL GRID"
//   GET  /admin/safecard?account=A        "SERIAL GRID" of the bound card, 404 without one
//   GET  /admin/safecard?serial=S         "SERIAL GRID" of an issued card, 404 without one
//   POST /admin/safecard/unlock?account=A clears a lock and a pending check
//   POST /admin/balance?account=A&amount=X sets the account's balance (yuan)
//   POST /admin/safecard/fault?picture=broken|ok
//                                         the card pictures do not decode (a bitmap's mark and
//                                         zeros) until ok
//
// GRID is 80 two-digit numbers, row by row (rows 1–8), each row the columns A–J.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "sandbox/base/sqlite.h"
#include "sandbox/platform/store.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

inline constexpr const char* kTipsCardCheckFirst = "请先验证密保卡！";
inline constexpr const char* kTipsCardLocked = "密保卡连续验证失败，账户已锁定，请联系客服！";
inline constexpr const char* kTipsCardWrong = "密保卡验证失败，请重新输入！";
inline constexpr const char* kTipsCardMalformed = "密保卡坐标错误，参数不正确！";
inline constexpr const char* kTipsCardSerialBad = "密保卡序列号不正确！";
inline constexpr const char* kTipsCardSerialTaken = "该密保卡序列号已被使用，请重新生成！";
inline constexpr const char* kTipsCardNotIssued = "该密保卡不存在，请重新生成！";
inline constexpr const char* kTipsCardAlreadyBound = "您已绑定密保卡，请先解除！";
inline constexpr const char* kTipsCardBalance = "您的账户余额不足，请先充值！";
inline constexpr const char* kTipsCardBound = "绑定密保卡成功！";
inline constexpr const char* kTipsCardOrderBad = "订单号错误！";
inline constexpr int64_t kSafeCardFeeFen = 2000;

struct TCardState {
  bool pending = false;
  bool locked = false;
};

class TSafeCardStore {
 public:
  bool Open(const std::string& dataDir, bool reset, std::string* error);

  TCardState State(const std::string& account) const;
  // A sign-in from ip: with a card bound and ip other than the last verified address the
  // check becomes pending. True when it is.
  bool SignInNeedsCheck(const std::string& account, const std::string& safeCard, const std::string& lastIp,
                        const std::string& ip);
  // The three cells "A1|B2|C3" with the numbers "12|34|56". On success the check is over and
  // ip becomes the account's last verified address.
  std::string Check(const std::string& account, const std::string& xy, const std::string& value,
                    const std::string& ip);

  // "/es/safecard_marker": issues serial to the account with a fresh grid and answers the
  // card's picture (a bitmap), or the platform's XML refusal.
  std::string Marker(const TAccount& account, const std::string& serial, int64_t now);
  // "/es/safecard_bind" for a payment-signed account: the reply, with <balance> on success.
  std::string Bind(const TAccount& account, const std::string& serial, const std::string& orderId,
                   int64_t now);

  void RegisterAdmin(httplib::Server& server);

 private:
  bool CreateTables(std::string* error);
  std::string BindLocked(const TAccount& account, const std::string& serial, const std::string& orderId,
                         int64_t now);

  mutable std::mutex mutex_;
  TSqliteDb db_;
  std::atomic<bool> brokenPicture_{false};
};

}  // namespace lumora::sandbox
