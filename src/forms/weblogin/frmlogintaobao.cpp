/*
 * A dialog that is a view over TLoginTaobaoLogic, with widgets placed at fixed positions. Build
 * places the controls and forwards user input to the logic. Changed makes ShowLogicState rewrite
 * every control while showing_ is set, and the combo, checkbox and tab handlers ignore changes
 * during that time, so the view's own writes are not fed back as input. At the first show the
 * logic is opened with the nicks, then the state is shown. FitHeight sizes the dialog by whether
 * the check-code row is visible, and Accepted and Rejected close the dialog.
 */
#include "forms/weblogin/frmlogintaobao.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>

#include "forms/small/frmwebbrowser.h"

namespace lumora {

namespace {

// The width in pixels of both the tab widget and the dialog.
constexpr int kClientWidth = 275;
// The gap under the login button that FitHeight adds to the height.
constexpr int kBelowLoginButton = 22;

bool IsEnterKey(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The label sits 3 px lower so its 18 px text lines up with a 22 px field placed at the same y.
QLabel* FieldLabel(QWidget* parent, const QString& text, int y) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(14, y + 3, 60, 18);
  return label;
}

}  // namespace

// logic_ has the dialog as its Qt parent, so it is deleted together with the dialog.
TFrmLoginTaobao::TFrmLoginTaobao(TLoginSessionPtr session, const QStringList& nicks,
                                 TTaobaoLoginServices services, TTaobaoLoginParam& result, QWidget* parent,
                                 TTaobaoLoginHosts hosts)
    : QDialog(parent),
      logic_(new TLoginTaobaoLogic(std::move(session), std::move(hosts), std::move(services), result, this)),
      nicks_(nicks) {
  setWindowTitle(QString::fromUtf16(kTaobaoLoginCaption));
  // A fixed-size dialog whose only title-bar button is the close button.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
  Build();
  connect(logic_, &TLoginTaobaoLogic::Changed, this, &TFrmLoginTaobao::ShowLogicState);
  connect(logic_, &TLoginTaobaoLogic::FocusWanted, this, &TFrmLoginTaobao::FocusField);
  connect(logic_, &TLoginTaobaoLogic::Accepted, this, &QDialog::accept);
  connect(logic_, &TLoginTaobaoLogic::Rejected, this, &QDialog::reject);
}

TFrmLoginTaobao::~TFrmLoginTaobao() = default;

void TFrmLoginTaobao::Build() {
  pageControl_ = new QTabWidget(this);
  pageControl_->setObjectName(QStringLiteral("PageControl1"));

  tsNormal_ = new QWidget;
  FieldLabel(tsNormal_, QStringLiteral("用户名："), 10);
  cbbNick_ = new QComboBox(tsNormal_);
  cbbNick_->setGeometry(78, 10, 170, 22);
  FieldLabel(tsNormal_, QStringLiteral("密  码："), 38);
  edtPassword_ = new QLineEdit(tsNormal_);
  edtPassword_->setEchoMode(QLineEdit::Password);
  edtPassword_->setGeometry(78, 38, 170, 22);
  lblCheckCode_ = FieldLabel(tsNormal_, QStringLiteral("验证码："), 66);
  edtCheckCode_ = new QLineEdit(tsNormal_);
  edtCheckCode_->setGeometry(78, 66, 70, 22);
  imgCheckCode_ = new QLabel(tsNormal_);
  imgCheckCode_->setGeometry(154, 62, 94, 30);
  imgCheckCode_->setToolTip(QStringLiteral("点此刷新验证码"));
  imgCheckCode_->setCursor(Qt::PointingHandCursor);
  imgCheckCode_->installEventFilter(this);
  chkRemember_ = new QCheckBox(QStringLiteral("记住密码"), tsNormal_);
  btnLogin_ = new QPushButton(QStringLiteral("登  录"), tsNormal_);
  pageControl_->addTab(tsNormal_, QStringLiteral("普通登录"));

  tsQuick_ = new QWidget;
  lvQuick_ = new QListWidget(tsQuick_);
  lvQuick_->setGeometry(8, 8, 250, 80);
  lblNoChatClient_ = new QLabel(QString::fromUtf16(kNoChatClient), tsQuick_);
  lblNoChatClient_->setGeometry(8, 92, 250, 18);
  pageControl_->addTab(tsQuick_, QStringLiteral("快速登录"));

  tsOneKey_ = new QWidget;
  btnOneKey_ = new QCommandLinkButton(tsOneKey_);
  btnOneKey_->setGeometry(8, 8, 250, 60);
  pageControl_->addTab(tsOneKey_, QStringLiteral("快速登录"));

  cbbNick_->installEventFilter(this);
  edtPassword_->installEventFilter(this);
  edtCheckCode_->installEventFilter(this);

  // currentTextChanged fires for a choice from the list and for typing; NickIsList decides which
  // of the two the logic is told.
  connect(cbbNick_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    if (showing_) return;
    if (logic_->NickIsList())
      logic_->NickChosen(text);
    else
      logic_->NickEdited(text);
  });
  connect(edtPassword_, &QLineEdit::textEdited, logic_, &TLoginTaobaoLogic::PasswordEdited);
  connect(edtCheckCode_, &QLineEdit::textEdited, logic_, &TLoginTaobaoLogic::CheckCodeEdited);
  // While ShowLogicState writes the state, toggling the checkbox must not go back to the logic.
  connect(chkRemember_, &QCheckBox::toggled, this, [this](bool on) {
    if (!showing_) logic_->SetRemember(on);
  });
  connect(btnLogin_, &QPushButton::clicked, logic_, &TLoginTaobaoLogic::Login);
  connect(lvQuick_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { logic_->QuickLogin(item->text()); });
  connect(btnOneKey_, &QCommandLinkButton::clicked, this, [this] { logic_->QuickLogin(logic_->Nick()); });
  // Index 0 maps to Normal, 1 to QuickList, and anything else to OneKey. Changes made by
  // ShowLogicState are skipped.
  connect(pageControl_, &QTabWidget::currentChanged, this, [this](int index) {
    if (showing_) return;
    const auto tab = index == 0   ? TLoginTaobaoLogic::TTab::Normal
                     : index == 1 ? TLoginTaobaoLogic::TTab::QuickList
                                  : TLoginTaobaoLogic::TTab::OneKey;
    logic_->TabSelected(tab);
  });
}

void TFrmLoginTaobao::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (opened_) return;
  opened_ = true;
  // The dialog is centred before Open, so it appears in place however long Open takes.
  CentreOnMainWindow(*this);
  logic_->Open(nicks_);
  ShowLogicState();
  // Typing goes to the dialog at once, also when another window had the keyboard.
  raise();
  activateWindow();
}

bool TFrmLoginTaobao::eventFilter(QObject* watched, QEvent* event) {
  // The click is consumed, so the label does nothing else with it.
  if (watched == imgCheckCode_ && event->type() == QEvent::MouseButtonRelease) {
    logic_->CaptchaClicked();
    return true;
  }
  // FocusOut is passed on after notifying the logic, so the combo still handles leaving the field
  // itself.
  if (watched == cbbNick_ && event->type() == QEvent::FocusOut) logic_->NickLeft();
  if (IsEnterKey(event)) {
    if (watched == cbbNick_) logic_->NickReturnPressed();
    if (watched == edtPassword_) logic_->PasswordReturnPressed();
    if (watched == edtCheckCode_) logic_->CheckCodeReturnPressed();
    // Return and Enter in these three fields are consumed, so neither the field nor the dialog's
    // default button acts on them.
    return watched == cbbNick_ || watched == edtPassword_ || watched == edtCheckCode_;
  }
  return QDialog::eventFilter(watched, event);
}

void TFrmLoginTaobao::ShowLogicState() {
  // showing_ is restored to its earlier value on every exit, so a nested call made during the
  // update stays guarded too.
  const QScopedValueRollback guard(showing_, true);
  const TLoginTaobaoLogic& logic = *logic_;
  // Rebuilt when editability is wrong for the mode or the item count differs. For example,
  // NickIsList true with an editable combo gives true == true, so the combo is rebuilt as a plain
  // list.
  if (cbbNick_->isEditable() == logic.NickIsList() || cbbNick_->count() != logic.Candidates().size()) {
    cbbNick_->clear();
    cbbNick_->setEditable(!logic.NickIsList());
    cbbNick_->addItems(logic.Candidates());
  }
  // In list mode findText gives -1 when the nick is not among the items, which leaves nothing
  // selected.
  if (cbbNick_->currentText() != logic.Nick()) {
    if (logic.NickIsList())
      cbbNick_->setCurrentIndex(cbbNick_->findText(logic.Nick()));
    else
      cbbNick_->setEditText(logic.Nick());
  }
  if (edtPassword_->text() != logic.Password()) edtPassword_->setText(logic.Password());
  if (edtCheckCode_->text() != logic.CheckCode()) edtCheckCode_->setText(logic.CheckCode());
  chkRemember_->setChecked(logic.Remember());

  const bool codeRow = logic.CheckCodeShown();
  lblCheckCode_->setVisible(codeRow);
  edtCheckCode_->setVisible(codeRow);
  imgCheckCode_->setVisible(codeRow);
  // An empty or unreadable picture clears the label instead of leaving an old check code visible.
  QImage picture;
  if (codeRow && picture.loadFromData(logic.CaptchaImage()))
    imgCheckCode_->setPixmap(QPixmap::fromImage(picture));
  else
    imgCheckCode_->clear();

  pageControl_->setTabVisible(1, logic.QuickListShown());
  pageControl_->setTabVisible(2, logic.OneKeyShown());
  lvQuick_->clear();
  lvQuick_->addItems(logic.QuickUsers());
  lblNoChatClient_->setVisible(logic.QuickUsers().isEmpty());
  btnOneKey_->setText(logic.Nick());
  btnOneKey_->setDescription(logic.OneKeyHint());
  btnOneKey_->setEnabled(logic.OneKeyEnabled());
  const int tab = logic.Tab() == TLoginTaobaoLogic::TTab::Normal      ? 0
                  : logic.Tab() == TLoginTaobaoLogic::TTab::QuickList ? 1
                                                                      : 2;
  pageControl_->setCurrentIndex(tab);

  // The whole tab widget is disabled while the logic is busy, but the nick and the login button
  // only while it is preparing.
  pageControl_->setEnabled(!logic.Busy());
  cbbNick_->setEnabled(!logic.Preparing());
  btnLogin_->setEnabled(!logic.Preparing());
  FitHeight();
}

// isVisible needs the field, its tab and the dialog all shown. For example, with a 24 px tab bar
// the height is 24+68+26+22+8 = 148 when the row is hidden, and 24+96+26+22+8 = 176 when it is
// visible.
void TFrmLoginTaobao::FitHeight() {
  const int rowsEnd = edtCheckCode_->isVisible() ? 96 : 68;
  chkRemember_->setGeometry(14, rowsEnd, 100, 20);
  btnLogin_->setGeometry(168, rowsEnd, 80, 26);
  // Uses 24 px when no tab bar is available.
  const int tabBar = pageControl_->tabBar() ? pageControl_->tabBar()->sizeHint().height() : 24;
  const int height = tabBar + rowsEnd + 26 + kBelowLoginButton + 8;
  pageControl_->setGeometry(0, 0, kClientWidth, height);
  // A fixed size equal to the tab widget keeps the user from resizing the dialog.
  setFixedSize(kClientWidth, height);
}

// Moves the keyboard focus to the field the logic names.
void TFrmLoginTaobao::FocusField(TLoginTaobaoLogic::TField field) {
  switch (field) {
    case TLoginTaobaoLogic::TField::Nick:
      cbbNick_->setFocus();
      break;
    case TLoginTaobaoLogic::TField::Password:
      edtPassword_->setFocus();
      break;
    case TLoginTaobaoLogic::TField::CheckCode:
      edtCheckCode_->setFocus();
      break;
  }
}

}  // namespace lumora
