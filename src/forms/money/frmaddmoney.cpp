/*
 * Builds the add-money window and the buyer check dialog in code and wires them to TAddMoneyLogic.
 * The window holds three red buying links, an order number box with a grey placeholder, the add
 * button, and a zero-size edit that takes the focus on show. It forwards the box's text to
 * AddClick, keeps the button's state in step with Changed, and writes back numbers the logic
 * rewrites. The logic's buyer question opens TFrmAddMoneyCheckUser modally, and its sign-in picks
 * Taobao or Paipai by shop code. A guarded static pointer keeps one window open at a time.
 */
#include "forms/money/frmaddmoney.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include "app/application.h"
#include "forms/controls/uifont.h"
#include "forms/controls/webwindowframe.h"
#include "forms/security/securitycall.h"
#include "forms/small/frmwebbrowser.h"
#include "forms/weblogin/taobaosignin.h"
#include "system/shell.h"

namespace lumora {

namespace {

// The QPointer becomes null once the window is deleted, which WA_DeleteOnClose makes happen on
// close.
QPointer<TFrmAddMoney>& OpenWindow() {
  static QPointer<TFrmAddMoney> window;
  return window;
}

// A red underlined link that opens address in the browser.
QLabel* BuyLink(QWidget* parent, const char* name, const QString& text, int x, int y,
                const QString& address) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::RichText);
  // The text is escaped so that it shows literally; the href is never used, because the slot opens
  // address instead.
  label->setText(QStringLiteral("<a href=\"link\" style=\"color:red\">") + text.toHtmlEscaped() +
                 QStringLiteral("</a>"));
  label->setToolTip(QStringLiteral("点击购买"));
  label->setCursor(Qt::PointingHandCursor);
  label->move(x, y);
  label->adjustSize();
  // The label is the connection's context, so the connection ends when the label is destroyed.
  QObject::connect(label, &QLabel::linkActivated, label, [address] { sys::OpenWebAddress(address); });
  return label;
}

void SetEditColour(QLineEdit* edit, const QColor& colour) {
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Text, colour);
  edit->setPalette(palette);
}

bool SignInBuyer(int shop, const QString& buyer) {
  // Any shop code other than the Taobao one goes to Paipai; a sign-in counts as done only when it
  // returns a session.
  const TLoginSessionPtr session = shop == kTopUpTaobaoShop ? TaobaoSignIn({buyer}) : PaipaiSignIn({buyer});
  return session != nullptr;
}

}  // namespace

TFrmAddMoney::TFrmAddMoney(QWidget* parent) : QWidget(parent, WindowFrame(biSystemMenu).flags) {
  setObjectName(QStringLiteral("FrmAddMoney"));
  setWindowTitle(QStringLiteral("平台加款"));
  // Deleting on close is what clears the pointer in OpenWindow, so the next open builds a new
  // window.
  setAttribute(Qt::WA_DeleteOnClose);
  QFont font = WindowFont();
  font.setFamily(QStringLiteral("宋体"));
  font.setPixelSize(12);
  setFont(font);
  setFixedSize(432, 170);

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("Image1"));
  picture->setGeometry(12, 24, 64, 64);
  picture->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(48, 48));

  QLabel* buy = PlainLabel(this, "Label1", QStringLiteral("购买官方加款卡："), 90, 24);
  // The links are laid out left to right, each placed after the previous one's width (known after
  // adjustSize in BuyLink) plus a gap.
  int x = buy->x() + buy->width() + 4;
  QLabel* taobao =
      BuyLink(this, "lblTaobao", QStringLiteral("去淘宝"), x, 24, TAddMoneyLogic::TaobaoShopUrl());
  x = taobao->x() + taobao->width() + 8;
  QLabel* paipai =
      BuyLink(this, "lblPaipai", QStringLiteral("去拍拍"), x, 24, TAddMoneyLogic::PaipaiShopUrl());
  x = paipai->x() + paipai->width() + 8;
  QLabel* tutorial =
      BuyLink(this, "lblTutorial", QStringLiteral("(查看教程)"), x, 24, TAddMoneyLogic::TutorialUrl());
  // Unlike the two shop links, the tutorial link shows no "buy" tooltip.
  tutorial->setToolTip(QString());

  edtOrderID_ = PlainEdit(this, "edtOrderID", TAddMoneyLogic::kMaxOrderLength, 90, 60);
  edtOrderID_->setFixedWidth(230);
  edtOrderID_->installEventFilter(this);
  btnAdd_ = PlainButton(this, "btnAdd", QStringLiteral("加款"), 330, 58);
  QLabel* offer =
      PlainLabel(this, "Label2", QStringLiteral("点此购买代理分销平台卡，享受加款优惠！"), 90, 110);
  SetTextColour(offer, QColor(0x80, 0x80, 0x80));

  // Takes the focus when the window is shown, so that the placeholder stays visible.
  focusSink_ = new QLineEdit(this);
  focusSink_->setObjectName(QStringLiteral("edtFocus"));
  // A zero-size edit shows nothing yet can still take the keyboard focus.
  focusSink_->setGeometry(0, 0, 0, 0);
  // The placeholder is real text in the box, so every check of the box compares its text against
  // Placeholder().
  ShowPlaceholder();

  // Over this window, which the question belongs to.
  logic_.AskBuyerCheck = [this](const QString& message) { return AskAddMoneyBuyerCheck(message, this); };
  logic_.BuyerSignIn = SignInBuyer;
  connect(btnAdd_, &QPushButton::clicked, this, &TFrmAddMoney::Add);
  connect(&logic_, &TAddMoneyLogic::Changed, this, [this] { btnAdd_->setEnabled(logic_.AddEnabled()); });
  connect(&logic_, &TAddMoneyLogic::OrderNumberRewritten, this, [this](const QString& number) {
    edtOrderID_->setText(number);
    // After a rewrite to empty, the placeholder comes back only when the user is not typing in the
    // box.
    if (number.isEmpty() && !edtOrderID_->hasFocus()) ShowPlaceholder();
  });
  connect(&logic_, &TAddMoneyLogic::CloseRequested, this, &QWidget::close);
}

TFrmAddMoney::~TFrmAddMoney() = default;

void TFrmAddMoney::ShowPlaceholder() {
  edtOrderID_->setText(TAddMoneyLogic::Placeholder());
  SetEditColour(edtOrderID_, Qt::gray);
}

void TFrmAddMoney::Add() {
  // Drops the call while the logic keeps the button disabled.
  if (!btnAdd_->isEnabled()) return;
  // The text is passed as it stands; with nothing typed and the box unfocused, it is the
  // placeholder text.
  logic_.AddClick(edtOrderID_->text());
}

bool TFrmAddMoney::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtOrderID_) {
    // The box is cleared only when it holds the placeholder, so a typed number survives a focus
    // change.
    if (event->type() == QEvent::FocusIn && edtOrderID_->text() == TAddMoneyLogic::Placeholder()) {
      edtOrderID_->clear();
      SetEditColour(edtOrderID_, Qt::black);
    } else if (event->type() == QEvent::FocusOut) {
      const QString text = edtOrderID_->text();
      // An empty box, or one still showing the placeholder, turns grey again; a typed number keeps
      // its colour.
      if (text.isEmpty() || text == TAddMoneyLogic::Placeholder()) ShowPlaceholder();
    }
  }
  // The event is passed on and never consumed, so the box still handles focus normally.
  return QWidget::eventFilter(watched, event);
}

void TFrmAddMoney::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Moving the focus to the hidden edit stops the order box from clearing its placeholder when the
  // window opens.
  focusSink_->setFocus();
}

void TFrmAddMoney::closeEvent(QCloseEvent* event) {
  // A request out: its answer would have no window to finish in.
  if (logic_.Busy()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
  // Only a close that went through restores the main window; an ignored close returns before this.
  if (TMyApplication* app = TMyApplication::Instance()) app->RestoreMainWindow();
}

TFrmAddMoneyCheckUser::TFrmAddMoneyCheckUser(const QString& message, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmAddMoneyCheckUser"));
  setWindowTitle(QStringLiteral("警惕第三方诈骗"));
  // With only the title and close hints, the dialog shows no minimise or maximise buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(450, 97);
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("Image1"));
  picture->setGeometry(12, 12, 40, 40);
  picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  auto* text = new QLabel(this);
  text->setObjectName(QStringLiteral("lblMessage"));
  // Plain text shows the platform's message literally, never as markup.
  text->setTextFormat(Qt::PlainText);
  text->setText(message);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  text->setGeometry(60, 6, 380, 50);
  QPushButton* check = PlainButton(this, "btnCheck", QStringLiteral("验证本人"), 140, 62);
  QPushButton* giveUp = PlainButton(this, "btnGiveUp", QStringLiteral("放弃加款"), 240, 62);
  // Accepting is what makes AskAddMoneyBuyerCheck return true; the close button and "放弃加款" both
  // give false.
  connect(check, &QPushButton::clicked, this, &QDialog::accept);
  connect(giveUp, &QPushButton::clicked, this, &QDialog::reject);
  CentreOnMainWindow(*this);
}

bool AskAddMoneyBuyerCheck(const QString& message, QWidget* parent) {
  // Without a parent, the dialog is owned by the main window, if there is one.
  TFrmAddMoneyCheckUser dialog(message, parent ? parent : MainWindowOrNone());
  return dialog.exec() == QDialog::Accepted;
}

TFrmAddMoney* OpenAddMoney() { return ShowSingleWindow(OpenWindow()); }

}  // namespace lumora
