/*
 * Builds the security-card window and mirrors TSafeCardLogic in Show, which runs after every
 * Changed signal and on mobile-number notices. Clicks go to logic_. logic_ answers through signals
 * that focus or clear boxes and close the window, and through two callbacks: one opens the
 * phone-binding window, the other asks for a file name for the card picture. One button serves
 * both binding and removal, chosen by whether a card is bound at click time. OpenSafeCard and
 * OpenSafeCardForRemoval share a single QPointer from OpenWindow, so both see the same open
 * window.
 */
#include "forms/security/frmsafecard.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include "app/application.h"
#include "common/platform/userinfo.h"
#include "forms/controls/savefiledialog.h"
#include "forms/controls/webwindowframe.h"
#include "forms/security/frmbindphone.h"
#include "forms/security/securitycall.h"
#include "forms/small/frmwebbrowser.h"

namespace lumora {

namespace {

QPointer<TFrmSafeCard>& OpenWindow() {
  // A function-local static, so both opening functions share one pointer; Qt nulls it once the
  // window is deleted on close.
  static QPointer<TFrmSafeCard> window;
  return window;
}

}  // namespace

TFrmSafeCard::TFrmSafeCard(QWidget* parent) : QWidget(parent, WindowFrame(biSystemMenu).flags) {
  setObjectName(QStringLiteral("FrmSafeCard"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(500, 383);

  Image1_ = new QLabel(this);
  Image1_->setObjectName(QStringLiteral("Image1"));
  // The picture area is the logic's picture size minus 30 pixels of height; setScaledContents
  // stretches any pixmap to fill it.
  Image1_->setGeometry(8, 6, TSafeCardLogic::kPictureSize.width(),
                       TSafeCardLogic::kPictureSize.height() - 30);
  Image1_->setScaledContents(true);
  Image1_->setFrameShape(QFrame::Box);
  LbSafeCardMsg_ = PlainLabel(this, "LbSafeCardMsg", QStringLiteral("当前绑定密保卡序列号："), 8, 346);
  // The caption and the bound serial show only while a card is bound (see Show).
  LbSafeCardSerial_ = PlainLabel(this, "LbSafeCardSerial", QString(), 8, 362);
  LbSafeCardSerial_->setFixedWidth(240);
  LbSafeCardSerial_->setAlignment(Qt::AlignCenter);
  LbSafeCardSerial_->setStyleSheet(QStringLiteral("font-weight: bold;"));
  SetTextColour(LbSafeCardSerial_, Qt::red);

  auto* group = new QGroupBox(this);
  group->setGeometry(258, 6, 234, 64);
  PlainLabel(group, "Label1", QStringLiteral("绑定帐号："), 10, 14);
  LbUser_ = PlainLabel(group, "LbUser", QString(), 76, 14);
  PlainLabel(group, "Label2", QStringLiteral("状    态："), 10, 38);
  LbBindCardStatus_ = PlainLabel(group, "LbBindCardStatus", QString(), 76, 38);

  // pnlBind_ and pnlUnbind_ share one geometry; Show keeps exactly one of them visible.
  pnlBind_ = new QWidget(this);
  pnlBind_->setObjectName(QStringLiteral("pnlBind"));
  pnlBind_->setGeometry(258, 78, 234, 70);
  PlainLabel(pnlBind_, "Label3", QStringLiteral("序 列 号："), 10, 10);
  EdCardSerial_ = PlainEdit(pnlBind_, "EdCardSerial", 12, 76, 6);
  // Read-only, because Show fills it from logic_.Serial() rather than from typing.
  EdCardSerial_->setReadOnly(true);
  PlainLabel(pnlBind_, "Label4", QStringLiteral("交易密码："), 10, 40);
  EdPayPass_ = PlainEdit(pnlBind_, "EdPayPass", 16, 76, 36);
  EdPayPass_->setEchoMode(QLineEdit::Password);

  pnlUnbind_ = new QWidget(this);
  pnlUnbind_->setObjectName(QStringLiteral("pnlUnbind"));
  pnlUnbind_->setGeometry(258, 78, 234, 70);
  PlainLabel(pnlUnbind_, "Label5", QStringLiteral("手机号码："), 10, 10);
  LbPhone_ = new QLabel(pnlUnbind_);
  LbPhone_->setObjectName(QStringLiteral("LbPhone"));
  LbPhone_->setGeometry(76, 10, 150, 16);
  PlainLabel(pnlUnbind_, "Label6", QStringLiteral("验 证 码："), 10, 40);
  EdCode_ = PlainEdit(pnlUnbind_, "EdCode", 6, 76, 36);
  EdCode_->setFixedWidth(60);
  LbGetCode_ = LinkLabel(pnlUnbind_, "LbGetCode", QStringLiteral("点此获取验证码"), 142, 40);
  // Lies over the get-code link; Show swaps the two according to the countdown.
  LbSleep_ = PlainLabel(pnlUnbind_, "LbSleep", QString(), 142, 40);
  LbSleep_->setFixedWidth(92);

  BtnMake_ = PlainButton(this, "BtnMake", QStringLiteral("生成密保卡"), 276, 156);
  BtnMake_->setFixedWidth(90);
  // Occupies the same spot as BtnMake_; Show hides BtnMake_ whenever the save button is meant to
  // show.
  BtnSave_ = PlainButton(this, "BtnSave", QStringLiteral("保存图片"), 276, 156);
  BtnSave_->setFixedWidth(90);
  BtnBind_ = PlainButton(this, "BtnBind", QString(), 380, 156);
  BtnBind_->setFixedWidth(90);

  auto* notice = new QGroupBox(QStringLiteral("温馨提示"), this);
  notice->setGeometry(258, 196, 234, 150);
  PlainLabel(notice, "Label7", QStringLiteral("1、建议用手机为密保卡拍照，然后将密保"), 8, 22);
  PlainLabel(notice, "Label8", QStringLiteral("卡从电脑中删除。"), 8, 40);
  PlainLabel(notice, "Label9", QStringLiteral("2、当前登录IP与上次登录IP不同时，才会"), 8, 64);
  PlainLabel(notice, "Label10", QStringLiteral("验证码密保卡。"), 8, 82);
  QLabel* fee = PlainLabel(notice, "Label11", QStringLiteral("3、绑定密保卡手续费为"), 8, 106);
  // The amount is placed right after the fee label, at that label's width at construction time.
  QLabel* amount = PlainLabel(notice, "Label12", QStringLiteral("20元"), 8 + fee->width(), 106);
  SetTextColour(amount, Qt::red);

  logic_.OpenBindPhone = [] { OpenBindPhone(); };
  // Opens a JPEG save dialog starting from the proposed name and hands the result back to logic_.
  logic_.AskSaveFile = [this](const QString& proposed) {
    return SaveFileDialog()(this, proposed, QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("jpg"));
  };
  connect(&logic_, &TSafeCardLogic::Changed, this, &TFrmSafeCard::Show);
  connect(&logic_, &TSafeCardLogic::FocusCodeRequested, this, [this] { EdCode_->setFocus(); });
  connect(&logic_, &TSafeCardLogic::ClearCodeRequested, this, [this] { EdCode_->clear(); });
  connect(&logic_, &TSafeCardLogic::ClearBindRequested, this, [this] {
    EdCardSerial_->clear();
    EdPayPass_->clear();
  });
  // Queued, so the close runs from the event loop after the logic_ call that emitted
  // CloseRequested has returned.
  connect(&logic_, &TSafeCardLogic::CloseRequested, this, &QWidget::close, Qt::QueuedConnection);
  connect(LbPhone_, &QLabel::linkActivated, this, [] {
    // The phone link opens the binding window only while the application reports a signed-in user.
    if (TMyApplication* app = TMyApplication::Instance(); app && app->LoggedIn()) OpenBindPhone();
  });
  connect(LbGetCode_, &QLabel::linkActivated, this, [this] { logic_.GetCodeClick(); });
  connect(BtnMake_, &QPushButton::clicked, this, [this] { logic_.MakeClick(); });
  connect(BtnSave_, &QPushButton::clicked, this, [this] { logic_.SaveClick(); });
  connect(BtnBind_, &QPushButton::clicked, this, [this] {
    // With a card bound, the button removes the card using the code and clears the code box.
    // Otherwise it binds with the serial and the payment password.
    if (logic_.CardBound()) {
      logic_.RemoveClick(EdCode_->text());
      EdCode_->clear();
    } else {
      logic_.BindClick(EdCardSerial_->text(), EdPayPass_->text());
      EdPayPass_->clear();  // the typed payment password does not stay in the box
    }
  });

  if (TMyApplication* app = TMyApplication::Instance()) app->Subscribe(this, &TFrmSafeCard::AppNotify);
  Show();
}

TFrmSafeCard::~TFrmSafeCard() {
  if (TMyApplication* app = TMyApplication::Instance()) app->Unsubscribe(this, &TFrmSafeCard::AppNotify);
}

// Redraws everything from logic_. With CardBound true, the removal panel and the bound serial
// show, the bind panel hides and the status turns blue. With false, the status is red, the bind
// panel shows and the serial box is refilled.
void TFrmSafeCard::Show() {
  const bool bound = logic_.CardBound();
  setWindowTitle(logic_.Caption());
  LbUser_->setText(logic_.UserName());
  LbUser_->adjustSize();
  LbBindCardStatus_->setText(logic_.StatusText());
  LbBindCardStatus_->adjustSize();
  SetTextColour(LbBindCardStatus_, bound ? QColor(Qt::blue) : QColor(Qt::red));
  pnlBind_->setVisible(!bound);
  pnlUnbind_->setVisible(bound);
  LbSafeCardMsg_->setVisible(bound);
  LbSafeCardSerial_->setVisible(bound);
  LbSafeCardSerial_->setText(logic_.BoundSerial());
  // The serial box is written only while its panel is visible, that is, while no card is bound.
  if (!bound) EdCardSerial_->setText(logic_.Serial());
  const TUiPicture& picture = logic_.Picture();
  // An empty picture clears the label, so an earlier card image does not linger.
  if (picture.IsEmpty())
    Image1_->clear();
  else
    Image1_->setPixmap(picture.Pixmap());
  // Make and save share one spot, so make shows only when save doesn't; save also stays hidden
  // once a card is bound.
  BtnMake_->setVisible(logic_.MakeVisible() && !logic_.SaveVisible());
  BtnMake_->setEnabled(logic_.MakeEnabled());
  BtnSave_->setVisible(logic_.SaveVisible() && !bound);
  BtnBind_->setText(logic_.BindText());
  BtnBind_->setEnabled(logic_.BindEnabled());

  // As a link, the number is escaped, shown as rich text and given a hand cursor. Otherwise it is
  // set as plain text, so nothing in it is read as markup.
  const bool link = logic_.PhoneLineIsLink();
  LbPhone_->setTextFormat(link ? Qt::RichText : Qt::PlainText);
  LbPhone_->setText(link ? QStringLiteral("<a href=\"phone\">") + logic_.PhoneLine().toHtmlEscaped() +
                               QStringLiteral("</a>")
                         : logic_.PhoneLine());
  LbPhone_->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
  LbPhone_->setToolTip(logic_.PhoneLineHint());
  LbGetCode_->setEnabled(logic_.GetCodeEnabled());
  TCodeCountdown& countdown = logic_.Countdown();
  LbSleep_->setText(countdown.Text());
  LbSleep_->setVisible(countdown.TextVisible());
  LbGetCode_->setVisible(!countdown.TextVisible());
}

void TFrmSafeCard::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted())
    if (TMyApplication* app = TMyApplication::Instance()) app->RestoreMainWindow();
}

void TFrmSafeCard::AppNotify(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
  // Card and profile notices go to logic_.CardChanged instead of redrawing directly; a mobile
  // notice only redraws.
  if (type == mmtSafeCardChanged || type == mmtUserInfoChanged)
    logic_.CardChanged();
  else if (type == mmtUserMobileChanged)
    Show();
}

TFrmSafeCard* OpenSafeCard() { return ShowSingleWindow(OpenWindow()); }

TFrmSafeCard* OpenSafeCardForRemoval(const TUserInfo& user, QWidget* parent) {
  QPointer<TFrmSafeCard>& window = OpenWindow();
  // Any open card window is closed first, so the new one, set up for this account with ForSignIn,
  // replaces it in the shared pointer.
  if (window) window->close();
  window = new TFrmSafeCard(parent);
  window->Logic().ForSignIn(user.UserName, user.SafeCard);
  // Centred on the main window before it is shown.
  CentreOnMainWindow(*window);
  return ShowSingleWindow(window);
}

}  // namespace lumora
