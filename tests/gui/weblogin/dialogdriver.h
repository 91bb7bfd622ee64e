#pragma once

// Acts in the "淘宝登录" dialog as a user would, while the code under test waits for it
// modally: every 50 ms, once the dialog is up and neither preparing its page nor signing in,
// the step runs; it returns true when it has nothing more to do. After timeoutMs the dialog is
// closed, so that a test fails instead of hanging.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

#include "forms/weblogin/frmlogintaobao.h"

namespace lumora::test {

class TaobaoDialogDriver {
 public:
  explicit TaobaoDialogDriver(std::function<bool(TFrmLoginTaobao& dialog)> step, int timeoutMs = 30000)
      : step_(std::move(step)), timeoutMs_(timeoutMs) {
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    clock_.start();
    timer_.start();
  }

 private:
  void Tick() {
    auto* dialog = qobject_cast<TFrmLoginTaobao*>(QApplication::activeModalWidget());
    if (clock_.elapsed() > timeoutMs_) {
      timer_.stop();
      if (dialog) dialog->reject();
      return;
    }
    if (!dialog || dialog->Logic().Preparing() || dialog->Logic().Busy()) return;
    if (step_(*dialog)) timer_.stop();
  }

  std::function<bool(TFrmLoginTaobao&)> step_;
  int timeoutMs_;
  QElapsedTimer clock_;
  QTimer timer_;
};

}  // namespace lumora::test
