#pragma once

// The platform's sign-up (/es/reg): a new account from an e-mail address and a login password.
// The address must have the e-mail form, at most 35 characters and none of the platform's
// reserved suffixes; it must be new (letter case does not make a new account); the password
// travels as its digest ("pass") and its transform ("pass2"), which must decode to 6–16 bytes
// whose digest is "pass". A new account has no profile and no payment password. One address
// may sign up a limited number of accounts an hour (the setting "signup_limit", default 10).

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace lumora::sandbox {

class TSandboxStore;
class TSignedQuery;

// The suffixes no new account may contain, compared without case anywhere in the address.
inline constexpr const char* kReservedSuffixes[] = {"@mail.lumora.example", "@lumora.example"};
inline constexpr const char* kConfigSignUpLimit = "signup_limit";

class TSignUpService {
 public:
  explicit TSignUpService(TSandboxStore& store) : store_(store) {}

  // The reply to a checked /es/reg request from address ip at now (seconds).
  std::string SignUp(const TSignedQuery& query, const std::string& ip, int64_t now);

 private:
  // Counts a sign-up from ip unless the hour's limit is reached.
  bool TakeSignUpSlot(const std::string& ip, int64_t now);

  TSandboxStore& store_;
  std::mutex mutex_;
  std::map<std::string, std::deque<int64_t>> recent_;  // per address, the sign-ups of the last hour
};

}  // namespace lumora::sandbox
