#pragma once

// The rules of the window "数字证书" without its widgets: the certificate is installed with a
// code sent to the bound phone and removed from this computer only. The window passes what is
// typed and shows what this class says; tests drive it directly.

#include <QObject>
#include <QString>
#include <functional>

#include "common/security/smscode.h"

namespace lumora {

class TDigitalCertLogic : public QObject {
  Q_OBJECT
 public:
  explicit TDigitalCertLogic(QObject* parent = nullptr);

  // Runs work on a worker thread, then result on the main thread unless this is gone.
  std::function<void(std::function<void()> work, std::function<void()> result)> RunWorker;
  // Opens the phone binding window (the phone line, and a code asked for without a phone).
  std::function<void()> OpenBindPhone;

  // --- what the window shows --------------------------------------------------------------
  bool Installed() const;
  QString StatusText() const;  // "已安装，支持大额交易" or "未安装，不支持大额交易"
  QString PhoneLine() const;   // the bound (masked) number or "未绑定手机"
  bool Enabled() const { return enabled_; }  // the request link and "安装数字证书"
  bool Busy() const { return busy_ > 0; }
  TCodeCountdown& Countdown() { return countdown_; }
  const TSmsChannel& Channel() const { return channel_; }

  // --- what the window calls ---------------------------------------------------------------
  void GetCodeClick();
  void InstallClick(const QString& code);
  void RemoveClick();

 signals:
  void Changed();
  void FocusCodeRequested();
  void ClearCodeRequested();

 private:
  void Run(std::function<void()> work, std::function<void()> result);
  void SetEnabled(bool enabled);

  TSmsChannel channel_;
  TCodeCountdown countdown_;
  bool enabled_ = true;
  int busy_ = 0;
};

}  // namespace lumora
