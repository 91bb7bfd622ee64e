/*
 * Shows the signed-in user's account page: a header above a scrollable column of four centred
 * panels for identity, money, personal data and the bottom buttons. Every shown value comes from a
 * TUserInfoView built from ProgramUser() and InstalledCert(). FillAll replaces the whole view.
 * AppNotify builds a fresh view on each notice and copies in only the part UserInfoRefreshFor
 * selects. Each redraw of a state button recomputes the safety level from the phone, card and
 * certificate flags in view_. The links and buttons only open other windows or web pages.
 */
#include "forms/security/frmuserinfo.h"

#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>

#include "app/application.h"
#include "common/platform/accountstate.h"
#include "common/platform/platformclient.h"
#include "common/platform/userinfo.h"
#include "common/security/certificate.h"
#include "forms/controls/skins.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/controls/uipicture.h"
#include "forms/controls/webwindowframe.h"
#include "forms/money/frmaddmoney.h"
#include "forms/money/frmfinance.h"
#include "forms/security/frmbindphone.h"
#include "forms/security/frmchangepass.h"
#include "forms/security/frmcodewindows.h"
#include "forms/security/frmdigitalcert.h"
#include "forms/security/frmsafecard.h"
#include "forms/security/securitycall.h"
#include "forms/small/frmwebbrowser.h"

namespace lumora {

namespace {

constexpr int kPanelWidth = 760;

// Each panel has the fixed width kPanelWidth and the given height; a non-empty title gets a bold
// caption at the top left, an empty one none.
QWidget* Panel(QWidget* parent, const char* name, const QString& title, int height) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(QFrame::StyledPanel);
  panel->resize(kPanelWidth, height);
  if (!title.isEmpty()) {
    QLabel* caption = PlainLabel(panel, "Title", title, 12, 8);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    caption->adjustSize();
  }
  return panel;
}

// A caption at (x, y) and the value label beside it.
QLabel* Field(QWidget* parent, const char* name, const QString& caption, int x, int y) {
  // The caption has an empty object name; only the value label, 80 pixels to the right, is
  // returned.
  PlainLabel(parent, "", caption, x, y);
  return PlainLabel(parent, name, QString(), x + 80, y);
}

// A clickable 60 by 22 image button; ShowStateButton sets its pictures and tooltip later.
TUiImageButton* StateButton(QWidget* parent, const char* name, int x, int y) {
  auto* button = new TUiImageButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(x, y, 60, 22);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// A bold font of that many pixels (the window's font may be set in pixels or in points).
void SetFontSize(QLabel* label, int pixels) {
  // Works on a copy of the label's font, so the family stays and only the size and weight change.
  QFont font = label->font();
  font.setPixelSize(pixels);
  font.setBold(true);
  label->setFont(font);
}

void SetText(QLabel* label, const QString& text) {
  // Resizes to the new text, so a longer value is not cut off at the label's old width.
  label->setText(text);
  label->adjustSize();
}

}  // namespace

TFrmUserInfo::TFrmUserInfo(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmUserInfo"));
  setWindowTitle(QStringLiteral("我的账户"));
  resize(943, 559);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("ScrollBox1"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // With widget resizing on, content_ follows the viewport but never goes below its minimum, so
  // the panels scroll instead of shrinking.
  scroll_->setWidgetResizable(true);
  content_ = new QWidget;
  // Width is the panel width plus 20, leaving 10 pixels each side once the panels are centred.
  content_->setMinimumSize(kPanelWidth + 20, 560);
  // Every resize of content_ re-places the panels (see eventFilter).
  content_->installEventFilter(this);
  scroll_->setWidget(content_);

  imgHeader_ = new QLabel(QStringLiteral("我的账户"), content_);
  imgHeader_->setObjectName(QStringLiteral("imgHeader"));
  imgHeader_->setAlignment(Qt::AlignCenter);
  imgHeader_->setStyleSheet(QStringLiteral("background:#2f7bd0;color:white;font-size:18px;font-weight:bold"));
  // Initial width only; PlacePanels later sets it to the content width.
  imgHeader_->setGeometry(0, 0, width(), 40);

  // Identity: the name, the safety level with the three state buttons, the last sign-in.
  pnlIdentity_ = Panel(content_, "pnlIdentity", QString(), 110);
  auto* frame = new QLabel(pnlIdentity_);
  frame->setObjectName(QStringLiteral("imgAvatarFrame"));
  TUiPicture picture;
  // When a picture fails to load, its label stays empty.
  if (LoadWindowPicture(picture, QStringLiteral("main/avatarframe.png"))) frame->setPixmap(picture.Pixmap());
  frame->setGeometry(12, 12, 61, 61);
  auto* avatar = new QLabel(pnlIdentity_);
  avatar->setObjectName(QStringLiteral("imgAvatar"));
  avatar->setScaledContents(true);
  if (LoadSkinPicture(QStringLiteral("index/head1.bmp"), picture)) avatar->setPixmap(picture.Pixmap());
  avatar->setGeometry(16, 16, 53, 53);
  lblUsername_ = PlainLabel(pnlIdentity_, "lblUsername", QString(), 90, 12);
  SetFontSize(lblUsername_, 16);
  PlainLabel(pnlIdentity_, "", QStringLiteral("安全等级："), 90, 44);
  imgSafeLevel_ = new QLabel(pnlIdentity_);
  imgSafeLevel_->setObjectName(QStringLiteral("imgSafeLevel"));
  // Moved but not sized; ShowSafetyLevel sizes it to the loaded picture.
  imgSafeLevel_->move(160, 42);
  PlainLabel(pnlIdentity_, "", QStringLiteral("手机"), 300, 44);
  btnBindPhone_ = StateButton(pnlIdentity_, "btnBindPhone", 332, 40);
  PlainLabel(pnlIdentity_, "", QStringLiteral("数字证书"), 410, 44);
  btnDigitalCert_ = StateButton(pnlIdentity_, "btnDigitalCert", 466, 40);
  PlainLabel(pnlIdentity_, "", QStringLiteral("密保卡"), 544, 44);
  btnSafeCard_ = StateButton(pnlIdentity_, "btnSafeCard", 588, 40);
  PlainLabel(pnlIdentity_, "", QStringLiteral("上次登录时间："), 90, 76);
  lblLatestLoginTime_ = PlainLabel(pnlIdentity_, "lblLatestLoginTime", QString(), 190, 76);

  // Money: the balance (top-up and the records come with the money windows) and the password
  // links.
  pnlMoney_ = Panel(content_, "pnlMoney", QStringLiteral("账户余额"), 100);
  // The balance opens the top-up; "查看交易记录" opens the finance records.
  lblBalance_ = PlainLabel(pnlMoney_, "lblBalance", QString(), 20, 34);
  SetFontSize(lblBalance_, 22);
  lblBalance_->setToolTip(QStringLiteral("点此加款"));
  lblBalance_->setCursor(Qt::PointingHandCursor);
  // eventFilter catches clicks on the balance and opens the top-up.
  lblBalance_->installEventFilter(this);
  PlainLabel(pnlMoney_, "", QStringLiteral("未确认："), 260, 44);
  lblLockedBalance_ = PlainLabel(pnlMoney_, "lblLockedBalance", QString(), 320, 44);
  SetTextColour(lblLockedBalance_, Qt::red);
  QLabel* records = LinkLabel(pnlMoney_, "lblFinance", QStringLiteral("查看交易记录"), 20, 74);
  QLabel* changePass = LinkLabel(pnlMoney_, "lblChangePass", QStringLiteral("修改登录密码"), 260, 74);
  QLabel* changePayPass = LinkLabel(pnlMoney_, "lblChangePayPass", QStringLiteral("修改交易密码"), 380, 74);
  QLabel* resetPayPass = LinkLabel(pnlMoney_, "lblResetPayPass", QStringLiteral("找回交易密码"), 500, 74);

  // The personal data, two columns.
  pnlInfo_ = Panel(content_, "pnlInfo", QStringLiteral("用户信息"), 180);
  lblUserId_ = Field(pnlInfo_, "lblUserId", QStringLiteral("用户编号："), 20, 36);
  lblRealName_ = Field(pnlInfo_, "lblRealName", QStringLiteral("真实姓名："), 20, 64);
  lblIdCard_ = Field(pnlInfo_, "lblIdCard", QStringLiteral("身份证号："), 20, 92);
  lblPhone_ = Field(pnlInfo_, "lblPhone", QStringLiteral("联系电话："), 20, 120);
  lblUserType_ = Field(pnlInfo_, "lblUserType", QStringLiteral("用户类型："), 20, 148);
  lblSignUpTime_ = Field(pnlInfo_, "lblSignUpTime", QStringLiteral("注册时间："), 390, 36);
  lblQQ_ = Field(pnlInfo_, "lblQQ", QStringLiteral("联系 Q Q："), 390, 64);
  lblWangwang_ = Field(pnlInfo_, "lblWangwang", QStringLiteral("联系旺旺："), 390, 92);
  lblLoginCount_ = Field(pnlInfo_, "lblLoginCount", QStringLiteral("登录次数："), 390, 120);
  lblCity_ = Field(pnlInfo_, "lblCity", QStringLiteral("所 在 地："), 390, 148);

  pnlBottom_ = Panel(content_, "pnlBottom", QString(), 50);
  QPushButton* suggest = PlainButton(pnlBottom_, "btnSuggest", QStringLiteral("建议"), 20, 12);
  QPushButton* complain = PlainButton(pnlBottom_, "btnComplain", QStringLiteral("投诉"), 110, 12);

  connect(records, &QLabel::linkActivated, this, [] { OpenFinance(); });
  connect(changePass, &QLabel::linkActivated, this, [] { OpenChangePass(); });
  connect(changePayPass, &QLabel::linkActivated, this, [] { OpenChangePayPass(); });
  connect(resetPayPass, &QLabel::linkActivated, this, [] { OpenResetPaypassword(); });
  connect(btnBindPhone_, &TUiImageButton::Clicked, this, [] { OpenBindPhone(); });
  connect(btnDigitalCert_, &TUiImageButton::Clicked, this, [] { OpenDigitalCert(); });
  connect(btnSafeCard_, &TUiImageButton::Clicked, this, [] { OpenSafeCard(); });
  connect(suggest, &QPushButton::clicked, this, [this] { OpenReport(TReportKind::Suggest); });
  connect(complain, &QPushButton::clicked, this, [this] { OpenReport(TReportKind::Complaint); });

  if (TMyApplication* app = TMyApplication::Instance()) app->Subscribe(this, &TFrmUserInfo::AppNotify);
  FillAll();
  PlacePanels();
}

TFrmUserInfo::~TFrmUserInfo() {
  if (TMyApplication* app = TMyApplication::Instance()) app->Unsubscribe(this, &TFrmUserInfo::AppNotify);
}

void TFrmUserInfo::FillAll() {
  // Replaces the whole view, including the three flags ShowSafetyLevel reads.
  view_ = UserInfoView(ProgramUser(), InstalledCert());
  SetText(lblUsername_, view_.userName);
  SetText(lblLatestLoginTime_, view_.lastLoginTime);
  SetText(lblUserId_, view_.userId);
  SetText(lblRealName_, view_.realName);
  SetText(lblIdCard_, view_.idCard);
  SetText(lblPhone_, view_.mobile);
  SetText(lblUserType_, view_.userType);
  SetText(lblSignUpTime_, view_.signUpTime);
  SetText(lblQQ_, view_.qq);
  SetText(lblWangwang_, view_.wangwang);
  SetText(lblLoginCount_, view_.loginCount);
  SetText(lblCity_, view_.city);
  ShowBalance();
  ShowStateButton(btnBindPhone_, view_.phone);
  ShowStateButton(btnDigitalCert_, view_.cert);
  // Each ShowStateButton call recomputes the safety level, so it runs three times here; the last
  // run sees all three new flags.
  ShowStateButton(btnSafeCard_, view_.card);
}

void TFrmUserInfo::ShowBalance() {
  SetText(lblBalance_, view_.balance);
  SetText(lblLockedBalance_, view_.lockedBalance);
}

void TFrmUserInfo::ShowStateButton(TUiImageButton* button, const TStateButton& state) {
  // Loads the normal and hover pictures into the button, then stores the picture name as a
  // property and repaints.
  LoadResourcePicture(button->Picture(), state.picture);
  LoadResourcePicture(button->MouseOverPicture(), state.mouseOverPicture);
  button->setToolTip(state.hint);
  button->setProperty("picture", state.picture);
  button->update();
  ShowSafetyLevel();
}

void TFrmUserInfo::ShowSafetyLevel() {
  // The level comes from the three on flags, in the order phone, card, certificate; the picture
  // name is derived from the level.
  view_.safetyLevel = SafetyLevel(view_.phone.on, view_.card.on, view_.cert.on);
  view_.safetyPicture = SafetyLevelPicture(view_.safetyLevel);
  TUiPicture picture;
  // A picture that fails to load clears the label rather than leaving the previous level shown.
  imgSafeLevel_->setPixmap(LoadResourcePicture(picture, view_.safetyPicture) ? picture.Pixmap() : QPixmap());
  imgSafeLevel_->adjustSize();
  imgSafeLevel_->setProperty("picture", view_.safetyPicture);
}

void TFrmUserInfo::AppNotify(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
  // Built on every notice, even one that needs nothing. Only the parts chosen below are copied
  // into view_; the rest keep their earlier values.
  const TUserInfoView now = UserInfoView(ProgramUser(), InstalledCert());
  switch (UserInfoRefreshFor(type)) {
    case TUserInfoRefresh::All:
      return FillAll();
    case TUserInfoRefresh::Balance:
      view_.balance = now.balance;
      view_.lockedBalance = now.lockedBalance;
      return ShowBalance();
    // A phone change updates both the contact-number field and the phone button.
    case TUserInfoRefresh::Phone:
      view_.mobile = now.mobile;
      SetText(lblPhone_, view_.mobile);
      view_.phone = now.phone;
      return ShowStateButton(btnBindPhone_, view_.phone);
    case TUserInfoRefresh::Cert:
      view_.cert = now.cert;
      return ShowStateButton(btnDigitalCert_, view_.cert);
    case TUserInfoRefresh::Card:
      view_.card = now.card;
      return ShowStateButton(btnSafeCard_, view_.card);
    case TUserInfoRefresh::Nothing:
      return;
  }
}

void TFrmUserInfo::OpenReport(TReportKind kind) {
  const TUserInfo& user = ProgramUser();
  // The report address is built from the best host, the user's name, the password digest and the
  // current time in milliseconds; the title follows the kind.
  OpenWebWindow(
      ReportPageUrl(kind, BestHost(), user.UserName, user.PassDigest, QDateTime::currentMSecsSinceEpoch()),
      kind == TReportKind::Suggest ? QStringLiteral("建议") : QStringLiteral("投诉"), 580, biSystemMenu, 450);
}

void TFrmUserInfo::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The scroll area always fills the window.
  scroll_->setGeometry(rect());
}

bool TFrmUserInfo::eventFilter(QObject* watched, QEvent* event) {
  // Not consumed, so the resize still reaches content_ after the panels are placed.
  if (watched == content_ && event->type() == QEvent::Resize) PlacePanels();
  // Only a left-button release on the balance opens the top-up, and that event is consumed.
  if (watched == lblBalance_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    OpenAddMoney();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TFrmUserInfo::PlacePanels() {
  const int width = content_->width();
  imgHeader_->resize(width, 40);
  // Panels stack from y 52, 12 below the 40-pixel header, with 12-pixel gaps. Identity sits at 52,
  // money at 52 + 110 + 12 = 174, info at 286 and the bottom panel at 478, ending at 528, inside
  // the 560 minimum height.
  int top = 52;
  for (QWidget* panel : {pnlIdentity_, pnlMoney_, pnlInfo_, pnlBottom_}) {
    // Centred horizontally; at the minimum content width of 780, each panel starts at x 10.
    panel->move((width - panel->width()) / 2, top);
    top += panel->height() + 12;
  }
}

}  // namespace lumora
