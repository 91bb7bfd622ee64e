/*
 * Shared base for the windows that prove an action with an SMS code sent to the bound number:
 * resetting the payment password and changing the real name. RequestCode sends a code, then starts
 * the wait, empties and focuses the code box and runs the caller's callback. CheckCodeFor moves
 * the typed code and an action parameter into a request, wipes the caller's copies, checks the
 * code on a worker and hands the success flag and message to a callback. Both go through Run,
 * which hands RunWorker, busy_ and SetEnabled to RunGuarded.
 */
#include "forms/security/codewindowlogic.h"

#include <exception>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/accountstate.h"
#include "common/platform/envelope.h"
#include "common/security/mobile.h"
#include "common/security/profile.h"
#include "common/settings/protected.h"
#include "common/text/codepage.h"
#include "forms/security/securitycall.h"

namespace lumora {

namespace {

// The extra parameter sent with a code check; the destructor wipes it when the last holder drops
// the request.
struct TCodeRequest : TSecurityCall {
  explicit TCodeRequest(int channel) : TSecurityCall(channel) {}
  ~TCodeRequest() override { WipeText(param); }

  QByteArray param;
};

const QString kTimeout = QStringLiteral("网络连接超时，请重试！");

}  // namespace

TCodeWindowLogic::TCodeWindowLogic(QObject* parent) : QObject(parent), countdown_(this) {
  RunWorker = [this](std::function<void()> work, std::function<void()> result) {
    TMyApplication::RunWorker(this, std::move(work), std::move(result));
  };
  connect(&countdown_, &TCodeCountdown::Changed, this, &TCodeWindowLogic::Changed);
}

QString TCodeWindowLogic::PhoneLine() {
  const QByteArray& mobile = ProgramUser().Mobile;
  return HasBoundMobile(mobile) ? SysToWide(mobile) : QStringLiteral("未绑定手机");
}

void TCodeWindowLogic::SetEnabled(bool enabled) {
  enabled_ = enabled;
  emit Changed();
}

// A fresh channel, no running wait and enabled controls, as for a window just opened.
void TCodeWindowLogic::ResetState() {
  channel_ = TSmsChannel();
  countdown_.Stop();
  SetEnabled(true);
}

void TCodeWindowLogic::Warn(const QString& message, TCodeField field) {
  WarningBox(message);
  emit FocusRequested(field);
}

// Refuses with a warning and opens the binding window, when that hook is set, if no number is
// bound.
bool TCodeWindowLogic::HasPhone() {
  if (HasBoundMobile(ProgramUser().Mobile)) return true;
  WarningBox(QStringLiteral("请先绑定手机！"));
  if (OpenBindPhone) OpenBindPhone();
  return false;
}

void TCodeWindowLogic::Run(std::function<void()> work, std::function<void()> result) {
  RunGuarded(
      RunWorker, busy_, [this](bool enabled) { SetEnabled(enabled); }, std::move(work), std::move(result));
}

void TCodeWindowLogic::RequestCode(std::function<void()> sent) {
  if (!ProfileLoaded(ProgramUser())) return WarningBox(ProfileNotLoadedText);
  auto request = NewSecurityCall<TCodeRequest>(channel_.Value());
  Run(
      [request] {
        try {
          request->success =
              SendCode(request->userName, request->channel, RequestSerial(request->userId), request->message);
        } catch (const std::exception& e) {
          // A thrown send leaves success false with the error's text as the message.
          request->message = ExceptionMessage(e);
        }
      },
      [this, request, sent = std::move(sent)] {
        channel_.AfterRequest(request->success, request->message);
        if (!request->success) return ErrorBox(request->message.isEmpty() ? kTimeout : request->message);
        countdown_.Start();
        emit ClearCodeRequested();
        emit FocusRequested(TCodeField::Code);
        // sent runs only after a successful send, so callers can count real sends.
        sent();
      });
}

// code and param are taken by reference so that the caller's copies are wiped here, including when
// the profile refusal returns early.
void TCodeWindowLogic::CheckCodeFor(const QByteArray& action, QString& code, QByteArray& param,
                                    std::function<void(bool, const QString&)> done) {
  if (!ProfileLoaded(ProgramUser())) {
    WipeText(code);
    WipeText(param);
    return WarningBox(ProfileNotLoadedText);
  }
  auto request = NewSecurityCall<TCodeRequest>(channel_.Value());
  request->code = WideToSys(code);
  request->param = param;
  WipeText(code);
  WipeText(param);
  Run(
      [request, action] {
        try {
          request->success =
              CheckCode(request->userName, action, request->code, request->param, request->message);
        } catch (const std::exception& e) {
          request->message = ExceptionMessage(e);
        }
        WipeText(request->code);
        WipeText(request->param);
      },
      [request, done = std::move(done)] { done(request->success, request->message); });
}

void TResetPayPassLogic::Reset() {
  // Resets the send count together with the shared state, so the limit applies from this point.
  codesSent_ = 0;
  ResetState();
}

void TResetPayPassLogic::GetCodeClick() {
  if (!HasPhone()) return;
  // The limit counts successful sends only, because the count rises in the sent callback.
  if (codesSent_ >= kMaxCodes)
    return WarningBox(QStringLiteral("您当前发送的验证码已经超过10次，请勿恶意发送短信验证！"));
  RequestCode([this] { ++codesSent_; });
}

void TResetPayPassLogic::ResetClick(const QString& code, const QString& password, const QString& repeat) {
  QString typedCode = code.trimmed();
  QString typedPassword = password.trimmed();
  QString typedRepeat = repeat.trimmed();
  const auto refuse = [&](const QString& message, TCodeField field) {
    WipeText(typedCode);
    WipeText(typedPassword);
    WipeText(typedRepeat);
    Warn(message, field);
  };
  QString message;
  if (typedCode.size() < 6) return refuse(QStringLiteral("请输入正确的短信验证码！"), TCodeField::Code);
  // Both password failures focus the value box, the same as the mismatch below.
  if (!CheckPayPassword(typedPassword, message)) return refuse(message, TCodeField::Value);
  if (typedRepeat != typedPassword)
    return refuse(QStringLiteral("两次输入的交易密码不一致,请重新输入！"), TCodeField::Value);
  QByteArray plain = WideToSys(typedPassword);
  QByteArray digest = PayPasswordDigest(plain);
  WipeText(plain);
  WipeText(typedPassword);
  WipeText(typedRepeat);
  // Kept for the result step: the record follows the new password when it knew the old one.
  const QByteArray newDigest = digest;
  // CheckCodeFor wipes typedCode and digest through their references before the worker runs.
  CheckCodeFor(code_action::FindPayment, typedCode, digest,
               [this, newDigest](bool success, const QString& tips) {
                 if (!success) return ErrorBox(tips);
                 TUserInfo& user = ProgramUser();
                 // Follows the same rule as a password change: the payment digest is updated only
                 // when the record already had one, and the remembered payment password is
                 // dropped.
                 if (!user.PayPassDigest.isEmpty()) user.PayPassDigest = newDigest;
                 // A remembered payment password is the old one now.
                 SavePayPassword({});
                 InfoBox(tips);
                 emit CloseRequested();
               });
}

void TChangeRealNameLogic::GetCodeClick(const QString& name) {
  if (!HasPhone()) return;
  // An empty name is refused before any code is sent.
  if (name.trimmed().isEmpty()) return Warn(QStringLiteral("请先输入新的真实姓名！"), TCodeField::Value);
  RequestCode([] {});
}

void TChangeRealNameLogic::PostClick(const QString& code, const QString& name) {
  QString typedCode = code.trimmed();
  const QString typedName = name.trimmed();
  if (typedCode.size() < 6) return Warn(QStringLiteral("您输入的短信验证码小于6位！"), TCodeField::Code);
  if (typedName.size() < 2)
    return Warn(QStringLiteral("您输入的真实姓名不正确，请重新输入！"), TCodeField::Value);
  // The name goes to the platform as UTF-8; the record stores only the masked form below.
  QByteArray param = typedName.toUtf8();
  CheckCodeFor(code_action::EditRealName, typedCode, param,
               [this, typedName](bool success, const QString& tips) {
                 if (!success) return ErrorBox(tips.isEmpty() ? kTimeout : tips);
                 ProgramUser().RealName = MaskRealName(typedName);
                 // The application, when it exists, is told the user's details changed.
                 if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtUserInfoChanged);
                 InfoBox(tips);
                 emit CloseRequested();
               });
}

}  // namespace lumora
