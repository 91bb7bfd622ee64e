#include "common/platform/serverclock.h"

#include <QDeadlineTimer>

#include "common/text/datetime.h"

namespace lumora {

namespace {

class TSystemTimeSource final : public TTimeSource {
 public:
  qint64 UtcMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
  quint32 TickMs() const override {
    return static_cast<quint32>(QDeadlineTimer::current(Qt::PreciseTimer).deadline());
  }
};

}  // namespace

const TTimeSource& SystemTimeSource() {
  static const TSystemTimeSource source;
  return source;
}

void TServerClock::SetServerTime(qint64 ms) { SetServerTime(ms, source_->TickMs()); }

void TServerClock::SetServerTime(qint64 ms, quint32 tick) {
  // The tick first: a reader that sees the new time must not pair it with the old tick.
  serverTimeTick_.store(tick, std::memory_order_relaxed);
  serverTimeMs_.store(ms, std::memory_order_release);
}

qint64 TServerClock::ServerClockMs() const {
  const qint64 base = serverTimeMs_.load(std::memory_order_acquire);
  if (base == 0) return 0;
  const quint32 elapsed = source_->TickMs() - serverTimeTick_.load(std::memory_order_relaxed);
  return base + elapsed;
}

qint64 TServerClock::Timestamp() const {
  // Before the server time is known, its ticks alone would sign every request with a date in
  // 1970 and have it refused; the local clock is the better guess.
  const qint64 server = useLocalClock_ ? 0 : ServerClockMs();
  if (server == 0) return source_->UtcMs() / 1000;
  return server / 1000;
}

QDateTime TServerClock::Now() const {
  if (useLocalClock_ || ServerTimeMs() == 0)
    return QDateTime::fromMSecsSinceEpoch(source_->UtcMs()).toLocalTime();
  return ToQDateTime(UtcToLocal(UnixMsToDateTime(ServerClockMs())), Qt::LocalTime);
}

}  // namespace lumora
