/*
 * Serves the sandbox's admin routes on an httplib server, and each handler first refuses with 403
 * any caller whose remote address text does not start with "127.". The fault routes check their
 * parameters and then change the shared TFaultSwitches for one host or one path, answering with
 * the resulting state. The config and notice routes write through TSandboxStore and echo what it
 * holds. Every handler captures this, so the service must outlive the server's use of them.
 */
#include "sandbox/adminservice.h"

#include <httplib.h>

#include <charconv>
#include <string>

#include "sandbox/base/adminreply.h"
#include "sandbox/platform/faults.h"
#include "sandbox/platform/signup.h"
#include "sandbox/platform/store.h"

namespace lumora::sandbox {

namespace {

// For example, host a with 3 requests and 200 ms gives "a requests=3 latency_ms=200 mode=",
// followed by FaultModeName's text and a newline.
std::string StatsLine(int host, const TFaultSwitches::THostStats& stats) {
  std::string line(1, HostName(host));
  line += " requests=" + std::to_string(stats.requests);
  line += " latency_ms=" + std::to_string(stats.latencyMs);
  line += " mode=";
  line += FaultModeName(stats.mode);
  line += '\n';
  return line;
}

bool FromLoopback(const httplib::Request& req) { return req.remote_addr.starts_with("127."); }

}  // namespace

void TAdminService::Register(httplib::Server& server) {
  server.Post("/admin/fault", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    const auto host = ParseHostName(req.get_param_value("host"));
    if (!host) return Refuse(res, 400, "host must be a or b");
    // With neither value given, the request would change nothing and still answer 200, so it is
    // refused.
    if (!req.has_param("latency_ms") && !req.has_param("mode")) return Refuse(res, 400, "nothing to set");

    // Check everything before changing anything, so that a bad request changes nothing.
    int latency = -1;
    // latency stays -1 to mean "not given", since accepted values are 0 or more. "200x" stops
    // parsing before the x and "-5" falls below 0, so both answer 400 before anything changes.
    if (req.has_param("latency_ms")) {
      const std::string text = req.get_param_value("latency_ms");
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), latency);
      if (text.empty() || ec != std::errc() || end != text.data() + text.size() || latency < 0 ||
          latency > kMaxLatencyMs)
        return Refuse(res, 400, "latency_ms must be 0 to " + std::to_string(kMaxLatencyMs));
    }
    std::optional<TFaultMode> mode;
    if (req.has_param("mode")) {
      mode = ParseFaultMode(req.get_param_value("mode"));
      if (!mode) return Refuse(res, 400, "mode must be none, drop or html");
    }
    // Only the fields the request named are changed, and the reply reads the host's stats back
    // afterwards.
    if (latency >= 0) faults_.SetLatency(*host, latency);
    if (mode) faults_.SetMode(*host, *mode);
    res.set_content(StatsLine(*host, faults_.Stats(*host)), "text/plain; charset=utf-8");
  });

  // after: host = a or b, path = a platform path, mode = drop, html or none, count = how many
  // replies (0 or none: until switched off). The call is served and what it changes is kept;
  // only its reply is lost.
  server.Post("/admin/fault/after", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    const auto host = ParseHostName(req.get_param_value("host"));
    const auto mode = ParseFaultMode(req.get_param_value("mode"));
    const std::string path = req.get_param_value("path");
    // A missing count becomes 0. An empty, signed, non-numeric or over-1000000 count makes
    // ParseCount return -1, which the check below refuses.
    const int count = req.has_param("count") ? ParseCount(req.get_param_value("count"), 1000000) : 0;
    // Here mode is required and none is accepted, while path is only checked for a leading slash.
    if (!host || !mode || !path.starts_with('/') || count < 0)
      return Refuse(res, 400, "host=a|b path=/... mode=drop|html|none [count=N]");
    faults_.SetAfterCommit(*host, path, *mode, count);
    res.set_content(
        path + " on " + HostName(*host) + ": " + std::string(FaultModeName(*mode)) + " after commit\n",
        "text/plain; charset=utf-8");
  });

  // refuse: path = a platform path, on = 1 (the platform refuses its calls) or 0.
  server.Post("/admin/refuse", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    const std::string path = req.get_param_value("path");
    const std::string on = req.get_param_value("on");
    if (!path.starts_with('/') || (on != "0" && on != "1")) return Refuse(res, 400, "path=/... and on=0|1");
    faults_.SetRefusedPath(path, on == "1");
    res.set_content(path + (on == "1" ? " refused\n" : " served\n"), "text/plain; charset=utf-8");
  });

  server.Post("/admin/config", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    std::string text;
    // An absent parameter leaves its setting alone but is still echoed. If storing one fails, the
    // settings before it in this list stay stored and the reply is a 500 that names it.
    for (const char* name :
         {kConfigTaobao, kConfigPaipai, kConfigForbidCategory, kConfigHostingQuota, kConfigSignUpLimit}) {
      if (req.has_param(name) && !store_.SetSetting(name, req.get_param_value(name)))
        return Refuse(res, 500, std::string("cannot store ") + name);
      text += std::string(name) + "=" + store_.Setting(name) + "\n";
    }
    res.set_content(text, "text/plain; charset=utf-8");
  });

  server.Post("/admin/notice", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    if (req.get_param_value("title").empty()) return Refuse(res, 400, "a notice needs a title");
    const int64_t id = store_.AddNotice(req.get_param_value("title"), req.get_param_value("content"));
    // AddNotice returning 0 is taken as a storage failure.
    if (id == 0) return Refuse(res, 500, "cannot store the notice");
    res.set_content("id=" + std::to_string(id) + "\n", "text/plain; charset=utf-8");
  });

  server.Get("/admin/stats", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    std::string text;
    for (int host = 0; host < kPlatformHostCount; ++host) text += StatsLine(host, faults_.Stats(host));
    res.set_content(text, "text/plain; charset=utf-8");
  });
}

}  // namespace lumora::sandbox
