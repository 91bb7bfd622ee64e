/*
 * Runs TTaobaoApiAuthLogic's steps on workers behind a small busy window. Showing the window
 * starts the first step, once only. Each finished step is read back on the main thread through
 * Next. When verification is needed, the verify page opens and the second step follows. The window
 * ends with accept or reject.
 */
#include "forms/taobao/frmtaobaoapiauth.h"

#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/exception.h"
#include "forms/taobao/taobaoauth.h"

namespace lumora {

TFrmTaobaoApiAuth::TFrmTaobaoApiAuth(std::unique_ptr<TTaobaoApiAuthLogic> logic, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      logic_(std::move(logic)),
      busy_(new QProgressBar(this)),
      label_(new QLabel(QStringLiteral("正在授权..."), this)) {
  setWindowTitle(TTaobaoApiAuthLogic::Caption);
  setFixedSize(211, 93);
  busy_->setTextVisible(false);
  // A range of 0 to 1 shows a still bar; SetBusy's range of 0 to 0 is what Qt draws as the busy
  // animation.
  busy_->setRange(0, 1);
  label_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(busy_);
  layout->addWidget(label_);
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

TFrmTaobaoApiAuth::~TFrmTaobaoApiAuth() = default;

void TFrmTaobaoApiAuth::SetBusy(bool busy) { busy_->setRange(0, busy ? 0 : 1); }

void TFrmTaobaoApiAuth::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (started_) return;
  started_ = true;
  RunStep(true);
}

void TFrmTaobaoApiAuth::RunStep(bool first) {
  SetBusy(true);
  TMyApplication* app = TMyApplication::Instance();
  // Without an application there is no worker to run the step on, so the window is rejected at
  // once.
  if (!app) {
    SetBusy(false);
    reject();
    return;
  }
  std::shared_ptr<TTaobaoApiAuthLogic> logic = logic_;
  app->RunAsync(
      this, [logic, first](TMyAnonymousThread&) { first ? logic->FirstStep() : logic->SecondStep(); },
      [this](TMyAnonymousThread&) { StepDone(); });
}

void TFrmTaobaoApiAuth::StepDone() {
  SetBusy(false);
  switch (logic_->Next()) {
    case TTaobaoApiAuthLogic::TNext::Ok:
      accept();
      return;
    case TTaobaoApiAuthLogic::TNext::Verify:
      if (ShowTaobaoVerify(logic_->VerifyUrl(), TTaobaoApiAuthLogic::Caption))
        RunStep(false);
      else
        reject();
      return;
    case TTaobaoApiAuthLogic::TNext::Abort:
      ErrorBox(logic_->Message());
      reject();
      return;
  }
}

}  // namespace lumora
