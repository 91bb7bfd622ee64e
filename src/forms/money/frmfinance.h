#pragma once

// The finance query window "财务查询": days, product filter and order number, the records of
// one page in a list with its popup menu (copy, export), the count and the page list. A thin
// view over TFinanceLogic; one window, created on first use and kept (closing hides it).

#include <QWidget>

#include "forms/money/financelogic.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;

namespace lumora {

class TFrmFinance : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmFinance(QWidget* parent = nullptr);
  ~TFrmFinance() override;

  TFinanceLogic& Logic() { return logic_; }
  QMenu* ListMenu() const { return listMenu_; }

 private:
  void Query();
  void ShowEnabled();
  void ShowList();
  int SelectedRow() const;

  TFinanceLogic logic_;
  QDateEdit* sDateEdit1_ = nullptr;
  QDateEdit* sDateEdit2_ = nullptr;
  QComboBox* cbbSoft_ = nullptr;
  QLineEdit* EdOrderID_ = nullptr;
  QPushButton* BtnQuery_ = nullptr;
  QTableWidget* ListView_ = nullptr;
  QLabel* LbCount_ = nullptr;
  QComboBox* CbPageIndex_ = nullptr;
  QMenu* listMenu_ = nullptr;
};

// Shows the program's one finance query window, making it on first use.
TFrmFinance* OpenFinance();

}  // namespace lumora
