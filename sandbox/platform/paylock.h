#pragma once

// Wrong payment passwords per account: every payment-signed call whose signature does not
// match counts one, a matching one clears the count, and the fifth wrong one in a row locks
// the account's payment-signed calls until the admin listener unlocks it:
//
//   POST /admin/payment/unlock?account=A

#include <map>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

inline constexpr int kPayPasswordTries = 5;
inline constexpr const char* kTipsPayPasswordLocked = "交易密码连续输错5次，账户已锁定，请联系客服！";

class TPayLock {
 public:
  bool Locked(const std::string& account) const;
  // A wrong payment password: true when it locked the account.
  bool Wrong(const std::string& account);
  void Right(const std::string& account);
  void Unlock(const std::string& account);

  void RegisterAdmin(httplib::Server& server);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, int> wrong_;  // accounts in lower case
};

}  // namespace lumora::sandbox
