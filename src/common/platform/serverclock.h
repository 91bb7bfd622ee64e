#pragma once

// The time base of request timestamps and serial numbers. The platform checks the
// timestamp of every signed request against its own clock; the client can either trust the
// local clock or keep an offset to the server's, taken once at start.

#include <QDateTime>
#include <QtGlobal>
#include <atomic>

namespace lumora {

// This version signs with the local clock; the server time is still fetched and kept.
inline constexpr bool UseLocalClock = true;

// Where the clocks read the time. Tests supply fixed ones.
class TTimeSource {
 public:
  virtual ~TTimeSource() = default;
  // The system clock: milliseconds since 1970-01-01 UTC.
  virtual qint64 UtcMs() const = 0;
  // A monotonic millisecond count that wraps at 2^32, like the system tick count.
  virtual quint32 TickMs() const = 0;
};

const TTimeSource& SystemTimeSource();

class TServerClock {
 public:
  explicit TServerClock(const TTimeSource& source = SystemTimeSource(), bool useLocalClock = UseLocalClock)
      : source_(&source), useLocalClock_(useLocalClock) {}
  TServerClock(const TServerClock&) = delete;
  TServerClock& operator=(const TServerClock&) = delete;

  const TTimeSource& Source() const { return *source_; }
  quint32 Tick() const { return source_->TickMs(); }

  // The server's time in ms since 1970-01-01 UTC as of now, or as of the given tick.
  void SetServerTime(qint64 ms);
  void SetServerTime(qint64 ms, quint32 tick);
  qint64 ServerTimeMs() const { return serverTimeMs_.load(std::memory_order_acquire); }

  // The server's time now (ServerTimeMs plus the ticks since), whatever UseLocalClock says;
  // 0 when it was never set.
  qint64 ServerClockMs() const;

  // Seconds since 1970-01-01 UTC for request timestamps: the local clock, or the server's
  // once it is known when the local clock is not used.
  qint64 Timestamp() const;
  // The current local date and time. The server's time is turned into local time with the
  // program's standard-offset conversion, as every other server time is.
  QDateTime Now() const;

 private:
  const TTimeSource* source_;
  bool useLocalClock_;
  std::atomic<qint64> serverTimeMs_{0};
  std::atomic<quint32> serverTimeTick_{0};
};

}  // namespace lumora
