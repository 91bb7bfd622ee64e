/*
 * Shows the update offer and its download in one fixed-size dialog centred on the primary screen.
 * The logic drives the view: its state signal switches between the offer and download groups and
 * sets the title. Its progress signal fills the bar and the two sizes. Every way of closing goes
 * through the logic's ConfirmClose.
 */
#include "forms/update/frmautoupdate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "common/settings/programvalues.h"
#include "ui_frmautoupdate.h"

namespace lumora {

TFrmAutoUpdate::TFrmAutoUpdate(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::TFrmAutoUpdate>()) {
  ui_->setupUi(this);
  // The dialog is fixed at the size the form was designed with.
  setFixedSize(size());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  connect(ui_->BtnUpdate, &QPushButton::clicked, this, &TFrmAutoUpdate::BtnUpdateClick);
  connect(ui_->BtnClose, &QPushButton::clicked, this, &TFrmAutoUpdate::reject);
  connect(&logic_, &TAutoUpdateLogic::StateChanged, this, &TFrmAutoUpdate::ShowState);
  connect(&logic_, &TAutoUpdateLogic::ProgressChanged, this, &TFrmAutoUpdate::ShowProgress);
  ShowState(TUpdateState::Offer);
}

TFrmAutoUpdate::~TFrmAutoUpdate() = default;

void TFrmAutoUpdate::Fill(const TVersionData& data) {
  logic_.Fill(data);
  ui_->MemoFile->setPlainText(logic_.FileText());
  ui_->MemoComment->setPlainText(data.ver_tips);
  ui_->MemoDownUrl->setPlainText(data.ver_down2);
}

void TFrmAutoUpdate::reject() {
  if (logic_.ConfirmClose()) QDialog::reject();
}

void TFrmAutoUpdate::BtnUpdateClick() {
  // Only another running updater closes the window here; a failure stays visible in the Failed
  // view.
  if (logic_.StartUpdate() == TAutoUpdateLogic::TStartResult::AnotherUpdater) done(QDialog::Rejected);
}

void TFrmAutoUpdate::ShowState(TUpdateState state) {
  ui_->gbOffer->setVisible(state == TUpdateState::Offer);
  ui_->gbDownload->setVisible(state != TUpdateState::Offer);
  ui_->BtnUpdate->setVisible(state == TUpdateState::Offer);
  switch (state) {
    case TUpdateState::Offer:
      setWindowTitle(QStringLiteral("软件更新"));
      break;
    case TUpdateState::Downloading:
      setWindowTitle(UpdatingCaption);
      break;
    case TUpdateState::Failed:
      setWindowTitle(UpdateFailedCaption);
      break;
  }
}

void TFrmAutoUpdate::ShowProgress(qint64 received, qint64 total) {
  // An unknown total (-1) becomes 0, the maximum is capped at kMaxUpdateSize so it fits an int,
  // and the value never exceeds the total. For example, 2048000 of 4096000 bytes shows "2000 KB"
  // of "4000 KB".
  const qint64 known = std::max<qint64>(total, 0);
  ui_->ProgressBar->setMaximum(static_cast<int>(std::min<qint64>(known, kMaxUpdateSize)));
  ui_->ProgressBar->setValue(static_cast<int>(std::min(received, known)));
  ui_->LbSize->setText(QString::number(known / 1024) + QStringLiteral(" KB"));
  ui_->LbDown->setText(QString::number(received / 1024) + QStringLiteral(" KB"));
}

void OfferUpdate(const TVersionData& data, QWidget* parent) {
  // The version is compared with the running one before any window is built.
  if (!IsNewerVersion(data.ver_newest, QString::fromLatin1(AppVersion))) return;
  TFrmAutoUpdate form(parent);
  form.Fill(data);
  // This must run after Fill, whose data it reads, and before exec shows the window.
  form.Logic().VerifyMandatory();
  form.exec();
}

}  // namespace lumora
