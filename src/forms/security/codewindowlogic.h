#pragma once

// What the windows "找回交易密码" and "修改真实姓名" share without their widgets: a code sent to
// the bound phone, with the SMS channel and the 80-second wait, then a code check that makes
// the change. The windows pass what is typed and show what these classes say; tests drive
// them directly.

#include <QObject>
#include <QString>
#include <functional>

#include "common/security/smscode.h"

namespace lumora {

enum class TCodeField { Code, Value };

class TCodeWindowLogic : public QObject {
  Q_OBJECT
 public:
  explicit TCodeWindowLogic(QObject* parent = nullptr);

  // Runs work on a worker thread, then result on the main thread unless this is gone.
  std::function<void(std::function<void()> work, std::function<void()> result)> RunWorker;
  // Opens the phone binding window.
  std::function<void()> OpenBindPhone;

  bool Enabled() const { return enabled_; }  // the request link and the window's button
  bool Busy() const { return busy_ > 0; }
  TCodeCountdown& Countdown() { return countdown_; }
  const TSmsChannel& Channel() const { return channel_; }
  // The bound (masked) number or "未绑定手机".
  static QString PhoneLine();

 signals:
  void Changed();
  void FocusRequested(lumora::TCodeField field);
  void ClearCodeRequested();
  void CloseRequested();

 protected:
  // False, after the warning and the phone binding window, when no phone is bound.
  bool HasPhone();
  // Has a code sent to the bound phone; sent() runs in the result step of a code sent.
  void RequestCode(std::function<void()> sent);
  // Checks the code with the action and its value (wiped once sent); done(success, message)
  // runs in the result step.
  void CheckCodeFor(const QByteArray& action, QString& code, QByteArray& param,
                    std::function<void(bool, const QString&)> done);
  void Warn(const QString& message, TCodeField field);
  void ResetState();

 private:
  void Run(std::function<void()> work, std::function<void()> result);
  void SetEnabled(bool enabled);

  TSmsChannel channel_;
  TCodeCountdown countdown_;
  bool enabled_ = true;
  int busy_ = 0;
};

// "找回交易密码": a new payment password confirmed with a code ("findpayment"). Ten codes may be
// asked for per opening.
class TResetPayPassLogic : public TCodeWindowLogic {
  Q_OBJECT
 public:
  static constexpr int kMaxCodes = 10;
  using TCodeWindowLogic::TCodeWindowLogic;

  // Every opening: no code asked for yet, channel 1, the button enabled, no countdown.
  void Reset();
  int CodesSent() const { return codesSent_; }

  void GetCodeClick();
  void ResetClick(const QString& code, const QString& password, const QString& repeat);

 private:
  int codesSent_ = 0;
};

// "修改真实姓名": a new legal name confirmed with a code ("editrealname").
class TChangeRealNameLogic : public TCodeWindowLogic {
  Q_OBJECT
 public:
  using TCodeWindowLogic::TCodeWindowLogic;

  void GetCodeClick(const QString& name);
  void PostClick(const QString& code, const QString& name);
};

}  // namespace lumora
