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
#include "forms/main/mainwindowlogic.h"

class QLabel;
class QMenu;
class QAction;
class QTimer;

namespace lumora {

class TESConfig;
class TFrmTools;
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
  QMenu* MainMenu() const { return MainMenu_; }

  // The first showing signs in before anything is shown; later showings just show.
  void setVisible(bool visible) override;

  // Maximised to the screen's work area, or back.
  void ToggleMaximized();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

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
  void Timer1Timer();

  void ShowNextNotice();
  void lblNoticeClick();
  void imgMessageClick();
  void OpenNoticePage(const QString& id);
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

  TMainWindowLogic logic_;
  std::unique_ptr<TESConfig> config_;
  std::function<bool()> loginRunner_;
  bool firstShown_ = false;
  bool loginFailed_ = false;
  bool signedIn_ = false;
  bool hidingToTray_ = false;

  // Moving the window by its top band starts once the mouse moves with the button held, so
  // that a double-click there still reaches the window.
  bool movePending_ = false;
  bool moving_ = false;
  QPoint pressPos_;
  QPoint moveOffset_;

  QWidget* pnlTitle_ = nullptr;
  TPictureBox* Image_title_ = nullptr;
  TPictureBox* Image8_ = nullptr;
  QLabel* LbVersion_ = nullptr;
  QWidget* pnlBorderIcons_ = nullptr;
  TUiImageButton* btnClose_ = nullptr;
  TUiImageButton* btnMaximize_ = nullptr;
  TUiImageButton* btnRestore_ = nullptr;
  TUiImageButton* btnMinimize_ = nullptr;

  QWidget* pnlToolBar_ = nullptr;
  TUiImageButton* btnMenu_ = nullptr;
  TUiImageButton* btnShowDealer_ = nullptr;
  TUiImageButton* btnSupplier_ = nullptr;
  TUiImageButton* RzBmpButton3_ = nullptr;
  TUiImageButton* btnShopManage_ = nullptr;
  TUiImageButton* tabMyAccount_ = nullptr;
  TUiImageButton* tabTools_ = nullptr;
  QWidget* pnlUserInfo_ = nullptr;
  TPictureBox* imgHeadFrame_ = nullptr;
  TPictureBox* imgHead_ = nullptr;
  QLabel* lblUsername_ = nullptr;
  QLabel* lblBalanceTitle_ = nullptr;
  QLabel* lblBalance_ = nullptr;
  QLabel* sLabelFX3_ = nullptr;
  QLabel* lblTaobaoUsername_ = nullptr;
  TUiImageButton* BtnChangeUser_ = nullptr;
  TPictureBox* imgMessage_ = nullptr;
  QMenu* menuSwitchShop_ = nullptr;  // a child; six entries, one per bound shop
  // Nicks (lower case) whose session check is under way: one check per shop at a time, so
  // that two checks never spend the same refresh token.
  QSet<QString> checking_;

  QWidget* pnlContent1_ = nullptr;
  QWidget* pnlContent_ = nullptr;
  QPointer<TFrmTools> tools_;

  QWidget* pnlBottom_ = nullptr;
  TPictureBox* Image5_ = nullptr;
  QLabel* lblNotice_ = nullptr;
  TUiImageButton* RzBmpButton16_ = nullptr;
  QLabel* sLabel7_ = nullptr;
  QLabel* Image7_ = nullptr;

  QMenu* MainMenu_ = nullptr;  // a child
  QAction* miPostUserInfo_ = nullptr;
  QAction* miBindMobile_ = nullptr;
  QAction* miSafeCard_ = nullptr;
  QAction* miCheckPayPass_ = nullptr;

  QTimer* Timer1_ = nullptr;
};

}  // namespace lumora
