#pragma once

// The window "转账": the receiving account, the amount, the remark and the payment password,
// typed for each transfer. A thin view over TTransferLogic; one window at a time, freed when
// closed, not closed while its request runs, and closed after a transfer that was done.

#include <QWidget>

#include "forms/money/cashlogic.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace lumora {

class TFrmTransfer : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmTransfer(QWidget* parent = nullptr);
  ~TFrmTransfer() override;

  TTransferLogic& Logic() { return logic_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Show();

  TTransferLogic logic_;
  bool shown_ = false;
  QComboBox* cmbPlatform_ = nullptr;
  QLineEdit* edtUsername_ = nullptr;
  QLineEdit* edtAmount_ = nullptr;
  QLineEdit* edtRemark_ = nullptr;
  QLineEdit* edtPayPassword_ = nullptr;
  QPushButton* btnTransfer_ = nullptr;
};

// Opens the window, creating it when none is open (the main menu and the finance page).
TFrmTransfer* OpenTransfer();

}  // namespace lumora
