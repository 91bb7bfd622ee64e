#pragma once

// The supplier window "供货商", the main window's supplier page: the listing form (我要供货) and
// two platform pages in embedded browsers (供货中的商品, 已卖出的商品) behind a tab bar, with the
// search box of the pages. The pages drive the window through their bridge (upcart, openurl).

#include <QWidget>
#include <array>
#include <memory>

#include "app/notifications.h"
#include "forms/dealer/pageactions.h"
#include "forms/supplier/supplierlogic.h"

class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWebEngineView;

namespace lumora {

class TMyApplication;
class TRefCountedObject;
class TFrmIssueItem;
struct TIssueItemSteps;

class TFrmSupplier : public QWidget {
  Q_OBJECT
 public:
  // The listing form runs the program's steps.
  explicit TFrmSupplier(QWidget* parent = nullptr);
  // The listing form runs the given steps (tests).
  TFrmSupplier(TIssueItemSteps steps, QWidget* parent);
  ~TFrmSupplier() override;

  // A tab as if its button were pressed: a page tab loads its page afresh.
  void ShowTab(TSupplierTab tab);
  // The sold-goods tab (the main window at mmtShowSupplierOrder).
  void ShowSupplierSales() { ShowTab(TSupplierTab::Solden); }
  // doSearch with the search box's text on the page shown.
  void Search();

  TSupplierLogic& Logic() { return logic_; }
  TFrmIssueItem* IssueItem() const { return issueItem_; }
  // The browser of a page tab (Listing, Solden).
  QWebEngineView* Browser(TSupplierTab tab) const;
  QWebEnginePage* Page(TSupplierTab tab) const;
  QLineEdit* SearchBox() const { return btnedtSearch_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build(TIssueItemSteps steps);
  void AppNotify(TMyApplication& sender, TMulticastMessageType type, TRefCountedObject* param);

  TSupplierLogic logic_;
  std::array<std::unique_ptr<TPageActions>, 2> actions_;
  std::array<QPushButton*, 3> tabs_{};         // tabIssueItem, tabListing, tabSolden
  std::array<QWebEngineView*, 2> browsers_{};  // wbListing, wbSolden
  QLineEdit* btnedtSearch_ = nullptr;
  QStackedWidget* pages_ = nullptr;  // pnlIssueItem, pnlListing, pnlSolden
  TFrmIssueItem* issueItem_ = nullptr;
};

}  // namespace lumora
