#pragma once

// The outside web hosts the client signs in to and reads pages from, each an HTTPS listener of
// its own on 127.0.0.1 with a certificate from the sandbox's CA: Taobao's login, account, member,
// verification, item and head-picture hosts, Alipay's passport host and the Paipai (QQ) hosts.
// The TOP container's pages live on the TOP listener (TTopSandbox).
//
// Fault switches per host, set at run time on the admin listener:
//   POST /admin/web/fault?host=H&fail=N          answer the next N requests with a 500 page
//   POST /admin/web/fault?host=H&bad_gateway=N   answer the next N requests with a 502 page
//   POST /admin/web/fault?host=H&latency_ms=MS   delay every reply of H
//   POST /admin/web/fault?host=H&NAME=N          a switch of a host's own routes (for example
//                                                captcha=1 on login, cookie_fail=N on login),
//                                                read by those routes with TakeSwitch
//   POST /admin/web/fault?host=H&reset=1         all switches of H off
//   GET  /admin/web/stats                        "web H requests=N" per host, one a line
// H is a host name of kWebHosts ("login", "account", ...).

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/web/webaccounts.h"

namespace httplib {
class Server;
class SSLServer;
}  // namespace httplib

namespace lumora::sandbox {

class TTopItemStore;

enum class TWebHost {
  TaobaoLogin,       // login pages, the nick check, the login POST, vst, login_by_safe
  AlipayPassport,    // mini_apply_st.js (the st of a login token)
  TaobaoAccount,     // the account pages (signed-in test, session manager)
  TaobaoMember,      // the member pages (delivery addresses)
  TaobaoVerify,      // security verification pages (login protection, second verification)
  TaobaoItem,        // item pages with the seller's nick
  WangWangHead,      // shop head pictures
  PaipaiMember,      // the Paipai home page, its member login entry and the seller's pages
  PaipaiLoginFrame,  // the QQ login frame (xlogin) and form (login)
  PaipaiCheck,       // the QQ account check
  PaipaiCaptcha,     // the QQ captcha pictures
  PaipaiLogin,       // the QQ login
  PaipaiLogin2,      // the QQ signature check (check_sig)
  Count
};

struct TWebHostInfo {
  TWebHost host;
  const char* name;     // for the admin routes
  const char* setting;  // the client's [web] setting that names it
  bool bareHost;        // the setting holds "127.0.0.1:PORT" without a scheme
};

inline constexpr std::array<TWebHostInfo, static_cast<size_t>(TWebHost::Count)> kWebHosts{{
    {TWebHost::TaobaoLogin, "login", "TaobaoLoginHost", false},
    {TWebHost::AlipayPassport, "alipay", "AlipayPassportHost", false},
    {TWebHost::TaobaoAccount, "account", "TaobaoAccountHost", false},
    {TWebHost::TaobaoMember, "member", "TaobaoMemberHost", false},
    {TWebHost::TaobaoVerify, "verify", "TaobaoVerifyHost", true},
    {TWebHost::TaobaoItem, "item", "TaobaoItemPageBase", false},
    {TWebHost::WangWangHead, "avatar", "WangWangHeadHost", false},
    {TWebHost::PaipaiMember, "paipai", "PaipaiMemberHost", false},
    {TWebHost::PaipaiLoginFrame, "qq_frame", "PaipaiLoginFrameHost", false},
    {TWebHost::PaipaiCheck, "qq_check", "PaipaiCheckHost", false},
    {TWebHost::PaipaiCaptcha, "qq_captcha", "PaipaiCaptchaHost", false},
    {TWebHost::PaipaiLogin, "qq_login", "PaipaiLoginHost", false},
    {TWebHost::PaipaiLogin2, "qq_login2", "PaipaiLogin2Host", false},
}};

// The per-host fault switches. Any thread.
class TWebFaults {
 public:
  // Sets a switch; "latency_ms" is a delay, every other name a count of requests to spoil.
  void Set(TWebHost host, const std::string& name, int value);
  void Reset(TWebHost host);
  // True (and one less) when the switch is on: counts down, so N means the next N times.
  bool TakeSwitch(TWebHost host, const std::string& name);
  // The value of a switch without taking it (0 when off).
  int Value(TWebHost host, const std::string& name) const;
  // Ends every delay that is running (the sandbox stops).
  void CancelDelays();
  bool Stopping() const { return stopping_; }

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<TWebHost, std::string>, int> switches_;
  std::atomic<bool> stopping_{false};
};

class TWebSandbox {
 public:
  TWebSandbox();
  ~TWebSandbox();
  TWebSandbox(const TWebSandbox&) = delete;
  TWebSandbox& operator=(const TWebSandbox&) = delete;

  // Opens the accounts, issues the server certificate, registers the routes of every host and
  // binds each listener to a free loopback port. The admin routes go on admin.
  bool Start(const std::string& dataDir, bool reset, httplib::Server& admin, std::string* error);
  // Serves on threads of their own until Stop; waits until every listener runs.
  bool Listen(std::string* error);
  void Stop();

  // "https://127.0.0.1:PORT" (or "127.0.0.1:PORT" for bareHost) of a host.
  std::string Url(TWebHost host) const;
  std::string SettingValue(TWebHost host) const;
  int Port(TWebHost host) const { return ports_.at(static_cast<size_t>(host)); }
  httplib::SSLServer& Server(TWebHost host) { return *servers_.at(static_cast<size_t>(host)); }

  TWebAccounts& Accounts() { return accounts_; }
  // The TOP store's items, whose pages the item host serves (set before Start).
  void SetItems(TTopItemStore* items) { items_ = items; }
  TTopItemStore* Items() const { return items_; }
  TWebFaults& Faults() { return faults_; }
  // Requests each host has answered.
  long Requests(TWebHost host) const { return requests_.at(static_cast<size_t>(host)).load(); }

 private:
  void RegisterAdmin(httplib::Server& admin);
  // The routes of every host; admin routes of their own go on admin.
  void RegisterRoutes(httplib::Server& admin);

  TWebAccounts accounts_;
  TWebFaults faults_;
  std::array<std::unique_ptr<httplib::SSLServer>, static_cast<size_t>(TWebHost::Count)> servers_;
  std::array<int, static_cast<size_t>(TWebHost::Count)> ports_{};
  std::array<std::atomic<long>, static_cast<size_t>(TWebHost::Count)> requests_{};
  std::vector<std::thread> threads_;
  TTopItemStore* items_ = nullptr;
};

// An HTML page of the services' look with title and body (HTML), UTF-8.
std::string WebPage(const std::string& title, const std::string& bodyHtml);
// Escapes & < > " ' for HTML text and attribute values.
std::string HtmlEscape(const std::string& text);

}  // namespace lumora::sandbox
