#pragma once

// The recovery dialog "找回登录密码", reached from the login dialog's "找回密码": the account in
// step 1, then the code sent to its bound phone and the new login password in step 2. A thin
// view over TFindPasswordLogic.

#include <QDialog>

#include "forms/login/findpasswordlogic.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace lumora {

class TFrmFindPassword : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmFindPassword(QWidget* parent = nullptr);
  ~TFrmFindPassword() override;

  TFindPasswordLogic& Logic() { return *logic_; }

 private:
  void ShowLogic();
  void Focus(TFindPasswordField field);

  TFindPasswordLogic* logic_;  // a child
  QWidget* step1_ = nullptr;
  QWidget* step2_ = nullptr;
  QLineEdit* EdUser_ = nullptr;
  QPushButton* BtnNext_ = nullptr;
  QLabel* LbUserName_ = nullptr;
  QLineEdit* EdCode_ = nullptr;
  QLabel* LbGetCode_ = nullptr;
  QLabel* LbSleep_ = nullptr;
  QLineEdit* EdPass1_ = nullptr;
  QLineEdit* EdPass2_ = nullptr;
  QPushButton* btnReset_ = nullptr;
  QPushButton* BtnBack_ = nullptr;
};

// Shows the recovery dialog modally; one at a time, and a new one (at step 1) for each use.
void RunFindPassword();

}  // namespace lumora
