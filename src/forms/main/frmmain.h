#pragma once

// The main window: the frame in which every page lives. It draws its own title strip and
// window buttons, has the tab bar with the pages, the top bar with the user's name and
// balance, the bottom bar with the rotating notices, and the main menu. Its first showing
// runs the login; the program ends when that does not succeed.

#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/notifications.h"
#include "forms/main/avatarlogic.h"
#include "forms/main/mainwindowlogic.h"

class QLabel;
class QMenu;
class QAction;
class QTimer;

namespace lumora {

class TESConfig;
class TFramelessWindow;
class TFrmDealer;
class TFrmSupplier;
class TFrmShopManage;
class TFrmFinanceManage;
class TFrmTools;
class TFrmUserInfo;
class TFrmPostUserInfo;
class TMyApplication;
class TPictureBox;
class TRefCountedObject;
class TUiImageButton;
class TCheckTOPSessionThread;
class TMyTaobaoShop;

class TFrmMain : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmMain(QWidget* parent = nullptr, const TTimeSource& time = SystemTimeSource());
  ~TFrmMain() override;

  // What the first showing runs to sign in (RunLogin unless replaced).
  void SetLoginRunner(std::function<bool()> runner) { loginRunner_ = std::move(runner); }
  // The first showing ran the login and it did not succeed: the tray icon is hidden, the
  // event loop told to end with 0, and the window stayed hidden.
  bool LoginFailed() const { return loginFailed_; }
  bool SignedIn() const { return signedIn_; }

  TMainWindowLogic& Logic() { return logic_; }
  TAvatarLogic& Avatar() { return avatar_; }
  QMenu* MainMenu() const { return MainMenu_; }

  // The first showing signs in before anything is shown; later showings just show.
  void setVisible(bool visible) override;

  // Maximised to the screen's work area, or back.
  void ToggleMaximized();

  // The dealer page (created by the first showing of its tab), or none yet.
  TFrmDealer* Dealer() const;
  // The shop management page (created by the first showing of its tab), or none yet.
  TFrmShopManage* ShopManage() const;
  // The supplier page (created by the first showing of its tab), or none yet.
  TFrmSupplier* Supplier() const;
  // The finance page (created by the first showing of its tab), or none yet.
  TFrmFinanceManage* FinanceManage() const;
  // The account tab's two pages (each created by the first showing of the tab that needs it),
  // or none yet: the account page once the profile is complete, else the profile form.
  TFrmUserInfo* UserInfoPage() const;
  TFrmPostUserInfo* PostUserInfoPage() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Build();
  void BuildTitle(QWidget* title);
  void BuildToolBar(QWidget* bar);
  void BuildBottom(QWidget* bottom);
  void BuildMenu();
  void PlaceRightAnchored();

  void AppNotify(TMyApplication& sender, TMulticastMessageType type, TRefCountedObject* param);
  void StartSignedInWork();
  void LoadNoticeIcon();
  void LoadConfigThenNotices();
  void LoadNoticeList();
  // Asks the platform for the order counts and shows the order popup when some concern the user.
  void RefreshOrderCounts();
  void Timer1Timer();

  void ShowNextNotice();
  void lblNoticeClick();
  void imgMessageClick();
  void OpenNoticePage(const QString& id);
  void OpenNotice(const TMainWindowLogic::TNoticeClick& click);
  void ShowUserName();
  void ShowBalance();
  void ShowUserInfo();
  void ShowMobileCaption();
  void ShowSafeCardCaption();
  void RefreshAvatar();
  void ShowDefaultAvatar();
  void ShopsChanged();
  void CurrentShopChanged();
  void StartSessionCheck(const TMyTaobaoShop& shop);
  void SessionChecked(TCheckTOPSessionThread& check);
  void ShopMenuClick(QAction* entry);
  void BtnChangeUserClick();
  void lblTaobaoUsernameClick();
  void ShowWindowButtons();
  void ShowPage(QWidget* page);
  void tabToolsClick();
  void btnShowDealerClick();
  void btnShopManageClick();
  void btnSupplierClick();
  void RzBmpButton3Click();
  void tabMyAccountClick();
  // mmtAskIssueItem: the supplier page lists the Taobao item with that id.
  void AskIssueItem(const QString& itemId);

  TMainWindowLogic logic_;
  TAvatarLogic avatar_;  // the current shop's head picture
  std::unique_ptr<TESConfig> config_;
  std::function<bool()> loginRunner_;
  bool firstShown_ = false;
  bool loginFailed_ = false;
  bool signedIn_ = false;
  bool hidingToTray_ = false;

  TFramelessWindow* frame_ = nullptr;  // a child: resizing edges, moving by the title strip

  QWidget* pnlTitle_ = nullptr;            // the title strip
  TPictureBox* Image_title_ = nullptr;     // the title strip's background picture
  TPictureBox* Image8_ = nullptr;          // the logo at the left of the title strip
  QLabel* LbVersion_ = nullptr;            // "V1.09" beside the logo
  QWidget* pnlBorderIcons_ = nullptr;      // the window buttons at the top right
  TUiImageButton* btnClose_ = nullptr;     // the close button (×)
  TUiImageButton* btnMaximize_ = nullptr;  // the maximise button
  TUiImageButton* btnRestore_ = nullptr;   // the restore button, in place of maximise while maximised
  TUiImageButton* btnMinimize_ = nullptr;  // the minimise button (hides to the tray)

  QWidget* pnlToolBar_ = nullptr;            // the tab bar under the title strip
  TUiImageButton* btnMenu_ = nullptr;        // the main menu button at the left of the tab bar
  TUiImageButton* btnShowDealer_ = nullptr;  // the dealer tab (分销商)
  TUiImageButton* btnSupplier_ = nullptr;    // the supplier tab (供应商)
  TUiImageButton* RzBmpButton3_ = nullptr;   // the finance tab (财务)
  TUiImageButton* btnShopManage_ = nullptr;  // the shop tab (店铺管理)
  TUiImageButton* tabMyAccount_ = nullptr;   // the account tab (我的账户)
  TUiImageButton* tabTools_ = nullptr;       // the tools tab (工具)
  QWidget* pnlUserInfo_ = nullptr;           // the user panel at the right of the tab bar
  TPictureBox* imgHeadFrame_ = nullptr;      // the avatar's frame
  TPictureBox* imgHead_ = nullptr;           // the avatar: the current shop's picture or the skin's
  QLabel* lblUsername_ = nullptr;            // the signed-in user's name
  QLabel* lblBalanceTitle_ = nullptr;        // "余额："
  QLabel* lblBalance_ = nullptr;             // the balance, in gold
  QLabel* sLabelFX3_ = nullptr;              // "店铺："
  QLabel* lblTaobaoUsername_ = nullptr;      // the current shop's nick, or "请登录"
  TUiImageButton* BtnChangeUser_ = nullptr;  // the shop switcher arrow
  TPictureBox* imgMessage_ = nullptr;        // the notice icon after the user name
  QMenu* menuSwitchShop_ = nullptr;          // a child; six entries, one per bound shop

  QWidget* pnlContent1_ = nullptr;  // the page area
  QWidget* pnlContent_ = nullptr;   // the page area's inner panel that holds the shown page
  QPointer<TFrmTools> tools_;
  QPointer<TFrmDealer> dealer_;
  QPointer<TFrmShopManage> shopManage_;
  QPointer<TFrmSupplier> supplier_;
  QPointer<TFrmFinanceManage> financeManage_;
  QPointer<TFrmUserInfo> userInfo_;
  QPointer<TFrmPostUserInfo> postUserInfo_;

  QWidget* pnlBottom_ = nullptr;             // the bottom bar
  TPictureBox* Image5_ = nullptr;            // the broadcast animation at the left of the notice line
  QLabel* lblNotice_ = nullptr;              // the rotating notice line
  TUiImageButton* RzBmpButton16_ = nullptr;  // the customer-service icon
  QLabel* sLabel7_ = nullptr;                // "联系客服"
  QLabel* Image7_ = nullptr;                 // "访问官方网站" at the right of the bottom bar

  QMenu* MainMenu_ = nullptr;          // a child
  QAction* miPostUserInfo_ = nullptr;  // 安全中心 › 完善资料
  QAction* miBindMobile_ = nullptr;    // 安全中心 › 绑定手机 / 解绑手机
  QAction* miSafeCard_ = nullptr;      // 安全中心 › 绑定密保卡 / 解绑密保卡
  QAction* miCheckPayPass_ = nullptr;  // 安全中心 › 验证交易密码

  QTimer* Timer1_ = nullptr;  // the one-second tick (notice rotation, order counts)
};

}  // namespace lumora
