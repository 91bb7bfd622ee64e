/*
 * A dialog that is only a view over TPaipaiLoginLogic. Build creates three tabs and forwards every
 * edit, click and key to the logic. The logic answers through signals: Changed makes Mirror copy
 * its whole state back into the controls, FocusWanted and Warning move the focus, and Accepted
 * closes the dialog. Mirror blocks the signals of the combo box, the tabs and the checkbox while
 * it writes, so its own updates are not sent back as user input. PaipaiSignIn shows the dialog
 * modally and builds a session from an accepted one.
 */
#include "forms/weblogin/frmloginpaipai.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/msgbox.h"
#include "forms/weblogin/taobaosignin.h"

namespace lumora {

// logic_ is a member, so it exists before Build wires the controls to it. The final Mirror fills
// the controls before the first show.
TFrmLoginPaipai::TFrmLoginPaipai(TLoginSessionPtr session, const QStringList& candidates, QWidget* parent)
    : QDialog(parent), logic_(std::move(session), candidates, this) {
  setWindowTitle(QStringLiteral("拍拍登录"));
  Build();
  connect(&logic_, &TPaipaiLoginLogic::Changed, this, &TFrmLoginPaipai::Mirror);
  connect(&logic_, &TPaipaiLoginLogic::FocusWanted, this, &TFrmLoginPaipai::Focus);
  // The modal box comes first, so the focus is set only after the user has closed it.
  connect(&logic_, &TPaipaiLoginLogic::Warning, this,
          [this](const QString& message, TPaipaiLoginLogic::TField field) {
            WarningBox(message);
            Focus(field);
          });
  connect(&logic_, &TPaipaiLoginLogic::Error, this, [](const QString& message) { ErrorBox(message); });
  connect(&logic_, &TPaipaiLoginLogic::Accepted, this, &QDialog::accept);
  Mirror();
}

// The tab order 0 normal, 1 list, 2 one-key is relied on by the currentChanged handler and by
// Mirror; keep addTab in this order.
void TFrmLoginPaipai::Build() {
  pageControl_ = new QTabWidget(this);
  pageControl_->setObjectName(QStringLiteral("pageControl"));

  tabNormal_ = new QWidget;
  auto* grid = new QGridLayout(tabNormal_);
  cbbUsername_ = new QComboBox;
  cbbUsername_->setObjectName(QStringLiteral("cbbUsername"));
  edtPassword_ = new QLineEdit;
  edtPassword_->setObjectName(QStringLiteral("edtPassword"));
  edtPassword_->setEchoMode(QLineEdit::Password);
  lblCode_ = new QLabel(QStringLiteral("验证码："));
  edtCode_ = new QLineEdit;
  edtCode_->setObjectName(QStringLiteral("edtCode"));
  imgCode_ = new QLabel;
  imgCode_->setObjectName(QStringLiteral("imgCode"));
  imgCode_->setToolTip(QStringLiteral("点此刷新验证码"));
  imgCode_->setCursor(Qt::PointingHandCursor);
  // A QLabel has no click signal, so clicks on the picture reach the logic through eventFilter.
  imgCode_->installEventFilter(this);
  chkRemember_ = new QCheckBox(QStringLiteral("记住密码"));
  chkRemember_->setObjectName(QStringLiteral("chkRemember"));
  btnLogin_ = new QPushButton(QStringLiteral("登  录"));
  btnLogin_->setObjectName(QStringLiteral("btnLogin"));
  // Keeps Return in a field from pressing this button as the dialog's default; Return goes to the
  // logic through returnPressed instead.
  btnLogin_->setAutoDefault(false);
  grid->addWidget(new QLabel(QStringLiteral("用户名：")), 0, 0);
  grid->addWidget(cbbUsername_, 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("密  码：")), 1, 0);
  grid->addWidget(edtPassword_, 1, 1, 1, 2);
  grid->addWidget(lblCode_, 2, 0);
  grid->addWidget(edtCode_, 2, 1);
  grid->addWidget(imgCode_, 2, 2);
  grid->addWidget(chkRemember_, 3, 1);
  grid->addWidget(btnLogin_, 3, 2);
  pageControl_->addTab(tabNormal_, QStringLiteral("普通登录"));

  tabList_ = new QWidget;
  auto* list = new QVBoxLayout(tabList_);
  lvQQ_ = new QTreeWidget;
  lvQQ_->setObjectName(QStringLiteral("lvQQ"));
  lvQQ_->setHeaderLabels({QStringLiteral("QQ号")});
  lvQQ_->setRootIsDecorated(false);
  lblNoQQ_ = new QLabel(QString::fromUtf16(kPaipaiNoQQRunning));
  lblNoQQ_->setObjectName(QStringLiteral("lblNoQQ"));
  // Plain text, so the message is never read as markup.
  lblNoQQ_->setTextFormat(Qt::PlainText);
  lblNoQQ_->setWordWrap(true);
  list->addWidget(lvQQ_);
  list->addWidget(lblNoQQ_);
  pageControl_->addTab(tabList_, QStringLiteral("快速登录"));

  tabOneKey_ = new QWidget;
  auto* oneKey = new QVBoxLayout(tabOneKey_);
  btnOneKey_ = new QCommandLinkButton;
  btnOneKey_->setObjectName(QStringLiteral("btnOneKey"));
  oneKey->addWidget(btnOneKey_);
  // Tabs 1 and 2 share the caption "快速登录", and Mirror shows only one of them at a time.
  pageControl_->addTab(tabOneKey_, QStringLiteral("快速登录"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pageControl_);
  setFixedWidth(275);

  // editTextChanged also fires for changes made in code; Mirror blocks the combo's signals, so its
  // own writes do not come back here.
  connect(cbbUsername_, &QComboBox::editTextChanged, &logic_, &TPaipaiLoginLogic::SetAccount);
  connect(cbbUsername_, &QComboBox::activated, this,
          [this](int index) { logic_.ChooseAccount(cbbUsername_->itemText(index)); });
  cbbUsername_->installEventFilter(this);
  connect(edtPassword_, &QLineEdit::textEdited, &logic_, &TPaipaiLoginLogic::SetPassword);
  connect(edtPassword_, &QLineEdit::returnPressed, &logic_, &TPaipaiLoginLogic::PasswordReturnPressed);
  connect(edtCode_, &QLineEdit::textEdited, &logic_, &TPaipaiLoginLogic::SetCode);
  connect(edtCode_, &QLineEdit::returnPressed, &logic_, &TPaipaiLoginLogic::CodeReturnPressed);
  connect(chkRemember_, &QCheckBox::toggled, &logic_, &TPaipaiLoginLogic::SetRemember);
  connect(btnLogin_, &QPushButton::clicked, &logic_, &TPaipaiLoginLogic::Login);
  // Index 0 maps to Normal, 1 to QuickList, and anything else, including -1, to OneKey. SelectTab
  // runs only for a real change.
  connect(pageControl_, &QTabWidget::currentChanged, this, [this](int index) {
    const auto tab = index == 0   ? TPaipaiLoginLogic::TTab::Normal
                     : index == 1 ? TPaipaiLoginLogic::TTab::QuickList
                                  : TPaipaiLoginLogic::TTab::OneKey;
    if (tab != logic_.Tab()) logic_.SelectTab(tab);
  });
}

void TFrmLoginPaipai::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The logic's Open runs only on the first show, not again when the dialog is shown once more.
  if (opened_) return;
  opened_ = true;
  logic_.Open();
  // Typing goes to the dialog at once, also when another window had the keyboard.
  raise();
  activateWindow();
}

bool TFrmLoginPaipai::eventFilter(QObject* watched, QEvent* event) {
  // Clicks on the picture are ignored while the logic is busy, so no refresh starts in the middle
  // of a request.
  if (watched == imgCode_ && event->type() == QEvent::MouseButtonRelease && !logic_.Busy())
    logic_.CaptchaClicked();
  // The account keys are handled only while the account is freely editable. Return and Enter are
  // consumed, so neither the combo nor the dialog sees them.
  if (watched == cbbUsername_ && logic_.FreeEdit()) {
    if (event->type() == QEvent::FocusOut) logic_.AccountLeft();
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        logic_.AccountReturnPressed();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Copies the logic's state into the controls.
void TFrmLoginPaipai::Mirror() {
  const QSignalBlocker blockCombo(cbbUsername_);
  const QSignalBlocker blockTabs(pageControl_);
  const QSignalBlocker blockRemember(chkRemember_);
  // Clearing the items also clears the current text, so the check below then writes the account
  // back.
  if (cbbUsername_->count() != logic_.Candidates().size()) {
    cbbUsername_->clear();
    cbbUsername_->addItems(logic_.Candidates());
  }
  // In list mode findText gives -1 when the account is not among the items, which leaves nothing
  // selected.
  cbbUsername_->setEditable(logic_.FreeEdit());
  if (cbbUsername_->currentText() != logic_.Account()) {
    if (logic_.FreeEdit())
      cbbUsername_->setEditText(logic_.Account());
    else
      cbbUsername_->setCurrentIndex(cbbUsername_->findText(logic_.Account()));
  }
  if (edtPassword_->text() != logic_.Password()) edtPassword_->setText(logic_.Password());
  if (edtCode_->text() != logic_.Code()) edtCode_->setText(logic_.Code());
  chkRemember_->setChecked(logic_.Remember());
  const bool codeRow = logic_.CodeRowShown();
  lblCode_->setVisible(codeRow);
  edtCode_->setVisible(codeRow);
  imgCode_->setVisible(codeRow);
  QPixmap picture;
  // When the data is not a readable image, the label keeps its previous picture.
  if (codeRow && picture.loadFromData(logic_.CaptchaPicture())) imgCode_->setPixmap(picture);

  cbbUsername_->setEnabled(!logic_.Busy());
  btnLogin_->setEnabled(!logic_.Busy());
  // The tabs stay usable while the logic is preparing, even though it counts as busy.
  pageControl_->setEnabled(!logic_.Busy() || logic_.Preparing());
  // One of tabs 1 and 2 is always hidden: the list while the one-key tab shows, and the one-key
  // tab otherwise.
  pageControl_->setTabVisible(1, !logic_.OneKeyVisible());
  pageControl_->setTabVisible(2, logic_.OneKeyVisible());
  btnOneKey_->setText(logic_.OneKeyCaption());
  btnOneKey_->setEnabled(logic_.OneKeyEnabled());
  btnOneKey_->setToolTip(QString::fromUtf16(kPaipaiOneKeyNotSignedIn));
  lvQQ_->clear();
  for (const QString& uin : logic_.QuickList()) lvQQ_->addTopLevelItem(new QTreeWidgetItem({uin}));
  lblNoQQ_->setVisible(logic_.QuickList().isEmpty());
  const int tab = logic_.Tab() == TPaipaiLoginLogic::TTab::Normal      ? 0
                  : logic_.Tab() == TPaipaiLoginLogic::TTab::QuickList ? 1
                                                                       : 2;
  pageControl_->setCurrentIndex(tab);
  // The check-code row changes the height, while the width stays fixed at 275.
  adjustSize();
}

void TFrmLoginPaipai::Focus(TPaipaiLoginLogic::TField field) {
  switch (field) {
    case TPaipaiLoginLogic::TField::Account:
      cbbUsername_->setFocus();
      break;
    case TPaipaiLoginLogic::TField::Password:
      edtPassword_->setFocus();
      break;
    case TPaipaiLoginLogic::TField::Code:
      edtCode_->setFocus();
      break;
  }
}

// The session gets its nick and password only after the dialog is accepted. A dialog that is
// cancelled or closed gives nullptr and stores nothing. With keep, the session replaces the stored
// one in PaipaiLoginSessions.
TLoginSessionPtr PaipaiSignIn(const QStringList& nicks, bool keep) {
  auto session = std::make_shared<TLoginSession>();
  TFrmLoginPaipai dialog(session, nicks);
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  session->Nick = dialog.Logic().ResultNick();
  session->Password = dialog.Logic().ResultPassword();
  if (keep) PaipaiLoginSessions().Replace(session);
  return session;
}

}  // namespace lumora
