#pragma once

// The finance page "财务管理" behind the main window's third tab: four picture buttons on the
// page background that open the finance query, the top-up, the withdrawal and the transfer.
// Shown without border inside the main window's content area.

#include <QPoint>
#include <QSize>
#include <QWidget>
#include <array>
#include <functional>

namespace lumora {

class TUiImageButton;
class TUiPicture;

// Where a button of the page goes (row and column from 1) on a page of that size: the top
// row's top edge at (H - 480) / 2 + 40, the second row 24 pixels below the first; column 1 at
// (W - 3 x button width - 128) / 2, each further column 64 pixels right of the one before.
// Divisions truncate toward zero.
QPoint FinanceManageButtonPosition(QSize page, QSize button, int row, int column);

// The windows of the top-up, the withdrawal and the transfer, as the page opens them (the
// program's own windows; tests put their recorders here).
struct TMoneyWindowOpeners {
  std::function<void()> AddMoney;
  std::function<void()> Cash;
  std::function<void()> Transfer;
};
TMoneyWindowOpeners& MoneyWindowOpeners();

class TFrmFinanceManage : public QWidget {
  Q_OBJECT
 public:
  static constexpr QSize kButtonSize{106, 120};
  enum TButton { btnFinance, btnAddMoney, btnWithdrawal, btnTransfer, kButtonCount };

  explicit TFrmFinanceManage(QWidget* parent = nullptr);
  ~TFrmFinanceManage() override;

  TUiImageButton* Button(TButton which) const { return buttons_[size_t(which)]; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceButtons();

  TUiPicture* background_;  // "FormBkgnd.png"
  std::array<TUiImageButton*, kButtonCount> buttons_{};
};

}  // namespace lumora
