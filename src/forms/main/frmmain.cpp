#include "forms/main/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>
#include <memory>

#include "app/application.h"
#include "app/checktopsessionthread.h"
#include "app/getuserinfothread.h"
#include "app/refcounted.h"
#include "app/shopthreads.h"
#include "app/threads.h"
#include "common/base/report.h"
#include "common/platform/accountcalls.h"
#include "common/platform/accountstate.h"
#include "common/platform/platformclient.h"
#include "common/platform/userinfo.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/shops/shopsession.h"
#include "common/shops/shopstate.h"
#include "common/text/codepage.h"
#include "forms/login/frmlogin.h"
#include "forms/main/frmabout.h"
#include "forms/main/frmcontactus.h"
#include "forms/main/frmtools.h"
#include "forms/main/frmwebbrowser.h"
#include "forms/main/mainwindowpicture.h"
#include "forms/main/skins.h"
#include "forms/main/uifont.h"
#include "forms/main/uiimagebutton.h"
#include "forms/main/uipicture.h"
#include "forms/main/webwindowframe.h"
#include "system/shell.h"

namespace lumora {

namespace {

const QColor kTitleColour(0x0d, 0x5c, 0xa1);
const QColor kBarColour(0x11, 0x70, 0xbd);
const QColor kBottomColour(0x0e, 0x62, 0xaa);
const QColor kPageColour(0xf4, 0xf8, 0xfc);
const QColor kBorderColour(0x0a, 0x4a, 0x85);
const QColor kBalanceColour(255, 213, 98);
const QColor kNoShopColour(0x9c, 0xd8, 0xff);

constexpr int kTitleHeight = 33;
constexpr int kToolBarHeight = 85;
constexpr int kBottomHeight = 40;
constexpr int kBorder = 1;  // the resizing border, one pixel all round
constexpr int kBorderIconsWidth = 150;
constexpr int kBorderIconsHeight = 32;
constexpr int kUserInfoWidth = 260;
constexpr int kSwitcherEntries = 6;

const QString kLoading = QStringLiteral("加载中...");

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
  QPixmap arrow(10, 10);
  arrow.fill(Qt::transparent);
  QPainter painter(&arrow);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPolygon(QPolygonF({QPointF(1, 3), QPointF(9, 3), QPointF(5, 8)}));
  return arrow;
}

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

// The notice icon shows whether unread notices wait: an animation when some do.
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

}  // namespace

TFrmMain::TFrmMain(QWidget* parent, const TTimeSource& time)
    : QWidget(parent,
              Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint),
      logic_(time) {
  setObjectName(QStringLiteral("TFrmMain"));
  setFont(WindowFont());
  setMouseTracking(true);
  resize(1002, 682);
  setMinimumSize(800, 600);
  Build();

  const TSettings settings = ProgramSettings();
  tabTools_->setVisible(settings.ReadBool(TSetting::ShowTools));

  setWindowTitle(QStringLiteral("Lumora开店软件 V") + QString::fromLatin1(AppVersion));

  TMyApplication* app = TMyApplication::Instance();
  if (app) {
    app->Subscribe(this, &TFrmMain::AppNotify);
    app->SetMainWindow(this);
  }

  lblBalance_->show();
  lblBalanceTitle_->show();
  lblNotice_->hide();

  config_ = std::make_unique<TESConfig>();

  LbVersion_->setText(QStringLiteral("V") + QString::fromLatin1(AppVersion));
  LbVersion_->adjustSize();
  LbVersion_->setToolTip(QStringLiteral("软件当前版本：V") + QString::fromLatin1(AppVersion));

  if (LoadSkinPicture(QStringLiteral("index/Broadcast.gif"), Image5_->Picture())) {
    Image5_->Picture().SetTransparent(true);
    Image5_->Picture().SetAnimationSpeed(130);
    Image5_->Picture().SetAnimate(true);
  }

  Timer1_ = new QTimer(this);
  Timer1_->setObjectName(QStringLiteral("Timer1"));
  Timer1_->setInterval(1000);
  connect(Timer1_, &QTimer::timeout, this, &TFrmMain::Timer1Timer);

  miCheckPayPass_->setVisible(settings.ReadBool(TSetting::MenuCheckPayPass));
  RefreshAvatar();
}

TFrmMain::~TFrmMain() {
  if (TMyApplication* app = TMyApplication::Instance()) app->Unsubscribe(this, &TFrmMain::AppNotify);
}

void TFrmMain::Build() {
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

  BuildMenu();
}

void TFrmMain::BuildTitle(QWidget* title) {
  Image_title_ = Picture(title, "Image_title");
  LoadWindowPicture(Image_title_->Picture(), QStringLiteral("main/title.png"));
  Image_title_->SetOnDoubleClick([this] { ToggleMaximized(); });

  Image8_ = Picture(title, "Image8");
  LoadWindowPicture(Image8_->Picture(), QStringLiteral("main/logo.png"));
  Image8_->SetAutoSize(true);
  Image8_->move(9, 7);

  LbVersion_ = BarLabel(title, "LbVersion", QString());
  LbVersion_->move(146, 15);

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
  connect(btnMinimize_, &TUiImageButton::Clicked, this, [] {
    if (TMyApplication* app = TMyApplication::Instance()) app->HideToTray();
  });
}

void TFrmMain::BuildToolBar(QWidget* bar) {
  auto* background = Picture(bar, "imgToolBar");
  LoadWindowPicture(background->Picture(), QStringLiteral("main/toolbar.png"));
  background->setGeometry(0, 0, bar->width(), kToolBarHeight);
  background->lower();

  btnMenu_ = PictureButton(bar, "btnMenu", QStringLiteral("main/menu"));
  btnMenu_->move(0, 0);
  btnMenu_->setToolTip(QStringLiteral("点此更多功能"));
  connect(btnMenu_, &TUiImageButton::Clicked, this, [this] {
    MainMenu_->popup(btnMenu_->mapToGlobal(QPoint(btnMenu_->width() - 30, btnMenu_->height() - 20)));
  });

  struct TTab {
    TUiImageButton** button;
    const char* name;
    const char* stem;
  };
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
  // The pages behind the other tabs do not exist in this version: those tabs are shown faded
  // and do nothing. They have no disabled picture of their own, so they fade their normal one.
  for (TUiImageButton* tab : {btnShowDealer_, btnSupplier_, RzBmpButton3_, btnShopManage_, tabMyAccount_}) {
    tab->setEnabled(false);
    if (tab->DisablePicture().IsEmpty()) tab->DisablePicture().SetBitmap(tab->Picture().Pixmap());
    auto* faded = new QGraphicsOpacityEffect(tab);
    faded->setOpacity(0.45);
    tab->setGraphicsEffect(faded);
  }
  btnShowDealer_->SetDown(true);
  connect(tabTools_, &TUiImageButton::Clicked, this, &TFrmMain::tabToolsClick);

  pnlUserInfo_ = new QWidget(bar);
  pnlUserInfo_->setObjectName(QStringLiteral("pnlUserInfo"));
  pnlUserInfo_->resize(kUserInfoWidth, kToolBarHeight);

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
  lblBalance_->move(lblBalanceTitle_->x() + lblBalanceTitle_->width(), 36);

  sLabelFX3_ = BarLabel(pnlUserInfo_, "sLabelFX3", QStringLiteral("店铺："));
  sLabelFX3_->move(80, 58);
  lblTaobaoUsername_ = new QLabel(QStringLiteral("请登录"), pnlUserInfo_);
  lblTaobaoUsername_->setObjectName(QStringLiteral("lblTaobaoUsername"));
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
  for (int i = 0; i < kSwitcherEntries; ++i) {
    QAction* entry = menuSwitchShop_->addAction(QString());
    entry->setObjectName(QStringLiteral("miShop%1").arg(i));
    entry->setCheckable(true);
    entry->setVisible(false);
  }
  connect(menuSwitchShop_, &QMenu::triggered, this, &TFrmMain::ShopMenuClick);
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

  lblNotice_ = BarLabel(bottom, "lblNotice", QString());
  lblNotice_->move(40, 14);
  lblNotice_->setCursor(Qt::PointingHandCursor);
  lblNotice_->installEventFilter(this);

  RzBmpButton16_ = PictureButton(bottom, "RzBmpButton16", QString());
  RzBmpButton16_->resize(16, 16);
  RzBmpButton16_->setCursor(Qt::PointingHandCursor);
  connect(RzBmpButton16_, &TUiImageButton::Clicked, this, [] { OpenContactUs(); });
  sLabel7_ = BarLabel(bottom, "sLabel7", QStringLiteral("联系客服"));
  sLabel7_->setCursor(Qt::PointingHandCursor);
  sLabel7_->installEventFilter(this);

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
  miPostUserInfo_ = MenuItem(security, "miPostUserInfo", QStringLiteral("完善资料"), false);
  miBindMobile_ = MenuItem(security, "miBindMobile", QStringLiteral("绑定手机"), false);
  MenuItem(security, "miInstallCert", QStringLiteral("安装数字证书"), false);
  miSafeCard_ = MenuItem(security, "miSafeCard", QStringLiteral("绑定密保卡"), false);
  MenuItem(security, "miChangeLoginPassword", QStringLiteral("修改登录密码"), false);
  MenuItem(security, "miChangePayPassword", QStringLiteral("修改交易密码"), false);
  MenuItem(security, "miResetPayPassword", QStringLiteral("找回交易密码"), false);
  MenuItem(security, "miChangeRealName", QStringLiteral("修改真实姓名"), false);
  miCheckPayPass_ = MenuItem(security, "miCheckPayPass", QStringLiteral("验证交易密码"), false);
  miPostUserInfo_->setVisible(false);

  QMenu* money = MainMenu_->addMenu(QStringLiteral("财务管理"));
  money->setObjectName(QStringLiteral("miMoney"));
  MenuItem(money, "miRecharge", QStringLiteral("平台加款"), false);
  MenuItem(money, "miFinance", QStringLiteral("订单财务"), false);
  MenuItem(money, "miWithdraw", QStringLiteral("余额提现"), false);
  MenuItem(money, "miTransfer", QStringLiteral("转帐"), false);

  QMenu* hosting = MainMenu_->addMenu(QStringLiteral("离线托管"));
  hosting->setObjectName(QStringLiteral("miHostingGroup"));
  MenuItem(hosting, "miHosting", QStringLiteral("启动托管"), false);

  QMenu* help = MainMenu_->addMenu(QStringLiteral("帮助中心"));
  help->setObjectName(QStringLiteral("miHelp"));
  MenuItem(help, "miVideo", QStringLiteral("视频教程"), true)->setVisible(false);
  QAction* learnMore = MenuItem(help, "miLearnMore", QStringLiteral("了解更多"), true);
  QAction* about = MenuItem(help, "miAbout", QStringLiteral("关于"), true);
  connect(learnMore, &QAction::triggered, this, [] { sys::ShellOpen(WebSearchUrl()); });
  connect(about, &QAction::triggered, this, [] { OpenAbout(); });
}

void TFrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceRightAnchored();
}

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
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- first show and the signed-in work ----------------------------------------------------

void TFrmMain::setVisible(bool visible) {
  if (!visible || firstShown_) {
    QWidget::setVisible(visible);
    return;
  }
  firstShown_ = true;
  const bool signedIn = loginRunner_ ? loginRunner_() : RunLogin();
  if (!signedIn) {
    loginFailed_ = true;
    if (TMyApplication* app = TMyApplication::Instance()) app->TrayIcon()->hide();
    // Before the event loop runs the program entry sees LoginFailed and ends; told to exit
    // now, the next event loop to start would end at once.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
    return;
  }
  signedIn_ = true;
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  QWidget::setVisible(true);
  StartSignedInWork();
}

void TFrmMain::StartSignedInWork() {
  // The notice icon waits for the shops, so that the first requests of a sign-in do not
  // all go out at once.
  LoadMyShops(this, [this](TLoadMyShopsThread&) { LoadNoticeIcon(); });
  TGetUserInfoThread::Run(this);
  LoadConfigThenNotices();
  logic_.StartMarks();
  Timer1_->start();
}

void TFrmMain::LoadNoticeIcon() {
  TMyApplication* app = TMyApplication::Instance();
  if (!app) return;
  const TUserInfo& user = ProgramUser();
  const QByteArray account = user.UserName;
  const QByteArray digest = user.PassDigest;
  app->RunAsync(
      this,
      [account, digest](TMyAnonymousThread& thread) {
        int count = 0;
        QString message;
        thread.Success = UnreadNoticeCount(account, digest, count, message);
        thread.IntValue = count;
      },
      [this](TMyAnonymousThread& thread) {
        if (thread.Error || !thread.Success) return;
        SetNoticeIcon(imgMessage_->Picture(), thread.IntValue > 0);
        imgMessage_->show();
      });
}

void TFrmMain::LoadConfigThenNotices() {
  TMyApplication* app = TMyApplication::Instance();
  if (!app) return;
  const TUserInfo& user = ProgramUser();
  const QByteArray account = user.UserName;
  const QByteArray digest = user.PassDigest;
  auto loaded = std::make_shared<TESConfig>();
  app->RunAsync(
      this,
      [account, digest, loaded](TMyAnonymousThread& thread) {
        thread.Success = LoadConfig(account, digest, *loaded, thread.Message);
      },
      [this, loaded](TMyAnonymousThread& thread) {
        if (!thread.Error && thread.Success) {
          config_->Assign(*loaded);
          ProgramConfig().Assign(*config_);
          if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtSoftConfigChanged);
        }
        LoadNoticeList();
      });
}

void TFrmMain::LoadNoticeList() {
  TMyApplication* app = TMyApplication::Instance();
  if (!app) return;
  auto loaded = std::make_shared<TNoticeList>();
  app->RunAsync(
      this, [loaded](TMyAnonymousThread& thread) { thread.Success = LoadNotices(*loaded, thread.Message); },
      [this, loaded](TMyAnonymousThread& thread) {
        if (thread.Error || !thread.Success) return;
        ProgramNotices() = std::move(*loaded);
        ShowNextNotice();
      });
}

void TFrmMain::Timer1Timer() {
  const TMainWindowLogic::TTickWork work = logic_.Tick();
  if (work.nextNotice) ShowNextNotice();
  // Order counts come with the order notifications.
}

// ---- notices -----------------------------------------------------------------------------

void TFrmMain::ShowNextNotice() {
  const TNoticeList& notices = ProgramNotices();
  const int index = logic_.NextNoticeIndex(notices.size());
  if (index < 0) {
    lblNotice_->hide();
    return;
  }
  const TNotice& notice = notices[index];
  lblNotice_->setText(notice.Title);
  lblNotice_->adjustSize();
  lblNotice_->setToolTip(notice.Link.isEmpty() ? notice.Content : notice.Link);
  lblNotice_->show();
}

void TFrmMain::OpenNoticePage(const QString& id) {
  const TUserInfo& user = ProgramUser();
  const QString url =
      NoticePageUrl(BestHost(), user.UserName, user.PassDigest, id, QDateTime::currentMSecsSinceEpoch());
  OpenWebWindow(url, QStringLiteral("公告"), 600, biSystemMenu, 460);
}

void TFrmMain::lblNoticeClick() {
  const TNoticeList& notices = ProgramNotices();
  const int index = logic_.ShownNoticeIndex(notices.size());
  if (index < 0) return;
  const TNotice& notice = notices[index];
  if (!notice.Link.isEmpty()) {
    sys::ShellOpen(notice.Link);
  } else {
    OpenNoticePage(notice.Id);
  }
  if (imgMessage_->Picture().IsAnimated()) SetNoticeIcon(imgMessage_->Picture(), false);
}

void TFrmMain::imgMessageClick() {
  OpenNoticePage(QString());
  if (imgMessage_->Picture().IsAnimated()) SetNoticeIcon(imgMessage_->Picture(), false);
}

// ---- change notifications ----------------------------------------------------------------

void TFrmMain::AppNotify(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
  switch (type) {
    case mmtBalanceChanged:
      ShowBalance();
      break;
    case mmtUserInfoChanged:
      ShowUserInfo();
      break;
    case mmtUserMobileChanged:
      ShowMobileCaption();
      break;
    case mmtSafeCardChanged:
      ShowSafeCardCaption();
      break;
    case mmtMyShopsChanged:
      ShopsChanged();
      break;
    case mmtCurrentShopChanged:
      CurrentShopChanged();
      break;
    default:
      // The account tab and the pages answer the other notifications once they exist.
      break;
  }
}

void TFrmMain::ShowUserInfo() {
  const TUserInfo& user = ProgramUser();
  ShowUserName();
  ShowBalance();
  miPostUserInfo_->setVisible(!user.ProfileComplete);
  RefreshAvatar();
  ShowMobileCaption();
  imgMessage_->show();
}

void TFrmMain::ShowUserName() {
  lblUsername_->setText(SysToWide(ProgramUser().UserName));
  lblUsername_->adjustSize();
  imgMessage_->move(lblUsername_->x() + lblUsername_->width() + 4, lblUsername_->y() - 3);
}

void TFrmMain::ShowBalance() {
  lblBalance_->setText(BalanceText(ProgramUser().Balance));
  lblBalance_->adjustSize();
}

void TFrmMain::ShowMobileCaption() {
  miBindMobile_->setText(ProgramUser().Mobile.size() == 11 ? QStringLiteral("解绑手机")
                                                           : QStringLiteral("绑定手机"));
}

void TFrmMain::ShowSafeCardCaption() {
  const QByteArray& card = ProgramUser().SafeCard;
  miSafeCard_->setText(!card.isEmpty() && card != "N" ? QStringLiteral("解绑密保卡")
                                                      : QStringLiteral("绑定密保卡"));
}

// ---- shops ---------------------------------------------------------------------------------

void TFrmMain::ShopsChanged() {
  const TMyTaobaoShopList& shops = ProgramShops();
  const QList<QAction*> entries = menuSwitchShop_->actions();
  for (int i = 0; i < entries.size(); ++i) {
    QAction* entry = entries[i];
    if (i < shops.Count()) {
      const QString nick = shops.Items(i)->Nick;
      entry->setData(nick);
      entry->setText(QString(nick).replace(u'&', QStringLiteral("&&")));  // no mnemonic
      entry->setChecked(false);
      entry->setVisible(true);
    } else {
      entry->setData(QString());
      entry->setVisible(false);
    }
  }
  BtnChangeUser_->setEnabled(shops.Count() > 0);
  SetCurrentShopNick(ChooseCurrentShop(shops, CurrentShopNick()));
  if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtCurrentShopChanged);
}

void TFrmMain::CurrentShopChanged() {
  QPalette palette = lblTaobaoUsername_->palette();
  if (const TMyTaobaoShop* shop = CurrentShop()) {
    lblTaobaoUsername_->setText(shop->Nick);
    lblTaobaoUsername_->setToolTip(QStringLiteral("点此绑定/托管店铺"));
    palette.setColor(QPalette::WindowText, Qt::white);
    if (shop->EffectiveSessionState() == ShopSessionUnknown) StartSessionCheck(*shop);
  } else {
    lblTaobaoUsername_->setText(QStringLiteral("请登录"));
    lblTaobaoUsername_->setToolTip(QStringLiteral("登录您的淘宝账号并绑定"));
    palette.setColor(QPalette::WindowText, kNoShopColour);
  }
  lblTaobaoUsername_->setPalette(palette);
  lblTaobaoUsername_->adjustSize();
  BtnChangeUser_->move(lblTaobaoUsername_->x() + lblTaobaoUsername_->width() + 4, BtnChangeUser_->y());
  RefreshAvatar();
}

void TFrmMain::StartSessionCheck(const TMyTaobaoShop& shop) {
  const QString key = shop.Nick.toLower();
  if (checking_.contains(key)) return;
  checking_.insert(key);
  const TTOPParam& top = shop.TOPParam;
  TCheckTOPSessionThread::Run(this, shop.Nick, top.Session, top.RefreshToken, top.SessionExpires,
                              top.RefreshExpires,
                              [this](TCheckTOPSessionThread& check) { SessionChecked(check); });
}

void TFrmMain::SessionChecked(TCheckTOPSessionThread& check) {
  checking_.remove(check.Nick.toLower());
  TMyTaobaoShop* shop = ProgramShops().FindByNick(check.Nick);
  if (!shop) return;  // unbound meanwhile
  // A session stored meanwhile (a refresh during another call, a new authorisation) is not
  // judged by a check of the old one; the notification below checks the new one if need be.
  if (shop->TOPParam.Session == check.Session) {
    switch (check.Result) {
      case tscValid:
        shop->SessionState = ShopSessionValid;
        break;
      case tscRefreshed: {
        TTOPParam& top = shop->TOPParam;
        top.Session = check.NewSession;
        top.RefreshToken = check.NewRefreshToken;
        top.SessionExpires = check.NewSessionExpires;
        top.RefreshExpires = check.NewRefreshExpires;
        shop->SessionState = ShopSessionValid;
        TBindOrModifyShopThread::Run(false, nullptr, {}, true, top.RefreshExpires, top.SessionExpires,
                                     top.RefreshToken, top.Session, QByteArray(), shop->Nick);
        break;
      }
      default:
        shop->SessionState = ShopSessionNeedsAuthorisation;
        break;
    }
  }
  if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtCurrentShopChanged);
}

void TFrmMain::ShopMenuClick(QAction* entry) {
  const QString nick = entry->data().toString();
  if (nick.isEmpty() || nick == CurrentShopNick()) return;
  const TMyTaobaoShop* shop = ProgramShops().FindByNick(nick);
  if (!shop) return;
  SetCurrentShopNick(nick);
  // The platform's default shop follows the user's choice.
  const TTOPParam& top = shop->TOPParam;
  TBindOrModifyShopThread::Run(false, nullptr, {}, true, top.RefreshExpires, top.SessionExpires,
                               top.RefreshToken, top.Session, QByteArray(), shop->Nick);
  if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtCurrentShopChanged);
}

void TFrmMain::BtnChangeUserClick() {
  menuSwitchShop_->popup(BtnChangeUser_->mapToGlobal(BtnChangeUser_->rect().bottomRight()));
}

void TFrmMain::lblTaobaoUsernameClick() {
  const TMyTaobaoShop* shop = CurrentShop();
  if (shop && ProgramSettings().ReadBool(TSetting::CopyTOPSession)) {
    const TTOPParam& top = shop->TOPParam;
    const QByteArray text =
        EncodeShopSession(ProgramSettings().ReadString(TSetting::TOPAppKey).toUtf8(), top.Session,
                          top.RefreshToken, top.SessionExpires, top.RefreshExpires);
    QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
  }
  // The shop hosting window opens here once it exists.
}

// The current shop's head picture when one is cached (a broken one is dropped), otherwise
// the skin's. Fetching a shop's picture comes with the shop's web sign-in.
void TFrmMain::RefreshAvatar() {
  if (TMyTaobaoShop* shop = CurrentShop(); shop && !shop->HeadImage.isEmpty()) {
    TUiPicture& head = imgHead_->Picture();
    if (LoadPictureFromData(head, shop->HeadImage)) {
      if (head.IsAnimated()) {
        head.SetAnimate(false);
        head.SetTransparent(true);
        head.SetAnimationSpeed(100);
      }
      return;
    }
    shop->HeadImage.clear();
  }
  ShowDefaultAvatar();
}

void TFrmMain::ShowDefaultAvatar() {
  TUiPicture& head = imgHead_->Picture();
  if (!LoadSkinPicture(QStringLiteral("index/head1.bmp"), head)) return;
  if (head.IsAnimated() && !ProgramUser().ProfileComplete) {
    head.SetTransparent(true);
    head.SetAnimationSpeed(100);
    head.SetAnimate(true);
  }
}

// ---- pages -------------------------------------------------------------------------------

void TFrmMain::ShowPage(QWidget* page) {
  for (QWidget* child : pnlContent_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child != page) child->hide();
  if (page->parentWidget() != pnlContent_) {
    page->setParent(pnlContent_, Qt::Widget);
    pnlContent_->layout()->addWidget(page);
  }
  page->show();
}

void TFrmMain::tabToolsClick() {
  tabTools_->SetDown(true);
  if (!tools_) {
    tools_ = new TFrmTools(pnlContent_);
    tools_->setObjectName(QStringLiteral("FrmTools"));
  }
  ShowPage(tools_);
}

// ---- the frame ---------------------------------------------------------------------------

void TFrmMain::ToggleMaximized() {
  if (isMaximized()) {
    showNormal();
  } else {
    showMaximized();
    // Maximised, the borderless window covers the work area only, leaving the task bar.
    if (const QScreen* s = screen()) {
      const QRect work = s->availableGeometry();
      if (geometry() != work) setGeometry(work);
    }
  }
  ShowWindowButtons();
}

void TFrmMain::ShowWindowButtons() {
  const bool maximized = isMaximized();
  btnRestore_->setVisible(maximized);
  btnMaximize_->setVisible(!maximized);
}

void TFrmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  // Minimising from the task bar hides the window into the tray, as the minimise button does.
  if (isMinimized() && !hidingToTray_ && isVisible()) {
    hidingToTray_ = true;
    if (TMyApplication* app = TMyApplication::Instance()) app->HideToTray();
    hidingToTray_ = false;
  }
  ShowWindowButtons();
}

void TFrmMain::closeEvent(QCloseEvent* event) {
  TMyApplication* app = TMyApplication::Instance();
  if (app && !app->ConfirmExit()) {
    event->ignore();
    return;
  }
  event->accept();
  QCoreApplication::quit();
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == lblNotice_) {
      lblNoticeClick();
      return true;
    }
    if (watched == sLabel7_) {
      OpenContactUs();
      return true;
    }
    if (watched == lblTaobaoUsername_) {
      lblTaobaoUsernameClick();
      return true;
    }
    if (watched == Image7_) {
      sys::ShellOpen(ProgramSettings().ReadString(TSetting::WebSiteURL));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

namespace {

Qt::Edges EdgesOf(TWindowZone zone) {
  switch (zone) {
    case TWindowZone::TopLeft:
      return Qt::TopEdge | Qt::LeftEdge;
    case TWindowZone::BottomRight:
      return Qt::BottomEdge | Qt::RightEdge;
    case TWindowZone::TopRight:
      return Qt::TopEdge | Qt::RightEdge;
    case TWindowZone::BottomLeft:
      return Qt::BottomEdge | Qt::LeftEdge;
    case TWindowZone::Left:
      return Qt::LeftEdge;
    case TWindowZone::Top:
      return Qt::TopEdge;
    case TWindowZone::Right:
      return Qt::RightEdge;
    case TWindowZone::Bottom:
      return Qt::BottomEdge;
    default:
      return {};
  }
}

Qt::CursorShape CursorOf(TWindowZone zone) {
  switch (zone) {
    case TWindowZone::TopLeft:
    case TWindowZone::BottomRight:
      return Qt::SizeFDiagCursor;
    case TWindowZone::TopRight:
    case TWindowZone::BottomLeft:
      return Qt::SizeBDiagCursor;
    case TWindowZone::Left:
    case TWindowZone::Right:
      return Qt::SizeHorCursor;
    case TWindowZone::Top:
    case TWindowZone::Bottom:
      return Qt::SizeVerCursor;
    default:
      return Qt::ArrowCursor;
  }
}

}  // namespace

void TFrmMain::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  const TWindowZone zone = MainWindowZone(point, size(), isMaximized(), kBorder + kBorderIconsHeight);
  if (zone == TWindowZone::Caption) {
    movePending_ = true;
    pressPos_ = point;
    moveOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
  } else if (const Qt::Edges edges = EdgesOf(zone)) {
    if (QWindow* window = windowHandle()) window->startSystemResize(edges);
  }
  event->accept();
}

void TFrmMain::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (movePending_ && (event->buttons() & Qt::LeftButton)) {
    if ((point - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
    movePending_ = false;
    QWindow* window = windowHandle();
    if (window && window->startSystemMove()) return;
    moving_ = true;
  }
  if (moving_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - moveOffset_);
    return;
  }
  if (!event->buttons())
    setCursor(CursorOf(MainWindowZone(point, size(), isMaximized(), kBorder + kBorderIconsHeight)));
}

void TFrmMain::mouseReleaseEvent(QMouseEvent* event) {
  movePending_ = false;
  moving_ = false;
  QWidget::mouseReleaseEvent(event);
}

void TFrmMain::mouseDoubleClickEvent(QMouseEvent* event) {
  movePending_ = false;
  const QPoint point = event->position().toPoint();
  if (event->button() == Qt::LeftButton &&
      MainWindowZone(point, size(), isMaximized(), kBorder + kBorderIconsHeight) == TWindowZone::Caption) {
    ToggleMaximized();
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

}  // namespace lumora
