/*
 * Holds the quit flag as an atomic for lock-free reads, plus a mutex and condition variable that
 * let waiters sleep until the flag is raised.
 */
#include "common/base/quit.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lumora {

namespace {

std::atomic<bool> g_quitting{false};
std::mutex g_mutex;
std::condition_variable g_raised;

}  // namespace

void RequestProgramQuit() {
  {
    std::lock_guard lock(g_mutex);
    g_quitting.store(true, std::memory_order_release);
  }
  g_raised.notify_all();
}

bool ProgramQuitting() { return g_quitting.load(std::memory_order_acquire); }

void LowerProgramQuitForTests() {
  std::lock_guard lock(g_mutex);
  g_quitting.store(false, std::memory_order_release);
}

bool WaitUnlessQuitting(int ms) {
  std::unique_lock lock(g_mutex);
  return !g_raised.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                            [] { return ProgramQuitting(); });
}

}  // namespace lumora
