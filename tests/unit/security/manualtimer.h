#pragma once

#include <functional>

#include "common/security/smscode.h"

namespace lumora::test {

// A timer the test fires: Advance runs the steps that many milliseconds hold.
class TManualTimer : public TIntervalTimer {
 public:
  void Start(int ms, std::function<void()> onTick) override {
    interval_ = ms;
    onTick_ = std::move(onTick);
    elapsed_ = 0;
    active_ = true;
  }
  void Stop() override { active_ = false; }
  bool Active() const override { return active_; }
  void Advance(int ms) {
    for (elapsed_ += ms; active_ && elapsed_ >= interval_; elapsed_ -= interval_) onTick_();
  }
  int Interval() const { return interval_; }

 private:
  int interval_ = 0;
  int elapsed_ = 0;
  bool active_ = false;
  std::function<void()> onTick_;
};

}  // namespace lumora::test
