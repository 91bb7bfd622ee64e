/*
 * Runs one HTTPS listener per entry of kWebHosts on a free loopback port, all sharing one server
 * certificate, the account tables and a fault table keyed by host and switch name. Start opens the
 * accounts, issues the certificate, then builds and binds each server with a pre-routing hook that
 * counts the request, waits out the host's latency switch and may answer 500 or 502 before any
 * route runs; it then registers each host's routes and the admin routes. Listen runs every bound
 * server on its own thread, and Stop ends delays, stops the servers and joins the threads.
 */
#include "sandbox/web/websandbox.h"

#include <httplib.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>

#include "sandbox/base/adminreply.h"
#include "sandbox/base/xmlreply.h"
#include "sandbox/top/topcertificate.h"
#include "sandbox/web/memberpages.h"
#include "sandbox/web/paipai.h"
#include "sandbox/web/secondverify.h"
#include "sandbox/web/taobaoitems.h"
#include "sandbox/web/taobaologin.h"

namespace lumora::sandbox {

namespace {

constexpr const char* kLoopbackAddress = "127.0.0.1";
// Upper bounds passed to ParseCount: milliseconds for latency_ms, requests for every other switch.
constexpr int kMaxLatencyMs = 120000;
constexpr int kMaxSwitchCount = 1000000;

// Linear search of kWebHosts by admin name; nullptr for an unknown or empty name, which the fault
// route turns into a 400.
const TWebHostInfo* HostByName(const std::string& name) {
  for (const TWebHostInfo& info : kWebHosts) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

// Accepts 1 to 40 characters of lowercase ASCII letters, digits and underscores, so "cookie_fail"
// passes while "Fail" or "" do not; this keeps arbitrary parameter names out of the switch table.
bool IsSwitchName(const std::string& name) {
  if (name.empty() || name.size() > 40) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace

std::string HtmlEscape(const std::string& text) {
  // XML's entities with the quote, and the apostrophe for single-quoted attributes.
  std::string out;
  for (const char c : XmlEscape(text, true)) {
    if (c == '\'')
      out += "&#39;";
    else
      out += c;
  }
  return out;
}

std::string WebPage(const std::string& title, const std::string& bodyHtml) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
         "</title></head>\n<body>\n" + bodyHtml + "\n</body></html>\n";
}

void TWebFaults::Set(TWebHost host, const std::string& name, int value) {
  std::lock_guard lock(mutex_);
  // Zero or less removes the switch, so Value and TakeSwitch see it as off; a positive value
  // replaces any earlier value rather than adding to it.
  if (value <= 0) {
    switches_.erase({host, name});
  } else {
    switches_[{host, name}] = value;
  }
}

void TWebFaults::Reset(TWebHost host) {
  std::lock_guard lock(mutex_);
  // erase returns the following element, so the loop never advances an erased iterator; switches
  // of other hosts are kept.
  for (auto it = switches_.begin(); it != switches_.end();) {
    it = it->first.first == host ? switches_.erase(it) : std::next(it);
  }
}

bool TWebFaults::TakeSwitch(TWebHost host, const std::string& name) {
  std::lock_guard lock(mutex_);
  const auto it = switches_.find({host, name});
  if (it == switches_.end()) return false;
  // With fail=2 the first take leaves 1, the second leaves 0 and erases the entry, and a third
  // take returns false. latency_ms is only read through Value, never taken, so it lasts until
  // reset or set to 0.
  if (--it->second <= 0) switches_.erase(it);
  return true;
}

int TWebFaults::Value(TWebHost host, const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = switches_.find({host, name});
  return it == switches_.end() ? 0 : it->second;
}

void TWebFaults::CancelDelays() { stopping_ = true; }

TWebSandbox::TWebSandbox() = default;

TWebSandbox::~TWebSandbox() { Stop(); }

// Hosts are built in kWebHosts order, and the first one that cannot set up TLS or bind ends Start
// with false and error set.
bool TWebSandbox::Start(const std::string& dataDir, bool reset, httplib::Server& admin, std::string* error) {
  if (!accounts_.Open(dataDir, reset, error)) return false;
  TServerCertificate certificate;
  if (!IssueServerCertificate(dataDir, certificate, error)) return false;
  for (const TWebHostInfo& info : kWebHosts) {
    const auto index = static_cast<size_t>(info.host);
    auto server = std::make_unique<httplib::SSLServer>(certificate.cert.get(), certificate.key.get());
    if (!server->is_valid()) {
      if (error) *error = std::string("cannot set up the TLS of web host ") + info.name;
      return false;
    }
    // SO_REUSEADDR lets a new run bind while sockets of an earlier run are still in TIME_WAIT.
    server->set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server->set_tcp_nodelay(true);
    server->set_keep_alive_timeout(2);
    server->set_keep_alive_max_count(100);
    // An exception escaping a route gives the same 500 page as the fail switch.
    server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      res.status = 500;
      res.set_content(WebPage("500 Internal Server Error", "<h1>500 Internal Server Error</h1>"),
                      "text/html; charset=utf-8");
    });
    const TWebHost host = info.host;
    // Every request counts, waits out the host's latency and may be spoilt before any route
    // sees it.
    server->set_pre_routing_handler([this, host](const httplib::Request&, httplib::Response& res) {
      // Counted before the delay and the fault switches, so spoilt requests still appear in the
      // stats.
      ++requests_.at(static_cast<size_t>(host));
      const int latency = faults_.Value(host, "latency_ms");
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(latency);
      // Polls every 10 ms instead of sleeping once, so CancelDelays ends a wait of up to 120 s
      // within about 10 ms. The latency is read once, so changing it does not affect a request
      // already waiting.
      while (latency > 0 && !faults_.Stopping() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // fail is checked first: with fail=1 and bad_gateway=1 the next requests get 500, then 502,
      // then normal replies.
      if (faults_.TakeSwitch(host, "fail")) {
        res.status = 500;
        res.set_content(WebPage("500 Internal Server Error", "<h1>500 Internal Server Error</h1>"),
                        "text/html; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (faults_.TakeSwitch(host, "bad_gateway")) {
        res.status = 502;
        res.set_content(WebPage("502 Bad Gateway", "<h1>502 Bad Gateway</h1><p>Tengine</p>"),
                        "text/html; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    // A port of zero or less means the bind failed; the server is stored only after a successful
    // bind.
    ports_.at(index) = server->bind_to_any_port(kLoopbackAddress);
    if (ports_.at(index) <= 0) {
      if (error) *error = std::string("cannot listen on 127.0.0.1 for web host ") + info.name;
      return false;
    }
    servers_.at(index) = std::move(server);
  }
  RegisterRoutes(admin);
  RegisterAdmin(admin);
  return true;
}

// Requires a successful Start, since every slot of servers_ is dereferenced.
bool TWebSandbox::Listen(std::string* error) {
  for (auto& server : servers_) {
    httplib::SSLServer* raw = server.get();
    threads_.emplace_back([raw] { raw->listen_after_bind(); });
  }
  // One ten-second deadline covers all listeners together, not each one separately.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (auto& server : servers_) {
    while (!server->is_running()) {
      if (std::chrono::steady_clock::now() > deadline) {
        if (error) *error = "a web listener did not start";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

void TWebSandbox::Stop() {
  // Delays are cancelled first so that handler threads sleeping in the latency loop return and the
  // servers can stop. Stop also runs from the destructor, and on a second call threads_ is already
  // empty.
  faults_.CancelDelays();
  for (auto& server : servers_) {
    if (server) server->stop();
  }
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

std::string TWebSandbox::Url(TWebHost host) const {
  return std::string("https://") + kLoopbackAddress + ":" + std::to_string(Port(host));
}

std::string TWebSandbox::SettingValue(TWebHost host) const {
  const TWebHostInfo& info = kWebHosts.at(static_cast<size_t>(host));
  return info.bareHost ? std::string(kLoopbackAddress) + ":" + std::to_string(Port(host)) : Url(host);
}

void TWebSandbox::RegisterRoutes(httplib::Server& admin) {
  // Each host's routes are registered by the file that plays it.
  RegisterPaipaiRoutes(*this);
  RegisterTaobaoItemRoutes(*this);
  RegisterSecondVerify(*this);
  RegisterTaobaoLogin(*this, admin);
  RegisterMemberPages(*this);
}

void TWebSandbox::RegisterAdmin(httplib::Server& admin) {
  admin.Post("/admin/web/fault", [this](const httplib::Request& req, httplib::Response& res) {
    // Only callers from a 127.x address may change the switches.
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    const TWebHostInfo* info = HostByName(req.get_param_value("host"));
    if (!info) return Refuse(res, 400, "host must name a web host");
    // Everything is checked before anything changes.
    std::vector<std::pair<std::string, int>> changes;
    bool reset = false;
    for (const auto& [name, value] : req.params) {
      if (name == "host") continue;
      if (name == "reset") {
        // Only the value "1" resets; any other value of reset is ignored, without an error.
        reset = value == "1";
        continue;
      }
      if (!IsSwitchName(name)) return Refuse(res, 400, "bad switch name");
      // A value of 0 is stored as a change, and Set then turns that switch off.
      const int parsed = ParseCount(value, name == "latency_ms" ? kMaxLatencyMs : kMaxSwitchCount);
      if (parsed < 0) return Refuse(res, 400, name + " must be a number");
      changes.emplace_back(name, parsed);
    }
    if (!reset && changes.empty()) return Refuse(res, 400, "nothing to set");
    // Reset runs before the changes, so "reset=1&fail=3" leaves fail=3 as the host's only switch.
    if (reset) faults_.Reset(info->host);
    for (const auto& [name, value] : changes) faults_.Set(info->host, name, value);
    res.set_content(std::string("web ") + info->name + " switches set\n", "text/plain; charset=utf-8");
  });

  // For tests only: a Taobao cookie session of the account, set as cookie on the caller
  // (loopback cookies hold for every port), so that a test reaches the container's pages signed
  // in without going through the login pages.
  admin.Post("/admin/web/signin_for_test", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    const std::optional<TTaobaoAccount> account = accounts_.FindTaobao(req.get_param_value("nick"));
    if (!account) return Refuse(res, 404, "no such Taobao account");
    // The session is issued for the stored nick, so signing in by alias still yields the nick.
    const std::string value = accounts_.IssueSession(kTaobaoRealm, account->nick);
    // No Domain attribute is set, so the browser sends the cookie back to every loopback port.
    res.set_header("Set-Cookie", std::string(kTaobaoCookie) + "=" + value + "; Path=/");
    res.set_content("signed in " + account->nick + "\n", "text/plain; charset=utf-8");
  });

  admin.Get("/admin/web/stats", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    std::string text;
    for (const TWebHostInfo& info : kWebHosts)
      text += std::string("web ") + info.name + " requests=" + std::to_string(Requests(info.host)) + "\n";
    res.set_content(text, "text/plain; charset=utf-8");
  });
}

}  // namespace lumora::sandbox
