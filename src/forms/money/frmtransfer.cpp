/*
 * Builds the transfer window over TTransferLogic: fixed-position boxes for the account, amount,
 * remark and password, a hidden platform selector, and a button that hands all four texts to
 * TransferClick. The logic drives the view through Changed, where Show locks the inputs while a
 * request runs, through requests to clear the password and move focus, and through CloseRequested.
 * Closing goes through CloseMoneyWindow, so it is refused while busy, and OpenTransfer keeps at
 * most one window through a QPointer that turns null once the window is deleted.
 */
#include "forms/money/frmtransfer.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "app/application.h"
#include "forms/controls/webwindowframe.h"
#include "forms/money/frmcash.h"
#include "forms/security/frmdigitalcert.h"
#include "forms/security/securitycall.h"
#include "forms/small/frmwebbrowser.h"

namespace lumora {

TFrmTransfer::TFrmTransfer(QWidget* parent) : QWidget(parent, WindowFrame(biSystemMenu).flags) {
  setObjectName(QStringLiteral("FrmTransfer"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("转账"));
  setFixedSize(415, 191);

  // Only the current system takes transfers: the selector stays hidden at its first entry.
  QLabel* platformLabel = PlainLabel(this, "lblPlatform", QStringLiteral("转入平台："), 40, 14);
  cmbPlatform_ = new QComboBox(this);
  cmbPlatform_->setObjectName(QStringLiteral("cmbPlatform"));
  // Two entries, with the selected one set from kPlatformIndex rather than left at the first.
  cmbPlatform_->addItems({TTransferLogic::PlatformText(), QStringLiteral("实物系统")});
  cmbPlatform_->setCurrentIndex(TTransferLogic::kPlatformIndex);
  cmbPlatform_->setGeometry(120, 10, 200, 22);
  platformLabel->hide();
  cmbPlatform_->hide();
  PlainLabel(this, "Label1", QStringLiteral("转入帐号："), 40, 22);
  edtUsername_ = PlainEdit(this, "edtUsername", 60, 120, 18);
  edtUsername_->setFixedWidth(220);
  PlainLabel(this, "Label2", QStringLiteral("转入金额："), 40, 54);
  edtAmount_ = PlainEdit(this, "edtAmount", 15, 120, 50);
  edtAmount_->setFixedWidth(100);
  // Only digits and a single point can be typed.
  edtAmount_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*\\.?\\d*")), edtAmount_));
  // The default fits the pattern: an empty box or a lone point passes too, and the number of
  // decimals is limited only by the 15-character length.
  edtAmount_->setText(QStringLiteral("1.00"));
  QLabel* fee = PlainLabel(this, "Label3", QStringLiteral("手续费：0.1元"), 230, 54);
  SetTextColour(fee, Qt::gray);
  PlainLabel(this, "Label4", QStringLiteral("转账说明："), 40, 86);
  // The remark's length limit comes from kTransferRemarkMax, and it starts with the default remark
  // text.
  edtRemark_ = PlainEdit(this, "edtRemark", kTransferRemarkMax, 120, 82);
  edtRemark_->setFixedWidth(220);
  edtRemark_->setText(kDefaultTransferRemark);
  PlainLabel(this, "Label5", QStringLiteral("交易密码："), 40, 118);
  // Unlike the withdrawal window, the password box has no validator here.
  edtPayPassword_ = PlainEdit(this, "edtPayPassword", 16, 120, 114);
  edtPayPassword_->setEchoMode(QLineEdit::Password);
  btnTransfer_ = PlainButton(this, "btnTransfer", QStringLiteral("转账"), 120, 150);

  logic_.OpenCertificate = [] { OpenDigitalCert(); };
  connect(&logic_, &TTransferLogic::Changed, this, &TFrmTransfer::Show);
  connect(&logic_, &TTransferLogic::ClearPayPasswordRequested, this, [this] { edtPayPassword_->clear(); });
  connect(&logic_, &TTransferLogic::FocusAccountRequested, this, [this] { edtUsername_->setFocus(); });
  connect(&logic_, &TTransferLogic::FocusAmountRequested, this, [this] { edtAmount_->setFocus(); });
  connect(&logic_, &TTransferLogic::FocusPayPasswordRequested, this, [this] { edtPayPassword_->setFocus(); });
  // close() still passes through closeEvent, so a close asked for while Busy is still true is
  // refused.
  connect(&logic_, &TTransferLogic::CloseRequested, this, &QWidget::close);
  connect(btnTransfer_, &QPushButton::clicked, this, [this] {
    // Keeps a second transfer from starting while the button is disabled.
    if (!btnTransfer_->isEnabled()) return;
    logic_.TransferClick(edtUsername_->text(), edtAmount_->text(), edtRemark_->text(),
                         edtPayPassword_->text());
  });
  Show();
}

// The password text is emptied before the window goes away.
TFrmTransfer::~TFrmTransfer() { edtPayPassword_->clear(); }

void TFrmTransfer::Show() {
  // Locked from the confirmed question until the result step.
  const bool idle = !logic_.Busy();
  cmbPlatform_->setEnabled(idle);
  btnTransfer_->setEnabled(idle);
  for (QLineEdit* edit : {edtUsername_, edtAmount_, edtRemark_, edtPayPassword_}) edit->setReadOnly(!idle);
}

void TFrmTransfer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show moves focus, to the account box.
  if (shown_) return;
  shown_ = true;
  edtUsername_->setFocus();
}

void TFrmTransfer::closeEvent(QCloseEvent* event) { CloseMoneyWindow(event, logic_.Busy()); }

TFrmTransfer* OpenTransfer() {
  static QPointer<TFrmTransfer> window;
  return ShowSingleWindow(window);
}

}  // namespace lumora
