/*
 * Drives the digital certificate window. Asking for a code sends an SMS to the bound phone on a
 * worker thread and starts the wait. Installing sends the typed code with the certificate action
 * and stores the certificate the platform returns. Each click builds a shared request that the
 * worker step fills and the main-thread result step reads; both lambdas hold it, so it lives until
 * the later step ends. Run hands both steps to RunGuarded with busy_ and SetEnabled, and changes
 * of enabled_ and of the countdown reach the window through Changed.
 */
#include "forms/security/digitalcertlogic.h"

#include <exception>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/accountstate.h"
#include "common/platform/envelope.h"
#include "common/security/certificate.h"
#include "common/security/mobile.h"
#include "common/text/codepage.h"
#include "forms/security/securitycall.h"

namespace lumora {

namespace {

struct TCertRequest : TSecurityCall {
  explicit TCertRequest(int channel) : TSecurityCall(channel) {}
  // The certificate bytes are wiped when the last holder of the request lets go, whether the
  // install succeeded or not.
  ~TCertRequest() override { WipeText(cert); }

  QByteArray cert;
};

std::shared_ptr<TCertRequest> NewRequest(int channel) { return NewSecurityCall<TCertRequest>(channel); }

// Does nothing when there is no application instance.
void Notify(TMulticastMessageType type) {
  if (TMyApplication* app = TMyApplication::Instance()) app->Notify(type);
}

}  // namespace

TDigitalCertLogic::TDigitalCertLogic(QObject* parent) : QObject(parent), countdown_(this) {
  // Run passes this member on each call, so a runner assigned later, such as one from a test,
  // replaces this default.
  RunWorker = [this](std::function<void()> work, std::function<void()> result) {
    TMyApplication::RunWorker(this, std::move(work), std::move(result));
  };
  connect(&countdown_, &TCodeCountdown::Changed, this, &TDigitalCertLogic::Changed);
}

// An empty stored certificate counts as not installed, which is how RemoveClick uninstalls.
bool TDigitalCertLogic::Installed() const { return !InstalledCert().isEmpty(); }

QString TDigitalCertLogic::StatusText() const {
  return Installed() ? QStringLiteral("已安装，支持大额交易") : QStringLiteral("未安装，不支持大额交易");
}

QString TDigitalCertLogic::PhoneLine() const {
  const QByteArray& mobile = ProgramUser().Mobile;
  return HasBoundMobile(mobile) ? SysToWide(mobile) : QStringLiteral("未绑定手机");
}

void TDigitalCertLogic::SetEnabled(bool enabled) {
  enabled_ = enabled;
  emit Changed();
}

void TDigitalCertLogic::Run(std::function<void()> work, std::function<void()> result) {
  RunGuarded(
      RunWorker, busy_, [this](bool enabled) { SetEnabled(enabled); }, std::move(work), std::move(result));
}

void TDigitalCertLogic::GetCodeClick() {
  if (!HasBoundMobile(ProgramUser().Mobile)) {
    WarningBox(QStringLiteral("请先绑定手机！"));
    if (OpenBindPhone) OpenBindPhone();
    return;
  }
  if (!ProfileLoaded(ProgramUser())) return WarningBox(ProfileNotLoadedText);
  auto request = NewRequest(channel_.Value());
  Run(
      [request] {
        try {
          // Exceptions become the message, so the result step still runs and reports them.
          request->success =
              SendCode(request->userName, request->channel, RequestSerial(request->userId), request->message);
        } catch (const std::exception& e) {
          request->message = ExceptionMessage(e);
        }
      },
      [this, request] {
        // The channel hears of every outcome, failures included, before any message box shows.
        channel_.AfterRequest(request->success, request->message);
        if (!request->success) {
          ErrorBox(request->message.isEmpty() ? QStringLiteral("网络连接超时，请重试！") : request->message);
          return;
        }
        // Only a sent code starts the wait, clears the old code and moves focus to the code box.
        countdown_.Start();
        emit ClearCodeRequested();
        emit FocusCodeRequested();
      });
}

void TDigitalCertLogic::InstallClick(const QString& code) {
  QString typed = code.trimmed();
  // Codes of three characters or fewer after trimming are refused without a call: " 123 " trims to
  // 3 and is refused, while "1234" goes on. Every early return wipes the local copy first.
  if (typed.size() <= 3) {
    WipeText(typed);
    WarningBox(QStringLiteral("请输入正确的短信验证码！"));
    emit FocusCodeRequested();
    return;
  }
  if (!ProfileLoaded(ProgramUser())) {
    WipeText(typed);
    return WarningBox(ProfileNotLoadedText);
  }
  auto request = NewRequest(channel_.Value());
  request->code = WideToSys(typed);
  // The typed copy is wiped before the worker runs, so only the request's converted copy travels
  // on.
  WipeText(typed);
  Run(
      [request] {
        try {
          request->success = CheckCode(request->userName, code_action::Certificate, request->code,
                                       QByteArray(), request->message, &request->cert);
        } catch (const std::exception& e) {
          request->message = ExceptionMessage(e);
        }
        // Placed after the try block, so the code is wiped whether the check returned or threw.
        WipeText(request->code);
      },
      [this, request] {
        // A check that passes but brings back no certificate is handled as a failure that asks for
        // a new code.
        if (request->success && request->cert.isEmpty()) {
          request->success = false;
          request->message = QStringLiteral("平台没有返回数字证书，请重新获取验证码！");
        }
        if (!request->success) {
          ErrorBox(request->message.isEmpty() ? QStringLiteral("网络连接超时，请重试！") : request->message);
          // Focus goes back to the code box only when the platform's message says the code was
          // wrong.
          if (request->message.contains(QStringLiteral("验证码错误"))) emit FocusCodeRequested();
          return;
        }
        // Written here, on the main thread, where the money windows read it.
        SetInstalledCert(SysToWide(request->userName), request->cert);
        Notify(mmtDigitCertChanged);
        // On success the platform's own message is shown.
        InfoBox(request->message);
      });
}

void TDigitalCertLogic::RemoveClick() {
  if (QuestionBox(QStringLiteral("您确定要卸除当前电脑的数字证书吗？")) != QMessageBox::Yes) return;
  // Removal needs no code and only empties the certificate stored for the current user name.
  SetInstalledCert(SysToWide(ProgramUser().UserName), QByteArray());
  InfoBox(QStringLiteral("数字证书已卸除！"));
  Notify(mmtDigitCertChanged);
}

}  // namespace lumora
