/*
 * Holds the gateway's switchable faults and counters behind one mutex. The admin side sets them,
 * and request threads use Take calls that consume counted faults one call at a time. Forced codes
 * are looked up by session, then by nick. Rate limits keep a one-minute window of timestamps per
 * nick. Delays wait on a condition variable that CancelDelays wakes.
 */
#include "sandbox/top/topfaults.h"

#include <chrono>

namespace lumora::sandbox {

std::optional<TTopReplyFault> ParseTopReplyFault(std::string_view text) {
  // Every enum value is tried against its name, so the accepted texts are exactly those
  // TopReplyFaultName returns.
  for (TTopReplyFault fault : {TTopReplyFault::None, TTopReplyFault::Text, TTopReplyFault::Truncated}) {
    if (text == TopReplyFaultName(fault)) return fault;
  }
  return std::nullopt;
}

std::string_view TopReplyFaultName(TTopReplyFault fault) {
  switch (fault) {
    case TTopReplyFault::None:
      return "none";
    case TTopReplyFault::Text:
      return "text";
    case TTopReplyFault::Truncated:
      return "truncated";
  }
  return {};
}

void TTopFaults::ForceCode(const std::string& target, int code, int count) {
  std::lock_guard lock(mutex_);
  // A count of zero or less removes the target instead of storing it.
  if (count <= 0)
    forced_.erase(target);
  else
    forced_[target] = {code, count};
}

std::optional<int> TTopFaults::TakeForcedCode(const std::string& session, const std::string& nick) {
  std::lock_guard lock(mutex_);
  // The session is tried before the nick, and empty keys are skipped. For example, a nick forced
  // with count 2 answers its code on two calls, and the entry is erased on the second.
  for (const std::string* target : {&session, &nick}) {
    if (target->empty()) continue;
    const auto it = forced_.find(*target);
    if (it == forced_.end()) continue;
    const int code = it->second.first;
    if (--it->second.second <= 0) forced_.erase(it);
    return code;
  }
  return std::nullopt;
}

void TTopFaults::SetRateLimit(int callsPerMinute) {
  std::lock_guard lock(mutex_);
  rateLimit_ = callsPerMinute;
  // Clearing the history makes a new limit start from zero calls for every shop.
  recentCalls_.clear();
}

bool TTopFaults::OverRate(const std::string& nick, int64_t nowMs) {
  std::lock_guard lock(mutex_);
  if (rateLimit_ <= 0) return false;
  // Timestamps at or before nowMs - 60000 drop out of the window. With a limit of 2, a third call
  // within the minute leaves three entries and is over the rate.
  std::deque<int64_t>& calls = recentCalls_[nick];
  while (!calls.empty() && calls.front() <= nowMs - 60000) calls.pop_front();
  // A refused call counts too, as the real limit does: hammering keeps the shop blocked.
  calls.push_back(nowMs);
  return static_cast<int>(calls.size()) > rateLimit_;
}

void TTopFaults::FailRefreshes(int count) {
  std::lock_guard lock(mutex_);
  refreshFailures_ = count;
}

bool TTopFaults::TakeRefreshFailure() {
  std::lock_guard lock(mutex_);
  if (refreshFailures_ <= 0) return false;
  --refreshFailures_;
  return true;
}

void TTopFaults::SetReplyFault(TTopReplyFault fault, int count) {
  std::lock_guard lock(mutex_);
  replyFault_ = fault;
  // Setting None also zeroes the count, so TakeReplyFault answers None at once.
  replyFaultCount_ = fault == TTopReplyFault::None ? 0 : count;
}

TTopReplyFault TTopFaults::TakeReplyFault() {
  std::lock_guard lock(mutex_);
  if (replyFaultCount_ <= 0) return TTopReplyFault::None;
  --replyFaultCount_;
  return replyFault_;
}

void TTopFaults::SetLatency(int ms) {
  std::lock_guard lock(mutex_);
  latencyMs_ = ms;
}

void TTopFaults::Delay() {
  std::unique_lock lock(mutex_);
  if (latencyMs_ <= 0) return;
  // wait_for releases the mutex while it waits, so other threads can set and take faults during
  // the delay. The predicate ends the wait as soon as cancelledFlag_ is true.
  cancelled_.wait_for(lock, std::chrono::milliseconds(latencyMs_), [this] { return cancelledFlag_; });
}

void TTopFaults::CancelDelays() {
  {
    // The flag is set under the lock before the notify, so a waiter cannot miss it between its
    // predicate check and its wait.
    std::lock_guard lock(mutex_);
    cancelledFlag_ = true;
  }
  cancelled_.notify_all();
}

void TTopFaults::SetMethodFault(const std::string& method, const TTopMethodFault& fault) {
  std::lock_guard lock(mutex_);
  if (fault.count <= 0)
    methodFaults_.erase(method);
  else
    methodFaults_[method] = fault;
}

std::optional<TTopMethodFault> TTopFaults::TakeMethodFault(const std::string& method) {
  std::lock_guard lock(mutex_);
  const auto it = methodFaults_.find(method);
  if (it == methodFaults_.end()) return std::nullopt;
  // skip is used up before count. With skip 1 and count 2, the first call passes, the next two get
  // the fault, and the entry is erased on the third call.
  if (it->second.skip > 0) {
    --it->second.skip;
    return std::nullopt;
  }
  // The fault is copied before the count drops, so the caller still receives it when the entry is
  // erased.
  TTopMethodFault fault = it->second;
  if (--it->second.count <= 0) methodFaults_.erase(it);
  return fault;
}

void TTopFaults::SetMethodLatency(const std::string& method, int ms) {
  std::lock_guard lock(mutex_);
  if (ms <= 0)
    methodLatency_.erase(method);
  else
    methodLatency_[method] = ms;
}

void TTopFaults::DelayMethod(const std::string& method) {
  std::unique_lock lock(mutex_);
  const auto it = methodLatency_.find(method);
  if (it == methodLatency_.end()) return;
  cancelled_.wait_for(lock, std::chrono::milliseconds(it->second), [this] { return cancelledFlag_; });
}

void TTopFaults::ResetMethodFaults() {
  std::lock_guard lock(mutex_);
  methodFaults_.clear();
  methodLatency_.clear();
}

void TTopFaults::CountCall() {
  std::lock_guard lock(mutex_);
  ++calls_;
}

void TTopFaults::CountRefresh() {
  std::lock_guard lock(mutex_);
  ++refreshes_;
}

TTopFaults::TStats TTopFaults::Stats() const {
  std::lock_guard lock(mutex_);
  return {calls_, refreshes_, latencyMs_, rateLimit_, refreshFailures_};
}

}  // namespace lumora::sandbox
