/*
 * Runs the modal payment-password check over TCheckPaymentLogic. The box starts with the
 * remembered password; the Verify button or Enter hands its text and the remember choice to
 * CheckClick, Changed toggles the button, and Passed accepts the dialog. done keeps the dialog
 * open for any result but Accepted while the check runs, and on every close it empties the box and
 * brings the main window back. EnsurePayPassword skips the dialog entirely when the user record
 * already holds a digest.
 */
#include "forms/money/frmcheckpayment.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "app/application.h"
#include "common/base/files.h"
#include "common/platform/accountstate.h"
#include "forms/security/securitycall.h"
#include "forms/small/frmwebbrowser.h"

namespace lumora {

TFrmCheckPayment::TFrmCheckPayment(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmCheckPayment"));
  setWindowTitle(QStringLiteral("验证交易密码"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setFixedSize(324, 103);
  PlainLabel(this, "Label1", QStringLiteral("软件交易密码："), 20, 20);
  EdPayPass_ = PlainEdit(this, "EdPayPass", 16, 120, 16);
  EdPayPass_->setEchoMode(QLineEdit::Password);
  // A blank typed into the box is ignored.
  EdPayPass_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\S*")), EdPayPass_));
  EdPayPass_->installEventFilter(this);
  QString remembered = TCheckPaymentLogic::RememberedPassword();
  EdPayPass_->setText(remembered);
  // Once the text is in the box, the local copy is handed to WipeText.
  WipeText(remembered);
  chkRememberPass_ = new QCheckBox(QStringLiteral("记住密码"), this);
  chkRememberPass_->setObjectName(QStringLiteral("chkRememberPass"));
  chkRememberPass_->setChecked(TCheckPaymentLogic::kRememberByDefault);
  chkRememberPass_->move(120, 50);
  BtnCheck_ = PlainButton(this, "BtnCheck", QStringLiteral("验证"), 230, 48);

  connect(BtnCheck_, &QPushButton::clicked, this, &TFrmCheckPayment::Check);
  connect(&logic_, &TCheckPaymentLogic::Changed, this, [this] { BtnCheck_->setEnabled(logic_.Enabled()); });
  // Passed closes the dialog through done with Accepted, which gets through even while Busy is
  // still true.
  connect(&logic_, &TCheckPaymentLogic::Passed, this, &QDialog::accept);
  CentreOnMainWindow(*this);
}

TFrmCheckPayment::~TFrmCheckPayment() = default;

void TFrmCheckPayment::Check() {
  // Enter reaches Check without the button, so this keeps a second check from starting while one
  // is out.
  if (!BtnCheck_->isEnabled()) return;
  logic_.CheckClick(EdPayPass_->text(), chkRememberPass_->isChecked());
}

bool TFrmCheckPayment::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EdPayPass_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Check();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFrmCheckPayment::done(int result) {
  // The check's result decides: the dialog does not close while it is out.
  if (logic_.Busy() && result != QDialog::Accepted) return;
  EdPayPass_->clear();
  QDialog::done(result);
  if (TMyApplication* app = TMyApplication::Instance()) app->RestoreMainWindow();
}

bool EnsurePayPassword() {
  if (!ProgramUser().PayPassDigest.isEmpty()) return true;
  // A new stack dialog each time, run modally; exec returns only after done has let it close.
  TFrmCheckPayment dialog(MainWindowOrNone());
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace lumora
