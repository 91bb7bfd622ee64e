#pragma once

// Taobao's second verification, which the TOP container demands before it lets some accounts
// authorise an application: the container opens a verification for the account and links to
// its page on the verify host; the page completes only after the user confirms in it, and
// then sends the browser back to the container ("/second_verify_mid.html?type=success"). The
// container's next agreement POST of that account then goes through. Any thread.
//
//   GET  /verify/second.htm?id=ID    the page (a confirm button)
//   POST /verify/second.htm          id=ID&confirm=1: completes it, 302 to the container
// The random single-use id is the page's credential: the browser that shows it carries no
// cookies of the web session that authorises.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace lumora::sandbox {

class TWebSandbox;

class TSecondVerifications {
 public:
  // A new open verification of the account; its id. returnUrl is where the page sends the
  // browser once it is complete.
  std::string Begin(const std::string& nick, const std::string& returnUrl);
  // Completes an open verification; the URL to go on to, or nullopt when the id is unknown or
  // complete already.
  std::optional<std::string> Complete(const std::string& id);
  // True once per completed verification of the account (the container's POST takes it).
  bool TakeCompleted(const std::string& nick);
  // The account of an open verification, or nullopt.
  std::optional<std::string> OpenNick(const std::string& id) const;
  void Clear();

 private:
  struct TEntry {
    std::string nick;
    std::string returnUrl;
    bool complete = false;
  };
  mutable std::mutex mutex_;
  std::map<std::string, TEntry> entries_;
};

// The sandbox's one set of verifications.
TSecondVerifications& SecondVerifications();

// The verification pages on the verify host.
void RegisterSecondVerify(TWebSandbox& web);

}  // namespace lumora::sandbox
