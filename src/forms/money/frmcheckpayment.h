#pragma once

// The dialog "验证交易密码": the payment password (filled with the remembered one), "记住密码"
// and "验证". A thin view over TCheckPaymentLogic; a new dialog for each use, shown modally.

#include <QDialog>

#include "forms/money/checkpaymentlogic.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace lumora {

class TFrmCheckPayment : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmCheckPayment(QWidget* parent = nullptr);
  ~TFrmCheckPayment() override;

  TCheckPaymentLogic& Logic() { return logic_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  void Check();

  TCheckPaymentLogic logic_;
  QLineEdit* EdPayPass_ = nullptr;
  QCheckBox* chkRememberPass_ = nullptr;
  QPushButton* BtnCheck_ = nullptr;
};

// Makes sure of the payment password once per sign-in: true at once when the record holds
// its verified digest, otherwise the dialog; true when it closed with OK.
bool EnsurePayPassword();

}  // namespace lumora
