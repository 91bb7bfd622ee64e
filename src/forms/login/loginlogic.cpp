/*
 * Drives the login dialog's state and its sign-in without any widgets. Edits, focus changes and
 * Enter in the two boxes update the account and password texts and their placeholder flags, then
 * emit Changed. Login checks the input, takes the single-login lock, marks the object busy and
 * starts two background steps through the application's RunAsync. StartVersionCheck reads the
 * server time and version; VersionChecked offers an update and calls StartSignIn; SignedIn copies
 * the returned record, stores the recent login and password, and emits Accepted. Each step's data
 * lives in a TStep that both of its closures share, and failed steps end through FailAttempt.
 */
#include "forms/login/loginlogic.h"

#include <QSystemTrayIcon>
#include <exception>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/accountcalls.h"
#include "common/platform/envelope.h"
#include "common/platform/platformclient.h"
#include "common/platform/userinfo.h"
#include "common/platform/versioncheck.h"
#include "common/security/safecard.h"
#include "common/settings/programvalues.h"
#include "common/settings/protected.h"
#include "common/settings/settings.h"
#include "common/text/codepage.h"
#include "common/text/strings.h"
#include "common/text/validate.h"

namespace lumora {

namespace {

// Without an application object the hint is simply skipped.
void SetTrayHint(const QString& hint) {
  if (TMyApplication* app = TMyApplication::Instance()) app->TrayIcon()->setToolTip(hint);
}

// A step that failed without a word from the platform gets the transport's own time-out text.
QString FailureText(const QString& message) {
  // For example, a step that returned false with an empty message shows the time-out text, while a
  // platform message is shown as it stands.
  return message.isEmpty() ? QStringLiteral("网络超时，请重试！") : message;
}

}  // namespace

// What the two steps carry between the dialog and their workers. The workers touch only this.
struct TLoginLogic::TStep {
  QByteArray account;
  QByteArray password;  // a copy of its own, wiped by the sign-in worker
  // Server time in milliseconds, filled by the version-check worker; only whole seconds of it
  // reach SetServerTime.
  qint64 timeMs = 0;
  // Filled by the version-check worker and handed to OfferUpdate on the main thread.
  TVersionData version;
  TUserInfo user;  // a copy of the record; the sign-in fills it, the dialog assigns it back

  // Runs when the last shared_ptr to the step goes, whether that is the worker closure or the
  // result closure, so the password copy is wiped on that path too.
  ~TStep() { WipeText(password); }
};

// Keeps a reference to the caller's record, so the record must outlive this object; SignedIn
// writes into it.
TLoginLogic::TLoginLogic(TUserInfo& user, QObject* parent) : QObject(parent), user_(user) {}

// Both the box text and the byte copy of the current attempt hold the password, so both are wiped.
TLoginLogic::~TLoginLogic() {
  WipeText(password_);
  WipeText(attemptPassword_);
}

// With no recent logins, both flags are set and both boxes show placeholders. Otherwise the first
// account is taken and AccountChanged may bring its saved password. Changed is emitted once either
// way.
void TLoginLogic::Create() {
  accounts_ = LoadRecentLogins();
  if (accounts_.isEmpty()) {
    account_.clear();
    accountPlaceholder_ = true;
    WipeText(password_);
    passwordPlaceholder_ = true;
  } else {
    account_ = accounts_.first();
    accountPlaceholder_ = false;
    AccountChanged();
  }
  emit Changed();
}

QString TLoginLogic::AccountDisplay() const {
  // While the flag is set, account_ is kept empty and the UTF-16 constant is shown instead.
  return accountPlaceholder_ ? QString::fromUtf16(kAccountPlaceholder) : account_;
}

QString TLoginLogic::PasswordDisplay() const {
  return passwordPlaceholder_ ? QString::fromUtf16(kPasswordPlaceholder) : password_;
}

void TLoginLogic::AccountEdited(const QString& text) {
  // An identical text would otherwise re-run AccountChanged, which replaces or wipes a password
  // the user has typed.
  if (!accountPlaceholder_ && text == account_) return;
  account_ = text;
  accountPlaceholder_ = false;
  AccountChanged();
  emit Changed();
}

// A known account brings its saved password; anything else leaves the password box empty.
void TLoginLogic::AccountChanged() {
  const QString account = Trim(account_);
  QString message;
  // The saved password is only looked up for an account that passes CheckAccount or is all digits;
  // for example, "12345" qualifies through IsAllDigits.
  if (!accountPlaceholder_ && (CheckAccount(account, message) || IsAllDigits(account))) {
    QByteArray saved = SavedLoginPassword(account);
    if (!saved.isEmpty()) {
      WipeText(password_);
      // The saved bytes are converted from the system code page into the box text and then wiped
      // at once.
      password_ = SysToWide(saved);
      passwordPlaceholder_ = false;
      WipeText(saved);
      return;
    }
  }
  // An account that is invalid, unknown or has no saved password leaves the password box on its
  // placeholder.
  WipeText(password_);
  passwordPlaceholder_ = true;
}

void TLoginLogic::AccountEntered() {
  // Focus entering the box removes the placeholder so the user types into an empty box; a box that
  // already holds text is left alone.
  if (!accountPlaceholder_) return;
  accountPlaceholder_ = false;
  account_.clear();
  emit Changed();
}

void TLoginLogic::AccountLeft() {
  // Leaving an empty box brings the placeholder back; a box with text keeps it.
  if (accountPlaceholder_ || !account_.isEmpty()) return;
  accountPlaceholder_ = true;
  emit Changed();
}

void TLoginLogic::AccountReturnPressed() {
  // Enter moves on to the password box only when the trimmed account is not empty.
  if (!accountPlaceholder_ && !Trim(account_).isEmpty()) emit FocusWanted(TField::Password);
}

void TLoginLogic::PasswordEdited(const QString& text) {
  // Same guard as AccountEdited; the old password is wiped before the new text replaces it.
  if (!passwordPlaceholder_ && text == password_) return;
  WipeText(password_);
  password_ = text;
  passwordPlaceholder_ = false;
  emit Changed();
}

void TLoginLogic::PasswordEntered() {
  if (!passwordPlaceholder_) return;
  passwordPlaceholder_ = false;
  WipeText(password_);
  emit Changed();
}

void TLoginLogic::PasswordLeft() {
  if (passwordPlaceholder_ || !password_.isEmpty()) return;
  passwordPlaceholder_ = true;
  emit Changed();
}

void TLoginLogic::PasswordReturnPressed() {
  if (accountPlaceholder_ || account_.isEmpty()) return;
  // Enter signs in only when there is an account and a password of at least 6 characters; with 5
  // characters nothing happens and no message appears.
  if (!passwordPlaceholder_ && password_.size() > 5) Login();
}

void TLoginLogic::SetRememberPassword(bool remember) {
  if (remember_ == remember) return;
  remember_ = remember;
  emit Changed();
}

// Uses the same 6-character threshold as Enter in the password box.
bool TLoginLogic::FocusPasswordAtShow() const { return !passwordPlaceholder_ && password_.size() > 5; }

void TLoginLogic::SetBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  emit Changed();
}

void TLoginLogic::WipeAttempt() { WipeText(attemptPassword_); }

// Every failure leaves the account free for the next attempt.
void TLoginLogic::FailAttempt(const QString& message) {
  // The password is wiped, the lock released and the busy state cleared before the message is
  // reported.
  WipeAttempt();
  ReleaseLoginLock();
  SetBusy(false);
  ErrorBox(message);
}

void TLoginLogic::Login() {
  // While busy, a second Login is ignored, so only one attempt runs at a time.
  if (busy_) return;
  accountName_.clear();
  WipeAttempt();

  // A showing placeholder counts as an empty account.
  accountName_ = Trim(accountPlaceholder_ ? QString() : account_);
  QString message;
  if (!CheckAccount(accountName_, message) && !IsAllDigits(accountName_)) {
    ErrorBox(message);
    emit FocusWanted(TField::Account);
    return;
  }

  {
    // The trimmed wide copy is wiped inside this block, so only the byte form attemptPassword_
    // remains.
    QString trimmed = Trim(passwordPlaceholder_ ? QString() : password_);
    attemptPassword_ = WideToSys(trimmed);
    WipeText(trimmed);
  }
  if (!CheckLoginPassword(attemptPassword_, QStringLiteral("登录密码"), message)) {
    WipeAttempt();
    ErrorBox(message);
    emit FocusWanted(TField::Password);
    return;
  }

  // The lock is taken only after every input check has passed, so refused input never holds it;
  // after a successful sign-in it stays held.
  if (!TakeLoginLock(accountName_)) {
    WipeAttempt();
    WarningBox(accountName_ + QStringLiteral(" 已经登录，请勿重复登录！"));
    return;
  }

  SetBusy(true);
  StartVersionCheck();
}

void TLoginLogic::StartVersionCheck() {
  TMyApplication* app = TMyApplication::Instance();
  // A fresh step shared by the worker closure and the result closure; only the worker fills it.
  auto step = std::make_shared<TStep>();
  try {
    // Throwing sends a missing application through the same catch that reports a failed start.
    if (!app) throw Exception(QStringLiteral("no application object"));
    app->RunAsync(
        this,
        [step](TMyAnonymousThread& thread) {
          QString message;
          thread.Success = GetServerTimeAndVersion(true, step->timeMs, step->version, message);
          thread.Message = message;
          // The platform clock keeps whole seconds.
          if (thread.Success) SetServerTime(step->timeMs / 1000 * 1000);
        },
        [this, step](TMyAnonymousThread& thread) { VersionChecked(*step, thread.Success, thread.Message); });
  } catch (const std::exception& e) {
    FailAttempt(QStringLiteral("登录失败：") + ExceptionMessage(e));
  }
}

void TLoginLogic::VersionChecked(TStep& step, bool success, const QString& message) {
  if (!success) {
    FailAttempt(FailureText(message));
    return;
  }
  // OfferUpdate is optional; an exception it throws is reported and the sign-in still continues.
  if (OfferUpdate) {
    try {
      OfferUpdate(step.version);
    } catch (const std::exception& e) {
      ReportException(QStringLiteral("TFrmLogin"), e);
    }
  }
  // The tray hint names the account during the sign-in; SignedIn resets it, and so does a failed
  // start.
  SetTrayHint(QStringLiteral("Lumora开店软件 - “") + accountName_ + QStringLiteral("”登录中..."));
  StartSignIn();
}

void TLoginLogic::StartSignIn() {
  TMyApplication* app = TMyApplication::Instance();
  // A separate step from the version check's; it carries only the account, the password and a copy
  // of the record, so the worker never touches this object.
  auto step = std::make_shared<TStep>();
  step->account = WideToSys(accountName_);
  // Built from the raw data, so it is a separate copy: the worker wipes this one, while
  // attemptPassword_ stays for saving in SignedIn.
  step->password = QByteArray(attemptPassword_.constData(), attemptPassword_.size());
  step->user = user_;
  try {
    if (!app) throw Exception(QStringLiteral("no application object"));
    app->RunAsync(
        this,
        [step](TMyAnonymousThread& thread) {
          // This guard wipes the step's password on every exit from the worker, including the
          // early returns after a failed time sync.
          struct TWipe {
            QByteArray& text;
            ~TWipe() { WipeText(text); }
          } wipe{step->password};
          try {
            // The clock is synced before the sign-in call; a failed sync returns with only a
            // message and does not set Success here.
            if (!SyncServerTime()) {
              thread.Message = QStringLiteral("同步时间戳失败！");
              return;
            }
          } catch (const std::exception& e) {
            thread.Message = QStringLiteral("同步时间戳失败：") + ExceptionMessage(e);
            return;
          }
          try {
            QString message;
            thread.Success =
                lumora::Login(QByteArray(AppVersion), step->account, step->password, message, step->user);
            thread.Message = message;
          } catch (const std::exception& e) {
            thread.Success = false;
            thread.Message = QStringLiteral("登录失败：") + ExceptionMessage(e);
          }
        },
        [this, step](TMyAnonymousThread& thread) { SignedIn(*step, thread.Success, thread.Message); });
  } catch (const std::exception& e) {
    // VersionChecked had already set the in-progress hint, so it is reset before reporting.
    SetTrayHint(QString::fromUtf16(kTrayHint));
    FailAttempt(QStringLiteral("登录失败：") + ExceptionMessage(e));
  }
}

void TLoginLogic::SignedIn(TStep& step, bool success, const QString& message) {
  SetBusy(false);
  SetTrayHint(QString::fromUtf16(kTrayHint));
  if (!success) {
    FailAttempt(FailureText(message));
    return;
  }

  // Copies the record that the worker filled into the caller's record.
  user_.Assign(step.user);
  const QString account = Trim(account_);
  AddRecentLogin(account);
  OpenUserSettings(account);

  // When the password is not to be remembered, an empty array is saved for the account.
  SaveLoginPassword(accountName_, remember_ ? attemptPassword_ : QByteArray());
  WipeAttempt();

  // A bound card combined with a changed address needs the card check. If CheckSecurityCard is
  // unset, the check counts as failed and an error box says so. A failed check releases the lock
  // and returns without Accepted.
  const bool cardBound = HasSafeCard(user_.SafeCard);
  if (cardBound && user_.LastLoginIp != user_.CurrentIp) {
    const bool passed = CheckSecurityCard ? CheckSecurityCard() : false;
    if (!passed) {
      ReleaseLoginLock();
      if (!CheckSecurityCard) ErrorBox(QString::fromUtf16(kSecurityCardUnsupported));
      return;
    }
  }

  SetTrayHint(QStringLiteral("Lumora开店软件 - ") + accountName_);
  TMyApplication* app = TMyApplication::Instance();
  if (app) app->SetLoggedIn();

  const QByteArray lastIp = user_.LastLoginIp;
  if (app && !Trim(lastIp).isEmpty() && lastIp != "0.0.0.0") {
    app->ShowBalloon(QStringLiteral("温馨提示"),
                     QStringLiteral("您上次的登录IP: ") + SysToWide(lastIp) +
                         QStringLiteral("\r\n您上次的登录地址: ") + user_.LastLoginPlace +
                         QStringLiteral("\r\n您上次的登录时间: ") + SysToWide(user_.LastLoginTime));
  }
  emit Accepted();
}

}  // namespace lumora
