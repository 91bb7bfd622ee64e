#pragma once

// The TOP container's authorisation pages, on the TOP listener. A Taobao member signed in on
// the web hosts (cookie kTaobaoCookie) authorises an application:
//   GET  /container?appkey=K       not signed in: 302 to the login host; the application
//                                  authorised by the account already: 302 at once to the
//                                  callback with a new session; otherwise the agreement page
//                                  with a single-use agreementsign
//   POST /container                appkey=K&agreement=true&agreementsign=S: 302 to the callback
//                                  with top_session and the Base64 top_parameters; for an
//                                  account flagged secondVerify a page linking to the second
//                                  verification on the verify host instead, until that is done
//   GET  /second_verify_mid.html   where the verification page sends the browser back
//   GET  /callback                 the application's callback page
// A member without a shop gets a session the gateway knows but whose seller query fails.
//
// Admin routes:
//   POST /admin/top/container?quote=single|double   how the agreement page quotes its fields
//   POST /admin/top/container?reset=1               single quotes, counters 0, no open
//                                                   agreements or verifications
//   GET  /admin/top/container                       "container gets=N posts=N quote=single"
// Tests reach these pages signed in through the web hosts' /admin/web/signin_for_test.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace httplib {
class Server;
class SSLServer;
}  // namespace httplib

namespace lumora::sandbox {

class TTopStore;
class TWebSandbox;

class TTopContainer {
 public:
  // web gives the web hosts at request time (null: every page says not signed in);
  // containerUrl the listener's "https://127.0.0.1:PORT".
  TTopContainer(TTopStore& store, std::function<TWebSandbox*()> web,
                std::function<std::string()> containerUrl);

  void Register(httplib::SSLServer& server);
  void RegisterAdmin(httplib::Server& admin);

 private:
  struct TAgreement {
    std::string nick;
    std::string appKey;
  };

  std::string NewAgreementSign(const std::string& nick, const std::string& appKey);
  std::string CallbackUrl(const std::string& nick, const std::string& appKey);

  TTopStore& store_;
  std::function<TWebSandbox*()> web_;
  std::function<std::string()> containerUrl_;
  std::mutex mutex_;
  std::map<std::string, TAgreement> agreements_;
  std::atomic<bool> doubleQuotes_{false};
  std::atomic<long> gets_{0};
  std::atomic<long> posts_{0};
};

// The agreement page of the application for the account, its fields quoted with quote.
std::string AgreementPage(const std::string& appKey, const std::string& sign, const std::string& nick,
                          char quote);

}  // namespace lumora::sandbox
