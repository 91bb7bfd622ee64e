#pragma once

// The window "我的店铺": the bound shops, one panel each with the start or stop of hosting
// and the days the hosting has left, the binding of a further shop, the shop options (tab
// "设置") and the help text. A thin view over TMyShopsLogic. One instance lives from its
// first opening to the end of the program; closing hides it.

#include <QDialog>
#include <QList>
#include <QPointer>

#include "app/application.h"
#include "forms/shops/bindshop.h"
#include "forms/shops/myshopslogic.h"
#include "forms/shops/shopoptions.h"

class QLabel;
class QProgressBar;
class QCheckBox;
class QPlainTextEdit;
class QSpinBox;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace lumora {

// One shop's row in the tab "淘宝": picture, nick, status and the start or stop button.
class TShopPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 40;

  TShopPanel(const QString& nick, QWidget* parent);
  void SetLook(const TShopPanelLook& look);
  QString Nick() const;

  QPushButton* StartButton() const { return start_; }
  QPushButton* StopButton() const { return stop_; }
  QLabel* StatusLabel() const { return status_; }
  QLabel* Picture() const { return picture_; }
  QString PictureName() const { return pictureName_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* picture_;
  QLabel* nick_;
  QLabel* status_;
  QPushButton* start_;
  QPushButton* stop_;
  QString pictureName_;
};

class TFrmMyShops : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmMyShops(QWidget* parent = nullptr);
  ~TFrmMyShops() override;

  TMyShopsLogic& Logic() { return logic_; }

  // What tests look at.
  QWidget* ErrorPanel() const { return pnlError_; }
  QWidget* LoadingPanel() const { return pnlLoading_; }
  QTabWidget* Pages() const { return pages_; }
  QLabel* RetryLink() const { return lblRetry_; }
  QLabel* BindHint() const { return lblHint_; }
  QPushButton* BindButton() const { return btnBind_; }
  QWidget* OptionsTab() const { return tabOptions_; }
  QWidget* HelpTab() const { return tabHelp_; }
  TShopOptionsLogic& OptionsLogic() { return options_; }
  QSpinBox* OrderDelayEdit() const { return edtOrderDelay_; }
  QCheckBox* PartSendCheck() const { return chkPartSend_; }
  QCheckBox* AutoCommentCheck() const { return chkAutoComment_; }
  QPlainTextEdit* CommentEdit() const { return mmoComment_; }
  QPushButton* SaveOptionsButton() const { return btnSaveOptions_; }
  QList<TShopPanel*> ShopPanels() const { return panels_; }
  TShopPanel* PanelOf(const QString& nick) const;

  // Shows the display for the shop list's state (loading, error or the shops).
  void UpdateDisplay();

 private:
  void AppNotify(TMyApplication& sender, TMulticastMessageType type, TRefCountedObject* param);
  void RebuildPanels();
  void ApplyLook(TShopPanel& panel);
  QWidget* BuildShopsTab();
  QWidget* BuildOptionsTab();
  QWidget* BuildHelpTab();
  // Fills the option controls from the program's record.
  void ShowOptions();

  TMyShopsLogic logic_;
  // The binding behind "绑定淘宝账号", over the program's shop list.
  TBindShopLogic bindShop_;
  QWidget* pnlError_ = nullptr;
  QLabel* lblRetry_ = nullptr;
  QWidget* pnlLoading_ = nullptr;
  QProgressBar* aniLoading_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QWidget* tabShops_ = nullptr;
  QVBoxLayout* shopRows_ = nullptr;
  QLabel* lblHint_ = nullptr;
  QPushButton* btnBind_ = nullptr;
  QPushButton* btnRefresh_ = nullptr;  // never shown; "点此刷新监控列表"
  QWidget* tabOptions_ = nullptr;
  TShopOptionsLogic options_;
  QSpinBox* edtOrderDelay_ = nullptr;
  QCheckBox* chkPartSend_ = nullptr;
  QCheckBox* chkAutoComment_ = nullptr;
  QPlainTextEdit* mmoComment_ = nullptr;
  QPushButton* btnSaveOptions_ = nullptr;
  QWidget* tabHelp_ = nullptr;
  QList<TShopPanel*> panels_;
};

// Opens "我的店铺" (not modal), creating it on first use; the same window every time.
TFrmMyShops* ShowMyShops();
// The window when it has been created, else null.
TFrmMyShops* MyShopsWindow();

}  // namespace lumora
