#pragma once

// Fault switches of the TOP gateway and container, for the client's repeat paths: an error
// code forced on the next calls of a session or shop, a call rate per shop above which the
// gateway answers code 7, refreshes that fail, a delay before every reply, and replies that
// are not XML or are cut short. Set through the admin listener, read by every request thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::sandbox {

enum class TTopReplyFault { None, Text, Truncated };

std::optional<TTopReplyFault> ParseTopReplyFault(std::string_view text);
std::string_view TopReplyFaultName(TTopReplyFault fault);

// A fault of one TOP method: an error reply, or the call carried out and its reply lost (the
// connection dropped), for count calls after skip calls have passed untouched.
struct TTopMethodFault {
  int code = 0;
  std::string subCode;
  std::string subMsg;
  bool lostReply = false;
  int skip = 0;
  int count = 1;
};

class TTopFaults {
 public:
  struct TStats {
    uint64_t calls = 0;
    uint64_t refreshes = 0;
    int latencyMs = 0;
    int rateLimit = 0;
    int refreshFailures = 0;
  };

  // The next count calls made with this session, or for this shop nick, get the code.
  void ForceCode(const std::string& target, int code, int count);
  // The code forced on this call, if any; uses one of its calls up. The session wins over the nick.
  std::optional<int> TakeForcedCode(const std::string& session, const std::string& nick);

  // Calls per minute a shop may make; 0: no limit.
  void SetRateLimit(int callsPerMinute);
  // Counts the call against the shop; true when the shop is over its rate.
  bool OverRate(const std::string& nick, int64_t nowMs);

  void FailRefreshes(int count);
  bool TakeRefreshFailure();

  void SetReplyFault(TTopReplyFault fault, int count);
  TTopReplyFault TakeReplyFault();

  void SetLatency(int ms);
  // Waits the set delay; ends at once after CancelDelays.
  void Delay();
  void CancelDelays();

  // Method faults and per-method delays; reset clears them all.
  void SetMethodFault(const std::string& method, const TTopMethodFault& fault);
  std::optional<TTopMethodFault> TakeMethodFault(const std::string& method);
  void SetMethodLatency(const std::string& method, int ms);
  // Waits the method's own delay (ends at once after CancelDelays).
  void DelayMethod(const std::string& method);
  void ResetMethodFaults();

  void CountCall();
  void CountRefresh();
  TStats Stats() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cancelled_;
  bool cancelledFlag_ = false;
  std::map<std::string, std::pair<int, int>> forced_;  // target -> (code, calls left)
  std::map<std::string, std::deque<int64_t>> recentCalls_;
  int rateLimit_ = 0;
  int refreshFailures_ = 0;
  TTopReplyFault replyFault_ = TTopReplyFault::None;
  int replyFaultCount_ = 0;
  int latencyMs_ = 0;
  std::map<std::string, TTopMethodFault> methodFaults_;
  std::map<std::string, int> methodLatency_;
  uint64_t calls_ = 0;
  uint64_t refreshes_ = 0;
};

}  // namespace lumora::sandbox
