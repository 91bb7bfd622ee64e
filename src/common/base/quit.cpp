#include "common/base/quit.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lumora {

namespace {

struct TQuitState {
  std::atomic<bool> quitting{false};
  std::mutex mutex;
  std::condition_variable wake;
};

TQuitState& QuitState() {
  static TQuitState state;
  return state;
}

}  // namespace

void RequestProgramQuit() {
  TQuitState& state = QuitState();
  {
    // Set under the lock, so that a waiter between its check and its wait cannot miss it.
    std::lock_guard lock(state.mutex);
    state.quitting.store(true);
  }
  state.wake.notify_all();
}

bool ProgramQuitting() { return QuitState().quitting.load(); }

bool WaitUnlessQuitting(int ms) {
  TQuitState& state = QuitState();
  std::unique_lock lock(state.mutex);
  return state.wake.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                             [&state] { return state.quitting.load(); });
}

}  // namespace lumora
