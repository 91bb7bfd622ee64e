#pragma once

// The shop management page "店铺管理", a page of the main window: three platform pages of the
// current shop in embedded browsers behind a tab bar (店铺体检, 宝贝管理, 待发货订单), a login
// panel when the shop needs authorising, and nothing while its session is being checked. The
// pages can make TOP calls for the shop, open windows, list a Taobao item on the platform and
// switch to the orders.

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/notifications.h"
#include "forms/dealer/pageactions.h"
#include "forms/shopmanage/shopmanagelogic.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QWebEngineView;

namespace lumora {

class TMyApplication;
class TRefCountedObject;
class TFrmShopManage;

// The login panel's action (AuthorizeCurrentShop by default); tests put their own in.
std::function<bool()>& ShopManageAuthorize();

// The page's own commands, for one of its pages.
class TShopManageActions : public TPageActions {
 public:
  explicit TShopManageActions(TFrmShopManage& window) : window_(window) {}
  void Supply(const QString& itemId) override;
  void GoPurchase() override;

 private:
  TFrmShopManage& window_;
};

class TFrmShopManage : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmShopManage(QWidget* parent = nullptr);
  ~TFrmShopManage() override;

  // A tab as if its button were pressed: its page loads afresh.
  void ShowTab(TShopManageTab tab);
  // The login panel's button.
  void Authorize();

  TShopManageLogic& Logic() { return logic_; }
  QWebEngineView* Browser(TShopManageTab tab) const { return browsers_[static_cast<size_t>(tab)]; }
  QWebEnginePage* Page(TShopManageTab tab) const;
  // The panel shown now.
  TShopManagePanel Panel() const;

 private:
  void AppNotify(TMyApplication& sender, TMulticastMessageType type, TRefCountedObject* param);
  void Apply(const TShopManageLogic::TShow& show);

  TShopManageLogic logic_;
  std::array<std::unique_ptr<TShopManageActions>, 3> actions_;
  std::array<QPushButton*, 3> buttons_{};      // btnCensor, btnShop, btnPurchase
  std::array<QWebEngineView*, 3> browsers_{};  // wbCensor, wbShop, wbPurchase
  QStackedWidget* pages_ = nullptr;            // the three browser panels, the login panel, blank
  QWidget* pnlLogin_ = nullptr;
  QWidget* pnlBlank_ = nullptr;
  QPushButton* btnLogin_ = nullptr;
};

}  // namespace lumora
