#pragma once

// The rules of the recovery dialog "找回登录密码" without its widgets: step 1 takes the account,
// step 2 asks for a code sent to that account's bound phone and sets a new login password with
// it. Nobody is signed in: the calls name the account typed and are proven by the code alone.

#include <QObject>
#include <QString>
#include <functional>

#include "common/security/smscode.h"

namespace lumora {

enum class TFindPasswordField { Account, Code, Password, Repeat };

class TFindPasswordLogic : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxCodeRequests = 10;

  explicit TFindPasswordLogic(QObject* parent = nullptr);

  // Runs work on a worker thread, then result on the main thread unless this is gone.
  std::function<void(std::function<void()> work, std::function<void()> result)> RunWorker;

  bool Step2() const { return step2_; }
  QString Account() const { return account_; }
  bool LinkEnabled() const { return linkEnabled_; }
  bool ResetEnabled() const { return resetEnabled_; }
  int CodeRequests() const { return requests_; }
  const TSmsChannel& Channel() const { return channel_; }
  TCodeCountdown& Countdown() { return countdown_; }

  // "下一步" (or Enter in the account box).
  void NextClick(const QString& account);
  // "上一步": back to step 1; a running countdown goes on.
  void BackClick();
  // "点此获取验证码".
  void GetCodeClick();
  // "重置" with the three boxes as typed.
  void ResetClick(const QString& code, const QString& password, const QString& repeat);

 signals:
  void Changed();
  void FocusRequested(TFindPasswordField field);
  void ClearCodeRequested();
  // The password was reset: the dialog closes.
  void CloseRequested();

 private:
  void Run(std::function<void()> work, std::function<void()> result);

  bool step2_ = false;
  QString account_;
  bool linkEnabled_ = true;
  bool resetEnabled_ = true;
  int requests_ = 0;
  TSmsChannel channel_;
  TCodeCountdown countdown_;
};

}  // namespace lumora
