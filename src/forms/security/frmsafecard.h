#pragma once

// The window "绑定密保卡" / "解绑密保卡": a thin view over TSafeCardLogic. On the left the card's
// picture and the bound serial; on the right the account and its card state, the bind panel
// (serial and payment password) or, with a card bound, the removal panel (phone, code and the
// request link with its countdown), "生成密保卡" / "保存图片" and the bind button. One window at
// a time; closing frees it and brings the main window back.

#include <QWidget>

#include "app/notifications.h"
#include "forms/security/safecardlogic.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumora {

class TMyApplication;
class TRefCountedObject;
class TUserInfo;

class TFrmSafeCard : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmSafeCard(QWidget* parent = nullptr);
  ~TFrmSafeCard() override;

  TSafeCardLogic& Logic() { return logic_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Show();
  void AppNotify(TMyApplication& sender, TMulticastMessageType type, TRefCountedObject* param);

  TSafeCardLogic logic_;
  QLabel* Image1_ = nullptr;
  QLabel* LbSafeCardMsg_ = nullptr;
  QLabel* LbSafeCardSerial_ = nullptr;
  QLabel* LbUser_ = nullptr;
  QLabel* LbBindCardStatus_ = nullptr;
  QWidget* pnlBind_ = nullptr;
  QLineEdit* EdCardSerial_ = nullptr;
  QLineEdit* EdPayPass_ = nullptr;
  QWidget* pnlUnbind_ = nullptr;
  QLabel* LbPhone_ = nullptr;
  QLineEdit* EdCode_ = nullptr;
  QLabel* LbGetCode_ = nullptr;
  QLabel* LbSleep_ = nullptr;
  QPushButton* BtnMake_ = nullptr;
  QPushButton* BtnSave_ = nullptr;
  QPushButton* BtnBind_ = nullptr;
};

// Opens the window for the signed-in user, creating it when none is open.
TFrmSafeCard* OpenSafeCard();
// Opens it from the sign-in's card question (parent) to remove the card of the account being
// signed in, whose profile is not loaded yet.
TFrmSafeCard* OpenSafeCardForRemoval(const TUserInfo& user, QWidget* parent);

}  // namespace lumora
