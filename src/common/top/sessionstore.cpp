/*
 * Keeps the program-wide sink for refreshed sessions behind a mutex; StoreRefreshedSession copies
 * the sink under the lock and calls it outside, so a sink that itself calls
 * SetRefreshedSessionSink does not deadlock.
 */
#include "common/top/sessionstore.h"

#include <mutex>

namespace lumora {

namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

TRefreshedSessionSink& Sink() {
  static TRefreshedSessionSink sink;
  return sink;
}

}  // namespace

TRefreshedSessionSink SetRefreshedSessionSink(TRefreshedSessionSink sink) {
  std::lock_guard lock(SinkMutex());
  std::swap(Sink(), sink);
  return sink;
}

void StoreRefreshedSession(const QString& nick, const TTOPSessionParam& param) {
  if (param.Session.isEmpty()) return;
  TRefreshedSessionSink sink;
  {
    std::lock_guard lock(SinkMutex());
    sink = Sink();
  }
  if (sink) sink(nick, param);
}

}  // namespace lumora
