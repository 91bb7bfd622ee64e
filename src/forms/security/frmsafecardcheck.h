#pragma once

// The dialog "验证密保卡" at a sign-in from a new address while a security card is bound: the
// card's serial with the link "(解绑)" (the card window, to remove the card with a code to the
// bound phone: once removed the dialog closes with OK), three cells and a box for the number
// of each, "验证". A thin view over TSafeCardCheckLogic.

#include <QDialog>
#include <array>

#include "common/platform/userinfo.h"
#include "forms/security/safecardchecklogic.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumora {

class TFrmSafeCardCheck : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmSafeCardCheck(const TUserInfo& user, QWidget* parent = nullptr);

  TSafeCardCheckLogic& Logic() { return *logic_; }
  void Post();

 private:
  TSafeCardCheckLogic* logic_;  // a child
  TUserInfo removal_;           // the account's name and card, for "(解绑)"
  QLabel* LbCardSerial_ = nullptr;
  std::array<QLabel*, 3> cells_{};
  std::array<QLineEdit*, 3> boxes_{};
  QPushButton* BtnPost_ = nullptr;
};

// What ends the program after the third wrong answer (the application's orderly quit by
// default); tests put their own in.
std::function<void()>& SafeCardEndProgram();

// Asks the bound card of the user being signed in; true when the numbers were right.
bool RunSafeCardCheck(const TUserInfo& user);

}  // namespace lumora
