/*
 * Keeps the platform's hosts in one mutex-guarded list of shared records, each with reply
 * statistics that are updated under a per-record spin lock. LoadHostList parses a setting into
 * that list and falls back to two default hosts. HostTryOrder and BestHostIndex work only on
 * THostStats copies, which callers take from the records with Peek or Stats. Records are created
 * in AddHost and handed out as shared pointers, so ranking and recording run outside the list's
 * mutex.
 */
#include "common/platform/hostlist.h"

#include <QMutexLocker>
#include <QStringList>
#include <algorithm>
#include <thread>

#include "common/text/strings.h"

namespace lumora {

namespace {

// Both fallback hosts get this port, not the port 80 that entries without a port get.
constexpr quint16 kDefaultHostPort = 1024;

}  // namespace

// A test-and-test-and-set lock over the record's Lock field: taking it is an acquire and letting
// go is a release, so the stores one holder makes are seen by the next.
class TLmrServerHost::TSpinGuard {
 public:
  explicit TSpinGuard(std::atomic<int>& lock) : lock_(lock) {
    while (lock_.exchange(1, std::memory_order_acquire) != 0) {
      // Updates are a handful of stores: spinning on a plain load keeps the cache line
      // shared until the holder lets go.
      while (lock_.load(std::memory_order_relaxed) != 0) std::this_thread::yield();
    }
  }
  ~TSpinGuard() { lock_.exchange(0, std::memory_order_release); }
  TSpinGuard(const TSpinGuard&) = delete;
  TSpinGuard& operator=(const TSpinGuard&) = delete;

 private:
  std::atomic<int>& lock_;
};

// Worked example: OkCount 3, AverageMs 100 and elapsed 200 give (200 + 300) / 4 = 125 and OkCount
// 4. Count and average are read under the same lock, so two threads cannot both fold their time
// into the same old average.
void TLmrServerHost::RecordOk(quint32 elapsedMs, quint32 nowTick) {
  TSpinGuard guard(Lock);
  const quint32 count = static_cast<quint32>(OkCount.load(std::memory_order_relaxed));
  const quint32 average = AverageMs.load(std::memory_order_relaxed);
  LastOkTick.store(nowTick, std::memory_order_relaxed);
  AverageMs.store((elapsedMs + average * count) / (count + 1u), std::memory_order_relaxed);
  OkCount.store(static_cast<qint32>(count + 1u), std::memory_order_relaxed);
  Failed.store(false, std::memory_order_relaxed);
  FailCount.store(0, std::memory_order_relaxed);
}

// FailCount grows by one per failure and only RecordOk resets it; OkCount and AverageMs stay
// untouched, so a host that recovers keeps its timing history.
void TLmrServerHost::RecordFailure(quint32 nowTick) {
  TSpinGuard guard(Lock);
  LastFailTick.store(nowTick, std::memory_order_relaxed);
  Failed.store(true, std::memory_order_relaxed);
  FailCount.store(FailCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Relaxed loads, one field at a time: the fields may come from different updates. Callers that
// need the set from one update use Stats.
THostStats TLmrServerHost::Peek() const {
  THostStats stats;
  stats.LastOkTick = LastOkTick.load(std::memory_order_relaxed);
  stats.OkCount = OkCount.load(std::memory_order_relaxed);
  stats.AverageMs = AverageMs.load(std::memory_order_relaxed);
  stats.LastFailTick = LastFailTick.load(std::memory_order_relaxed);
  stats.Failed = Failed.load(std::memory_order_relaxed);
  stats.FailCount = FailCount.load(std::memory_order_relaxed);
  return stats;
}

THostStats TLmrServerHost::Stats() const {
  TSpinGuard guard(Lock);
  return Peek();
}

// Example: with three hosts of which host 1 failed, order starts as [2, 1, 0], and the stable sort
// moves host 1 to the end, giving [2, 0, 1].
std::vector<int> HostTryOrder(const std::vector<THostStats>& stats) {
  std::vector<int> order(stats.size());
  // Reverse list order first; the sort below is stable, so equal hosts keep it.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(order.size() - 1 - i);
  std::stable_sort(order.begin(), order.end(), [&stats](int a, int b) {
    const THostStats& x = stats[static_cast<std::size_t>(a)];
    const THostStats& y = stats[static_cast<std::size_t>(b)];
    if (x.Failed != y.Failed) return !x.Failed;
    if (!x.Failed) return x.AverageMs < y.AverageMs;
    return x.FailCount < y.FailCount;
  });
  return order;
}

// Example: a best that failed with FailCount 3 gives way to a later host that failed with
// FailCount 1. A failed host never replaces a best that has not failed, because none of the
// branches covers that pair.
int BestHostIndex(const std::vector<THostStats>& stats) {
  if (stats.empty()) return -1;
  int best = 0;
  for (int i = 1; i < static_cast<int>(stats.size()); ++i) {
    const THostStats& b = stats[static_cast<std::size_t>(best)];
    const THostStats& h = stats[static_cast<std::size_t>(i)];
    bool better = false;
    if (b.Failed && !h.Failed)
      better = true;
    else if (b.Failed && h.Failed)
      better = h.FailCount < b.FailCount;
    else if (!b.Failed && !h.Failed)
      better = h.OkCount > 0 && h.AverageMs < b.AverageMs;
    if (better) best = i;
  }
  return best;
}

// Example: host "h" with port 8080 gives "h:8080"; with port 80 it gives "h".
QString HostAddress(const QString& host, quint16 port) {
  if (port == 80) return host;
  return host + u':' + QString::number(port);
}

// The record is built before locking, so the mutex only covers the push.
void THostList::AddHost(const QString& host, quint16 port) {
  auto record = std::make_shared<TLmrServerHost>(host, port);
  QMutexLocker lock(&mutex_);
  hosts_.push_back(std::move(record));
}

std::vector<TPlatformHost> THostList::Snapshot() const {
  QMutexLocker lock(&mutex_);
  std::vector<TPlatformHost> hosts;
  hosts.reserve(hosts_.size());
  for (const auto& host : hosts_) hosts.push_back(TPlatformHost{host->Host, host->Port});
  return hosts;
}

// Returns copies of the shared pointers, so callers use the records after the mutex is released,
// and each record stays alive while a copy is held.
std::vector<std::shared_ptr<TLmrServerHost>> THostList::Hosts() const {
  QMutexLocker lock(&mutex_);
  return hosts_;
}

int THostList::Count() const {
  QMutexLocker lock(&mutex_);
  return static_cast<int>(hosts_.size());
}

// A function-local static, built on the first call with thread-safe initialisation.
THostList& PlatformHosts() {
  static THostList hosts;
  return hosts;
}

// Traced entries: "h" gives port 80; "h:" has its colon at the end, so the port stays 80;
// "h:8080x" gives 8080; "h:abc" gives 0 and is skipped; "h:99999" stops at 99999 and is skipped.
int LoadHostList(const QString& serverList, THostList& hosts, const QString& firstDefaultHost,
                 const QString& secondDefaultHost) {
  int added = 0;
  const QStringList entries = SplitCommaEntries(serverList);
  for (const QString& raw : entries) {
    const QString entry = raw.trimmed();
    if (entry.isEmpty()) continue;
    const qsizetype colon = entry.indexOf(u':');
    const QString host = colon < 0 ? entry : entry.left(colon);
    quint32 port = 80;
    if (colon >= 0 && colon + 1 < entry.size()) {
      port = 0;
      // The stop above 65535 also ends a long run of digits before the 32-bit accumulator could
      // wrap back into the valid range.
      for (qsizetype i = colon + 1; i < entry.size() && entry[i] >= u'0' && entry[i] <= u'9'; ++i) {
        port = port * 10 + (entry[i].unicode() - u'0');
        // A port beyond the 16-bit range would be cut to another port by the transport.
        if (port > 65535) break;
      }
      if (port == 0 || port > 65535) continue;
    }
    // A host name is required: an entry like ":8080" would leave the list unusable and keep
    // the default hosts out.
    if (host.isEmpty()) continue;
    hosts.AddHost(host, static_cast<quint16>(port));
    ++added;
  }
  // IsEmpty checks the whole list, so the defaults are added only when neither this call nor an
  // earlier one added a host; the return value then counts both defaults.
  if (hosts.IsEmpty()) {
    hosts.AddHost(firstDefaultHost, kDefaultHostPort);
    hosts.AddHost(secondDefaultHost, kDefaultHostPort);
    added += 2;
  }
  return added;
}

}  // namespace lumora
