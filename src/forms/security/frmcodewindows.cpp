/*
 * Builds the reset-payment-password and change-real-name windows on a shared base that owns the
 * code link, the countdown label and the code box. Each constructor lays out its controls, calls
 * Wire to connect its logic, then calls Show. Wire must come first, because Show reads the
 * pointers it stores. The logic's Changed calls the virtual Show, so the name window's override
 * also refreshes its phone link on every change. The openers keep one window of each kind in a
 * static QPointer.
 */
#include "forms/security/frmcodewindows.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/platform/accountstate.h"
#include "common/security/mobile.h"
#include "common/text/codepage.h"
#include "forms/controls/webwindowframe.h"
#include "forms/security/frmbindphone.h"
#include "forms/security/securitycall.h"
#include "forms/small/frmwebbrowser.h"

namespace lumora {

TFrmCodeWindow::TFrmCodeWindow(QWidget* parent) : QWidget(parent, WindowFrame(biSystemMenu).flags) {
  setAttribute(Qt::WA_DeleteOnClose);
}

void TFrmCodeWindow::AddCodeControls(int x, int y, int codeY) {
  LbGetCode_ = LinkLabel(this, "LbGetCode", QStringLiteral("点此获取验证码"), x, y);
  // Sits at the same position as the link; Show shows one or the other from the countdown's
  // TextVisible.
  LbSleep_ = PlainLabel(this, "LbSleep", QString(), x, y);
  LbSleep_->setFixedWidth(150);
  SetTextColour(LbSleep_, QColor(Qt::darkBlue));
  EdCode_ = PlainEdit(this, "EdCode", 6, x, codeY);
}

void TFrmCodeWindow::Wire(TCodeWindowLogic& logic, QLineEdit* box, QPushButton* button) {
  codeLogic_ = &logic;
  valueBox_ = box;
  button_ = button;
  // Lets the logic open the bind-phone window itself. The returned window, or null when the
  // profile is incomplete, is ignored.
  logic.OpenBindPhone = [] { OpenBindPhone(); };
  connect(&logic, &TCodeWindowLogic::Changed, this, [this] { Show(); });
  connect(&logic, &TCodeWindowLogic::FocusRequested, this,
          [this](TCodeField field) { (field == TCodeField::Code ? EdCode_ : valueBox_)->setFocus(); });
  connect(&logic, &TCodeWindowLogic::ClearCodeRequested, this, [this] { EdCode_->clear(); });
  connect(&logic, &TCodeWindowLogic::CloseRequested, this, &QWidget::close);
}

void TFrmCodeWindow::Show() {
  LbGetCode_->setEnabled(codeLogic_->Enabled());
  // The action button follows the same Enabled flag as the request link.
  button_->setEnabled(codeLogic_->Enabled());
  TCodeCountdown& countdown = codeLogic_->Countdown();
  LbSleep_->setText(countdown.Text());
  LbSleep_->setVisible(countdown.TextVisible());
  LbGetCode_->setVisible(!countdown.TextVisible());
}

void TFrmCodeWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted())
    if (TMyApplication* app = TMyApplication::Instance()) app->RestoreMainWindow();
}

TFrmResetPaypassword::TFrmResetPaypassword(QWidget* parent) : TFrmCodeWindow(parent) {
  setObjectName(QStringLiteral("FrmResetPaypassword"));
  setWindowTitle(QStringLiteral("找回交易密码"));
  setFixedSize(301, 168);
  PlainLabel(this, "Label1", QStringLiteral("当前账号："), 16, 14);
  PlainLabel(this, "LbUserName", SysToWide(ProgramUser().UserName), 110, 14);
  AddCodeControls(110, 38, 60);
  PlainLabel(this, "Label2", QStringLiteral("手机验证码："), 16, 64);
  PlainLabel(this, "Label3", QStringLiteral("新的交易密码："), 16, 92);
  PlainLabel(this, "Label4", QStringLiteral("重复交易密码："), 16, 120);
  EdPass1_ = PlainEdit(this, "EdPass1", 16, 110, 88);
  EdPass2_ = PlainEdit(this, "EdPass2", 16, 110, 116);
  EdPass1_->setEchoMode(QLineEdit::Password);
  EdPass2_->setEchoMode(QLineEdit::Password);
  QPushButton* reset = PlainButton(this, "btnReset", QStringLiteral("重置"), 110, 142);
  // Called after every control exists and before Show, which reads what Wire stores.
  Wire(logic_, EdPass1_, reset);
  connect(LbGetCode_, &QLabel::linkActivated, this, [this] { logic_.GetCodeClick(); });
  connect(reset, &QPushButton::clicked, this,
          [this] { logic_.ResetClick(EdCode_->text(), EdPass1_->text(), EdPass2_->text()); });
  Show();
}

TFrmChangeRealname::TFrmChangeRealname(QWidget* parent) : TFrmCodeWindow(parent) {
  setObjectName(QStringLiteral("FrmChangeRealname"));
  setWindowTitle(QStringLiteral("修改真实姓名"));
  setFixedSize(322, 143);
  PlainLabel(this, "Label1", QStringLiteral("手机号码："), 16, 14);
  LbPhone_ = LinkLabel(this, "LbPhone", QString(), 110, 14);
  AddCodeControls(110, 38, 60);
  EdCode_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EdCode_));
  PlainLabel(this, "Label2", QStringLiteral("验 证 码："), 16, 64);
  PlainLabel(this, "Label3", QStringLiteral("新的真实姓名："), 16, 92);
  edtRealName_ = PlainEdit(this, "edtRealName", 26, 110, 88);
  QPushButton* post = PlainButton(this, "BtnPost", QStringLiteral("修改"), 110, 114);
  Wire(logic_, edtRealName_, post);
  // Clicking the number opens the bind-phone window; Show sets the tooltip to 绑定手机 or 解绑手机.
  connect(LbPhone_, &QLabel::linkActivated, this, [] { OpenBindPhone(); });
  connect(LbGetCode_, &QLabel::linkActivated, this, [this] { logic_.GetCodeClick(edtRealName_->text()); });
  connect(post, &QPushButton::clicked, this,
          [this] { logic_.PostClick(EdCode_->text(), edtRealName_->text()); });
  // Paired with the Unsubscribe in the destructor.
  if (TMyApplication* app = TMyApplication::Instance()) app->Subscribe(this, &TFrmChangeRealname::AppNotify);
  Show();
}

TFrmChangeRealname::~TFrmChangeRealname() {
  if (TMyApplication* app = TMyApplication::Instance())
    app->Unsubscribe(this, &TFrmChangeRealname::AppNotify);
}

void TFrmChangeRealname::Show() {
  TFrmCodeWindow::Show();
  const bool bound = HasBoundMobile(ProgramUser().Mobile);
  // The phone line is HTML-escaped before it goes into the anchor, so its text cannot break the
  // link markup.
  LbPhone_->setText(QStringLiteral("<a href=\"bind\">") + TCodeWindowLogic::PhoneLine().toHtmlEscaped() +
                    QStringLiteral("</a>"));
  LbPhone_->setToolTip(bound ? QStringLiteral("解绑手机") : QStringLiteral("绑定手机"));
  LbPhone_->adjustSize();
}

void TFrmChangeRealname::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Focus lands on the code box every time the window is shown, not only when it is created.
  EdCode_->setFocus();
}

void TFrmChangeRealname::AppNotify(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
  // A change of the bound number refreshes the number and its tooltip while the window is open.
  if (type == mmtUserMobileChanged) Show();
}

TFrmResetPaypassword* OpenResetPaypassword() {
  static QPointer<TFrmResetPaypassword> window;
  // An already open window is reset before it is shown again; a newly made one starts with
  // codesSent_ at 0 from its member initializer.
  if (window) window->Logic().Reset();
  return ShowSingleWindow(window);
}

TFrmChangeRealname* OpenChangeRealname() {
  static QPointer<TFrmChangeRealname> window;
  return ShowSingleWindow(window);
}

void OpenChangeRealnameFromMenu() {
  // The menu checks the binding first, because OpenChangeRealname itself opens the window without
  // this check.
  if (!HasBoundMobile(ProgramUser().Mobile)) {
    WarningBox(QStringLiteral("您还未绑定手机，无法修改真实姓名！"));
    return;
  }
  OpenChangeRealname();
}

}  // namespace lumora
