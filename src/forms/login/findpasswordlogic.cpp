/*
 * Drives the two-step password recovery without widgets. NextClick checks the account and keeps
 * it, GetCodeClick asks the platform to send a code, and ResetClick checks the boxes and sends
 * that code with a digest of the new password. Each network call packs its inputs into a shared
 * TRecoveryCall held by both the worker closure and the result closure, so it lives until the
 * result has run. The worker only fills it; the result closure then reads it on the main thread
 * and updates the flags. The view learns of every flag change through Changed, and FocusRequested
 * tells it where to put the caret.
 */
#include "forms/login/findpasswordlogic.h"

#include <exception>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/envelope.h"
#include "common/platform/platformclient.h"
#include "common/settings/protected.h"
#include "common/text/codepage.h"
#include "common/text/validate.h"

namespace lumora {

namespace {

// True only for a non-empty run of ASCII digits: "10086" passes, while "1008a" and "" fail, as do
// other Unicode digits.
bool AllDigits(const QString& text) {
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return !text.isEmpty();
}

// One call as its worker carries it; the secrets are wiped when it goes.
struct TRecoveryCall {
  QByteArray account;
  int channel = 1;
  QByteArray code;
  QByteArray digest;
  bool ok = false;
  // Set only when the reset check threw. ok stays false, and the result shows the unknown-outcome
  // message rather than the message alone.
  bool uncertain = false;
  QString message;
  ~TRecoveryCall() {
    WipeText(code);
    WipeText(digest);
  }
};

}  // namespace

// RunWorker is a public member and can be replaced; the default hands both closures to
// TMyApplication with this as owner. Countdown changes are forwarded as Changed so the view
// redraws the countdown text.
TFindPasswordLogic::TFindPasswordLogic(QObject* parent) : QObject(parent), countdown_(this) {
  RunWorker = [this](std::function<void()> work, std::function<void()> result) {
    TMyApplication::RunWorker(this, std::move(work), std::move(result));
  };
  connect(&countdown_, &TCodeCountdown::Changed, this, &TFindPasswordLogic::Changed);
}

// Catches only a failure thrown by RunWorker itself. Neither closure has run then, so both the
// link and the reset button come back on, whichever click turned one off, and the error is shown.
void TFindPasswordLogic::Run(std::function<void()> work, std::function<void()> result) {
  try {
    RunWorker(std::move(work), std::move(result));
  } catch (const std::exception& e) {
    linkEnabled_ = true;
    resetEnabled_ = true;
    emit Changed();
    ErrorBox(ExceptionMessage(e));
  }
}

void TFindPasswordLogic::NextClick(const QString& account) {
  const QString trimmed = account.trimmed();
  QString message;
  // An account passes either the general account check or as five or more digits. The message
  // CheckAccount fills is not shown; the warning text is fixed.
  if (!CheckAccount(trimmed, message) && !(trimmed.size() >= 5 && AllDigits(trimmed))) {
    WarningBox(QStringLiteral("请输入正确的账号！"));
    emit FocusRequested(TFindPasswordField::Account);
    return;
  }
  account_ = trimmed;
  // A new account stops any countdown left from an earlier request. The count of sent codes is
  // kept for the life of this object.
  countdown_.Stop();
  step2_ = true;
  emit Changed();
  emit FocusRequested(TFindPasswordField::Code);
}

void TFindPasswordLogic::BackClick() {
  step2_ = false;
  emit Changed();
}

void TFindPasswordLogic::GetCodeClick() {
  // linkEnabled_ stays false while a request is in flight, so repeated clicks send a single
  // request.
  if (!linkEnabled_) return;
  // requests_ counts only successful sends: after 10 of them, the 11th click warns and sends
  // nothing.
  if (requests_ >= kMaxCodeRequests) {
    WarningBox(QStringLiteral("您当前发送的验证码已经超过10次，请勿恶意发送短信验证！"));
    return;
  }
  linkEnabled_ = false;
  emit Changed();
  // The account and channel are copied now, so later changes on the main thread cannot reach the
  // worker.
  auto call = std::make_shared<TRecoveryCall>();
  call->account = account_.toUtf8();
  call->channel = channel_.Value();
  Run(
      [call] {
        try {
          // A clock that could not be read is not fatal here: the request goes out anyway.
          Platform().SyncServerTime();
        } catch (const std::exception& e) {
          // Without a server time no code request is sent; ok stays false and this message reaches
          // the error box.
          call->message = QStringLiteral("同步时间戳失败：") + ExceptionMessage(e);
          return;
        }
        try {
          // Nobody is signed in: the serial carries no user id.
          call->ok = SendCode(call->account, call->channel, RequestSerial(QByteArray()), call->message);
        } catch (const std::exception& e) {
          call->ok = false;
          call->message = ExceptionMessage(e);
        }
      },
      [this, call] {
        linkEnabled_ = true;
        // The channel is told the outcome of every request, success or failure, before the flags
        // are shown.
        channel_.AfterRequest(call->ok, call->message);
        if (call->ok) {
          // Only a successful send counts toward the limit and starts the countdown. Changed is
          // emitted before the box is cleared and focused, so the view already shows the
          // countdown.
          ++requests_;
          countdown_.Start();
          emit Changed();
          emit ClearCodeRequested();
          emit FocusRequested(TFindPasswordField::Code);
          return;
        }
        emit Changed();
        // On failure, an empty message is shown as a network timeout.
        ErrorBox(call->message.isEmpty() ? QStringLiteral("网络连接超时，请重试！") : call->message);
      });
}

void TFindPasswordLogic::ResetClick(const QString& code, const QString& password, const QString& repeat) {
  // False from the click until the result closure runs, so only one reset is in flight at a time.
  if (!resetEnabled_) return;
  const QString typedCode = code.trimmed();
  // Only length is checked here. With the dialog's code box, which takes at most 6 digits, this
  // means exactly 6.
  if (typedCode.size() < 6) {
    WarningBox(QStringLiteral("请输入正确的短信验证码！"));
    emit FocusRequested(TFindPasswordField::Code);
    return;
  }
  QString newPassword = password.trimmed();
  QString again = repeat.trimmed();
  QString message;
  // Each early return wipes the password copies it still holds before showing its warning.
  if (!CheckLoginPassword(newPassword, message)) {
    WipeText(newPassword);
    WipeText(again);
    WarningBox(message);
    emit FocusRequested(TFindPasswordField::Password);
    return;
  }
  // The repeat is compared and then wiped on both paths; the new password is kept only when the
  // two match.
  const bool same = again == newPassword;
  WipeText(again);
  if (!same) {
    WipeText(newPassword);
    WarningBox(QStringLiteral("两次输入的密码不一致,请重新输入！"));
    emit FocusRequested(TFindPasswordField::Repeat);
    return;
  }
  resetEnabled_ = false;
  emit Changed();
  auto call = std::make_shared<TRecoveryCall>();
  call->account = account_.toUtf8();
  call->code = typedCode.toLatin1();
  // The password becomes system-codepage bytes, and only their digest travels to the worker. The
  // text and the bytes are wiped here on the main thread.
  QByteArray bytes = WideToSys(newPassword);
  WipeText(newPassword);
  call->digest = PasswordDigest(bytes);
  WipeText(bytes);
  Run(
      [call] {
        try {
          // FindPass names the purpose the code was sent for; the account is the one the code was
          // requested for.
          call->ok = CheckCode(call->account, code_action::FindPass, call->code, call->digest, call->message);
        } catch (const std::exception& e) {
          // The check may have reached the platform and set the password.
          call->ok = false;
          call->uncertain = true;
          call->message = ExceptionMessage(e);
        }
      },
      [this, call] {
        // The button comes back on every outcome, so a failed reset can be retried.
        resetEnabled_ = true;
        emit Changed();
        if (call->uncertain) {
          ErrorBox(QStringLiteral("重置结果未知（") + call->message +
                   QStringLiteral("）：请先用新密码登录试试，不成功再重新获取验证码。"));
          return;
        }
        if (!call->ok) {
          ErrorBox(call->message);
          return;
        }
        // The remembered password of the account is the old one now.
        if (!SavedLoginPassword(account_).isEmpty()) SaveLoginPassword(account_, QByteArray());
        // On success the platform's own message is shown, then CloseRequested makes the dialog
        // accept.
        InfoBox(call->message);
        emit CloseRequested();
      });
}

}  // namespace lumora
