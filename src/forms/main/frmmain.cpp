/*
 * Implements the client's frameless main window. Its first show runs the login; after success it
 * starts the signed-in background work (shops, user info, configuration, notices, order counts)
 * and a one-second timer. Decisions come from logic_ and avatar_, and this class turns them into
 * widget changes and background threads. Application-wide messages arrive through AppNotify, which
 * maps each type to one update. The content pages are created on first use as children of
 * pnlContent_ and shown one at a time by ShowPage.
 */
#include "forms/main/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <exception>
#include <memory>

#include "app/application.h"
#include "app/checktopsessionthread.h"
#include "app/getuserinfothread.h"
#include "app/httpgetstreamthread.h"
#include "app/refcounted.h"
#include "app/refreshtradelistthread.h"
#include "app/shopthreads.h"
#include "app/threads.h"
#include "common/base/report.h"
#include "common/platform/accountcalls.h"
#include "common/platform/accountstate.h"
#include "common/platform/platformclient.h"
#include "common/platform/userinfo.h"
#include "common/security/certificate.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/shops/shopsession.h"
#include "common/shops/shopstate.h"
#include "common/text/codepage.h"
#include "forms/controls/framelesswindow.h"
#include "forms/controls/picturebox.h"
#include "forms/controls/skins.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/controls/uipicture.h"
#include "forms/controls/webwindowframe.h"
#include "forms/dealer/frmdealer.h"
#include "forms/dealer/pageactions.h"
#include "forms/login/frmlogin.h"
#include "forms/main/mainwindowlayout.h"
#include "forms/money/frmaddmoney.h"
#include "forms/money/frmfinancemanage.h"
#include "forms/orders/tradenotify.h"
#include "forms/security/frmpostuserinfo.h"
#include "forms/security/frmuserinfo.h"
#include "forms/shopmanage/frmshopmanage.h"
#include "forms/shops/frmmyshops.h"
#include "forms/small/frmabout.h"
#include "forms/small/frmcontactus.h"
#include "forms/small/frmtools.h"
#include "forms/small/frmwebbrowser.h"
#include "forms/supplier/frmissueitem.h"
#include "forms/supplier/frmsupplier.h"
#include "system/shell.h"

namespace lumora {

using namespace mainwindow;

TFrmMain::TFrmMain(QWidget* parent, const TTimeSource& time)
    : QWidget(parent,
              Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint),
      logic_(time) {
  setObjectName(QStringLiteral("TFrmMain"));
  resize(1002, 682);
  setMinimumSize(800, 600);
  // Build must create the widgets before the frame wraps the window and before the settings reach
  // tabTools_ and miCheckPayPass_.
  Build();
  // The caption height is the border plus the icon row; onStateShown keeps the restore and
  // maximise buttons in step with the window state.
  frame_ = new TFramelessWindow(
      this, {.captionHeight = kBorder + kBorderIconsHeight, .resizable = true, .maximizable = true});
  frame_->onStateShown = [this] { ShowWindowButtons(); };

  const TSettings settings = ProgramSettings();
  tabTools_->setVisible(settings.ReadBool(TSetting::ShowTools));

  setWindowTitle(QStringLiteral("Lumora开店软件 V") + QString::fromLatin1(AppVersion));

  TMyApplication* app = TMyApplication::Instance();
  if (app) {
    // Subscribed here and unsubscribed in the destructor, so notifications stop when the window is
    // destroyed.
    app->Subscribe(this, &TFrmMain::AppNotify);
    app->SetMainWindow(this);
  }

  lblBalance_->show();
  lblBalanceTitle_->show();
  lblNotice_->hide();

  // Starts as an empty configuration; LoadConfigThenNotices fills it after sign-in.
  config_ = std::make_unique<TESConfig>();

  // Ticks every second, but only once StartSignedInWork starts it.
  Timer1_ = new QTimer(this);
  Timer1_->setObjectName(QStringLiteral("Timer1"));
  Timer1_->setInterval(1000);
  connect(Timer1_, &QTimer::timeout, this, &TFrmMain::Timer1Timer);

  miCheckPayPass_->setVisible(settings.ReadBool(TSetting::MenuCheckPayPass));
  RefreshAvatar();
  // The platform pages that web-browser windows show may command the client too.
  InstallWebBrowserBridge();
}

TFrmMain::~TFrmMain() {
  if (TMyApplication* app = TMyApplication::Instance()) app->Unsubscribe(this, &TFrmMain::AppNotify);
}

// ---- first show and the signed-in work ----------------------------------------------------

void TFrmMain::setVisible(bool visible) {
  // Only the first show is intercepted; hiding and every later show go straight to QWidget.
  if (!visible || firstShown_) {
    QWidget::setVisible(visible);
    return;
  }
  firstShown_ = true;
  // When loginRunner_ is set, it is used for the sign-in instead of RunLogin.
  const bool signedIn = loginRunner_ ? loginRunner_() : RunLogin();
  // A refused login hides the tray icon and quits with code 0, so the window is never shown.
  if (!signedIn) {
    loginFailed_ = true;
    if (TMyApplication* app = TMyApplication::Instance()) app->TrayIcon()->hide();
    TMyApplication::QuitProgram(0);
    return;
  }
  signedIn_ = true;
  // Centred on the primary screen's available area before the first show.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  QWidget::setVisible(true);
  StartSignedInWork();
}

void TFrmMain::StartSignedInWork() {
  // Loads the installed certificate for the signed-in account's name.
  LoadInstalledCert(SysToWide(ProgramUser().UserName));
  // The notice icon waits for the shops, so that the first requests of a sign-in do not
  // all go out at once.
  LoadMyShops(this, [this](TLoadMyShopsThread&) {
    // Once the shops are loaded, the dealer page becomes the first page shown.
    btnShowDealerClick();
    LoadNoticeIcon();
  });
  TGetUserInfoThread::Run(this);
  LoadConfigThenNotices();
  logic_.StartMarks();
  Timer1_->start();
}

void TFrmMain::LoadNoticeIcon() {
  TMyApplication* app = TMyApplication::Instance();
  if (!app) return;
  const TUserInfo& user = ProgramUser();
  // The account and digest are copied into locals so the worker captures values instead of reading
  // ProgramUser from its thread.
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
        // On an error or a failed call, the icon is left as it is.
        if (thread.Error || !thread.Success) return;
        // The icon's animation depends on unread notices; for example, 3 unread pass true, while 0
        // passes false.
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
  // The worker fills a separate object, and config_ is assigned on the main thread only after
  // success, so a failed load leaves it untouched.
  auto loaded = std::make_shared<TESConfig>();
  app->RunAsync(
      this,
      [account, digest, loaded](TMyAnonymousThread& thread) {
        thread.Success = LoadConfig(account, digest, *loaded, thread.Message);
      },
      [this, loaded](TMyAnonymousThread& thread) {
        if (!thread.Error && thread.Success) {
          // The new configuration goes into config_, then into the program-wide configuration, and
          // subscribers are told of the change.
          config_->Assign(*loaded);
          ProgramConfig().Assign(*config_);
          if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtSoftConfigChanged);
        }
        // Notices and order counts load even when the configuration call failed.
        LoadNoticeList();
        RefreshOrderCounts();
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
        // The loaded list replaces the program-wide one by move.
        ProgramNotices() = std::move(*loaded);
        ShowNextNotice();
      });
}

void TFrmMain::Timer1Timer() {
  // logic_ decides what this tick needs; each flag starts its own action.
  const TMainWindowLogic::TTickWork work = logic_.Tick();
  if (work.nextNotice) ShowNextNotice();
  if (work.refreshOrders) RefreshOrderCounts();
}

void TFrmMain::RefreshOrderCounts() {
  TRefreshTradeListThread::Run(this, [](TRefreshTradeListThread& thread) {
    // Order counts are shown only after a refresh that succeeded.
    if (!thread.Error && thread.Success) ShowTradeNotify(OrderCounts());
  });
}

// ---- notices -----------------------------------------------------------------------------

void TFrmMain::ShowNextNotice() {
  const TNoticeList& notices = ProgramNotices();
  // A negative index means there is nothing to show, and the notice line is hidden.
  const int index = logic_.NextNoticeIndex(notices.size());
  if (index < 0) {
    lblNotice_->hide();
    return;
  }
  const TNotice& notice = notices[index];
  lblNotice_->setText(notice.Title);
  lblNotice_->adjustSize();
  // The tooltip shows the link when the notice has one, otherwise its content.
  lblNotice_->setToolTip(PlainToolTip(notice.Link.isEmpty() ? notice.Content : notice.Link));
  lblNotice_->show();
}

void TFrmMain::OpenNoticePage(const QString& id) {
  const TUserInfo& user = ProgramUser();
  // Builds the page address from the best host, the account, the digest, the notice id and the
  // current time in milliseconds.
  const QString url =
      NoticePageUrl(BestHost(), user.UserName, user.PassDigest, id, QDateTime::currentMSecsSinceEpoch());
  OpenWebWindow(url, QStringLiteral("公告"), 600, biSystemMenu, 460);
}

void TFrmMain::lblNoticeClick() { OpenNotice(logic_.NoticeLineClick(ProgramNotices())); }

void TFrmMain::imgMessageClick() { OpenNotice(TMainWindowLogic::NoticeIconClick()); }

void TFrmMain::OpenNotice(const TMainWindowLogic::TNoticeClick& click) {
  using TOpen = TMainWindowLogic::TNoticeClick::TOpen;
  // Nothing is ignored. A Link opens in the system browser; any other target is treated as a
  // notice id and opened in a web window.
  if (click.open == TOpen::Nothing) return;
  if (click.open == TOpen::Link) {
    sys::OpenWebAddress(click.target);
  } else {
    OpenNoticePage(click.target);
  }
  // The icon stops blinking once the user has looked at a notice.
  if (imgMessage_->Picture().IsAnimated()) SetNoticeIcon(imgMessage_->Picture(), false);
}

// ---- change notifications ----------------------------------------------------------------

void TFrmMain::AppNotify(TMyApplication&, TMulticastMessageType type, TRefCountedObject* param) {
  switch (UpdateFor(type)) {
    case TMainWindowUpdate::DealerOrders:
      btnShowDealerClick();
      // Switching the page first creates dealer_ when it is missing, so the call that follows has
      // an object.
      return dealer_->ShowDealerOrders();
    case TMainWindowUpdate::SupplierOrders:
      btnSupplierClick();
      // btnSupplierClick creates supplier_ when it is missing, before ShowSupplierSales runs.
      return supplier_->ShowSupplierSales();
    case TMainWindowUpdate::IssueItem:
      // Only a TUnicodeStringParam carries an item id; any other param is ignored.
      if (const auto* id = dynamic_cast<const TUnicodeStringParam*>(param)) AskIssueItem(id->Value);
      return;
    case TMainWindowUpdate::AccountTab:
      return tabMyAccountClick();
    case TMainWindowUpdate::Balance:
      return ShowBalance();
    case TMainWindowUpdate::UserInfo:
      return ShowUserInfo();
    case TMainWindowUpdate::MobileCaption:
      return ShowMobileCaption();
    case TMainWindowUpdate::SafeCardCaption:
      return ShowSafeCardCaption();
    case TMainWindowUpdate::Shops:
      return ShopsChanged();
    case TMainWindowUpdate::CurrentShop:
      return CurrentShopChanged();
    case TMainWindowUpdate::Nothing:
      return;
  }
}

void TFrmMain::ShowUserInfo() {
  const TUserInfo& user = ProgramUser();
  ShowUserName();
  ShowBalance();
  // The menu item for posting user info is visible only while the profile is incomplete.
  miPostUserInfo_->setVisible(!user.ProfileComplete);
  RefreshAvatar();
  ShowMobileCaption();
  imgMessage_->show();
  // The account tab shows the page that fits the record now (the profile may just be complete).
  if (tabMyAccount_->Down()) tabMyAccountClick();
}

void TFrmMain::ShowUserName() {
  // The notice icon follows the name and stays inside the panel: a long name is cut short.
  const int room = kUserInfoWidth - lblUsername_->x() - imgMessage_->width() - 2 * kTopBarGap;
  SetElidedText(*lblUsername_, SysToWide(ProgramUser().UserName), room);
  // The icon sits one gap to the right of the label and 3 pixels higher.
  imgMessage_->move(lblUsername_->x() + lblUsername_->width() + kTopBarGap, lblUsername_->y() - 3);
}

void TFrmMain::ShowBalance() {
  lblBalance_->setText(BalanceText(ProgramUser().Balance));
  lblBalance_->adjustSize();
}

void TFrmMain::ShowMobileCaption() { miBindMobile_->setText(MobileMenuCaption(ProgramUser().Mobile)); }

void TFrmMain::ShowSafeCardCaption() { miSafeCard_->setText(SafeCardMenuCaption(ProgramUser().SafeCard)); }

// ---- shops ---------------------------------------------------------------------------------

void TFrmMain::ShopsChanged() {
  const TMyTaobaoShopList& shops = ProgramShops();
  // The menu has a fixed set of entries. The first Count() entries get shop nicks and the rest are
  // hidden with their data cleared; for example, 5 entries and 3 shops hide entries 3 and 4.
  const QList<QAction*> entries = menuSwitchShop_->actions();
  for (int i = 0; i < entries.size(); ++i) {
    QAction* entry = entries[i];
    if (i < shops.Count()) {
      const QString nick = shops.Items(i)->Nick;
      entry->setData(nick);
      entry->setText(MenuCaption(nick));
      entry->setChecked(false);
      entry->setVisible(true);
    } else {
      entry->setData(QString());
      entry->setVisible(false);
    }
  }
  // The shop switcher is enabled only when there is at least one shop.
  BtnChangeUser_->setEnabled(shops.Count() > 0);
  // ChooseCurrentShop picks the current shop from the list, given the previous nick; Notify then
  // tells every subscriber.
  SetCurrentShopNick(ChooseCurrentShop(shops, CurrentShopNick()));
  if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtCurrentShopChanged);
}

void TFrmMain::CurrentShopChanged() {
  QPalette palette = lblTaobaoUsername_->palette();
  // The switcher arrow follows the nick and stays inside the panel: a long nick is cut short.
  const int room = kUserInfoWidth - lblTaobaoUsername_->x() - BtnChangeUser_->width() - 2 * kTopBarGap;
  if (const TMyTaobaoShop* shop = CurrentShop()) {
    SetElidedText(*lblTaobaoUsername_, shop->Nick, room);
    // The full nick is put before the tooltip text only when the label shows a shortened nick.
    const QString whole = lblTaobaoUsername_->text() == shop->Nick ? QString() : shop->Nick + u'\n';
    lblTaobaoUsername_->setToolTip(PlainToolTip(whole + QStringLiteral("点此绑定/托管店铺")));
    palette.setColor(QPalette::WindowText, Qt::white);
    // A shop whose session state is unknown gets a background check.
    if (shop->EffectiveSessionState() == ShopSessionUnknown) StartSessionCheck(*shop);
  } else {
    lblTaobaoUsername_->setText(QStringLiteral("请登录"));
    lblTaobaoUsername_->setToolTip(QStringLiteral("登录您的淘宝账号并绑定"));
    palette.setColor(QPalette::WindowText, kNoShopColour);
  }
  lblTaobaoUsername_->setPalette(palette);
  lblTaobaoUsername_->adjustSize();
  BtnChangeUser_->move(lblTaobaoUsername_->x() + lblTaobaoUsername_->width() + kTopBarGap,
                       BtnChangeUser_->y());
  RefreshAvatar();
}

void TFrmMain::StartSessionCheck(const TMyTaobaoShop& shop) {
  // Returns when logic_ refuses to begin a check for this nick; SessionChecked ends it with
  // EndSessionCheck.
  if (!logic_.BeginSessionCheck(shop.Nick)) return;
  TCheckTOPSessionThread::Run(this, shop.Nick, shop.TOPParam,
                              [this](TCheckTOPSessionThread& check) { SessionChecked(check); });
}

void TFrmMain::SessionChecked(TCheckTOPSessionThread& check) {
  // The check is ended first, so its nick is released even when the shop has been unbound
  // meanwhile.
  logic_.EndSessionCheck(check.Nick);
  TMyTaobaoShop* shop = ProgramShops().FindByNick(check.Nick);
  if (!shop) return;  // unbound meanwhile
  const TTOPParam renewed{check.NewSession, check.NewRefreshToken, check.NewSessionExpires,
                          check.NewRefreshExpires};
  // When ApplySessionCheck reports true, the shop's session is uploaded to the platform.
  if (ApplySessionCheck(*shop, check.Session, check.Result, renewed))
    UploadCurrentShopSession(shop->Nick, shop->TOPParam);
  if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtCurrentShopChanged);
}

void TFrmMain::ShopMenuClick(QAction* entry) {
  // When ShopToSwitchTo finds no shop for the entry's nick, nothing changes.
  const TMyTaobaoShop* shop = ShopToSwitchTo(ProgramShops(), entry->data().toString(), CurrentShopNick());
  if (!shop) return;
  SetCurrentShopNick(shop->Nick);
  // The platform's default shop follows the user's choice.
  UploadCurrentShopSession(shop->Nick, shop->TOPParam);
  if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtCurrentShopChanged);
}

void TFrmMain::BtnChangeUserClick() {
  // The switch menu pops up at the button's bottom-right corner.
  menuSwitchShop_->popup(BtnChangeUser_->mapToGlobal(BtnChangeUser_->rect().bottomRight()));
}

void TFrmMain::lblTaobaoUsernameClick() {
  const TMyTaobaoShop* shop = CurrentShop();
  // The session is copied to the clipboard only when the CopyTOPSession setting is on, encoded
  // with the configured app key. The shops dialog opens in every case.
  if (shop && ProgramSettings().ReadBool(TSetting::CopyTOPSession)) {
    const TTOPParam& top = shop->TOPParam;
    const QByteArray text =
        EncodeShopSession(ProgramSettings().ReadString(TSetting::TOPAppKey).toUtf8(), top.Session,
                          top.RefreshToken, top.SessionExpires, top.RefreshExpires);
    QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
  }
  ShowMyShops();
}

// The current shop's head picture: the cached one (a broken one is dropped), else the skin's
// while the picture is fetched.
void TFrmMain::RefreshAvatar() {
  TMyTaobaoShop* shop = CurrentShop();
  const TAvatarLogic::TDecision decision = avatar_.Refresh(shop);
  if (!decision.fetch.isEmpty()) {
    // When Fetched stores the picture, RefreshAvatar runs again and now finds the cached picture.
    TGetTaobaoHeadImgThread::Run(decision.fetch, this, [this](THttpGetStreamThread& thread) {
      const QString nick = static_cast<TGetTaobaoHeadImgThread&>(thread).Nick;
      if (avatar_.Fetched(ProgramShops(), CurrentShopNick(), nick, thread.Success, thread.Stream))
        RefreshAvatar();
    });
  }
  if (decision.showCached) {
    TUiPicture& head = imgHead_->Picture();
    // A cached picture that fails to load is cleared, so the next refresh fetches it again;
    // meanwhile the default avatar is shown.
    if (LoadPictureFromData(head, shop->HeadImage)) {
      // A cached animated picture is shown still.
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
  // The skin's picture animates only while the profile is incomplete; if loading fails, the
  // picture is left as it was.
  if (!LoadSkinPicture(QStringLiteral("index/head1.bmp"), head)) return;
  if (head.IsAnimated() && !ProgramUser().ProfileComplete) {
    head.SetTransparent(true);
    head.SetAnimationSpeed(100);
    head.SetAnimate(true);
  }
}

// ---- pages -------------------------------------------------------------------------------

void TFrmMain::ShowPage(QWidget* page) {
  // Every other direct child of the content area is hidden, so one page shows at a time.
  for (QWidget* child : pnlContent_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child != page) child->hide();
  if (page->parentWidget() != pnlContent_) page->setParent(pnlContent_, Qt::Widget);
  // A page made as a child of the area is not in its layout yet: it would keep its own size.
  if (pnlContent_->layout()->indexOf(page) < 0) pnlContent_->layout()->addWidget(page);
  page->show();
}

TFrmDealer* TFrmMain::Dealer() const { return dealer_; }

void TFrmMain::btnShowDealerClick() {
  btnShowDealer_->SetDown(true);
  // The page is created on the first click and reused afterwards.
  if (!dealer_) dealer_ = new TFrmDealer(pnlContent_);
  ShowPage(dealer_);
}

TFrmShopManage* TFrmMain::ShopManage() const { return shopManage_; }

void TFrmMain::btnShopManageClick() {
  btnShopManage_->SetDown(true);
  if (!shopManage_) shopManage_ = new TFrmShopManage(pnlContent_);
  ShowPage(shopManage_);
}

TFrmSupplier* TFrmMain::Supplier() const { return supplier_; }

void TFrmMain::btnSupplierClick() {
  btnSupplier_->SetDown(true);
  if (!supplier_) supplier_ = new TFrmSupplier(pnlContent_);
  ShowPage(supplier_);
  // The supplier page always opens on its issue-item tab.
  supplier_->ShowTab(TSupplierTab::IssueItem);
}

TFrmFinanceManage* TFrmMain::FinanceManage() const { return financeManage_; }

void TFrmMain::RzBmpButton3Click() {
  RzBmpButton3_->SetDown(true);
  if (!financeManage_) financeManage_ = new TFrmFinanceManage(pnlContent_);
  ShowPage(financeManage_);
}

TFrmUserInfo* TFrmMain::UserInfoPage() const { return userInfo_; }

TFrmPostUserInfo* TFrmMain::PostUserInfoPage() const { return postUserInfo_; }

void TFrmMain::tabMyAccountClick() {
  tabMyAccount_->SetDown(true);
  // The account tab picks its page from ProfileComplete; both pages may exist, and the other one
  // is hidden.
  if (ProgramUser().ProfileComplete) {
    if (!userInfo_) userInfo_ = new TFrmUserInfo(pnlContent_);
    ShowPage(userInfo_);
  } else {
    if (!postUserInfo_) postUserInfo_ = new TFrmPostUserInfo(pnlContent_);
    ShowPage(postUserInfo_);
  }
}

void TFrmMain::AskIssueItem(const QString& itemId) {
  btnSupplierClick();
  // Opens the supplier page, fills in the link built from the configured item-page base and the
  // id, and starts the listing.
  TFrmIssueItem* form = supplier_->IssueItem();
  form->ShowLinkEntry();
  form->SetLinkText(IssueItemLink(ProgramSettings().ReadString(TSetting::TaobaoItemPageBase), itemId));
  form->StartListing();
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

void TFrmMain::ToggleMaximized() { frame_->ToggleMaximized(); }

void TFrmMain::ShowWindowButtons() {
  const bool maximized = isMaximized();
  btnRestore_->setVisible(maximized);
  btnMaximize_->setVisible(!maximized);
}

void TFrmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Other change events only reach the base class.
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
  // Exiting needs the application's confirmation; if it is refused, the window stays open.
  if (app && !app->ConfirmExit()) {
    event->ignore();
    return;
  }
  event->accept();
  TMyApplication::QuitProgram(0);
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
  // A left-button release on one of these widgets acts as a click and is consumed; every other
  // event goes to the base filter.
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
    if (watched == lblBalance_) {
      OpenAddMoney();
      return true;
    }
    if (watched == lblTaobaoUsername_) {
      lblTaobaoUsernameClick();
      return true;
    }
    if (watched == Image7_) {
      sys::OpenWebAddress(ProgramSettings().ReadString(TSetting::WebSiteURL));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace lumora
