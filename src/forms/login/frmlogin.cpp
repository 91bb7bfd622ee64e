/*
 * Builds the borderless login window, with fixed positions over its background picture, and binds
 * it to a TLoginLogic that holds the state. The flow is one loop: edits, focus moves and Enter
 * presses reach the logic through signal lambdas and eventFilter, the logic emits Changed, and
 * ShowLogicState writes the state back into the controls. showing_ is set around each write so the
 * change signals it causes are not taken as the user's edits. The sign-up, recovery and
 * security-card dialogs are reached through replaceable runner functions.
 */
#include "forms/login/frmlogin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScreen>

#include "common/platform/accountstate.h"
#include "common/platform/userinfo.h"
#include "common/settings/settings.h"
#include "forms/controls/framelesswindow.h"
#include "forms/controls/skins.h"
#include "forms/controls/uifont.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/controls/uipicture.h"
#include "forms/login/frmfindpassword.h"
#include "forms/login/frmsignup.h"
#include "forms/login/loginlogic.h"
#include "forms/security/frmsafecardcheck.h"
#include "forms/update/frmautoupdate.h"
#include "system/shell.h"

namespace lumora {

namespace {

// Placeholder text is drawn grey; real text is drawn black.
const QColor kPlaceholderColour(192, 192, 192);  // silver
const QColor kTextColour(0, 0, 0);

// Skips setPalette when the text colour is already right, so repeated redraws do not post palette
// changes.
void SetTextColour(QWidget* box, const QColor& colour) {
  QPalette palette = box->palette();
  if (palette.color(QPalette::Text) == colour) return;
  palette.setColor(QPalette::Text, colour);
  box->setPalette(palette);
}

// Return on the main keys and Enter on the keypad both count.
bool IsEnterKey(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Focus that moves between the dialog's own controls; a popup list or another window taking
// the focus for a moment does not count as leaving a box.
bool IsOwnFocusMove(const QEvent* event) {
  // Tab, mouse and OtherFocusReason moves all count; only popup and window-activation reasons are
  // excluded.
  const auto reason = static_cast<const QFocusEvent*>(event)->reason();
  return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

// The button takes the size of its picture and sits at an absolute position, because the window
// has no layout.
TUiImageButton* PictureButton(QWidget* parent, const char* name, const QString& stem, QPoint at) {
  auto* button = new TUiImageButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->SetShowCaption(false);
  LoadWindowButtonPictures(*button, stem);
  button->SetAutoSize(true);
  button->move(at);
  button->resize(button->Picture().Size());
  return button;
}

// The link colour is set for both the active and the inactive group, so it stays blue when the
// window loses focus; adjustSize fits the label to its caption.
QLabel* LinkLabel(QWidget* parent, const char* name, const QString& caption, QPoint at) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Active, QPalette::WindowText, QColor(0, 102, 204));
  palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0, 102, 204));
  label->setPalette(palette);
  label->setCursor(Qt::PointingHandCursor);
  label->move(at);
  label->adjustSize();
  return label;
}

}  // namespace

// Delegates with the program's user record as the user to sign in.
TFrmLogin::TFrmLogin(QWidget* parent) : TFrmLogin(ProgramUser(), parent) {}

TFrmLogin::TFrmLogin(TUserInfo& user, QWidget* parent)
    : QDialog(parent,
              Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint),
      logic_(new TLoginLogic(user, this)) {
  setObjectName(QStringLiteral("FrmLogin"));
  setWindowTitle(QStringLiteral("Lumora登录"));
  setFont(WindowFont());
  // Clicking the background takes the focus out of the boxes, as on any window.
  setFocusPolicy(Qt::ClickFocus);
  // Build runs first, because the frameless helper and the connections below need the controls.
  Build();
  // Without a title bar the window is moved by any part that is not a control.
  new TFramelessWindow(this, {});

  logic_->OfferUpdate = [this](const TVersionData& data) { lumora::OfferUpdate(data, this); };
  // Captures user by reference, so user must outlive this dialog and its logic.
  logic_->CheckSecurityCard = [&user] { return SafeCardCheckRunner()(user); };
  logic_->Create();
  {
    // Filling an editable combo box changes its edit text; the guard keeps those signals away from
    // AccountEdited.
    QScopedValueRollback guard(showing_, true);
    cbbUsername_->addItems(logic_->Accounts());
  }
  // The initial state is shown before the connections exist, so nothing here counts as a user
  // edit.
  ShowLogicState();

  connect(logic_, &TLoginLogic::Changed, this, &TFrmLogin::ShowLogicState);
  connect(logic_, &TLoginLogic::FocusWanted, this,
          [this](TLoginLogic::TField field) { FocusField(static_cast<int>(field)); });
  connect(logic_, &TLoginLogic::Accepted, this, &QDialog::accept);
  connect(cbbUsername_, &QComboBox::editTextChanged, this, [this](const QString& text) {
    // Each user-edit signal is dropped while showing_ is set, which breaks the loop from
    // ShowLogicState through the signal and the logic back to Changed.
    if (!showing_) logic_->AccountEdited(text);
  });
  connect(edtPassword_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!showing_) logic_->PasswordEdited(text);
  });
  connect(chkRememberPassword_, &QCheckBox::toggled, this, [this](bool on) {
    if (!showing_) logic_->SetRememberPassword(on);
  });
  connect(btnLogin_, &TUiImageButton::Clicked, logic_, &TLoginLogic::Login);
  connect(btnMinimize_, &TUiImageButton::Clicked, this, &QWidget::showMinimized);
  // Closing rejects the dialog, so RunLogin returns false.
  connect(btnClose_, &TUiImageButton::Clicked, this, &QDialog::reject);
}

TFrmLogin::~TFrmLogin() = default;

void TFrmLogin::Build() {
  TUiPicture background;
  LoadWindowPicture(background, QStringLiteral("login/background.png"));
  // Without a background picture the window falls back to 470 × 335.
  const QSize size = background.IsEmpty() ? QSize(470, 335) : background.Size();
  setFixedSize(size);

  Image1_ = new QLabel(this);
  Image1_->setObjectName(QStringLiteral("Image1"));
  Image1_->setGeometry(0, 0, size.width(), size.height());
  Image1_->setScaledContents(true);
  Image1_->setPixmap(background.Pixmap());

  cbbUsername_ = new QComboBox(this);
  cbbUsername_->setObjectName(QStringLiteral("cbbUsername"));
  cbbUsername_->setEditable(true);
  // NoInsert keeps typed accounts out of the list; the list comes only from the logic's Accounts.
  cbbUsername_->setInsertPolicy(QComboBox::NoInsert);
  cbbUsername_->setGeometry(107, 196, 230, 20);
  // The combo box takes the focus and the keys for its edit line.
  cbbUsername_->installEventFilter(this);

  edtPassword_ = new QLineEdit(this);
  edtPassword_->setObjectName(QStringLiteral("edtPassword"));
  edtPassword_->setGeometry(107, 223, 230, 20);
  edtPassword_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  edtPassword_->installEventFilter(this);

  // A white base for both boxes, whatever the style provides.
  for (QWidget* box : {static_cast<QWidget*>(cbbUsername_), static_cast<QWidget*>(edtPassword_)}) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Qt::white);
    box->setPalette(palette);
  }

  chkRememberPassword_ = new QCheckBox(QStringLiteral("记住密码"), this);
  chkRememberPassword_->setObjectName(QStringLiteral("chkRememberPassword"));
  chkRememberPassword_->move(106, 250);
  chkRememberPassword_->adjustSize();

  btnLogin_ = PictureButton(this, "btnLogin", QStringLiteral("login/button"), {160, 284});
  btnMinimize_ = PictureButton(this, "btnMinimize", QStringLiteral("login/minimize"), {408, 1});
  btnClose_ = PictureButton(this, "btnClose", QStringLiteral("login/close"), {440, 1});
  btnMinimize_->setToolTip(QStringLiteral("最小化"));
  btnClose_->setToolTip(QStringLiteral("关闭"));

  lblSignup_ = LinkLabel(this, "lblSignup", QStringLiteral("注册账号"), {345, 201});
  lblResetPassword_ = LinkLabel(this, "lblResetPassword", QStringLiteral("找回密码"), {345, 228});
  // The link captions are plain labels; their clicks arrive through eventFilter.
  for (QLabel* link : {lblSignup_, lblResetPassword_}) link->installEventFilter(this);

  // Over the "访问官方网站" of the background picture.
  Label1a_ = new QLabel(this);
  Label1a_->setObjectName(QStringLiteral("Label1a"));
  Label1a_->setGeometry(282, 96, 95, 12);
  Label1a_->setAttribute(Qt::WA_TranslucentBackground);
  Label1a_->setCursor(Qt::PointingHandCursor);
  Label1a_->setToolTip(QStringLiteral("访问官方网站"));
  Label1a_->installEventFilter(this);

  // Tab moves from account to password to the remember box; the picture buttons are not in the
  // chain.
  setTabOrder(cbbUsername_, edtPassword_);
  setTabOrder(edtPassword_, chkRememberPassword_);
}

void TFrmLogin::ShowLogicState() {
  // Held for the whole method, so the change signal of every setter below is ignored.
  QScopedValueRollback guard(showing_, true);
  const TLoginLogic& logic = *logic_;

  const QString account = logic.AccountDisplay();
  // Set only when different, so an unchanged value causes no redundant signal.
  if (cbbUsername_->currentText() != account) cbbUsername_->setEditText(account);
  SetTextColour(cbbUsername_->lineEdit(), logic.AccountPlaceholder() ? kPlaceholderColour : kTextColour);

  // While a placeholder shows, the box echoes normally so the grey hint is readable. Echo mode is
  // set before the text.
  edtPassword_->setEchoMode(logic.PasswordPlaceholder() ? QLineEdit::Normal : QLineEdit::Password);
  const QString password = logic.PasswordDisplay();
  if (edtPassword_->text() != password) edtPassword_->setText(password);
  SetTextColour(edtPassword_, logic.PasswordPlaceholder() ? kPlaceholderColour : kTextColour);

  chkRememberPassword_->setChecked(logic.RememberPassword());
  // While busy, the account box is disabled but the password box is only read-only.
  btnLogin_->setEnabled(!logic.Busy());
  cbbUsername_->setEnabled(!logic.Busy());
  edtPassword_->setReadOnly(logic.Busy());
}

// Any field other than Account sends the focus to the password box.
void TFrmLogin::FocusField(int field) {
  if (field == static_cast<int>(TLoginLogic::TField::Account)) {
    cbbUsername_->setFocus(Qt::OtherFocusReason);
  } else {
    edtPassword_->setFocus(Qt::OtherFocusReason);
  }
}

void TFrmLogin::showEvent(QShowEvent* event) {
  // Centres only on the first show, so a window restored from minimised keeps its place.
  if (!centred_) {
    centred_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
  }
  QDialog::showEvent(event);
  // The user can type at once: into the password box when an account is filled in (a saved
  // password of more than 5 characters included), else into the account box. The box is
  // entered here, its placeholder cleared, because a window manager hands the focus over
  // only when it activates the window, and that focus move is not the user's.
  if (logic_->FocusPasswordAtShow() || !logic_->AccountPlaceholder()) {
    logic_->PasswordEntered();
    edtPassword_->setFocus(Qt::OtherFocusReason);
  } else {
    logic_->AccountEntered();
    cbbUsername_->setFocus(Qt::OtherFocusReason);
  }
}

void TFrmLogin::keyPressEvent(QKeyEvent* event) {
  // Escape takes the close button's way, never a path of its own.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Emitting the button's signal reaches reject through the connection made in the constructor.
    emit btnClose_->Clicked();
    return;
  }
  // Every other key, including Escape with modifiers, gets the dialog's default handling.
  QDialog::keyPressEvent(event);
}

bool TFrmLogin::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cbbUsername_) {
    if (event->type() == QEvent::FocusIn && IsOwnFocusMove(event)) {
      logic_->AccountEntered();
    } else if (event->type() == QEvent::FocusOut && IsOwnFocusMove(event)) {
      logic_->AccountLeft();
    } else if (IsEnterKey(event)) {
      // Enter is consumed so the dialog's default-button handling does not also act on it.
      logic_->AccountReturnPressed();
      return true;
    }
  } else if (watched == edtPassword_) {
    if (event->type() == QEvent::FocusIn && IsOwnFocusMove(event)) {
      logic_->PasswordEntered();
    } else if (event->type() == QEvent::FocusOut && IsOwnFocusMove(event)) {
      logic_->PasswordLeft();
    } else if (IsEnterKey(event)) {
      logic_->PasswordReturnPressed();
      return true;
    }
  } else if (watched == Label1a_ && event->type() == QEvent::MouseButtonRelease &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    sys::OpenWebAddress(ProgramSettings().ReadString(TSetting::WebSiteURL));
    return true;
  } else if (watched == lblSignup_ && event->type() == QEvent::MouseButtonRelease) {
    SignUpClick();
    return true;
  } else if (watched == lblResetPassword_ && event->type() == QEvent::MouseButtonRelease) {
    // While the logic is busy the click is swallowed and no dialog opens.
    if (!logic_->Busy()) FindPasswordRunner()();
    return true;
  }
  // Everything not consumed above, including focus events, also gets the default handling.
  return QDialog::eventFilter(watched, event);
}

void TFrmLogin::SignUpClick() {
  // Nothing happens while busy or when the sign-up dialog was not accepted.
  if (logic_->Busy() || !SignUpRunner()()) return;
  // The new account in the account box, the password box empty.
  logic_->AccountEdited(QString::fromUtf8(ProgramUser().UserName));
  // The dialog is not active again yet when the sign-up's window has just closed: the focus
  // arrives with the activation, which the box does not count as entering it.
  edtPassword_->setFocus(Qt::OtherFocusReason);
  logic_->PasswordEntered();
}

// Each runner is a function-local static made on first use; a replacement assigned through the
// returned reference lasts for the rest of the process.
std::function<bool(const TUserInfo& user)>& SafeCardCheckRunner() {
  static std::function<bool(const TUserInfo&)> runner = [](const TUserInfo& user) {
    return RunSafeCardCheck(user);
  };
  return runner;
}

std::function<void()>& FindPasswordRunner() {
  static std::function<void()> runner = [] { RunFindPassword(); };
  return runner;
}

std::function<bool()>& SignUpRunner() {
  static std::function<bool()> runner = [] { return RunSignUp(); };
  return runner;
}

bool RunLogin() {
  // On the heap with WA_DeleteOnClose: exec deletes the dialog before it returns, so only its
  // return value is used.
  auto* dialog = new TFrmLogin();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  return dialog->exec() == QDialog::Accepted;
}

}  // namespace lumora
