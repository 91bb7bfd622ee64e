/*
 * Runs the Paipai sign-in behind its dialog: setters store the input and emit Changed, while
 * Prepare and Login each start one worker. SetBusy blocks a second worker until the first
 * finishes. Prepare loads the login page, checks the account and may fetch a captcha, whose
 * picture decides whether the code row shows. Login checks the input, then signs in, loading the
 * page first unless prepared_ says it is loaded. SignedIn saves or clears the stored password and
 * accepts, or clears the field the message names and prepares again.
 */
#include "forms/weblogin/paipailoginlogic.h"

#include "app/application.h"
#include "app/threads.h"
#include "common/base/report.h"
#include "common/settings/protected.h"
#include "common/text/codepage.h"

namespace lumora {

// login_ uses the session's HTTP object and the hosts from settings; the sleeper paces its
// attempts at the page.
TPaipaiLoginLogic::TPaipaiLoginLogic(TLoginSessionPtr session, const QStringList& candidates, QObject* parent,
                                     TPaipaiLogin::TSleeper sleeper)
    : QObject(parent),
      session_(std::move(session)),
      login_(
          std::make_shared<TPaipaiLogin>(session_->Http(), TPaipaiHosts::FromSettings(), std::move(sleeper))),
      candidates_(candidates) {}

TPaipaiLoginLogic::~TPaipaiLoginLogic() { password_.fill(u'\0'); }

void TPaipaiLoginLogic::Open() {
  if (!candidates_.isEmpty()) {
    account_ = candidates_.first();
    TakeSavedPassword();
  }
  // No QQ client is signed in here: neither the list nor the one-key button has anything to
  // offer, so the normal tab opens and prepares the login.
  tab_ = TTab::Normal;
  emit Changed();
  // The dialog opens ready for typing: the account, or the password when the account is known.
  emit FocusWanted(account_.isEmpty() ? TField::Account : TField::Password);
  Prepare();
}

// A hidden one-key tab is ignored. Every selection of the normal tab prepares again unless a
// worker runs, even when it was already selected.
void TPaipaiLoginLogic::SelectTab(TTab tab) {
  if (tab == TTab::OneKey && !OneKeyVisible()) return;
  tab_ = tab;
  emit Changed();
  if (tab != TTab::Normal) return;
  emit FocusWanted(account_.isEmpty() ? TField::Account : TField::Password);
  if (!busy_) Prepare();
}

void TPaipaiLoginLogic::SetAccount(const QString& text) {
  account_ = text;
  emit Changed();
}

void TPaipaiLoginLogic::ChooseAccount(const QString& uin) {
  account_ = uin;
  TakeSavedPassword();
  emit Changed();
  Prepare();
}

// Prepare returns quietly for accounts IsPaipaiAccount rejects, so leaving a half-typed box does
// nothing.
void TPaipaiLoginLogic::AccountLeft() { Prepare(); }

void TPaipaiLoginLogic::AccountReturnPressed() {
  emit FocusWanted(TField::Password);
  Prepare();
}

void TPaipaiLoginLogic::SetPassword(const QString& text) {
  password_ = text;
  emit Changed();
}

void TPaipaiLoginLogic::PasswordReturnPressed() {
  if (CodeRowShown()) {
    emit FocusWanted(TField::Code);
    return;
  }
  Login();
}

void TPaipaiLoginLogic::SetCode(const QString& text) {
  // True only when the code grows to exactly four characters, so deleting back to four never
  // submits.
  const bool fourth = code_.size() < 4 && text.size() == 4;
  code_ = text;
  emit Changed();
  if (!fourth) return;
  if (password_.isEmpty()) {
    emit FocusWanted(TField::Password);
    return;
  }
  Login();
}

void TPaipaiLoginLogic::CodeReturnPressed() { Login(); }

void TPaipaiLoginLogic::SetRemember(bool remember) {
  remember_ = remember;
  emit Changed();
}

void TPaipaiLoginLogic::SetBusy(bool busy, bool preparing) {
  busy_ = busy;
  preparing_ = preparing;
  emit Changed();
}

void TPaipaiLoginLogic::TakeSavedPassword() {
  // One-character accounts are skipped. Without a saved value the typed password and remember are
  // left as they were.
  if (account_.size() <= 1) return;
  const QByteArray saved = SavedWebLoginPassword(account_);
  if (saved.isEmpty()) return;
  password_ = SysToWide(saved);
  remember_ = true;
}

void TPaipaiLoginLogic::Prepare() {
  TMyApplication* app = TMyApplication::Instance();
  // Returns quietly while a worker runs, without an application object, or for an account
  // IsPaipaiAccount rejects.
  if (busy_ || !app || !IsPaipaiAccount(account_)) return;
  SetBusy(true, true);
  const QString uin = account_;
  const std::shared_ptr<TPaipaiLogin> login = login_;
  app->RunAsync(
      this,
      [login, uin](TMyAnonymousThread& thread) {
        thread.Success = false;
        if (!login->LoadLoginPage()) {
          thread.Message = QString::fromUtf16(kPaipaiLoadFailed);
          return;
        }
        // Set before the account check, so a page that loaded is kept even when the check throws.
        thread.IntValue = 1;  // the page is loaded
        try {
          // A picture is downloaded only when CheckAccount returns true; otherwise the code row
          // hides.
          if (login->CheckAccount(uin)) thread.ObjectValue = login->DownloadCaptcha(uin);
          thread.Success = true;
        } catch (const std::exception& e) {
          ReportException(QStringLiteral("加载拍拍登录页"), e);
          thread.Message = ExceptionMessage(e);
        }
      },
      [this](TMyAnonymousThread& thread) {
        QByteArray picture;
        // The pointer form of any_cast yields null when no QByteArray was stored, leaving picture
        // empty.
        if (const auto* bytes = std::any_cast<QByteArray>(&thread.ObjectValue)) picture = *bytes;
        prepared_ = thread.IntValue == 1;
        Prepared(thread.Success, thread.Message, picture);
      });
}

void TPaipaiLoginLogic::Prepared(bool loaded, const QString& message, const QByteArray& picture) {
  captcha_ = picture;
  // Without a picture the code is dropped, so no stale code is sent with the next attempt.
  if (!CodeRowShown()) code_.clear();
  SetBusy(false, false);
  if (!loaded) emit Error(message);
}

void TPaipaiLoginLogic::Login() {
  TMyApplication* app = TMyApplication::Instance();
  if (busy_ || !app) return;
  const TPaipaiInputCheck check = CheckPaipaiInput(account_, password_, CodeRowShown(), code_);
  if (check.field != TPaipaiField::None) {
    // None passes; Account and Password map directly and every other field maps to Code.
    const TField field = check.field == TPaipaiField::Account    ? TField::Account
                         : check.field == TPaipaiField::Password ? TField::Password
                                                                 : TField::Code;
    emit Warning(check.message, field);
    emit FocusWanted(field);
    return;
  }
  SetBusy(true, false);
  const QString uin = account_;
  // Converted here and captured by value; the result handler keeps it only on success.
  const QByteArray password = WideToSys(password_);
  const QByteArray code = CodeRowShown() ? code_.toUtf8() : QByteArray();
  const bool loaded = prepared_;
  const std::shared_ptr<TPaipaiLogin> login = login_;
  app->RunAsync(
      this,
      [login, uin, password, code, loaded](TMyAnonymousThread& thread) {
        thread.Success = false;
        if (!loaded && !login->LoadLoginPage()) {
          thread.Message = QString::fromUtf16(kPaipaiLoadFailed);
          return;
        }
        try {
          thread.Success = login->SignIn(uin, password, code, thread.Message);
        } catch (const std::exception& e) {
          thread.Message = ExceptionMessage(e);
        }
      },
      [this, password](TMyAnonymousThread& thread) {
        if (thread.Success) resultPassword_ = password;
        SignedIn(thread.Success, thread.Message);
      });
}

void TPaipaiLoginLogic::SignedIn(bool success, const QString& message) {
  SetBusy(false, false);
  if (success) {
    resultNick_ = account_;
    // An empty value leaves no password behind.
    SaveWebLoginPassword(account_, remember_ ? resultPassword_ : QByteArray());
    emit Accepted();
    return;
  }
  // 密码 clears the password; otherwise 验证码 clears the code. A new preparation follows whenever the
  // row shows or the message is about the code, and the error is emitted last.
  const bool codeMessage = message.contains(u"验证码");
  if (message.contains(u"密码")) {
    password_.clear();
    emit FocusWanted(TField::Password);
  } else if (codeMessage) {
    code_.clear();
    emit FocusWanted(TField::Code);
  }
  emit Changed();
  // A new picture for the next attempt: the code of this one is spent.
  if (CodeRowShown() || codeMessage) Prepare();
  emit Error(message);
}

}  // namespace lumora
