#pragma once

// The login dialog: a borderless window over its background picture, with the account and
// password boxes, "记住密码" and the login button. Its behaviour lives in TLoginLogic; the
// dialog shows that state and hands the user's actions to it.

#include <QDialog>
#include <functional>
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

 private:
  void Build();
  void ShowLogicState();
  void FocusField(int field);
  // "注册账号": the sign-up dialog; its new account comes into the account box.
  void SignUpClick();

  TLoginLogic* logic_;                        // a child
  QLabel* Image1_ = nullptr;                  // the background picture
  QComboBox* cbbUsername_ = nullptr;          // the account box with the recent accounts
  QLineEdit* edtPassword_ = nullptr;          // the password box
  QCheckBox* chkRememberPassword_ = nullptr;  // "记住密码"
  TUiImageButton* btnLogin_ = nullptr;        // the login button
  QLabel* lblSignup_ = nullptr;               // "注册账号"
  QLabel* lblResetPassword_ = nullptr;        // "找回密码"
  QLabel* Label1a_ = nullptr;                 // over "访问官方网站" of the background picture
  TUiImageButton* btnMinimize_ = nullptr;     // the minimise button
  TUiImageButton* btnClose_ = nullptr;        // the close button (×)

  bool showing_ = false;  // the controls are being set from the logic: not the user's edits
  bool centred_ = false;
};

// Shows the login dialog modally; true exactly when a user signed in. The dialog frees itself
// when it closes.
bool RunLogin();

// What "注册账号" runs (RunSignUp by default); tests put their own in.
std::function<bool()>& SignUpRunner();
// What "找回密码" runs (RunFindPassword by default).
std::function<void()>& FindPasswordRunner();
// The security-card question of a sign-in from a new address (RunSafeCardCheck by default).
std::function<bool(const TUserInfo& user)>& SafeCardCheckRunner();

}  // namespace lumora
