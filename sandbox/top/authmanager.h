#pragma once

// The container's authorisation manager ("授权管理"): the applications a signed-in Taobao
// account has authorised, a few to a page, each with the time its authorisation has left, and
// the cancel of one of them.
//   GET /container/authManager[?curPage=N]   the page (signed-in kTaobaoCookie session needed;
//                                            otherwise a redirect to the login host), with a
//                                            hidden input _tb_token_, single-use and tied to
//                                            the cookie session
//   GET /container/authManager?action=cancel&appId=ID&_tb_token_=T
//                                            {"state":1} and the authorisation ends (its
//                                            sessions are revoked); {"state":0,...} otherwise
// Besides the demo application the pages list a few other applications' entries, which the
// cancel refuses. Admin routes (on the admin listener):
//   POST /admin/top/authorization?nick=NICK&days=N    the shop's authorisation of the demo
//                                                     application has N days (and an hour) left
//   POST /admin/top/authorize?nick=NICK               a new session of the shop for the demo
//                                                     application, as the container's
//                                                     authorisation hands it out:
//                                                     "session=S&refresh_token=R&expires_in=N&re_expires_in=N"
//   GET  /admin/top/authmanager                       "cancels=N pages=N"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

class TTopStore;
class TWebSandbox;

// Entries on one page of the manager.
inline constexpr int kAuthManagerPageSize = 2;

class TAuthManagerPages {
 public:
  // web may be set later (TTopSandbox::SetWeb); it must be set before the first request.
  TAuthManagerPages(TTopStore& store, TWebSandbox*& web) : store_(store), web_(web) {}

  void Register(httplib::Server& container, httplib::Server& admin);

 private:
  std::string Page(const std::string& account, const std::string& cookie, int page);
  std::string Cancel(const std::string& account, const std::string& cookie, const std::string& appId,
                     const std::string& token);

  TTopStore& store_;
  TWebSandbox*& web_;
  std::mutex mutex_;
  std::map<std::string, std::string> tokens_;  // _tb_token_ -> the cookie session it was issued to
  std::atomic<long> cancels_{0};
  std::atomic<long> pages_{0};
};

}  // namespace lumora::sandbox
