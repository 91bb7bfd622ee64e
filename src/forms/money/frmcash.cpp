/*
 * Builds the withdrawal window and keeps it in step with TCashLogic. The constructor lays out
 * fixed-position widgets, connects the logic's signals to clearing and focusing the boxes, and
 * connects the combos, the post button and the Enter key back into the logic. Show redraws the
 * labels and locks the inputs from logic_.Busy(); it runs after every Changed signal, after each
 * ApplyChannel and on the application's user-info broadcast. Closing goes through
 * CloseMoneyWindow, which the transfer window shares, and OpenCash keeps at most one window
 * through a QPointer that turns null once the window is deleted.
 */
#include "forms/money/frmcash.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "app/application.h"
#include "forms/controls/webwindowframe.h"
#include "forms/money/frmfinance.h"
#include "forms/security/frmcodewindows.h"
#include "forms/security/frmdigitalcert.h"
#include "forms/security/securitycall.h"
#include "forms/small/frmwebbrowser.h"

namespace lumora {

namespace {

// Makes a 110x22 combo at (x, y) filled in the given order, so index 0 is the first item; the
// handlers below read index 1 as the second entry and every other index as the first.
QComboBox* PlainCombo(QWidget* parent, const char* name, const QStringList& items, int x, int y) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromLatin1(name));
  combo->addItems(items);
  combo->setGeometry(x, y, 110, 22);
  return combo;
}

// A blank typed into the box is ignored.
void NoBlanks(QLineEdit* edit) {
  // The pattern matches only text without whitespace, so a keystroke that would add any blank is
  // rejected, while an empty box still passes.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\S*")), edit));
}

}  // namespace

TFrmCash::TFrmCash(QWidget* parent) : QWidget(parent, WindowFrame(biSystemMenu).flags) {
  setObjectName(QStringLiteral("FrmCash"));
  // The window is deleted once a close is accepted, which runs the destructor and turns OpenCash's
  // QPointer null so the next call builds a fresh window.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("余额提现"));
  setFixedSize(587, 217);

  PlainLabel(this, "Label1", QStringLiteral("真实姓名："), 24, 18);
  LbNameReal_ = PlainLabel(this, "LbNameReal", QString(), 100, 18);
  LbNameReal_->setFixedWidth(150);
  QLabel* changeName = LinkLabel(this, "LbChangeName", QStringLiteral("修改真实姓名？"), 260, 18);
  PlainLabel(this, "Label2", QStringLiteral("提现方式："), 24, 50);
  // The handler maps index 1 to Tenpay and anything else to Alipay, while ApplyChannel sets the
  // index from the enum's int value, so the item order here has to follow that mapping.
  cmbChannel_ = PlainCombo(this, "cmbChannel", {QStringLiteral("支付宝"), QStringLiteral("财付通")}, 100, 46);
  cmbMethod_ =
      PlainCombo(this, "cmbMethod", {QStringLiteral("1分钟到账"), QStringLiteral("48小时到账")}, 216, 46);
  LbPrice_ = PlainLabel(this, "LbPrice", QString(), 336, 50);
  LbPrice_->setFixedWidth(200);
  LbServer_ = PlainLabel(this, "LbServer", QString(), 24, 82);
  edtAmount_ = PlainEdit(this, "edtAmount", 50, 100, 78);
  edtAmount_->setFixedWidth(226);
  NoBlanks(edtAmount_);
  PlainLabel(this, "Label3", QStringLiteral("与真实姓名不匹配将被退回"), 336, 82);
  PlainLabel(this, "Label4", QStringLiteral("提现金额："), 24, 114);
  EdMoney_ = PlainEdit(this, "EdMoney", 5, 100, 110);
  // Up to five digits and nothing else: whole amounts up to 99999 can be typed, with no point,
  // sign or blank; the default 1000 passes.
  EdMoney_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), EdMoney_));
  EdMoney_->setText(QStringLiteral("1000"));
  PlainLabel(this, "Label5", QStringLiteral("最多5万/次（含手续费）"), 256, 114);
  PlainLabel(this, "Label6", QStringLiteral("交易密码："), 24, 146);
  EdPayPass_ = PlainEdit(this, "EdPayPass", 16, 100, 142);
  EdPayPass_->setEchoMode(QLineEdit::Password);
  NoBlanks(EdPayPass_);
  // Watched so that Return or Enter in the password box posts, as eventFilter shows.
  EdPayPass_->installEventFilter(this);
  BtnPost_ = PlainButton(this, "BtnPost", QStringLiteral("提现"), 256, 140);
  QLabel* records = LinkLabel(this, "LbRecords", QStringLiteral("查询提现记录"), 344, 146);
  PlainLabel(this, "Label7", QStringLiteral("说明：“1分钟到账”手续费为0.5%，“48小时到账”手续费0.2%"), 24,
             186);

  // The logic calls this hook to bring up the digital certificate window.
  logic_.OpenCertificate = [] { OpenDigitalCert(); };
  connect(&logic_, &TCashLogic::Changed, this, &TFrmCash::Show);
  connect(&logic_, &TCashLogic::ClearPayPasswordRequested, this, [this] { EdPayPass_->clear(); });
  connect(&logic_, &TCashLogic::FocusAccountRequested, this, [this] { edtAmount_->setFocus(); });
  connect(&logic_, &TCashLogic::FocusAmountRequested, this, [this] { EdMoney_->setFocus(); });
  connect(&logic_, &TCashLogic::FocusPayPasswordRequested, this, [this] { EdPayPass_->setFocus(); });
  // activated fires only on a choice made by the user, not on the setCurrentIndex calls in
  // ApplyChannel and Show, so redrawing the view never feeds back into the logic.
  connect(cmbChannel_, &QComboBox::activated, this, [this](int index) {
    logic_.SetChannel(index == 1 ? TCashChannel::Tenpay : TCashChannel::Alipay);
    ApplyChannel();
  });
  connect(cmbMethod_, &QComboBox::activated, this,
          [this](int index) { logic_.SetSpeed(index == 1 ? TCashSpeed::TwoDays : TCashSpeed::OneMinute); });
  connect(BtnPost_, &QPushButton::clicked, this, &TFrmCash::Post);
  connect(changeName, &QLabel::linkActivated, this, [] { OpenChangeRealname(); });
  connect(records, &QLabel::linkActivated, this, [] { OpenFinance(); });

  // The stored channel is loaded before ApplyChannel, so the combo, the hint and the remembered
  // account start from it rather than from the combo's first item.
  logic_.LoadChannel();
  ApplyChannel();
  if (TMyApplication* app = TMyApplication::Instance()) app->Subscribe(this, &TFrmCash::AppNotify);
  Show();
}

TFrmCash::~TFrmCash() {
  // The password text is emptied before the window goes away.
  EdPayPass_->clear();
  if (TMyApplication* app = TMyApplication::Instance()) app->Unsubscribe(this, &TFrmCash::AppNotify);
}

void TFrmCash::ApplyChannel() {
  cmbChannel_->setCurrentIndex(static_cast<int>(logic_.Channel()));
  edtAmount_->setMaxLength(logic_.AccountMaxLength());
  edtAmount_->setPlaceholderText(logic_.AccountHintVisible() ? logic_.AccountHint() : QString());
  edtAmount_->setText(logic_.RememberedAccount());
  // With an account already filled in, the next thing to type is the password, so focus goes
  // there.
  if (!edtAmount_->text().isEmpty()) EdPayPass_->setFocus();
  Show();
}

void TFrmCash::Show() {
  LbNameReal_->setText(logic_.RealName());
  LbServer_->setText(logic_.ServerLabel());
  LbServer_->adjustSize();
  cmbMethod_->setCurrentIndex(static_cast<int>(logic_.Speed()));
  LbPrice_->setText(logic_.FeeText());
  // Locked from the confirmed question until the result step.
  const bool idle = !logic_.Busy();
  cmbChannel_->setEnabled(idle);
  cmbMethod_->setEnabled(idle);
  BtnPost_->setEnabled(idle);
  // The boxes become read-only, not disabled, while the request runs.
  for (QLineEdit* edit : {edtAmount_, EdMoney_, EdPayPass_}) edit->setReadOnly(!idle);
}

void TFrmCash::Post() {
  // Enter in the password box reaches Post without the button, so this check keeps a second
  // request from starting while the first one runs.
  if (!BtnPost_->isEnabled()) return;
  logic_.PostClick(edtAmount_->text(), EdMoney_->text(), EdPayPass_->text());
}

bool TFrmCash::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EdPayPass_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Post();
      // Returning true consumes the key, so the line edit never sees it.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFrmCash::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show picks the focus; later shows leave it where the user left it.
  if (shown_) return;
  shown_ = true;
  if (edtAmount_->text().isEmpty())
    edtAmount_->setFocus();
  else
    EdPayPass_->setFocus();
}

void TFrmCash::closeEvent(QCloseEvent* event) { CloseMoneyWindow(event, logic_.Busy()); }

void TFrmCash::AppNotify(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
  if (type == mmtUserInfoChanged) Show();
}

void CloseMoneyWindow(QCloseEvent* event, bool busy) {
  // The request's result decides what the user is told: the window stays until it is in.
  if (busy) {
    // Ignoring the event keeps the window open.
    event->ignore();
    return;
  }
  event->accept();
  if (TMyApplication* app = TMyApplication::Instance()) app->RestoreMainWindow();
}

TFrmCash* OpenCash() {
  // Static, so it lives across calls and points at the open window until that window is deleted.
  static QPointer<TFrmCash> window;
  return ShowSingleWindow(window);
}

}  // namespace lumora
