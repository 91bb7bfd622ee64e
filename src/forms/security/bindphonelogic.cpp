/*
 * Drives the bind and unbind phone window. NextClick checks the typed number and payment password,
 * then asks the platform to send a code to the new number. GetCodeClick sends a code to the bound
 * number, or falls back to NextClick when none is bound. BindClick checks the code and binds or
 * unbinds. Each call goes through Run with a shared request object, so the worker and the result
 * step see the same inputs and outcome. Typed secrets are wiped as soon as they are copied into
 * that request.
 */
#include "forms/security/bindphonelogic.h"

#include <exception>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/exception.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/accountstate.h"
#include "common/platform/envelope.h"
#include "common/security/mobile.h"
#include "common/text/codepage.h"
#include "forms/security/securitycall.h"

namespace lumora {

namespace {

// Carries one call's inputs and outcome between the main thread and the worker; both steps hold
// it, and its destructor wipes the digest when the last holder drops it.
struct TPhoneRequest : TSecurityCall {
  explicit TPhoneRequest(int channel) : TSecurityCall(channel) {}
  ~TPhoneRequest() override { WipeText(payPassDigest); }

  QByteArray phone;
  QByteArray payPassDigest;
  bool uncertain = false;  // the check got no answer: the change may have been made
};

std::shared_ptr<TPhoneRequest> NewRequest(int channel) { return NewSecurityCall<TPhoneRequest>(channel); }

// A call that raised: no success, and the error's text as the message.
void Fail(TPhoneRequest& r, const std::exception& e) {
  r.success = false;
  r.message = ExceptionMessage(e);
}

}  // namespace

TBindPhoneLogic::TBindPhoneLogic(QObject* parent) : QObject(parent), countdown_(this) {
  RunWorker = [this](std::function<void()> work, std::function<void()> result) {
    TMyApplication::RunWorker(this, std::move(work), std::move(result));
  };
  // Each countdown tick counts as a change in what is shown, so the window repaints the link text.
  connect(&countdown_, &TCodeCountdown::Changed, this, &TBindPhoneLogic::Changed);
}

bool TBindPhoneLogic::Bound() const { return HasBoundMobile(ProgramUser().Mobile); }

QString TBindPhoneLogic::Caption() const {
  return Bound() ? QStringLiteral("解绑手机") : QStringLiteral("绑定手机");
}

QString TBindPhoneLogic::BindButtonText() const {
  return Bound() ? QStringLiteral("解绑") : QStringLiteral("绑定");
}

void TBindPhoneLogic::SetMode() {
  const bool bound = Bound();
  // With a number bound, the code group shows at once because unbinding needs only a code;
  // otherwise the number group shows.
  phoneLine_ = bound ? SysToWide(ProgramUser().Mobile) : QStringLiteral("未绑定手机");
  codeGroup_ = bound;
  emit Changed();
}

void TBindPhoneLogic::SetEnabled(bool next, bool link, bool bind) {
  nextEnabled_ = next;
  linkEnabled_ = link;
  bindEnabled_ = bind;
  emit Changed();
}

// Returns true, after a warning, when the user's profile is not loaded; callers wipe what they
// typed before giving up.
bool TBindPhoneLogic::RefuseWithoutProfile() {
  if (ProfileLoaded(ProgramUser())) return false;
  WarningBox(ProfileNotLoadedText);
  return true;
}

void TBindPhoneLogic::Run(std::function<void()> work, std::function<void()> result,
                          std::function<void()> enable) {
  // busy_ counts calls in flight, so Busy() stays true while any result is still pending.
  ++busy_;
  try {
    // enable is copied rather than moved because the catch branch below still needs it. It runs
    // before result, so the controls come back even when the result step returns early on a
    // failure.
    RunWorker(std::move(work), [this, result = std::move(result), enable] {
      --busy_;
      enable();
      result();
    });
  } catch (const std::exception& e) {
    --busy_;
    enable();
    ErrorBox(ExceptionMessage(e));
  }
}

void TBindPhoneLogic::NextClick(const QString& phone, const QString& payPassword) {
  const QString number = phone.trimmed();
  if (!IsValidMobile(number)) {
    ErrorBox(QStringLiteral("您输入的手机号码不正确，请重新输入！"));
    emit FocusRequested(TBindPhoneField::Phone);
    return;
  }
  // Every early return from here on wipes this copy of the payment password.
  QString typed = payPassword.trimmed();
  QString message;
  if (!CheckPayPassword(typed, message)) {
    WipeText(typed);
    ErrorBox(message);
    emit FocusRequested(TBindPhoneField::PayPass);
    return;
  }
  if (RefuseWithoutProfile()) {
    WipeText(typed);
    return;
  }
  auto request = NewRequest(channel_.Value());
  request->phone = WideToSys(number);
  // The plain password exists only as these bytes until it is digested; only the digest goes to
  // the worker.
  QByteArray bytes = WideToSys(typed);
  WipeText(typed);
  request->payPassDigest = PayPasswordDigest(bytes);
  WipeText(bytes);

  // Disables "下一步" and the code link but leaves the bind button as it was; the enable step
  // restores the first two.
  SetEnabled(false, false, bindEnabled_);
  Run(
      [request] {
        try {
          const QByteArray orderId = RequestSerial(request->userId);
          request->success = SendCodeToNewPhone(request->userName, request->phone, request->channel, orderId,
                                                request->payPassDigest, request->message);
        } catch (const std::exception& e) {
          Fail(*request, e);
        }
        // Runs whether the send succeeded or threw, so the digest never outlives the worker step.
        WipeText(request->payPassDigest);
      },
      [this, request] {
        // The channel is told every outcome before the branches, failures included.
        channel_.AfterRequest(request->success, request->message);
        if (!request->success) {
          // A failure with no message is taken as a timeout and only warned about; a failure with
          // a message is an error.
          if (request->message.isEmpty())
            WarningBox(QStringLiteral("连接网络超时，请重新点击下一步！"));
          else
            ErrorBox(request->message);
          emit FocusRequested(TBindPhoneField::PayPass);
          return;
        }
        // On success the dialog switches to the code group for the new number, shows the tips,
        // starts the wait, empties the code box and focuses it.
        phoneLine_ = SysToWide(request->phone);
        codeGroup_ = true;
        tipsVisible_ = true;
        countdown_.Start();
        emit Changed();
        emit ClearCodeRequested();
        emit FocusRequested(TBindPhoneField::Code);
      },
      [this] { SetEnabled(true, true, bindEnabled_); });
}

void TBindPhoneLogic::GetCodeClick(const QString& phone, const QString& payPassword) {
  if (!Bound()) return NextClick(phone, payPassword);
  if (RefuseWithoutProfile()) return;
  auto request = NewRequest(channel_.Value());
  // Only the link is disabled here; "下一步" and the bind button keep their state.
  SetEnabled(nextEnabled_, false, bindEnabled_);
  Run(
      [request] {
        try {
          const QByteArray orderId = RequestSerial(request->userId);
          request->success = SendCode(request->userName, request->channel, orderId, request->message);
        } catch (const std::exception& e) {
          Fail(*request, e);
        }
      },
      [this, request] {
        channel_.AfterRequest(request->success, request->message);
        if (!request->success) {
          ErrorBox(request->message.isEmpty() ? QStringLiteral("网络连接超时，请重试！") : request->message);
          return;
        }
        countdown_.Start();
        emit FocusRequested(TBindPhoneField::Code);
      },
      [this] { SetEnabled(nextEnabled_, true, bindEnabled_); });
}

void TBindPhoneLogic::BindClick(const QString& code, const QString& phone) {
  QString typed = code.trimmed();
  if (typed.size() < 6) {
    WipeText(typed);
    WarningBox(QStringLiteral("您输入的短信验证码小于6位，请重新输入！"));
    emit FocusRequested(TBindPhoneField::Code);
    return;
  }
  if (RefuseWithoutProfile()) {
    WipeText(typed);
    return;
  }
  // The action follows the button text, which follows Bound().
  const bool unbind = BindButtonText() != QStringLiteral("绑定");
  auto request = NewRequest(channel_.Value());
  request->code = WideToSys(typed);
  WipeText(typed);
  // The new number is sent only when binding; for an unbind the request's phone stays empty.
  if (!unbind) request->phone = WideToSys(phone.trimmed());

  SetEnabled(nextEnabled_, linkEnabled_, false);
  Run(
      [request, unbind] {
        try {
          request->success =
              CheckCode(request->userName, unbind ? code_action::UnbindPhone : code_action::BindPhone,
                        request->code, request->phone, request->message);
        } catch (const std::exception& e) {
          // The check may have reached the platform and made the change.
          Fail(*request, e);
          // Only a thrown call is uncertain; a plain "no" from the platform means nothing changed.
          request->uncertain = true;
        }
        WipeText(request->code);
      },
      [this, request, unbind] {
        // Success or not, the wait ends and the request link is back.
        countdown_.Stop();
        if (!request->success) {
          // An uncertain result tells the user to look at the profile's phone before retrying,
          // rather than suggesting a plain retry.
          if (request->uncertain)
            ErrorBox((unbind ? QStringLiteral("解绑结果未知：") : QStringLiteral("绑定结果未知：")) +
                     request->message + QStringLiteral("。请稍后查看账户资料中的手机，再决定是否重试。"));
          else
            ErrorBox(request->message.isEmpty() ? QStringLiteral("网络连接超时，请重试！")
                                                : request->message);
          return;
        }
        // Writing Mobile changes what Bound() returns; the application, when it exists, is told so
        // that other views follow.
        ProgramUser().Mobile = unbind ? QByteArray(kUnboundMobile) : MaskMobile(request->phone);
        if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtUserMobileChanged);
        InfoBox(request->message);
        emit CloseRequested();
      },
      [this] { SetEnabled(nextEnabled_, linkEnabled_, true); });
}

void TBindPhoneLogic::BackClick() {
  // Going back drops the wait and hides the code group and tips; the three boxes are emptied
  // through the signal.
  countdown_.Stop();
  codeGroup_ = false;
  tipsVisible_ = false;
  emit ClearAllRequested();
  emit Changed();
  emit FocusRequested(TBindPhoneField::Phone);
}

void TBindPhoneLogic::PhoneEnter(const QString& phone) {
  // Enter moves on only when a carrier is found for the number; otherwise it does nothing.
  if (!PhoneCarrier(phone.trimmed()).isEmpty()) emit FocusRequested(TBindPhoneField::PayPass);
}

void TBindPhoneLogic::PayPassEnter(const QString& phone, const QString& payPassword) {
  QString typed = payPassword.trimmed();
  QString message;
  // The check here only decides whether Enter acts. NextClick gets the raw text and trims and
  // checks it again, so a failing password on Enter gives no message.
  const bool ok = CheckPayPassword(typed, message);
  WipeText(typed);
  if (ok) NextClick(phone, payPassword);
}

void TBindPhoneLogic::CodeEnter(const QString& code, const QString& phone) {
  // A code shorter than 6 characters makes Enter do nothing, rather than raise the warning
  // BindClick would show.
  if (code.trimmed().size() >= 6) BindClick(code, phone);
}

}  // namespace lumora
