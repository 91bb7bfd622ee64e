#pragma once

#include <QString>
#include <QStringList>
#include <mutex>

#include "common/base/report.h"

namespace lumora::test {

// Collects the debugger output for the lifetime of the object, then puts the previous
// sink back.
class TCapturedOutput {
 public:
  TCapturedOutput() {
    previous_ = SetDebugOutputSink([this](const QString& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_ << line;
    });
  }
  ~TCapturedOutput() { SetDebugOutputSink(std::move(previous_)); }
  TCapturedOutput(const TCapturedOutput&) = delete;
  TCapturedOutput& operator=(const TCapturedOutput&) = delete;

  QStringList Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  QStringList lines_;
  TDebugOutputSink previous_;
};

}  // namespace lumora::test
