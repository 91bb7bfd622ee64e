#pragma once

// The window "数字证书": a thin view over TDigitalCertLogic. Installed, it shows the status and
// "卸除数字证书"; not installed, the install panel with the bound number, the request link
// with its countdown and the code. One window at a time; closing frees it and brings the main
// window back.

#include <QWidget>

#include "app/notifications.h"
#include "forms/security/digitalcertlogic.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumora {

class TMyApplication;
class TRefCountedObject;

class TFrmDigitalCert : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmDigitalCert(QWidget* parent = nullptr);
  ~TFrmDigitalCert() override;

  TDigitalCertLogic& Logic() { return logic_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Show();
  void AppNotify(TMyApplication& sender, TMulticastMessageType type, TRefCountedObject* param);

  TDigitalCertLogic logic_;
  QLabel* Image_install_ = nullptr;    // the "installed" picture
  QLabel* Image_uninstall_ = nullptr;  // the "not installed" picture, in the same place
  QLabel* LbStatus_ = nullptr;
  QPushButton* BtnDel_ = nullptr;
  QWidget* pnlInstall_ = nullptr;
  QLabel* LbBindPhone_ = nullptr;
  QLabel* LbGetCode_ = nullptr;
  QLabel* LbSleep_ = nullptr;
  QLineEdit* EdCode_ = nullptr;
  QPushButton* BtnBind_ = nullptr;
};

// Opens the window, creating it when none is open.
TFrmDigitalCert* OpenDigitalCert();

}  // namespace lumora
