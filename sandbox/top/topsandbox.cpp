/*
 * Sets up the TOP side's HTTPS listener and its loopback-only admin routes. Start opens the two
 * stores, issues a server certificate and configures an SSLServer. It then has the gateway, item
 * methods, container and authorisation manager register their routes, adds the admin routes and
 * binds a free loopback port. Listen then serves on a thread of its own, and Stop cancels fault
 * delays, stops the server and joins that thread. Apart from a method reset, the admin handlers
 * validate their parameters, refusing with 400 and a short text, before they set switches on
 * faults_ or change the stores.
 */
#include "sandbox/top/topsandbox.h"

#include <httplib.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>

#include "sandbox/base/adminreply.h"
#include "sandbox/top/topcertificate.h"

namespace lumora::sandbox {

namespace {

constexpr const char* kLoopbackAddress = "127.0.0.1";
// Upper bound for an injected latency: 120000 ms, two minutes.
constexpr int kMaxLatencyMs = 120000;
constexpr int kMaxGeneratedItems = 100000;

std::string StatsLine(const TTopFaults::TStats& stats) {
  return "top calls=" + std::to_string(stats.calls) + " refreshes=" + std::to_string(stats.refreshes) +
         " latency_ms=" + std::to_string(stats.latencyMs) + " rate_limit=" + std::to_string(stats.rateLimit) +
         " refresh_fail=" + std::to_string(stats.refreshFailures) + "\n";
}

}  // namespace

// The container gets lambdas rather than values, so it sees web_ as set later by SetWeb and the
// port bound later in Start.
TTopSandbox::TTopSandbox()
    : gateway_(store_, faults_),
      itemMethods_(items_),
      container_(
          store_, [this] { return web_; }, [this] { return ContainerUrl(); }) {}

TTopSandbox::~TTopSandbox() { Stop(); }

// Stops at the first failing step, with error filled by the callee or here. Listen needs a true
// return first, as it uses server_ and the bound socket.
bool TTopSandbox::Start(const std::string& dataDir, bool reset, httplib::Server& admin, std::string* error) {
  if (!store_.Open(dataDir, reset, error)) return false;
  if (!items_.Open(dataDir, reset, error)) return false;
  TServerCertificate certificate;
  if (!IssueServerCertificate(dataDir, certificate, error)) return false;
  // The context takes its own references to both.
  server_ = std::make_unique<httplib::SSLServer>(certificate.cert.get(), certificate.key.get());
  if (!server_->is_valid()) {
    if (error) *error = "cannot set up the TOP listener's TLS";
    return false;
  }
  // SO_REUSEADDR lets the listening socket bind while sockets from earlier runs linger in
  // TIME_WAIT.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // A reply goes out in more than one write; with Nagle's wait for the delayed ACK each call
  // would take some 40 ms longer on loopback than the service itself needs.
  server_->set_tcp_nodelay(true);
  // An idle kept-alive connection is closed after 2 seconds.
  server_->set_keep_alive_timeout(2);
  // Clients keep their connections (the gateway's front servers allow 100 requests on one).
  server_->set_keep_alive_max_count(100);
  // A handler that throws answers HTTP 500 with a TOP error reply: code 15 and sub code
  // isp.unknown-error.
  server_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(TopErrorReply(15, "Remote service error", "isp.unknown-error"), "text/xml;charset=UTF-8");
  });
  // Item methods are added to the gateway before the gateway puts its routes on the server; the
  // admin routes go on the separate admin server.
  itemMethods_.Register(gateway_);
  gateway_.Register(*server_);
  itemMethods_.RegisterPictures(*server_);
  container_.Register(*server_);
  authManager_.Register(*server_, admin);
  RegisterAdmin(admin);
  container_.RegisterAdmin(admin);
  port_ = server_->bind_to_any_port(kLoopbackAddress);
  if (port_ <= 0) {
    if (error) *error = "cannot listen on 127.0.0.1 for TOP";
    return false;
  }
  // Comes after binding because the picture base URL contains the bound port.
  itemMethods_.SetPictureBase(ContainerUrl());
  return true;
}

// Runs listen_after_bind on a new thread, then polls is_running every 2 ms for up to 10 seconds.
// On timeout the thread is kept, and Stop joins it.
bool TTopSandbox::Listen(std::string* error) {
  httplib::SSLServer* server = server_.get();
  thread_ = std::thread([server] { server->listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      if (error) *error = "the TOP listener did not start";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Cancels pending fault delays before stopping the server, then joins the serving thread. It also
// runs from the destructor, where a second call finds nothing to join.
void TTopSandbox::Stop() {
  faults_.CancelDelays();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TTopSandbox::GatewayUrl() const { return ContainerUrl() + "/router/rest"; }

// Until Start binds, port_ is 0, and so is the port in this URL.
std::string TTopSandbox::ContainerUrl() const {
  return std::string("https://") + kLoopbackAddress + ":" + std::to_string(port_);
}

// POST /admin/top/fault?method=M&... : code=N [sub_code=S] [sub_msg=T] [ban=SECONDS] (code 7 with
// "This ban will last for SECONDS more seconds"), lost_reply=1 (carried out, connection
// dropped), latency_ms=MS (every call of M, until reset), skip=K (the first K calls pass),
// count=N. reset=1 clears every method fault and delay.
void TTopSandbox::MethodFault(const httplib::Request& req, httplib::Response& res) {
  // reset=1 clears the method faults first. Without a method the call ends there; with one it goes
  // on to set a new fault. So with a method and nothing else, the reset has already happened
  // before the 400 below.
  if (req.get_param_value("reset") == "1") {
    faults_.ResetMethodFaults();
    if (!req.has_param("method")) return res.set_content("method faults reset\n", "text/plain; charset=utf-8");
  }
  const std::string method = req.get_param_value("method");
  if (method.empty()) return Refuse(res, 400, "method must be named");
  TTopMethodFault fault;
  // count and skip accept up to 1000000 and keep the fault's defaults when absent; a negative
  // parse result is refused.
  if (req.has_param("count") && (fault.count = ParseCount(req.get_param_value("count"), 1000000)) < 0)
    return Refuse(res, 400, "count must be a number");
  if (req.has_param("skip") && (fault.skip = ParseCount(req.get_param_value("skip"), 1000000)) < 0)
    return Refuse(res, 400, "skip must be a number");
  int latency = -1;
  if (req.has_param("latency_ms") &&
      (latency = ParseCount(req.get_param_value("latency_ms"), kMaxLatencyMs)) < 0)
    return Refuse(res, 400, "latency_ms must be 0 to " + std::to_string(kMaxLatencyMs));
  if (req.has_param("code") && (fault.code = ParseCount(req.get_param_value("code"), 100000)) <= 0)
    return Refuse(res, 400, "code must be a positive number");
  fault.subCode = req.get_param_value("sub_code");
  fault.subMsg = req.get_param_value("sub_msg");
  // ban overrides any code with 7 and builds the sub message from the seconds. ban=0 is accepted
  // and gives "0 more seconds".
  if (req.has_param("ban")) {
    const int ban = ParseCount(req.get_param_value("ban"), 100000);
    if (ban < 0) return Refuse(res, 400, "ban must be a number of seconds");
    fault.code = 7;
    fault.subMsg = "This ban will last for " + std::to_string(ban) + " more seconds";
  }
  fault.lostReply = req.get_param_value("lost_reply") == "1";
  // sub_code or sub_msg without a code, ban, lost_reply or latency counts as nothing to set.
  if (fault.code == 0 && !fault.lostReply && latency < 0) return Refuse(res, 400, "nothing to set");
  // Latency is stored apart from the fault. For example, method=M&latency_ms=500 sets only the
  // latency, and method=M&code=27&count=3 sets only the fault.
  if (latency >= 0) faults_.SetMethodLatency(method, latency);
  if (fault.code > 0 || fault.lostReply) faults_.SetMethodFault(method, fault);
  res.set_content("method fault " + method + "\n", "text/plain; charset=utf-8");
}

void TTopSandbox::RegisterAdmin(httplib::Server& admin) {
  admin.Post("/admin/top/fault", [this](const httplib::Request& req, httplib::Response& res) {
    // Only peers whose address starts with "127." may use this route; every admin route repeats
    // this check.
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    // A method or reset parameter sends the request to the per-method handler. The parameters
    // below are global or per session or shop.
    if (req.has_param("method") || req.has_param("reset")) return MethodFault(req, res);
    // Everything is checked before anything changes.
    int count = 1;
    if (req.has_param("count") && (count = ParseCount(req.get_param_value("count"), 1000000)) < 0)
      return Refuse(res, 400, "count must be a number");
    int code = -1;
    if (req.has_param("code")) {
      code = ParseCount(req.get_param_value("code"), 100000);
      if (code <= 0) return Refuse(res, 400, "code must be a positive number");
      // A forced code must name its target: a session or a shop nick.
      if (!req.has_param("session") && !req.has_param("nick"))
        return Refuse(res, 400, "code needs session or nick");
    }
    int refreshFail = -1, latency = -1, rateLimit = -1;
    if (req.has_param("refresh_fail") &&
        (refreshFail = ParseCount(req.get_param_value("refresh_fail"), 1000000)) < 0)
      return Refuse(res, 400, "refresh_fail must be a number");
    if (req.has_param("latency_ms") &&
        (latency = ParseCount(req.get_param_value("latency_ms"), kMaxLatencyMs)) < 0)
      return Refuse(res, 400, "latency_ms must be 0 to " + std::to_string(kMaxLatencyMs));
    if (req.has_param("rate_limit") &&
        (rateLimit = ParseCount(req.get_param_value("rate_limit"), 1000000)) < 0)
      return Refuse(res, 400, "rate_limit must be a number");
    std::optional<TTopReplyFault> reply;
    if (req.has_param("reply") && !(reply = ParseTopReplyFault(req.get_param_value("reply"))))
      return Refuse(res, 400, "reply must be none, text or truncated");
    if (code < 0 && refreshFail < 0 && latency < 0 && rateLimit < 0 && !reply)
      return Refuse(res, 400, "nothing to set");

    // session wins when both session and nick are given. For example, code=27&count=3&nick=N
    // passes N, 27 and 3 to ForceCode.
    if (code > 0)
      faults_.ForceCode(
          req.has_param("session") ? req.get_param_value("session") : req.get_param_value("nick"), code,
          count);
    if (refreshFail >= 0) faults_.FailRefreshes(refreshFail);
    if (latency >= 0) faults_.SetLatency(latency);
    if (rateLimit >= 0) faults_.SetRateLimit(rateLimit);
    if (reply) faults_.SetReplyFault(*reply, count);
    // The reply is the stats line as it stands after the change.
    res.set_content(StatsLine(faults_.Stats()), "text/plain; charset=utf-8");
  });

  admin.Post("/admin/top/session", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    const std::string session = req.get_param_value("session");
    if (session.empty() || req.get_param_value("expire") != "1")
      return Refuse(res, 400, "session and expire=1");
    const bool refreshToken = req.get_param_value("refresh") == "1";
    // Setting the expiry one second in the past makes the session, or with refresh=1 its refresh
    // token, expired at once. Only sessions stored in the table can match, so an unknown session
    // yields 404.
    if (!store_.SetExpiry(session, TopUnixNow() - 1, refreshToken))
      return Refuse(res, 404, "no such session");
    res.set_content("expired\n", "text/plain; charset=utf-8");
  });

  admin.Post("/admin/top/items", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    const std::string nick = req.get_param_value("nick");
    // A count below 1, including any negative parse result, is refused below.
    const int count = ParseCount(req.get_param_value("count"), kMaxGeneratedItems);
    const std::string status = req.has_param("status") ? req.get_param_value("status") : kTopOnSale;
    if (nick.empty() || count < 1)
      return Refuse(res, 400, "nick and count 1 to " + std::to_string(kMaxGeneratedItems));
    if (status != kTopOnSale && status != kTopInStock)
      return Refuse(res, 400, "status must be onsale or instock");
    if (!items_.ShopExists(nick)) return Refuse(res, 404, "no such shop");
    // Anything other than exactly count added items is reported as 500.
    if (items_.AddGeneratedItems(nick, count, status) != count)
      return Refuse(res, 500, "cannot add the items");
    res.set_content("items nick=" + nick + " added=" + std::to_string(count) +
                        " onsale=" + std::to_string(items_.CountItems(nick, kTopOnSale)) +
                        " instock=" + std::to_string(items_.CountItems(nick, kTopInStock)) + "\n",
                    "text/plain; charset=utf-8");
  });

  admin.Get("/admin/top/stats", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    res.set_content(StatsLine(faults_.Stats()), "text/plain; charset=utf-8");
  });
}

}  // namespace lumora::sandbox
