#pragma once

// The rules of the window "绑定手机" / "解绑手机" without its widgets. Binding proves the new
// number with the payment password and a code sent to it; unbinding takes a code sent to the
// bound number. The window passes what is typed and shows what this class says; tests drive
// it directly.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

#include "common/security/smscode.h"

namespace lumora {

enum class TBindPhoneField { Phone, PayPass, Code };

class TBindPhoneLogic : public QObject {
  Q_OBJECT
 public:
  explicit TBindPhoneLogic(QObject* parent = nullptr);

  // Runs work on a worker thread, then result on the main thread unless this is gone. The
  // program's workers by default; throws when no worker could be started.
  std::function<void(std::function<void()> work, std::function<void()> result)> RunWorker;

  // --- what the window shows --------------------------------------------------------------
  // A number is bound (the user record's Mobile has 11 characters).
  bool Bound() const;
  QString Caption() const;  // "解绑手机" or "绑定手机"
  QString PhoneLine() const { return phoneLine_; }
  bool CodeGroupVisible() const { return codeGroup_; }  // else the number group
  QString BindButtonText() const;                       // "解绑" or "绑定"
  bool BackVisible() const { return !Bound(); }
  bool TipsVisible() const { return tipsVisible_; }
  bool NextEnabled() const { return nextEnabled_; }
  bool LinkEnabled() const { return linkEnabled_; }
  bool BindEnabled() const { return bindEnabled_; }
  bool Busy() const { return busy_ > 0; }
  TCodeCountdown& Countdown() { return countdown_; }
  const TSmsChannel& Channel() const { return channel_; }

  // --- what the window calls ---------------------------------------------------------------
  // At creation and whenever the bound number changed: the look for the user record's Mobile.
  void SetMode();
  // "下一步": checks the number and the payment password, then asks for a code to the number.
  void NextClick(const QString& phone, const QString& payPassword);
  // "点此获取验证码": while binding the same as "下一步"; with a bound number, a code to it.
  void GetCodeClick(const QString& phone, const QString& payPassword);
  // "绑定" / "解绑" with the code typed.
  void BindClick(const QString& code, const QString& phone);
  // "上一步": back to the number group.
  void BackClick();
  // Enter in the three boxes.
  void PhoneEnter(const QString& phone);
  void PayPassEnter(const QString& phone, const QString& payPassword);
  void CodeEnter(const QString& code, const QString& phone);

 signals:
  // Anything shown changed.
  void Changed();
  void FocusRequested(TBindPhoneField field);
  void ClearCodeRequested();
  // "上一步" empties the three boxes.
  void ClearAllRequested();
  // The change is done: the window closes.
  void CloseRequested();

 private:
  // Runs one call; the controls it disabled come back in its result step (also when no
  // worker could be started).
  void Run(std::function<void()> work, std::function<void()> result, std::function<void()> enable);
  bool RefuseWithoutProfile();
  void SetEnabled(bool next, bool link, bool bind);

  TSmsChannel channel_;
  TCodeCountdown countdown_;
  QString phoneLine_;
  bool codeGroup_ = false;
  bool tipsVisible_ = false;
  bool nextEnabled_ = true;
  bool linkEnabled_ = true;
  bool bindEnabled_ = true;
  int busy_ = 0;
};

}  // namespace lumora
