#pragma once

// Fault switches of the platform hosts, for the client's reliability paths: a delay before
// every reply, a connection closed without a reply, or an HTML error page where the
// service's XML should be. Switched per host at start and at run time, read by every
// request thread. Besides, on both hosts: calls of a path the platform refuses with its own
// failure reply (its store switched off).

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace lumora::sandbox {

enum class TFaultMode { None, Drop, Html };

std::string_view FaultModeName(TFaultMode mode);
std::optional<TFaultMode> ParseFaultMode(std::string_view text);

// The platform hosts: "a" and "b".
inline constexpr int kPlatformHostCount = 2;
std::optional<int> ParseHostName(std::string_view text);
char HostName(int host);

// The largest delay the switches accept: a test that wants a host to look dead uses drop.
inline constexpr int kMaxLatencyMs = 120000;

inline constexpr const char* kBadGatewayPage = "<html><body>502 Bad Gateway</body></html>";
// The tips of a call the platform refuses while its store is switched off.
inline constexpr const char* kTipsStoreOff = "系统维护中，暂时无法保存，请稍后再试！";

class TFaultSwitches {
 public:
  struct THostStats {
    uint64_t requests = 0;
    int latencyMs = 0;
    TFaultMode mode = TFaultMode::None;
  };

  void SetLatency(int host, int ms);
  void SetMode(int host, TFaultMode mode);
  THostStats Stats(int host) const;

  // Counts the request and applies the host's switches. True when the request is answered
  // here (dropped or given the error page) and must not reach the service.
  bool Apply(int host, const httplib::Request& req, httplib::Response& res);

  // Ends every delay now and skips later ones, so that stopping never waits for them.
  void CancelDelays();

  // After the service has answered a call of the path on the host (and committed what it
  // changed), its reply is lost: the connection dropped, or the error page sent instead.
  // count: for so many calls, 0 until switched off; mode None switches it off.
  void SetAfterCommit(int host, const std::string& path, TFaultMode mode, int count);
  // Applies the switch to a call that has been served; true when its reply was lost.
  bool ApplyAfterCommit(int host, const std::string& path, const httplib::Request& req,
                        httplib::Response& res);

  // While switched on, every signed call of the path (such as "/kd/shop_seller_edit") gets
  // the platform's failure reply kTipsStoreOff and changes nothing.
  void SetRefusedPath(const std::string& path, bool refused);
  bool Refuses(std::string_view path) const;

 private:
  struct THostState {
    std::atomic<uint64_t> requests{0};
    std::atomic<int> latencyMs{0};
    std::atomic<TFaultMode> mode{TFaultMode::None};
  };
  std::array<THostState, kPlatformHostCount> hosts_;
  std::mutex delayMutex_;
  std::condition_variable delayCancelled_;
  bool cancelled_ = false;
  struct TAfterCommit {
    TFaultMode mode = TFaultMode::None;
    int remaining = 0;  // 0: no limit
  };
  std::mutex afterCommitMutex_;
  std::map<std::pair<int, std::string>, TAfterCommit> afterCommit_;
  mutable std::mutex refusedMutex_;
  std::set<std::string, std::less<>> refusedPaths_;
};

// Shuts the request's TCP connection down in both directions, so that the client sees the
// connection end without a reply. False when the connection was not found.
bool ShutdownConnection(const httplib::Request& req);

}  // namespace lumora::sandbox
