/*
 * Builds the sign-up dialog and carries out one registration. SignUp checks the boxes with
 * CheckSignUp, then locks the dialog and hands copies of the account and password to a worker
 * through RunAsync. Finished runs afterwards on this dialog: it unlocks it and either shows the
 * error or stores the new account name in the program's user record and accepts. RunSignUp reports
 * that acceptance, and the login dialog uses it to fill in its account box.
 */
#include "forms/login/frmsignup.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/files.h"
#include "common/platform/accountstate.h"
#include "common/platform/userinfo.h"
#include "common/settings/settings.h"
#include "common/text/codepage.h"
#include "system/shell.h"

namespace lumora {

namespace {

// The caption is HTML-escaped, so a site address containing & or < shows as written inside the
// link. The href is a dummy; the caller's linkActivated handler does the opening.
QLabel* Link(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
  auto* label =
      new QLabel(QStringLiteral("<a href=\"#\">") + caption.toHtmlEscaped() + QStringLiteral("</a>"), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  label->setToolTip(hint);
  return label;
}

// Navy hint text shown beside a box.
QLabel* Note(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color: navy;"));
  return label;
}

}  // namespace

TFrmSignUp::TFrmSignUp(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("注册账号"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  edtUsername_ = new QLineEdit(this);
  edtUsername_->setObjectName(QStringLiteral("edtUsername"));
  edtPassword_ = new QLineEdit(this);
  edtPassword_->setObjectName(QStringLiteral("edtPassword"));
  edtPassword_->setEchoMode(QLineEdit::Password);
  edtRepeatPassword_ = new QLineEdit(this);
  edtRepeatPassword_->setObjectName(QStringLiteral("edtRepeatPassword"));
  edtRepeatPassword_->setEchoMode(QLineEdit::Password);
  grid->addWidget(new QLabel(QStringLiteral("E-Mail(帐号)："), this), 0, 0, Qt::AlignRight);
  grid->addWidget(edtUsername_, 0, 1);
  grid->addWidget(Note(this, QStringLiteral("不得超过35个字符")), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("登录密码："), this), 1, 0, Qt::AlignRight);
  grid->addWidget(edtPassword_, 1, 1);
  grid->addWidget(Note(this, QStringLiteral("6~16位(区分大小写)")), 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("重复登录密码："), this), 2, 0, Qt::AlignRight);
  grid->addWidget(edtRepeatPassword_, 2, 1);
  layout->addLayout(grid);

  auto* agree = new QHBoxLayout;
  chkAgree_ = new QCheckBox(QStringLiteral("我已阅读并同意"), this);
  chkAgree_->setObjectName(QStringLiteral("chkAgree"));
  // Checked at the start, so the register button begins enabled; unchecking disables it through
  // the connection below.
  chkAgree_->setChecked(true);
  lblProtocol_ = Link(this, "lblProtocol", QStringLiteral("用户协议"), QStringLiteral("点此查看用户协议"));
  btnSignup_ = new QPushButton(QStringLiteral("注册"), this);
  btnSignup_->setObjectName(QStringLiteral("btnSignup"));
  // As the default button, it is clicked by Enter in any box.
  btnSignup_->setDefault(true);
  agree->addWidget(chkAgree_);
  agree->addWidget(lblProtocol_);
  agree->addStretch(1);
  agree->addWidget(btnSignup_);
  layout->addLayout(agree);

  // Read once: the link shows this address and opens the same value even if the setting changes
  // later.
  const QString site = ProgramSettings().ReadString(TSetting::WebSiteURL);
  auto* bottom = new QHBoxLayout;
  lblWebSignUp_ = Link(this, "lblWebSignUp", site, QStringLiteral("点此到网页版注册"));
  bottom->addWidget(new QLabel(QStringLiteral("若注册失败，请点击"), this));
  bottom->addWidget(lblWebSignUp_);
  bottom->addWidget(new QLabel(QStringLiteral("进行注册！"), this));
  bottom->addStretch(1);
  layout->addLayout(bottom);

  connect(chkAgree_, &QCheckBox::toggled, btnSignup_, &QPushButton::setEnabled);
  connect(btnSignup_, &QPushButton::clicked, this, &TFrmSignUp::SignUp);
  connect(lblProtocol_, &QLabel::linkActivated, this,
          [] { sys::OpenWebAddress(ProgramSettings().ReadString(TSetting::UserAgreementURL)); });
  connect(lblWebSignUp_, &QLabel::linkActivated, this, [site] { sys::OpenWebAddress(site); });

  resize(571, 189);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TFrmSignUp::~TFrmSignUp() {
  for (QLineEdit* box : {edtPassword_, edtRepeatPassword_}) box->clear();
}

// While a request is in flight, Escape and the close button do nothing, so the dialog is still
// open when Finished runs.
void TFrmSignUp::reject() {
  if (!sending_) QDialog::reject();
}

QLineEdit* TFrmSignUp::Box(TSignUpField field) const {
  switch (field) {
    case TSignUpField::Account:
      return edtUsername_;
    case TSignUpField::Password:
      return edtPassword_;
    case TSignUpField::Repeat:
      return edtRepeatPassword_;
  }
  // Reached only for a value outside the enum; the account box then takes the focus.
  return edtUsername_;
}

void TFrmSignUp::SetLocked(bool locked) {
  sending_ = locked;
  // Unlocking re-enables the button only when the agreement is still checked.
  btnSignup_->setEnabled(!locked && chkAgree_->isChecked());
  for (QLineEdit* box : {edtUsername_, edtPassword_, edtRepeatPassword_}) box->setReadOnly(locked);
}

void TFrmSignUp::SignUp() {
  // A second click during a request is ignored.
  if (sending_) return;
  const QString account = edtUsername_->text().trimmed();
  QString password = edtPassword_->text().trimmed();
  QString repeat = edtRepeatPassword_->text().trimmed();
  const std::optional<TSignUpRefusal> refusal =
      CheckSignUp(account, password, repeat, ReservedAccountSuffixes());
  // The repeat is needed only for the check and is wiped on both paths.
  WipeText(repeat);
  if (refusal) {
    WipeText(password);
    WarningBox(refusal->message);
    // Each refusal names the box to fix, and that box takes the focus.
    Box(refusal->field)->setFocus();
    return;
  }
  TMyApplication* app = TMyApplication::Instance();
  // Without an application object nothing is sent and the dialog stays unlocked.
  if (!app) return;
  SetLocked(true);
  // Kept on the dialog rather than in the request, for Finished to store and show.
  account_ = account;
  // The worker gets copies; they are wiped when it is done.
  struct TRequest {
    QByteArray account;
    QByteArray password;
    bool ok = false;
    QString message;
    ~TRequest() { WipeText(password); }
  };
  auto request = std::make_shared<TRequest>();
  request->account = account.toUtf8();
  // Converted to system-codepage bytes for the call; the QString copy is then wiped.
  request->password = WideToSys(password);
  WipeText(password);
  app->RunAsync(
      this,
      [request](TMyAnonymousThread&) {
        request->ok = RunSignUpCall(request->account, request->password, request->message);
        // Wiped as soon as the call returns; the TRequest destructor wipes it again when the last
        // holder lets go.
        WipeText(request->password);
      },
      [this, request](TMyAnonymousThread&) { Finished(request->ok, request->message); });
}

void TFrmSignUp::Finished(bool ok, const QString& message) {
  // Unlocked first, so after an error the boxes can be edited and the button used again.
  SetLocked(false);
  if (!ok) {
    ErrorBox(message);
    return;
  }
  // The login dialog reads this name back after RunSignUp returns true.
  ProgramUser().UserName = account_.toUtf8();
  InfoBox(QStringLiteral("账号“") + account_ + QStringLiteral("”注册成功！"));
  accept();
}

bool RunSignUp(QWidget* parent) {
  // On the stack and modal; the result is taken from the exec value.
  TFrmSignUp dialog(parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace lumora
