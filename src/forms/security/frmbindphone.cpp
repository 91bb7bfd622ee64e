/*
 * Builds the bind-phone window as a pass-through. Each button, link and Enter key sends the typed
 * text to TBindPhoneLogic, and each Changed signal repaints every widget from the logic's state in
 * Show. The number group and the code group share one rectangle, and Show makes exactly one of
 * them visible. The request link and the countdown label likewise share one spot. For its whole
 * lifetime the window is subscribed to application notifications and passes mmtUserMobileChanged
 * to the logic's SetMode.
 */
#include "forms/security/frmbindphone.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/platform/accountstate.h"
#include "forms/controls/webwindowframe.h"
#include "forms/security/securitycall.h"
#include "forms/small/frmcontactus.h"
#include "forms/small/frmwebbrowser.h"

namespace lumora {

namespace {

const QColor kNavy(0, 0, 128);

}  // namespace

TFrmBindPhone::TFrmBindPhone(QWidget* parent) : QWidget(parent, WindowFrame(biSystemMenu).flags) {
  setObjectName(QStringLiteral("FrmBindPhone"));
  // Closing deletes the window, which empties the static QPointer in OpenBindPhone, so the next
  // opening builds a new window.
  setAttribute(Qt::WA_DeleteOnClose);
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(12);
  setFont(font);
  Build();

  // The connections come before SetMode below, so whatever the logic signals while choosing its
  // mode already reaches the widgets.
  connect(&logic_, &TBindPhoneLogic::Changed, this, &TFrmBindPhone::Show);
  connect(&logic_, &TBindPhoneLogic::FocusRequested, this, &TFrmBindPhone::Focus);
  connect(&logic_, &TBindPhoneLogic::ClearCodeRequested, this, [this] { EdCode_->clear(); });
  connect(&logic_, &TBindPhoneLogic::ClearAllRequested, this, [this] {
    for (QLineEdit* edit : {EdPhone_, EdPaypass_, EdCode_}) edit->clear();
  });
  connect(&logic_, &TBindPhoneLogic::CloseRequested, this, &QWidget::close);
  connect(BtnNext_, &QPushButton::clicked, this,
          [this] { logic_.NextClick(EdPhone_->text(), EdPaypass_->text()); });
  connect(LbGetCode_, &QLabel::linkActivated, this,
          [this] { logic_.GetCodeClick(EdPhone_->text(), EdPaypass_->text()); });
  connect(BtnBind_, &QPushButton::clicked, this,
          [this] { logic_.BindClick(EdCode_->text(), EdPhone_->text()); });
  connect(BtnBack_, &QPushButton::clicked, this, [this] { logic_.BackClick(); });

  // Stopped before SetMode, so the mode is chosen with no wait running.
  logic_.Countdown().Stop();
  // Paired with the Unsubscribe in the destructor, so no notification reaches a deleted window.
  if (TMyApplication* app = TMyApplication::Instance()) app->Subscribe(this, &TFrmBindPhone::AppNotify);
  logic_.SetMode();
  EdPhone_->setFocus();
}

TFrmBindPhone::~TFrmBindPhone() {
  if (TMyApplication* app = TMyApplication::Instance()) app->Unsubscribe(this, &TFrmBindPhone::AppNotify);
}

void TFrmBindPhone::Build() {
  GroupBox1_ = new QGroupBox(this);
  GroupBox1_->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1_->setGeometry(8, 8, 300, 112);
  PlainLabel(GroupBox1_, "Label1", QStringLiteral("绑定手机号："), 16, 22);
  EdPhone_ = PlainEdit(GroupBox1_, "EdPhone", 11, 96, 18);
  PlainLabel(GroupBox1_, "Label2", QStringLiteral("  交易密码："), 16, 52);
  EdPaypass_ = PlainEdit(GroupBox1_, "EdPaypass", 16, 96, 48);
  EdPaypass_->setEchoMode(QLineEdit::Password);
  BtnNext_ = PlainButton(GroupBox1_, "BtnNext", QStringLiteral("下一步"), 96, 78);

  // The code group lies exactly over the number group.
  GroupBox2_ = new QGroupBox(this);
  GroupBox2_->setObjectName(QStringLiteral("GroupBox2"));
  // Copying the first group's geometry keeps the two groups exactly on top of each other; Show
  // makes only one visible.
  GroupBox2_->setGeometry(GroupBox1_->geometry());
  PlainLabel(GroupBox2_, "Label3", QStringLiteral("手机号："), 40, 14);
  LbPhone_ = PlainLabel(GroupBox2_, "LbPhone", QStringLiteral("未绑定手机"), 96, 14);
  SetTextColour(LbPhone_, kNavy);
  PlainLabel(GroupBox2_, "Label4", QStringLiteral("短信验证码："), 16, 40);
  EdCode_ = PlainEdit(GroupBox2_, "EdCode", 6, 96, 36);
  EdCode_->setFixedWidth(70);
  LbGetCode_ = LinkLabel(GroupBox2_, "LbGetCode", QStringLiteral("点此获取验证码"), 172, 40);
  // Sits on the same spot as the request link; Show picks one or the other from the countdown's
  // TextVisible.
  LbSleep_ = PlainLabel(GroupBox2_, "LbSleep", QString(), 172, 40);
  LbSleep_->setFixedWidth(120);
  QFont bold = LbSleep_->font();
  bold.setBold(true);
  LbSleep_->setFont(bold);
  LbGetCode_->setFont(bold);
  SetTextColour(LbSleep_, kNavy);
  LbTips_ = PlainLabel(GroupBox2_, "LbTips", QStringLiteral("收不到验证码？请检查您输入的手机号码是否正确。"),
                       16, 62);
  SetTextColour(LbTips_, Qt::gray);
  BtnBind_ = PlainButton(GroupBox2_, "BtnBind", QStringLiteral("绑定"), 96, 80);
  BtnBack_ = PlainButton(GroupBox2_, "BtnBack", QStringLiteral("上一步"), 180, 80);

  QLabel* contact =
      LinkLabel(this, "LbContact", QStringLiteral("若长时间未接收到验证码，请点此联系客服"), 16, 126);
  connect(contact, &QLabel::linkActivated, this, [] { OpenContactUs(); });

  const QString warnings[] = {QStringLiteral("注：如有骗子冒充淘宝及官方工作人员通过远程协助控"),
                              QStringLiteral("制您的电脑，诱导您输入短信验证码，请您切勿上"),
                              QStringLiteral("当，以免账户被盗。")};
  QLabel* last = nullptr;
  int y = 148;
  for (const QString& line : warnings) {
    last = PlainLabel(this, "LbWarning", line, 16, y);
    SetTextColour(last, Qt::red);
    y += 18;
  }
  // The size follows the widgets. The first group starts at x 8 and is 300 wide, so right() is 307
  // and the width is 307 + 1 + 4 = 312. The height is the last warning label's bottom plus the
  // same 5 pixels. last is never null here, because the array holds three lines (y 148, 166, 184).
  setFixedSize(GroupBox1_->geometry().right() + 1 + 4, last->geometry().bottom() + 1 + 4);

  // The filter below handles Enter in all three boxes and space in the password box.
  for (QLineEdit* edit : {EdPhone_, EdPaypass_, EdCode_}) edit->installEventFilter(this);
}

void TFrmBindPhone::Show() {
  setWindowTitle(logic_.Caption());
  GroupBox1_->setVisible(!logic_.CodeGroupVisible());
  GroupBox2_->setVisible(logic_.CodeGroupVisible());
  LbPhone_->setText(logic_.PhoneLine());
  LbPhone_->adjustSize();
  BtnBind_->setText(logic_.BindButtonText());
  BtnBack_->setVisible(logic_.BackVisible());
  LbTips_->setVisible(logic_.TipsVisible());
  BtnNext_->setEnabled(logic_.NextEnabled());
  LbGetCode_->setEnabled(logic_.LinkEnabled());
  BtnBind_->setEnabled(logic_.BindEnabled());
  TCodeCountdown& countdown = logic_.Countdown();
  LbSleep_->setText(countdown.Text());
  LbSleep_->setVisible(countdown.TextVisible());
  // The link hides while the countdown text shows, so exactly one of the two is visible.
  LbGetCode_->setVisible(!countdown.TextVisible());
}

void TFrmBindPhone::Focus(TBindPhoneField field) {
  switch (field) {
    case TBindPhoneField::Phone:
      return EdPhone_->setFocus();
    case TBindPhoneField::PayPass:
      return EdPaypass_->setFocus();
    case TBindPhoneField::Code:
      return EdCode_->setFocus();
  }
}

bool TFrmBindPhone::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  // A payment password holds no blank.
  if (watched == EdPaypass_ && key == Qt::Key_Space) return true;
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return QWidget::eventFilter(watched, event);
  // Each box hands the logic what its step needs: the number alone, the number with the password,
  // or the code with the number.
  if (watched == EdPhone_)
    logic_.PhoneEnter(EdPhone_->text());
  else if (watched == EdPaypass_)
    logic_.PayPassEnter(EdPhone_->text(), EdPaypass_->text());
  else if (watched == EdCode_)
    logic_.CodeEnter(EdCode_->text(), EdPhone_->text());
  // Enter is consumed once the logic has it, whichever box it came from.
  return true;
}

void TFrmBindPhone::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // The main window comes back only if the close was accepted; a refused close leaves everything
  // as it is.
  if (event->isAccepted())
    if (TMyApplication* app = TMyApplication::Instance()) app->RestoreMainWindow();
}

void TFrmBindPhone::AppNotify(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
  // A change of the bound number, reported by the application, makes the logic choose its mode
  // again while the window stays open.
  if (type == mmtUserMobileChanged) logic_.SetMode();
}

TFrmBindPhone* OpenBindPhone() {
  // An incomplete profile blocks the window entirely: a warning, a request for the profile form
  // and a null result, with no window made.
  if (!ProgramUser().ProfileComplete) {
    WarningBox(QStringLiteral("请先完善资料！"));
    if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtAskPostUserInfo);
    return nullptr;
  }
  static QPointer<TFrmBindPhone> window;
  return ShowSingleWindow(window);
}

}  // namespace lumora
