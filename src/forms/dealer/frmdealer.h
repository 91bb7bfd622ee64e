#pragma once

// The dealer window "分销商", the main window's first page: four platform pages in embedded
// browsers behind a tab bar (商品中心, 采购车, 已采购的商品, 收藏的商品), the search box of the
// product centre and the cart caption. The pages drive the window through their bridge; the
// window keeps the pages in step with the shop's item lists, the cart and the orders.

#include <QWidget>
#include <array>
#include <memory>

#include "app/notifications.h"
#include "forms/dealer/dealerlogic.h"
#include "forms/dealer/pageactions.h"

class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWebEngineView;

namespace lumora {

class TMyApplication;
class TRefCountedObject;
class TFrmDealer;

// The dealer window's own commands, for one of its pages.
class TDealerActions : public TPageActions {
 public:
  explicit TDealerActions(TFrmDealer& window) : window_(window) {}
  void GoList() override;
  void GoCart() override;
  void GoOrder(std::optional<double> balance) override;
  void BatchSell() override;

 private:
  TFrmDealer& window_;
};

class TFrmDealer : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmDealer(QWidget* parent = nullptr);
  ~TFrmDealer() override;

  void ShowTab(TDealerTab tab);
  // The bought-products tab (the main window at mmtShowDealerOrder).
  void ShowDealerOrders() { ShowTab(TDealerTab::Bought); }
  // The product centre's selected products go to publishing.
  void BatchSell();
  // The shop's selling marks on the product centre and the favourites.
  void SellingPro();
  void Search();

  TDealerLogic& Logic() { return logic_; }
  QWebEngineView* Browser(TDealerTab tab) const { return browsers_[static_cast<size_t>(tab)]; }
  QWebEnginePage* Page(TDealerTab tab) const;

 private:
  void AppNotify(TMyApplication& sender, TMulticastMessageType type, TRefCountedObject* param);
  void ShowCartCaption();
  void CurrentShopChanged();
  void PageLoaded(TDealerTab tab, bool ok);

  TDealerLogic logic_;
  std::array<std::unique_ptr<TDealerActions>, 4> actions_;
  QWidget* pnlAgentNav_ = nullptr;             // the tab bar
  QPushButton* btnShowProducts_ = nullptr;     // 商品中心
  QPushButton* btnShowCart_ = nullptr;         // 采购车 / 采购车（n）
  QPushButton* btnBought_ = nullptr;           // 已采购的商品
  QPushButton* btnFavorite_ = nullptr;         // 收藏的商品
  QLineEdit* btnedtSearch_ = nullptr;          // the search box with its search button
  QStackedWidget* pages_ = nullptr;            // pnlProductList, pnlCart, pnlBought, pnlFavorite
  std::array<QWebEngineView*, 4> browsers_{};  // wbProductList, wbCart, wbBought, wbFavorite
};

}  // namespace lumora
