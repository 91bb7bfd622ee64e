#pragma once

// The window "余额提现": the real name, the channel (支付宝 or 财付通) with its speed and fee,
// the account, the amount in whole yuan and the payment password, typed for each withdrawal.
// A thin view over TCashLogic; one window at a time, freed when closed, and not closed while
// its request runs.

#include <QWidget>
#include <functional>

#include "app/notifications.h"
#include "forms/money/cashlogic.h"

class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumora {

class TMyApplication;
class TRefCountedObject;

class TFrmCash : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmCash(QWidget* parent = nullptr);
  ~TFrmCash() override;

  TCashLogic& Logic() { return logic_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Show();
  // The channel's label, hint and length, and the box refilled with its remembered account.
  void ApplyChannel();
  void Post();
  void AppNotify(TMyApplication& sender, TMulticastMessageType type, TRefCountedObject* param);

  TCashLogic logic_;
  bool shown_ = false;
  QLabel* LbNameReal_ = nullptr;
  QComboBox* cmbChannel_ = nullptr;
  QComboBox* cmbMethod_ = nullptr;
  QLabel* LbPrice_ = nullptr;
  QLabel* LbServer_ = nullptr;
  QLineEdit* edtAmount_ = nullptr;  // the Alipay or Tenpay account
  QLineEdit* EdMoney_ = nullptr;
  QLineEdit* EdPayPass_ = nullptr;
  QPushButton* BtnPost_ = nullptr;
};

// Opens the window, creating it when none is open (the main menu and the finance page).
TFrmCash* OpenCash();

// A money window's close: refused while its request runs; otherwise the main window comes back.
void CloseMoneyWindow(QCloseEvent* event, bool busy);

}  // namespace lumora
