#pragma once

// The windows "找回交易密码" (TFrmResetPaypassword) and "修改真实姓名" (TFrmChangeRealname): thin
// views over TResetPayPassLogic and TChangeRealNameLogic, each with the request link and its
// countdown in the same place. One window of each kind at a time; a successful change closes
// it, and closing brings the main window back.

#include <QWidget>

#include "app/notifications.h"
#include "forms/security/codewindowlogic.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumora {

class TMyApplication;
class TRefCountedObject;

// What both windows have: the request link, the countdown text and the code box.
class TFrmCodeWindow : public QWidget {
  Q_OBJECT
 protected:
  explicit TFrmCodeWindow(QWidget* parent);
  // The link and the countdown text at (x, y), the code box at (x, codeY).
  void AddCodeControls(int x, int y, int codeY);
  // Connects the logic (a member of the window) once the controls are there; box gets the
  // focus for the logic's value field, button is enabled with the link.
  void Wire(TCodeWindowLogic& logic, QLineEdit* box, QPushButton* button);
  virtual void Show();
  void closeEvent(QCloseEvent* event) override;

  TCodeWindowLogic* codeLogic_ = nullptr;
  QLabel* LbGetCode_ = nullptr;
  QLabel* LbSleep_ = nullptr;
  QLineEdit* EdCode_ = nullptr;
  QLineEdit* valueBox_ = nullptr;
  QPushButton* button_ = nullptr;
};

class TFrmResetPaypassword : public TFrmCodeWindow {
  Q_OBJECT
 public:
  explicit TFrmResetPaypassword(QWidget* parent = nullptr);
  TResetPayPassLogic& Logic() { return logic_; }

 private:
  TResetPayPassLogic logic_;
  QLineEdit* EdPass1_ = nullptr;
  QLineEdit* EdPass2_ = nullptr;
};

class TFrmChangeRealname : public TFrmCodeWindow {
  Q_OBJECT
 public:
  explicit TFrmChangeRealname(QWidget* parent = nullptr);
  ~TFrmChangeRealname() override;
  TChangeRealNameLogic& Logic() { return logic_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Show() override;
  void AppNotify(TMyApplication& sender, TMulticastMessageType type, TRefCountedObject* param);

  TChangeRealNameLogic logic_;
  QLabel* LbPhone_ = nullptr;
  QLineEdit* edtRealName_ = nullptr;
};

// Every opening resets the window (no code asked for, channel 1, no countdown).
TFrmResetPaypassword* OpenResetPaypassword();
TFrmChangeRealname* OpenChangeRealname();
// The main menu's entry: the window with a bound phone, else the warning
// "您还未绑定手机，无法修改真实姓名！".
void OpenChangeRealnameFromMenu();

}  // namespace lumora
