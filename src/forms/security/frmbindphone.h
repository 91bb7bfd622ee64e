#pragma once

// The window "绑定手机" / "解绑手机": a thin view over TBindPhoneLogic. The number group (number,
// payment password, "下一步") and the code group (number, code, request link with its
// countdown, "绑定"/"解绑", "上一步") lie in the same place; one shows at a time. One window at a
// time; closing frees it and brings the main window back.

#include <QWidget>

#include "app/notifications.h"
#include "forms/security/bindphonelogic.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumora {

class TMyApplication;
class TRefCountedObject;

class TFrmBindPhone : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmBindPhone(QWidget* parent = nullptr);
  ~TFrmBindPhone() override;

  TBindPhoneLogic& Logic() { return logic_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Build();
  void Show();
  void Focus(TBindPhoneField field);
  void AppNotify(TMyApplication& sender, TMulticastMessageType type, TRefCountedObject* param);

  TBindPhoneLogic logic_;
  QGroupBox* GroupBox1_ = nullptr;  // the number group
  QLineEdit* EdPhone_ = nullptr;
  QLineEdit* EdPaypass_ = nullptr;
  QPushButton* BtnNext_ = nullptr;
  QGroupBox* GroupBox2_ = nullptr;  // the code group
  QLabel* LbPhone_ = nullptr;
  QLineEdit* EdCode_ = nullptr;
  QLabel* LbGetCode_ = nullptr;
  QLabel* LbSleep_ = nullptr;
  QLabel* LbTips_ = nullptr;
  QPushButton* BtnBind_ = nullptr;
  QPushButton* BtnBack_ = nullptr;
};

// Opens the window when the profile is complete (creating it when none is open); otherwise
// warns "请先完善资料！", asks the main window for the profile form (mmtAskPostUserInfo) and
// returns none.
TFrmBindPhone* OpenBindPhone();

}  // namespace lumora
