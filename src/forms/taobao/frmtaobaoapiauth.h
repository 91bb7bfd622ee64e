#pragma once

// "淘宝API授权": a small always-on-top window with a busy animation and "正在授权..." while the
// authorisation runs (TTaobaoApiAuthLogic) on workers; it ends with Accepted ("OK") when the
// session was read and checked, else Rejected ("Abort").

#include <QDialog>
#include <memory>

#include "forms/taobao/taobaoapiauthlogic.h"

class QLabel;
class QProgressBar;

namespace lumora {

class TFrmTaobaoApiAuth : public QDialog {
  Q_OBJECT
 public:
  TFrmTaobaoApiAuth(std::unique_ptr<TTaobaoApiAuthLogic> logic, QWidget* parent = nullptr);
  ~TFrmTaobaoApiAuth() override;

  TTaobaoApiAuthLogic& Logic() { return *logic_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetBusy(bool busy);
  void RunStep(bool first);
  void StepDone();

  // Shared with the running step, which may outlive a window the user closed.
  std::shared_ptr<TTaobaoApiAuthLogic> logic_;
  QProgressBar* busy_;  // the busy animation
  QLabel* label_;       // "正在授权..."
  bool started_ = false;
};

}  // namespace lumora
