#pragma once

// The login dialog: a borderless window over its background picture, with the account and
// password boxes, "记住密码" and the login button. Its behaviour lives in TLoginLogic; the
// dialog shows that state and hands the user's actions to it.

#include <QDialog>
#include <QPoint>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace lumora {

class TLoginLogic;
class TUiImageButton;
class TUserInfo;

class TFrmLogin : public QDialog {
  Q_OBJECT
 public:
  // Signs in into user (the program's user record unless told otherwise).
  explicit TFrmLogin(QWidget* parent = nullptr);
  TFrmLogin(TUserInfo& user, QWidget* parent);
  ~TFrmLogin() override;

  TLoginLogic& Logic() const { return *logic_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Build();
  void ShowLogicState();
  void FocusField(int field);

  TLoginLogic* logic_;  // a child
  QLabel* Image1_ = nullptr;
  QComboBox* cbbUsername_ = nullptr;
  QLineEdit* edtPassword_ = nullptr;
  QCheckBox* chkRememberPassword_ = nullptr;
  TUiImageButton* btnLogin_ = nullptr;
  QLabel* lblSignup_ = nullptr;
  QLabel* lblResetPassword_ = nullptr;
  QLabel* Label1a_ = nullptr;
  TUiImageButton* btnMinimize_ = nullptr;
  TUiImageButton* btnClose_ = nullptr;

  bool showing_ = false;  // the controls are being set from the logic: not the user's edits
  bool centred_ = false;
  bool dragging_ = false;
  QPoint dragOffset_;
};

// Shows the login dialog modally; true exactly when a user signed in. The dialog frees itself
// when it closes.
bool RunLogin();

}  // namespace lumora
