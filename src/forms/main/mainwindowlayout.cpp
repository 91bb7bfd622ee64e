/*
 * Builds the main window's widgets and keeps the right-hand ones in place on resize. Build stacks
 * the title strip, tab bar, page area and bottom bar in one vertical layout, fills each bar
 * through its own builder, then builds the main menu. Inside each bar, widgets sit at fixed pixel
 * positions with no layout of their own, so PlaceRightAnchored re-places the ones anchored to the
 * right edge after every resize. Clicks go to TFrmMain's handlers or straight to dialog openers;
 * labels have no click signal, so several install the window as their event filter instead.
 */
#include "forms/main/mainwindowlayout.h"

#include <QAction>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "app/application.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/shops/shopstate.h"
#include "forms/controls/picturebox.h"
#include "forms/controls/skins.h"
#include "forms/controls/uifont.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/controls/uipicture.h"
#include "forms/main/frmmain.h"
#include "forms/money/frmaddmoney.h"
#include "forms/money/frmcash.h"
#include "forms/money/frmcheckpayment.h"
#include "forms/money/frmfinance.h"
#include "forms/money/frmtransfer.h"
#include "forms/security/frmbindphone.h"
#include "forms/security/frmchangepass.h"
#include "forms/security/frmcodewindows.h"
#include "forms/security/frmdigitalcert.h"
#include "forms/security/frmpostuserinfo.h"
#include "forms/security/frmsafecard.h"
#include "forms/shops/frmmyshops.h"
#include "forms/small/frmabout.h"
#include "forms/small/frmcontactus.h"
#include "system/shell.h"

namespace lumora {

namespace mainwindow {

// Cuts the text at the right with an ellipsis so it fits in maxWidth pixels. The tooltip holds the
// full text only when something was cut, and is cleared otherwise. adjustSize then shrinks or
// grows the label to the shown text, so widgets placed from this label's width follow it. Example:
// a user name that is wider than maxWidth is shown ending in "…", and hovering over it shows the
// whole name.
void SetElidedText(QLabel& label, const QString& text, int maxWidth) {
  const QString shown = label.fontMetrics().elidedText(text, Qt::ElideRight, maxWidth);
  label.setText(shown);
  label.setToolTip(shown == text ? QString() : PlainToolTip(text));
  label.adjustSize();
}

// Unread notices show the animated picture at animation speed 100. Read notices show the still
// picture. If the skin picture fails to load, the icon keeps whatever it showed before.
void SetNoticeIcon(TUiPicture& icon, bool unread) {
  if (unread) {
    if (LoadSkinPicture(QStringLiteral("index/message1.gif"), icon)) {
      icon.SetTransparent(true);
      icon.SetAnimationSpeed(100);
      icon.SetAnimate(true);
    }
  } else if (LoadSkinPicture(QStringLiteral("index/message2.bmp"), icon)) {
    icon.SetTransparent(true);
  }
}

}  // namespace mainwindow

using namespace mainwindow;

namespace {

const QColor kTitleColour(0x0d, 0x5c, 0xa1);
const QColor kBarColour(0x11, 0x70, 0xbd);
const QColor kBottomColour(0x0e, 0x62, 0xaa);
const QColor kPageColour(0xf4, 0xf8, 0xfc);
const QColor kBorderColour(0x0a, 0x4a, 0x85);
const QColor kBalanceColour(255, 213, 98);

// Pixel heights of the three fixed bars. The page area gets whatever is left. Example: a window
// 700 px high leaves 700 − 33 − 85 − 40 = 542 px, minus twice kBorder, for pages.
constexpr int kTitleHeight = 33;
constexpr int kToolBarHeight = 85;
constexpr int kBottomHeight = 40;
constexpr int kBorderIconsWidth = 150;
// The number of entries the shop switcher menu is built with. Entries are never added later.
constexpr int kSwitcherEntries = 6;

const QString kLoading = QStringLiteral("加载中...");

// A panel that fills its background with a single colour. Without setAutoFillBackground, the
// palette's Window colour would not be painted. The object name also lets findChild locate
// children by name, as PlaceRightAnchored does.
QWidget* Panel(QWidget* parent, const char* name, const QColor& colour) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, colour);
  panel->setPalette(palette);
  return panel;
}

// White text with a soft shadow, as every label on the bars.
QLabel* BarLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  // Texts from the platform (names, notice titles) are shown as they are, never as markup.
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  // The shadow effect is parented to the label, and setGraphicsEffect hands ownership to the
  // label, so the effect is deleted along with it.
  auto* shadow = new QGraphicsDropShadowEffect(label);
  shadow->setBlurRadius(4);
  shadow->setOffset(1, 1);
  shadow->setColor(QColor(0, 0, 0, 110));
  label->setGraphicsEffect(shadow);
  label->adjustSize();
  return label;
}

// The shop switcher's small arrow, pointing down.
QPixmap SwitcherArrow() {
  // A 10×10 transparent pixmap with a white antialiased triangle, pointing down from the top edge
  // (1,3)–(9,3) to its tip at (5,8).
  QPixmap arrow(10, 10);
  arrow.fill(Qt::transparent);
  QPainter painter(&arrow);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPolygon(QPolygonF({QPointF(1, 3), QPointF(9, 3), QPointF(5, 8)}));
  return arrow;
}

// The caption is always hidden. An empty stem gives a button with no pictures at its default size,
// and the caller sizes it. With a stem, the button takes the picture's size only if the pictures
// loaded.
TUiImageButton* PictureButton(QWidget* parent, const char* name, const QString& stem) {
  auto* button = new TUiImageButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->SetShowCaption(false);
  if (!stem.isEmpty() && LoadWindowButtonPictures(*button, stem)) button->resize(button->Picture().Size());
  return button;
}

TPictureBox* Picture(QWidget* parent, const char* name) {
  auto* box = new TPictureBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

QAction* MenuItem(QMenu* menu, const char* name, const QString& caption, bool enabled) {
  QAction* item = menu->addAction(caption);
  item->setObjectName(QString::fromLatin1(name));
  item->setEnabled(enabled);
  return item;
}

}  // namespace

// The kBorder margin on every side leaves a strip around the bars, where paintEvent draws the
// border line. The order of addWidget calls is the top-to-bottom order on screen.
void TFrmMain::Build() {
  setFont(WindowFont());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
  layout->setSpacing(0);

  pnlTitle_ = Panel(this, "pnlTitle", kTitleColour);
  pnlTitle_->setFixedHeight(kTitleHeight);
  BuildTitle(pnlTitle_);
  layout->addWidget(pnlTitle_);

  pnlToolBar_ = Panel(this, "pnlToolBar", kBarColour);
  pnlToolBar_->setFixedHeight(kToolBarHeight);
  BuildToolBar(pnlToolBar_);
  layout->addWidget(pnlToolBar_);

  // Only the page area gets stretch 1, so it alone grows with the window. Its inner panel's
  // zero-margin vertical layout is where a shown page fills the space.
  pnlContent1_ = Panel(this, "pnlContent1", kPageColour);
  auto* contentLayout = new QVBoxLayout(pnlContent1_);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  pnlContent_ = Panel(pnlContent1_, "pnlContent", kPageColour);
  auto* pageLayout = new QVBoxLayout(pnlContent_);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->addWidget(pnlContent_);
  layout->addWidget(pnlContent1_, 1);

  pnlBottom_ = Panel(this, "pnlBottom", kBottomColour);
  pnlBottom_->setFixedHeight(kBottomHeight);
  BuildBottom(pnlBottom_);
  layout->addWidget(pnlBottom_);

  // Runs last, after the tab bar is built. The menu button's lambda reads MainMenu_ only when
  // clicked, by which time it has been set.
  BuildMenu();
}

void TFrmMain::BuildTitle(QWidget* title) {
  Image_title_ = Picture(title, "Image_title");
  LoadWindowPicture(Image_title_->Picture(), QStringLiteral("main/title.png"));
  // Double-clicking the title picture maximises or restores, like the maximise button.
  Image_title_->SetOnDoubleClick([this] { ToggleMaximized(); });

  Image8_ = Picture(title, "Image8");
  LoadWindowPicture(Image8_->Picture(), QStringLiteral("main/logo.png"));
  Image8_->SetAutoSize(true);
  Image8_->move(9, 7);

  LbVersion_ = BarLabel(title, "LbVersion", QStringLiteral("V") + QString::fromLatin1(AppVersion));
  LbVersion_->move(146, 15);
  LbVersion_->setToolTip(QStringLiteral("软件当前版本：V") + QString::fromLatin1(AppVersion));

  // Buttons are placed from this 150-px panel's right edge. Close is at x 121, maximise at 93 and
  // minimise at 65. Restore sits exactly on maximise and starts hidden.
  pnlBorderIcons_ = new QWidget(title);
  pnlBorderIcons_->setObjectName(QStringLiteral("pnlBorderIcons"));
  pnlBorderIcons_->resize(kBorderIconsWidth, kBorderIconsHeight);
  btnClose_ = PictureButton(pnlBorderIcons_, "btnClose", QStringLiteral("main/close"));
  btnClose_->move(kBorderIconsWidth - 29, 0);
  btnClose_->setToolTip(QStringLiteral("关闭"));
  btnMaximize_ = PictureButton(pnlBorderIcons_, "btnMaximize", QStringLiteral("main/maximize"));
  btnMaximize_->move(kBorderIconsWidth - 29 - 28, 0);
  btnMaximize_->setToolTip(QStringLiteral("最大化"));
  btnRestore_ = PictureButton(pnlBorderIcons_, "btnRestore", QStringLiteral("main/restore"));
  btnRestore_->move(btnMaximize_->pos());
  btnRestore_->setToolTip(QStringLiteral("还原"));
  btnRestore_->hide();
  btnMinimize_ = PictureButton(pnlBorderIcons_, "btnMinimize", QStringLiteral("main/minimize"));
  btnMinimize_->move(kBorderIconsWidth - 29 - 2 * 28, 0);
  btnMinimize_->setToolTip(QStringLiteral("最小化"));
  // Settings and skin switching have no function in this version.
  for (const char* name : {"btnSettings", "btnChangeSkin"})
    PictureButton(pnlBorderIcons_, name, QString())->hide();

  connect(btnClose_, &TUiImageButton::Clicked, this, &QWidget::close);
  connect(btnMaximize_, &TUiImageButton::Clicked, this, &TFrmMain::ToggleMaximized);
  connect(btnRestore_, &TUiImageButton::Clicked, this, &TFrmMain::ToggleMaximized);
  // Minimising hides the window to the tray through the application object, and does nothing if
  // there is no instance.
  connect(btnMinimize_, &TUiImageButton::Clicked, this, [] {
    if (TMyApplication* app = TMyApplication::Instance()) app->HideToTray();
  });
}

void TFrmMain::BuildToolBar(QWidget* bar) {
  // At build time the bar may not have its final width yet. PlaceRightAnchored re-sizes this
  // background on each resize, and lower() keeps it behind the tabs.
  auto* background = Picture(bar, "imgToolBar");
  LoadWindowPicture(background->Picture(), QStringLiteral("main/toolbar.png"));
  background->setGeometry(0, 0, bar->width(), kToolBarHeight);
  background->lower();

  btnMenu_ = PictureButton(bar, "btnMenu", QStringLiteral("main/menu"));
  btnMenu_->move(0, 0);
  btnMenu_->setToolTip(QStringLiteral("点此更多功能"));
  connect(btnMenu_, &TUiImageButton::Clicked, this, [this] {
    // The menu opens 30 px left of the button's right edge and 20 px above its bottom, mapped to
    // screen coordinates.
    MainMenu_->popup(btnMenu_->mapToGlobal(QPoint(btnMenu_->width() - 30, btnMenu_->height() - 20)));
  });

  struct TTab {
    TUiImageButton** button;
    const char* name;
    const char* stem;
  };
  // The table order is the left-to-right order of the tabs. Each tab is 88 px wide, starting after
  // the menu button. With a menu button w px wide, the tabs start at w, w+88, w+176, w+264, w+352
  // and w+440.
  const TTab tabs[] = {
      {&btnShowDealer_, "btnShowDealer", "main/tab_dealer"},
      {&btnSupplier_, "btnSupplier", "main/tab_supplier"},
      {&RzBmpButton3_, "RzBmpButton3", "main/tab_finance"},
      {&btnShopManage_, "btnShopManage", "main/tab_shop"},
      {&tabMyAccount_, "tabMyAccount", "main/tab_account"},
      {&tabTools_, "tabTools", "main/tab_tools"},
  };
  int left = btnMenu_->width();
  for (const TTab& tab : tabs) {
    TUiImageButton* button = PictureButton(bar, tab.name, QString::fromLatin1(tab.stem));
    button->SetAllowDown(true);
    button->setGeometry(left, 0, 88, kToolBarHeight);
    left += 88;
    *tab.button = button;
  }
  // The dealer tab starts pressed.
  btnShowDealer_->SetDown(true);
  connect(btnShowDealer_, &TUiImageButton::Clicked, this, &TFrmMain::btnShowDealerClick);
  connect(btnShopManage_, &TUiImageButton::Clicked, this, &TFrmMain::btnShopManageClick);
  connect(btnSupplier_, &TUiImageButton::Clicked, this, &TFrmMain::btnSupplierClick);
  connect(RzBmpButton3_, &TUiImageButton::Clicked, this, &TFrmMain::RzBmpButton3Click);
  connect(tabTools_, &TUiImageButton::Clicked, this, &TFrmMain::tabToolsClick);
  connect(tabMyAccount_, &TUiImageButton::Clicked, this, &TFrmMain::tabMyAccountClick);

  pnlUserInfo_ = new QWidget(bar);
  pnlUserInfo_->setObjectName(QStringLiteral("pnlUserInfo"));
  pnlUserInfo_->resize(kUserInfoWidth, kToolBarHeight);

  // The 61-px frame at (8,12) and the 53-px avatar at (12,16) leave a 4-px inset on every side, so
  // the frame rings the picture.
  imgHeadFrame_ = Picture(pnlUserInfo_, "imgHeadFrame");
  LoadWindowPicture(imgHeadFrame_->Picture(), QStringLiteral("main/avatarframe.png"));
  imgHeadFrame_->setGeometry(8, 12, 61, 61);
  imgHead_ = Picture(pnlUserInfo_, "imgHead");
  imgHead_->setGeometry(12, 16, 53, 53);
  imgHead_->setCursor(Qt::PointingHandCursor);

  lblUsername_ = BarLabel(pnlUserInfo_, "lblUsername", kLoading);
  lblUsername_->move(80, 14);
  imgMessage_ = Picture(pnlUserInfo_, "imgMessage");
  imgMessage_->resize(20, 20);
  imgMessage_->setToolTip(QStringLiteral("查看公告"));
  imgMessage_->SetOnClick([this] { imgMessageClick(); });
  imgMessage_->hide();

  lblBalanceTitle_ = BarLabel(pnlUserInfo_, "lblBalanceTitle", QStringLiteral("余额："));
  lblBalanceTitle_->move(80, 36);
  lblBalance_ = BarLabel(pnlUserInfo_, "lblBalance", kLoading);
  QFont bold = lblBalance_->font();
  bold.setBold(true);
  lblBalance_->setFont(bold);
  QPalette balancePalette = lblBalance_->palette();
  balancePalette.setColor(QPalette::WindowText, kBalanceColour);
  lblBalance_->setPalette(balancePalette);
  lblBalance_->setToolTip(QStringLiteral("点此加款"));
  lblBalance_->setCursor(Qt::PointingHandCursor);
  // Clicks on the balance reach the window through eventFilter, since QLabel emits no click
  // signal.
  lblBalance_->installEventFilter(this);
  // BarLabel has already sized the title to its text, so the balance starts right where "余额："
  // ends.
  lblBalance_->move(lblBalanceTitle_->x() + lblBalanceTitle_->width(), 36);

  sLabelFX3_ = BarLabel(pnlUserInfo_, "sLabelFX3", QStringLiteral("店铺："));
  sLabelFX3_->move(80, 58);
  // Built as a plain label, not a BarLabel. It gets no shadow, carries the no-shop colour and is
  // underlined like a link.
  lblTaobaoUsername_ = new QLabel(QStringLiteral("请登录"), pnlUserInfo_);
  lblTaobaoUsername_->setObjectName(QStringLiteral("lblTaobaoUsername"));
  lblTaobaoUsername_->setTextFormat(Qt::PlainText);  // a shop's nick, from Taobao
  QFont underlined = lblTaobaoUsername_->font();
  underlined.setUnderline(true);
  lblTaobaoUsername_->setFont(underlined);
  QPalette shopPalette = lblTaobaoUsername_->palette();
  shopPalette.setColor(QPalette::WindowText, kNoShopColour);
  lblTaobaoUsername_->setPalette(shopPalette);
  lblTaobaoUsername_->setToolTip(QStringLiteral("登录您的淘宝账号并绑定"));
  lblTaobaoUsername_->adjustSize();
  lblTaobaoUsername_->move(sLabelFX3_->x() + sLabelFX3_->width(), 58);
  lblTaobaoUsername_->setCursor(Qt::PointingHandCursor);
  lblTaobaoUsername_->installEventFilter(this);
  // The arrow starts disabled. It is placed 4 px right of the shop label as sized for "请登录", and
  // this builder does not move it again when the label's text changes.
  BtnChangeUser_ = PictureButton(pnlUserInfo_, "BtnChangeUser", QString());
  BtnChangeUser_->resize(10, 10);
  BtnChangeUser_->Picture().SetBitmap(SwitcherArrow());
  BtnChangeUser_->setToolTip(QStringLiteral("点此切换店铺"));
  BtnChangeUser_->setEnabled(false);
  BtnChangeUser_->move(lblTaobaoUsername_->x() + lblTaobaoUsername_->width() + 4, 60);
  connect(BtnChangeUser_, &TUiImageButton::Clicked, this, &TFrmMain::BtnChangeUserClick);

  // More entries than an account can bind shops; entries without a shop stay hidden.
  menuSwitchShop_ = new QMenu(this);
  menuSwitchShop_->setObjectName(QStringLiteral("menuSwitchShop"));
  // Entries are named miShop0 to miShop5. Each starts hidden and checkable, with no text.
  for (int i = 0; i < kSwitcherEntries; ++i) {
    QAction* entry = menuSwitchShop_->addAction(QString());
    entry->setObjectName(QStringLiteral("miShop%1").arg(i));
    entry->setCheckable(true);
    entry->setVisible(false);
  }
  connect(menuSwitchShop_, &QMenu::triggered, this, &TFrmMain::ShopMenuClick);
  // On opening, only the entry whose data equals the current shop's nick is checked. The arrow's
  // tooltip is cleared while the menu is open and restored when it hides.
  connect(menuSwitchShop_, &QMenu::aboutToShow, this, [this] {
    const QString current = CurrentShopNick();
    for (QAction* entry : menuSwitchShop_->actions()) entry->setChecked(entry->data().toString() == current);
    BtnChangeUser_->setToolTip(QString());
  });
  connect(menuSwitchShop_, &QMenu::aboutToHide, this,
          [this] { BtnChangeUser_->setToolTip(QStringLiteral("点此切换店铺")); });
}

void TFrmMain::BuildBottom(QWidget* bottom) {
  Image5_ = Picture(bottom, "Image5");
  Image5_->SetAutoSize(true);
  Image5_->move(15, 8);
  // The broadcast picture is animated only if it loaded. Otherwise the box stays empty.
  if (LoadSkinPicture(QStringLiteral("index/Broadcast.gif"), Image5_->Picture())) {
    Image5_->Picture().SetTransparent(true);
    Image5_->Picture().SetAnimationSpeed(130);
    Image5_->Picture().SetAnimate(true);
  }

  lblNotice_ = BarLabel(bottom, "lblNotice", QString());
  lblNotice_->move(40, 14);
  lblNotice_->setCursor(Qt::PointingHandCursor);
  lblNotice_->installEventFilter(this);

  // No picture stem is given, so the size is set by hand to 16×16. A click opens the contact
  // window.
  RzBmpButton16_ = PictureButton(bottom, "RzBmpButton16", QString());
  RzBmpButton16_->resize(16, 16);
  RzBmpButton16_->setCursor(Qt::PointingHandCursor);
  connect(RzBmpButton16_, &TUiImageButton::Clicked, this, [] { OpenContactUs(); });
  sLabel7_ = BarLabel(bottom, "sLabel7", QStringLiteral("联系客服"));
  sLabel7_->setCursor(Qt::PointingHandCursor);
  // Like the balance, this text reaches the window's eventFilter for its clicks.
  sLabel7_->installEventFilter(this);

  // A text label, despite its name. PlaceRightAnchored pins it 16 px from the bottom bar's right
  // edge.
  Image7_ = BarLabel(bottom, "Image7", QStringLiteral("访问官方网站"));
  Image7_->setToolTip(QStringLiteral("访问官方网站"));
  Image7_->setCursor(Qt::PointingHandCursor);
  Image7_->installEventFilter(this);
}

void TFrmMain::BuildMenu() {
  MainMenu_ = new QMenu(this);
  MainMenu_->setObjectName(QStringLiteral("MainMenu"));

  // The security and money dialogs come with their own windows; until then their entries
  // are shown disabled.
  QMenu* security = MainMenu_->addMenu(QStringLiteral("安全中心"));
  security->setObjectName(QStringLiteral("miSecurity"));
  miPostUserInfo_ = MenuItem(security, "miPostUserInfo", QStringLiteral("完善资料"), true);
  connect(miPostUserInfo_, &QAction::triggered, this, &TFrmMain::tabMyAccountClick);
  miBindMobile_ = MenuItem(security, "miBindMobile", QStringLiteral("绑定手机"), true);
  connect(miBindMobile_, &QAction::triggered, this, [] { OpenBindPhone(); });
  QAction* installCert = MenuItem(security, "miInstallCert", QStringLiteral("安装数字证书"), true);
  connect(installCert, &QAction::triggered, this, [] { OpenDigitalCert(); });
  miSafeCard_ = MenuItem(security, "miSafeCard", QStringLiteral("绑定密保卡"), true);
  connect(miSafeCard_, &QAction::triggered, this, [] { OpenSafeCard(); });
  QAction* changePass = MenuItem(security, "miChangeLoginPassword", QStringLiteral("修改登录密码"), true);
  connect(changePass, &QAction::triggered, this, [] { OpenChangePass(); });
  QAction* changePayPass = MenuItem(security, "miChangePayPassword", QStringLiteral("修改交易密码"), true);
  connect(changePayPass, &QAction::triggered, this, [] { OpenChangePayPass(); });
  QAction* resetPayPass = MenuItem(security, "miResetPayPassword", QStringLiteral("找回交易密码"), true);
  connect(resetPayPass, &QAction::triggered, this, [] { OpenResetPaypassword(); });
  QAction* changeRealName = MenuItem(security, "miChangeRealName", QStringLiteral("修改真实姓名"), true);
  connect(changeRealName, &QAction::triggered, this, [] { OpenChangeRealnameFromMenu(); });
  miCheckPayPass_ = MenuItem(security, "miCheckPayPass", QStringLiteral("验证交易密码"), true);
  connect(miCheckPayPass_, &QAction::triggered, this, [] { EnsurePayPassword(); });
  // The profile entry starts hidden. When triggered, it opens the account tab just as the tab
  // does.
  miPostUserInfo_->setVisible(false);

  QMenu* money = MainMenu_->addMenu(QStringLiteral("财务管理"));
  money->setObjectName(QStringLiteral("miMoney"));
  QAction* recharge = MenuItem(money, "miRecharge", QStringLiteral("平台加款"), true);
  connect(recharge, &QAction::triggered, this, [] { OpenAddMoney(); });
  QAction* finance = MenuItem(money, "miFinance", QStringLiteral("订单财务"), true);
  connect(finance, &QAction::triggered, this, [] { OpenFinance(); });
  QAction* withdraw = MenuItem(money, "miWithdraw", QStringLiteral("余额提现"), true);
  connect(withdraw, &QAction::triggered, this, [] { OpenCash(); });
  QAction* transfer = MenuItem(money, "miTransfer", QStringLiteral("转帐"), true);
  connect(transfer, &QAction::triggered, this, [] { OpenTransfer(); });

  QMenu* hosting = MainMenu_->addMenu(QStringLiteral("离线托管"));
  hosting->setObjectName(QStringLiteral("miHostingGroup"));
  QAction* startHosting = MenuItem(hosting, "miHosting", QStringLiteral("启动托管"), true);
  connect(startHosting, &QAction::triggered, this, [] { ShowMyShops(); });

  QMenu* help = MainMenu_->addMenu(QStringLiteral("帮助中心"));
  help->setObjectName(QStringLiteral("miHelp"));
  // The video entry is hidden and has no handler connected.
  MenuItem(help, "miVideo", QStringLiteral("视频教程"), true)->setVisible(false);
  QAction* learnMore = MenuItem(help, "miLearnMore", QStringLiteral("了解更多"), true);
  QAction* about = MenuItem(help, "miAbout", QStringLiteral("关于"), true);
  connect(learnMore, &QAction::triggered, this, [] { sys::OpenWebAddress(WebSearchUrl()); });
  connect(about, &QAction::triggered, this, [] { OpenAbout(); });
}

// The base handler runs first. PlaceRightAnchored relies on the bars already having their widths
// for this resize.
void TFrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceRightAnchored();
}

// The order matters: each bottom-bar widget is placed from the one to its right. Example: a bottom
// width of 1000 with Image7_ 84 px wide puts it at 900. With sLabel7_ 52 px wide, sLabel7_ goes at
// 900 − 52 − 24 = 824 and the 16-px icon at 824 − 16 − 4 = 804. In the title strip and tab bar,
// the window buttons go at width − 150 and the user panel at width − kUserInfoWidth.
void TFrmMain::PlaceRightAnchored() {
  const int width = pnlTitle_->width();
  Image_title_->setGeometry(0, 0, width, kTitleHeight);
  pnlBorderIcons_->move(width - kBorderIconsWidth, 0);
  if (auto* background = pnlToolBar_->findChild<TPictureBox*>(QStringLiteral("imgToolBar")))
    background->setGeometry(0, 0, width, kToolBarHeight);
  pnlUserInfo_->move(width - kUserInfoWidth, 0);

  const int bottomWidth = pnlBottom_->width();
  Image7_->move(bottomWidth - Image7_->width() - 16, 14);
  sLabel7_->move(Image7_->x() - sLabel7_->width() - 24, 14);
  RzBmpButton16_->move(sLabel7_->x() - RzBmpButton16_->width() - 4, 12);
}

void TFrmMain::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(kBorderColour);
  // Shrinking the rect by one pixel on the right and bottom keeps the one-pixel outline inside the
  // widget. Drawing rect() unadjusted would put those two edges one pixel outside, where they are
  // clipped.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace lumora
