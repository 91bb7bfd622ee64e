#pragma once

// The platform's security cards as far as the sign-in sees them: a random grid of two-digit
// numbers per account and card serial (not derived from the serial), the check of three cells
// (/es/safecard_check), and the state of an account's sign-in from a new address while a card is
// bound: pending until the check passes (the last verified address is kept, and every other
// signed call is refused meanwhile), locked after three wrong checks. The admin listener binds a
// card for tests and tells its grid:
//
//   POST /admin/safecard?account=A        binds a new card; answers "SERIAL GRID"
//   GET  /admin/safecard?account=A        "SERIAL GRID" of the bound card, 404 without one
//   POST /admin/safecard/unlock?account=A clears a lock and a pending check
//
// GRID is 80 two-digit numbers, row by row (rows 1–8), each row the columns A–J.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "sandbox/base/sqlite.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

inline constexpr const char* kTipsCardCheckFirst = "请先验证密保卡！";
inline constexpr const char* kTipsCardLocked = "密保卡连续验证失败，账户已锁定，请联系客服！";
inline constexpr const char* kTipsCardWrong = "密保卡验证失败，请重新输入！";
inline constexpr const char* kTipsCardMalformed = "密保卡坐标错误，参数不正确！";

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

  void RegisterAdmin(httplib::Server& server);

 private:
  bool CreateTables(std::string* error);

  mutable std::mutex mutex_;
  TSqliteDb db_;
};

}  // namespace lumora::sandbox
