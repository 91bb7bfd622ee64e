#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

namespace lumora {

struct TPlatformHost {
  QString Host;
  quint16 Port = 80;
  bool operator==(const TPlatformHost&) const = default;
};

// Reply-time statistics of one platform host. Ticks are milliseconds of a monotonic clock
// that wraps at 2^32, like the system tick count.
struct THostStats {
  quint32 LastOkTick = 0;
  qint32 OkCount = 0;     // timed good replies
  quint32 AverageMs = 0;  // running average reply time
  quint32 LastFailTick = 0;
  bool Failed = false;   // the last attempt failed
  qint32 FailCount = 0;  // failures since the last good reply
  bool operator==(const THostStats&) const = default;
};

// One host of the platform service with its statistics. Any number of request threads
// record results at once; each update takes the host's spin lock, so a reader holding the
// lock sees one consistent set. Readers that only rank hosts read without the lock.
class TLmrServerHost {
 public:
  TLmrServerHost(QString host, quint16 port) : Host(std::move(host)), Port(port) {}
  TLmrServerHost(const TLmrServerHost&) = delete;
  TLmrServerHost& operator=(const TLmrServerHost&) = delete;

  const QString Host;
  const quint16 Port;

  // AverageMs = (elapsed + AverageMs * OkCount) / (OkCount + 1), all in unsigned 32-bit
  // arithmetic (a long history wraps, as it always has); clears Failed and FailCount.
  void RecordOk(quint32 elapsedMs, quint32 nowTick);
  void RecordFailure(quint32 nowTick);

  THostStats Stats() const;  // under the lock
  THostStats Peek() const;   // field by field, without the lock

 private:
  class TSpinGuard;

  mutable std::atomic<int> Lock{0};  // 0 free, 1 taken
  std::atomic<quint32> LastOkTick{0};
  std::atomic<qint32> OkCount{0};
  std::atomic<quint32> AverageMs{0};
  std::atomic<quint32> LastFailTick{0};
  std::atomic<bool> Failed{false};
  std::atomic<qint32> FailCount{0};
};

// The order in which one request tries the hosts, as positions into stats: hosts that did
// not fail before hosts that did; among the first the smaller AverageMs first, among the
// others the smaller FailCount. Hosts that rank equal go in reverse list order, so of two
// fresh hosts the second is tried first.
std::vector<int> HostTryOrder(const std::vector<THostStats>& stats);

// The position of the host the platform's web pages should use, -1 for an empty list.
// A later host replaces the best so far when the best failed and it did not; when both
// failed and it has fewer failures; when neither failed, it has timed replies and a smaller
// AverageMs. Ties keep the earlier host, and an untimed best (AverageMs 0) stays best.
int BestHostIndex(const std::vector<THostStats>& stats);

// "host" on port 80, otherwise "host:port".
QString HostAddress(const QString& host, quint16 port);

// The hosts of the platform's web service, in the order the settings give them. Filled once
// at start on the main thread; workers sending requests read it at the same time. Hosts are
// never removed, so a host record stays valid for as long as the list.
class THostList {
 public:
  void AddHost(const QString& host, quint16 port);
  std::vector<TPlatformHost> Snapshot() const;
  std::vector<std::shared_ptr<TLmrServerHost>> Hosts() const;
  int Count() const;
  bool IsEmpty() const { return Count() == 0; }

 private:
  mutable QMutex mutex_;
  std::vector<std::shared_ptr<TLmrServerHost>> hosts_;
};

// The host list of the platform service client.
THostList& PlatformHosts();

// Appends the entries of a ServerList setting: entries are separated by commas or blanks and
// may be enclosed in double quotes; "host:port" or "host" (port 80). An entry is skipped when
// its host is empty or its port is not a number from 1 to 65535 (only the leading digits of
// the text after the first ":" count). When the list is still empty afterwards the two default
// hosts are appended, first then second, both on port 1024. Returns the number of hosts appended.
int LoadHostList(const QString& serverList, THostList& hosts, const QString& firstDefaultHost,
                 const QString& secondDefaultHost);

}  // namespace lumora
