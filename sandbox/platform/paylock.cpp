/*
 * Counts wrong payment passwords in a row for each account, under one mutex, keyed by the
 * lower-cased account name so that every spelling of a name shares one count. Wrong adds one and
 * reports whether the limit is reached, Right and Unlock erase the count, and Locked compares it
 * with the limit.
 */
#include "sandbox/platform/paylock.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "sandbox/base/adminreply.h"

namespace lumora::sandbox {

namespace {

// Goes through unsigned char because std::tolower on a negative char value is undefined; bytes
// outside ASCII pass through unchanged.
std::string Key(std::string account) {
  std::transform(account.begin(), account.end(), account.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return account;
}

}  // namespace

bool TPayLock::Locked(const std::string& account) const {
  std::lock_guard lock(mutex_);
  const auto it = wrong_.find(Key(account));
  return it != wrong_.end() && it->second >= kPayPasswordTries;
}

bool TPayLock::Wrong(const std::string& account) {
  std::lock_guard lock(mutex_);
  // The count keeps rising past the limit: with a limit of 5, the fifth call and every later one
  // return true.
  return ++wrong_[Key(account)] >= kPayPasswordTries;
}

void TPayLock::Right(const std::string& account) {
  std::lock_guard lock(mutex_);
  wrong_.erase(Key(account));
}

void TPayLock::Unlock(const std::string& account) { Right(account); }

void TPayLock::RegisterAdmin(httplib::Server& server) {
  server.Post("/admin/payment/unlock", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string account = req.get_param_value("account");
    if (account.empty()) return Refuse(res, 400, "account is needed");
    Unlock(account);
    res.set_content("ok\n", "text/plain");
  });
}

}  // namespace lumora::sandbox
