#pragma once

// The profile form "完善资料": a thin view over TPostUserInfoLogic, one centred panel with the
// legal name (a tick while it passes), the identity number, the city, the contact names and
// the payment password with its strength bar.

#include <QWidget>

#include "forms/security/postuserinfologic.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumora {

class TFrmPostUserInfo : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmPostUserInfo(QWidget* parent = nullptr);

  TPostUserInfoLogic& Logic() { return logic_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Post();
  void ShowChecks();

  TPostUserInfoLogic logic_;
  QWidget* pnlMain_ = nullptr;
  QLineEdit* edtRealName_ = nullptr;
  QLabel* imgNameOk_ = nullptr;
  QLineEdit* edtIdCard_ = nullptr;
  QLineEdit* edtCity_ = nullptr;
  QLineEdit* edtTBUsername_ = nullptr;
  QLineEdit* edtQQuid_ = nullptr;
  QLineEdit* edtPayPassword_ = nullptr;
  QLabel* imgStrength_ = nullptr;
  QLineEdit* edtPayPassword2_ = nullptr;
  QPushButton* btnPost_ = nullptr;
};

}  // namespace lumora
