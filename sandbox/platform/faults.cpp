/*
 * Fault switches that the platform hosts consult for each request. Apply counts the call, waits
 * out the host's delay and may drop the connection or send the 502 page instead of the service's
 * reply. ApplyAfterCommit does the same for chosen paths after the service has served the call,
 * and Refuses lists the paths that get the store-off failure. Per-host counters and switches are
 * atomics, while the after-commit table, the refused paths and the delay cancellation each have
 * their own mutex, so request threads and switching can run at once.
 */
#include "sandbox/platform/faults.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <filesystem>

namespace lumora::sandbox {

std::string_view FaultModeName(TFaultMode mode) {
  switch (mode) {
    case TFaultMode::None:
      return "none";
    case TFaultMode::Drop:
      return "drop";
    case TFaultMode::Html:
      return "html";
  }
  return {};
}

std::optional<TFaultMode> ParseFaultMode(std::string_view text) {
  for (TFaultMode mode : {TFaultMode::None, TFaultMode::Drop, TFaultMode::Html}) {
    if (text == FaultModeName(mode)) return mode;
  }
  return std::nullopt;
}

// Hosts are the indexes 0 and 1, and HostName maps them back to their letters.
std::optional<int> ParseHostName(std::string_view text) {
  if (text == "a") return 0;
  if (text == "b") return 1;
  return std::nullopt;
}

char HostName(int host) { return static_cast<char>('a' + host); }

// at() throws std::out_of_range for a host outside 0 to kPlatformHostCount - 1.
void TFaultSwitches::SetLatency(int host, int ms) { hosts_.at(static_cast<size_t>(host)).latencyMs = ms; }

void TFaultSwitches::SetMode(int host, TFaultMode mode) { hosts_.at(static_cast<size_t>(host)).mode = mode; }

TFaultSwitches::THostStats TFaultSwitches::Stats(int host) const {
  const THostState& state = hosts_.at(static_cast<size_t>(host));
  return {state.requests.load(), state.latencyMs.load(), state.mode.load()};
}

bool TFaultSwitches::Apply(int host, const httplib::Request& req, httplib::Response& res) {
  THostState& state = hosts_.at(static_cast<size_t>(host));
  // Counted before the delay and the mode, so dropped and error-page requests show in Stats too.
  ++state.requests;
  if (const int ms = state.latencyMs.load(); ms > 0) {
    std::unique_lock lock(delayMutex_);
    // Waits up to ms but returns as soon as CancelDelays sets cancelled_; the predicate is tested
    // first, so after a cancel no later request waits at all.
    delayCancelled_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancelled_; });
  }
  switch (state.mode.load()) {
    case TFaultMode::None:
      return false;
    case TFaultMode::Drop:
      // shutdown without close leaves the descriptor with the server, which still closes it
      // itself.
      ShutdownConnection(req);
      // Whatever the server tries to write now goes nowhere; it closes the socket after.
      res.status = 500;
      return true;
    case TFaultMode::Html:
      res.status = 502;
      res.set_content(kBadGatewayPage, "text/html");
      return true;
  }
  return false;
}

void TFaultSwitches::CancelDelays() {
  {
    std::lock_guard lock(delayMutex_);
    cancelled_ = true;
  }
  delayCancelled_.notify_all();
}

void TFaultSwitches::SetAfterCommit(int host, const std::string& path, TFaultMode mode, int count) {
  std::lock_guard lock(afterCommitMutex_);
  if (mode == TFaultMode::None)
    afterCommit_.erase({host, path});
  else
    afterCommit_[{host, path}] = {mode, count};
}

bool TFaultSwitches::ApplyAfterCommit(int host, const std::string& path, const httplib::Request& req,
                                      httplib::Response& res) {
  TFaultMode mode = TFaultMode::None;
  {
    std::lock_guard lock(afterCommitMutex_);
    const auto it = afterCommit_.find({host, path});
    if (it == afterCommit_.end()) return false;
    mode = it->second.mode;
    // remaining 0 means no limit and is never decremented; with count 2 the second call erases the
    // entry, so the third passes untouched.
    if (it->second.remaining > 0 && --it->second.remaining == 0) afterCommit_.erase(it);
  }
  // SetAfterCommit erases on None, so only Drop and Html are stored and anything but Drop gets the
  // error page.
  if (mode == TFaultMode::Drop) {
    ShutdownConnection(req);
    res.status = 500;
    return true;
  }
  res.status = 502;
  res.set_content(kBadGatewayPage, "text/html");
  return true;
}

void TFaultSwitches::SetRefusedPath(const std::string& path, bool refused) {
  std::lock_guard lock(refusedMutex_);
  if (refused)
    refusedPaths_.insert(path);
  else
    refusedPaths_.erase(path);
}

bool TFaultSwitches::Refuses(std::string_view path) const {
  std::lock_guard lock(refusedMutex_);
  return refusedPaths_.contains(path);
}

bool ShutdownConnection(const httplib::Request& req) {
  // cpp-httplib gives a handler no access to its socket, so the socket is found among the
  // process's descriptors by the connection's two addresses (unique while it is open).
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    int fd = -1;
    // Entries whose names are not numbers are skipped.
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
    sockaddr_in local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    // Only IPv4 sockets are matched, so a connection over IPv6 is not found and the result is
    // false.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        local.sin_family != AF_INET)
      continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || peer.sin_family != AF_INET)
      continue;
    // Both ports and the peer's address must match; the local address is not compared.
    if (ntohs(local.sin_port) != req.local_port || ntohs(peer.sin_port) != req.remote_port) continue;
    char peerAddress[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, peerAddress, sizeof peerAddress);
    if (req.remote_addr != peerAddress) continue;
    return shutdown(fd, SHUT_RDWR) == 0;
  }
  return false;
}

}  // namespace lumora::sandbox
