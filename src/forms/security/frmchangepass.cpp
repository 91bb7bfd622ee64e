/*
 * Builds the two change-password windows from one base. The kind, login or payment, picks the
 * object name and the title, and TChangePassLogic::KindName supplies the label wording. The three
 * boxes send their text to PostClick. The logic answers through three signals: Changed locks or
 * unlocks the form, FocusRequested names a field that Box maps to its box, and CloseRequested
 * closes the window. Each opener keeps its own static pointer, so one login window and one payment
 * window may be open at the same time.
 */
#include "forms/security/frmchangepass.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "app/application.h"
#include "forms/controls/webwindowframe.h"
#include "forms/security/securitycall.h"
#include "forms/small/frmwebbrowser.h"

namespace lumora {

namespace {

QLineEdit* PasswordBox(QWidget* parent, const char* name, int y) {
  QLineEdit* box = PlainEdit(parent, name, 16, 200, y);
  box->setEchoMode(QLineEdit::Password);
  return box;
}

}  // namespace

TFrmChangePassBase::TFrmChangePassBase(TPasswordKind kind, QWidget* parent)
    : QWidget(parent, WindowFrame(biSystemMenu).flags), logic_(kind) {
  const bool login = kind == TPasswordKind::Login;
  setObjectName(login ? QStringLiteral("FrmChangePass") : QStringLiteral("FrmChangePayPass"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(login ? QStringLiteral("修改密码") : QStringLiteral("修改交易密码"));
  setFixedSize(397, 189);

  // The labels read 原, 新 and 重复新 followed by the kind name, so one layout serves both windows.
  const QString name = logic_.KindName();
  PlainLabel(this, "Label1", QStringLiteral("原") + name + QStringLiteral("密码："), 96, 20);
  PlainLabel(this, "Label2", QStringLiteral("新") + name + QStringLiteral("密码："), 96, 48);
  PlainLabel(this, "Label3", QStringLiteral("重复新") + name + QStringLiteral("密码："), 96, 76);
  EdPassOld_ = PasswordBox(this, "EdPassOld", 16);
  EdPassNew_ = PasswordBox(this, "EdPassNew", 44);
  EdPassNew2_ = PasswordBox(this, "EdPassNew2", 72);
  BtnPost_ = PlainButton(this, "BtnPost", QStringLiteral("修改"), 200, 102);
  SetTextColour(
      PlainLabel(this, "Label4", QStringLiteral("注：如有骗子冒充淘宝工作人员或者官方人员给您进行远程协助"),
                 16, 140),
      Qt::red);
  SetTextColour(
      PlainLabel(this, "Label5", QStringLiteral("修改登录、交易密码请切勿上当，以免帐号被盗。"), 16, 160),
      Qt::red);

  for (QLineEdit* box : {EdPassOld_, EdPassNew_, EdPassNew2_}) box->installEventFilter(this);
  connect(BtnPost_, &QPushButton::clicked, this, &TFrmChangePassBase::Post);
  connect(&logic_, &TChangePassLogic::Changed, this, &TFrmChangePassBase::Show);
  connect(&logic_, &TChangePassLogic::FocusRequested, this,
          [this](TChangePassLogic::TField field) { Box(field)->setFocus(); });
  connect(&logic_, &TChangePassLogic::CloseRequested, this, &QWidget::close);
  Show();
}

// Repeat, and any value outside the enum, falls through to the repeat box, so every path returns a
// box.
QLineEdit* TFrmChangePassBase::Box(TChangePassLogic::TField field) const {
  switch (field) {
    case TChangePassLogic::Old:
      return EdPassOld_;
    case TChangePassLogic::New:
      return EdPassNew_;
    case TChangePassLogic::Repeat:
      break;
  }
  return EdPassNew2_;
}

void TFrmChangePassBase::Show() {
  // While locked, the button is disabled and the boxes become read-only; they keep their text
  // rather than being cleared.
  const bool locked = logic_.Locked();
  BtnPost_->setEnabled(!locked);
  for (QLineEdit* box : {EdPassOld_, EdPassNew_, EdPassNew2_}) box->setReadOnly(locked);
}

void TFrmChangePassBase::Post() {
  logic_.PostClick(EdPassOld_->text(), EdPassNew_->text(), EdPassNew2_->text());
}

bool TFrmChangePassBase::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  // A password holds no blank.
  if (key == Qt::Key_Space) return true;
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return QWidget::eventFilter(watched, event);
  if (watched == EdPassOld_) {
    // Enter moves on only when the current box passes PassesLength; otherwise focus stays where it
    // is.
    if (logic_.PassesLength(EdPassOld_->text())) EdPassNew_->setFocus();
  } else if (watched == EdPassNew_) {
    if (logic_.PassesLength(EdPassNew_->text())) EdPassNew2_->setFocus();
  } else if (watched == EdPassNew2_) {
    // The last box posts only when all three boxes pass and the button is enabled, so Enter cannot
    // post while the logic is locked.
    if (logic_.PassesLength(EdPassOld_->text()) && logic_.PassesLength(EdPassNew_->text()) &&
        logic_.PassesLength(EdPassNew2_->text()) && BtnPost_->isEnabled())
      Post();
  }
  // Enter is consumed whether or not it moved focus or posted.
  return true;
}

void TFrmChangePassBase::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // The main window is restored only for an accepted close.
  if (event->isAccepted())
    if (TMyApplication* app = TMyApplication::Instance()) app->RestoreMainWindow();
}

TFrmChangePass* OpenChangePass() {
  static QPointer<TFrmChangePass> window;
  return ShowSingleWindow(window);
}

TFrmChangePayPass* OpenChangePayPass() {
  static QPointer<TFrmChangePayPass> window;
  return ShowSingleWindow(window);
}

}  // namespace lumora
