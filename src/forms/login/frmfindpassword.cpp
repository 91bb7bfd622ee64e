/*
 * Builds the recovery dialog as two panels in one vertical layout; ShowLogic keeps exactly one of
 * them visible, according to the logic's step. Every button, link and Enter press goes to
 * TFindPasswordLogic with the boxes' current text. The dialog changes only in answer to the
 * logic's signals: Changed redraws all state, FocusRequested moves the caret, ClearCodeRequested
 * empties the code box and CloseRequested accepts. The logic is created as a child object, so it
 * is destroyed with the dialog.
 */
#include "forms/login/frmfindpassword.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

namespace lumora {

namespace {

// A named line edit; the widget enforces the length limit on both typing and pasting.
QLineEdit* Box(QWidget* parent, const char* name, int maxLength) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setMaxLength(maxLength);
  return box;
}

}  // namespace

// logic_ is created in the initialiser list, before any of the connections below use it.
TFrmFindPassword::TFrmFindPassword(QWidget* parent) : QDialog(parent), logic_(new TFindPasswordLogic(this)) {
  setWindowTitle(QStringLiteral("找回登录密码"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // Only the width is fixed here; the height comes from adjustSize at the end.
  setFixedWidth(298);
  auto* layout = new QVBoxLayout(this);

  step1_ = new QWidget(this);
  step1_->setObjectName(QStringLiteral("grpStep1"));
  auto* one = new QGridLayout(step1_);
  EdUser_ = Box(step1_, "EdUser", 50);
  BtnNext_ = new QPushButton(QStringLiteral("下一步"), step1_);
  BtnNext_->setObjectName(QStringLiteral("BtnNext"));
  one->addWidget(new QLabel(QStringLiteral("E-Mail(帐号)："), step1_), 0, 0);
  one->addWidget(EdUser_, 0, 1);
  one->addWidget(BtnNext_, 1, 1, Qt::AlignRight);
  layout->addWidget(step1_);

  step2_ = new QWidget(this);
  step2_->setObjectName(QStringLiteral("grpStep2"));
  auto* two = new QGridLayout(step2_);
  LbUserName_ = new QLabel(step2_);
  LbUserName_->setObjectName(QStringLiteral("LbUserName"));
  // Plain text, so an account containing markup characters shows exactly as typed.
  LbUserName_->setTextFormat(Qt::PlainText);
  // Six characters with a digits-only validator, so ResetClick's minimum of 6 means a full code.
  EdCode_ = Box(step2_, "EdCode", 6);
  EdCode_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EdCode_));
  // Rich text with a dummy link target; only linkActivated is used, so nothing is ever opened.
  LbGetCode_ = new QLabel(QStringLiteral("<a href=\"#\">点此获取验证码</a>"), step2_);
  LbGetCode_->setObjectName(QStringLiteral("LbGetCode"));
  LbGetCode_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  LbSleep_ = new QLabel(step2_);
  LbSleep_->setObjectName(QStringLiteral("LbSleep"));
  EdPass1_ = Box(step2_, "EdPass1", 16);
  EdPass2_ = Box(step2_, "EdPass2", 16);
  for (QLineEdit* pass : {EdPass1_, EdPass2_}) {
    pass->setEchoMode(QLineEdit::Password);
    // A typed blank is ignored.
    pass->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^ ]*")), pass));
  }
  btnReset_ = new QPushButton(QStringLiteral("重置"), step2_);
  btnReset_->setObjectName(QStringLiteral("btnReset"));
  BtnBack_ = new QPushButton(QStringLiteral("上一步"), step2_);
  BtnBack_->setObjectName(QStringLiteral("BtnBack"));
  two->addWidget(new QLabel(QStringLiteral("当前账号："), step2_), 0, 0);
  two->addWidget(LbUserName_, 0, 1, 1, 2);
  two->addWidget(new QLabel(QStringLiteral("手机验证码："), step2_), 1, 0);
  two->addWidget(EdCode_, 1, 1);
  // The request link and the countdown text share one place.
  auto* codeLink = new QHBoxLayout;
  codeLink->addWidget(LbGetCode_);
  codeLink->addWidget(LbSleep_);
  two->addLayout(codeLink, 1, 2);
  two->addWidget(new QLabel(QStringLiteral("新的登录密码："), step2_), 2, 0);
  two->addWidget(EdPass1_, 2, 1, 1, 2);
  two->addWidget(new QLabel(QStringLiteral("重复登录密码："), step2_), 3, 0);
  two->addWidget(EdPass2_, 3, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnReset_);
  buttons->addWidget(BtnBack_);
  two->addLayout(buttons, 4, 0, 1, 3);
  layout->addWidget(step2_);

  // The button and Enter in the account box both pass the raw text; trimming and checking are left
  // to the logic.
  connect(BtnNext_, &QPushButton::clicked, this, [this] { logic_->NextClick(EdUser_->text()); });
  connect(EdUser_, &QLineEdit::returnPressed, this, [this] { logic_->NextClick(EdUser_->text()); });
  connect(BtnBack_, &QPushButton::clicked, logic_, &TFindPasswordLogic::BackClick);
  // GetCodeClick ignores activations while the link is off, so a request already in flight is not
  // doubled.
  connect(LbGetCode_, &QLabel::linkActivated, logic_, &TFindPasswordLogic::GetCodeClick);
  connect(btnReset_, &QPushButton::clicked, this,
          [this] { logic_->ResetClick(EdCode_->text(), EdPass1_->text(), EdPass2_->text()); });
  connect(logic_, &TFindPasswordLogic::Changed, this, &TFrmFindPassword::ShowLogic);
  connect(logic_, &TFindPasswordLogic::FocusRequested, this, &TFrmFindPassword::Focus);
  connect(logic_, &TFindPasswordLogic::ClearCodeRequested, EdCode_, &QLineEdit::clear);
  connect(logic_, &TFindPasswordLogic::CloseRequested, this, &QDialog::accept);
  // State is shown once before sizing, so step 2 is hidden here yet still supplies its size hint.
  ShowLogic();
  // The dialog is as high as the second step, whichever step shows.
  step1_->setFixedHeight(step2_->sizeHint().height());
  adjustSize();
  // Centred on the primary screen's free area; with no screen the dialog keeps its default place.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TFrmFindPassword::~TFrmFindPassword() {
  // Clears the password and code boxes before the widgets are destroyed.
  for (QLineEdit* pass : {EdPass1_, EdPass2_, EdCode_}) pass->clear();
}

// Reads every flag each time, so any Changed, whichever action emitted it, brings the whole view
// up to date.
void TFrmFindPassword::ShowLogic() {
  const bool two = logic_->Step2();
  step1_->setVisible(!two);
  step2_->setVisible(two);
  LbUserName_->setText(logic_->Account());
  TCodeCountdown& countdown = logic_->Countdown();
  // The countdown text and the link take turns: the link is hidden while the text shows. The
  // link's enabled state is separate and is off while a request runs.
  LbSleep_->setVisible(countdown.TextVisible());
  LbSleep_->setText(countdown.Text());
  LbGetCode_->setVisible(!countdown.TextVisible());
  LbGetCode_->setEnabled(logic_->LinkEnabled());
  btnReset_->setEnabled(logic_->ResetEnabled());
}

void TFrmFindPassword::Focus(TFindPasswordField field) {
  switch (field) {
    case TFindPasswordField::Account:
      // Each case returns the void call, so no case falls through to the next.
      return EdUser_->setFocus();
    case TFindPasswordField::Code:
      return EdCode_->setFocus();
    case TFindPasswordField::Password:
      return EdPass1_->setFocus();
    case TFindPasswordField::Repeat:
      return EdPass2_->setFocus();
  }
}

// The QPointer clears itself when the dialog is destroyed at the end of this call. A call made
// during exec raises the open dialog; a later call builds a fresh one at step 1 with its request
// count at zero.
void RunFindPassword() {
  static QPointer<TFrmFindPassword> shown;
  if (shown) {
    shown->raise();
    shown->activateWindow();
    return;
  }
  // On the stack: exec runs a nested event loop, and the dialog is destroyed when this function
  // returns.
  TFrmFindPassword dialog;
  shown = &dialog;
  dialog.exec();
}

}  // namespace lumora
