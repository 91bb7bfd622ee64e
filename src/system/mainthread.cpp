#include "system/mainthread.h"

#include <atomic>
#include <thread>

namespace lumora::sys {

namespace {
std::atomic<std::thread::id> g_mainThread{};
}

void MarkMainThread() { g_mainThread.store(std::this_thread::get_id()); }

bool IsMainThread() {
  std::thread::id expected{};
  const std::thread::id self = std::this_thread::get_id();
  // The first caller becomes the main thread when nobody marked one.
  g_mainThread.compare_exchange_strong(expected, self);
  return g_mainThread.load() == self;
}

}  // namespace lumora::sys
