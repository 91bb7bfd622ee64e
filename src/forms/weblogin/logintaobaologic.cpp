/*
 * Runs the Taobao sign-in behind its dialog: each user action updates a field, emits Changed so
 * the dialog redraws, and may start a worker through Run. PreparePage fetches the login page and
 * any captcha for the current nick, and PageReady stores it with the nick it belongs to. Login
 * checks the input, then StartSignIn sends a TWork copy of the state to a worker. SignInDone then
 * succeeds, fails, or opens the verification window and runs LoginBySafe on a second worker.
 * preparing_ and busy_ block overlapping work; a preparation requested meanwhile is queued once in
 * prepareAgain_.
 */
#include "forms/weblogin/logintaobaologic.h"

#include <exception>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/exception.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/settings/protected.h"
#include "common/text/codepage.h"

namespace lumora {

namespace {

// The check code's full length: reaching it from below in CheckCodeEdited submits the form, and
// Login refuses fewer characters while the row shows.
constexpr qsizetype kCodeLength = 4;

}  // namespace

// What one worker carries between the dialog and its thread. The thread touches only this.
struct TLoginTaobaoLogic::TWork {
  TLoginSessionPtr session;
  TTaobaoLoginHosts hosts;
  std::function<void(int ms)> sleep;
  QString nick;
  QByteArray password;  // a copy of its own, wiped with the work
  QString code;
  QString ua;
  QString url;  // the quick sign-in's address
  TTaobaoLoginPage page;
  TTaobaoSignInOutcome outcome;
  bool ok = false;
  QString message;

  ~TWork() { WipeText(password); }

  // Builds a fresh TTaobaoLogin over the session's HTTP object for each step; the injected sleep
  // replaces the real wait only when given.
  TTaobaoLogin Login() const {
    TTaobaoLogin login(session->Http(), hosts);
    if (sleep) login.Sleep = sleep;
    return login;
  }
};

TLoginTaobaoLogic::TLoginTaobaoLogic(TLoginSessionPtr session, TTaobaoLoginHosts hosts,
                                     TTaobaoLoginServices services, TTaobaoLoginParam& result,
                                     QObject* parent)
    : QObject(parent),
      session_(std::move(session)),
      hosts_(std::move(hosts)),
      services_(std::move(services)),
      result_(result) {}

TLoginTaobaoLogic::~TLoginTaobaoLogic() { WipeText(password_); }

// One candidate offers the one-key tab, chosen when the chat client reports that nick signed in.
// Several or none offer the quick list, e.g. candidates {a, b} and users {a, shop:x, c} leave {a}
// and select QuickList. Only the normal tab focuses a field and prepares a page.
void TLoginTaobaoLogic::Open(const QStringList& candidates) {
  candidates_ = candidates;
  nick_ = candidates.value(0);
  FillSavedPassword();
  if (candidates.size() == 1) {
    oneKeyShown_ = true;
    quickListShown_ = false;
    oneKeyEnabled_ = services_.IsUserLoggedIn && services_.IsUserLoggedIn(nick_);
    oneKeyHint_ = QString::fromUtf16(oneKeyEnabled_ ? kWangWangSignedIn : kWangWangNotSignedIn);
    tab_ = oneKeyEnabled_ ? TTab::OneKey : TTab::Normal;
  } else {
    oneKeyShown_ = false;
    quickListShown_ = true;
    quickUsers_.clear();
    const QStringList users = services_.LoggedInUsers ? services_.LoggedInUsers() : QStringList();
    for (const QString& user : users) {
      // Sub-accounts ("shop:name") and, with candidates, anyone else stay out.
      if (user.contains(u':') || (!candidates.isEmpty() && !candidates.contains(user))) continue;
      quickUsers_ << user;
    }
    tab_ = quickUsers_.isEmpty() ? TTab::Normal : TTab::QuickList;
  }
  emit Changed();
  if (tab_ != TTab::Normal) return;
  // The dialog opens ready for typing: the nick, or the password when the nick is known.
  emit FocusWanted(nick_.isEmpty() ? TField::Nick : TField::Password);
  PreparePage();
}

// Nicks of one character or none are skipped, as Login refuses them too. A saved value replaces
// the password and ticks remember; without one the typed password and remember stay as they were.
// The byte copy is wiped after conversion.
void TLoginTaobaoLogic::FillSavedPassword() {
  if (nick_.size() <= 1) return;
  QByteArray saved = SavedWebLoginPassword(nick_);
  if (saved.isEmpty()) return;
  WipeText(password_);
  password_ = SysToWide(saved);
  WipeText(saved);
  remember_ = true;
}

void TLoginTaobaoLogic::NickChosen(const QString& nick) {
  if (nick == nick_) return;
  nick_ = nick;
  FillSavedPassword();
  emit Changed();
  PreparePage();
}

// Typing only records the nick; the page is prepared when the box is left.
void TLoginTaobaoLogic::NickEdited(const QString& text) {
  if (text == nick_) return;
  nick_ = text;
  emit Changed();
}

void TLoginTaobaoLogic::NickLeft() {
  // In list mode NickChosen has already prepared the page.
  if (NickIsList()) return;
  // A nick that was prepared already keeps its page.
  if (!preparedNick_.isEmpty() && nick_ == preparedNick_) return;
  FillSavedPassword();
  emit Changed();
  PreparePage();
}

void TLoginTaobaoLogic::NickReturnPressed() {
  NickLeft();
  emit FocusWanted(TField::Password);
}

void TLoginTaobaoLogic::PasswordEdited(const QString& text) {
  if (text == password_) return;
  WipeText(password_);
  password_ = text;
  emit Changed();
}

// Enter moves to a short check code first; otherwise it submits, and Login repeats every check.
void TLoginTaobaoLogic::PasswordReturnPressed() {
  if (checkCodeShown_ && checkCode_.size() < kCodeLength)
    emit FocusWanted(TField::CheckCode);
  else
    Login();
}

void TLoginTaobaoLogic::SetRemember(bool remember) {
  if (remember_ == remember) return;
  remember_ = remember;
  emit Changed();
}

void TLoginTaobaoLogic::CheckCodeEdited(const QString& text) {
  if (text == checkCode_) return;
  // True only when the code grows to exactly four, e.g. "abc" to "abcd" submits but deleting
  // "abcde" to "abcd" does not, so editing a full code never resubmits.
  const bool fourth = checkCode_.size() < kCodeLength && text.size() == kCodeLength;
  checkCode_ = text;
  emit Changed();
  if (!fourth) return;
  if (password_.isEmpty())
    emit FocusWanted(TField::Password);
  else
    Login();
}

void TLoginTaobaoLogic::CheckCodeReturnPressed() { Login(); }

void TLoginTaobaoLogic::CaptchaClicked() { PreparePage(); }

// Hidden tabs are ignored. Returning to the normal tab prepares a page only when the tab really
// changed and no preparation or sign-in runs.
void TLoginTaobaoLogic::TabSelected(TTab tab) {
  if (tab == TTab::QuickList && !quickListShown_) return;
  if (tab == TTab::OneKey && !oneKeyShown_) return;
  const bool changed = tab_ != tab;
  tab_ = tab;
  if (changed) emit Changed();
  if (tab != TTab::Normal) return;
  emit FocusWanted(nick_.isEmpty() ? TField::Nick : TField::Password);
  if (changed && !preparing_ && !busy_) PreparePage();
}

// The step runs on a worker and result runs afterwards, both holding the shared work so it lives
// until result is done. Without an application object this throws; callers then undo their flag
// and show an error box.
void TLoginTaobaoLogic::Run(const std::shared_ptr<TWork>& work, std::function<void(TWork&)> step,
                            std::function<void(TWork&)> result) {
  TMyApplication* app = TMyApplication::Instance();
  if (!app) throw Exception(QStringLiteral("no application object"));
  app->RunAsync(
      this, [work, step = std::move(step)](TMyAnonymousThread&) { step(*work); },
      [work, result = std::move(result)](TMyAnonymousThread&) { result(*work); });
}

void TLoginTaobaoLogic::PreparePage() {
  // A second request while preparing is remembered once, not started in parallel; PageReady starts
  // it.
  if (nick_.size() <= 1 || busy_) return;
  if (preparing_) {
    prepareAgain_ = true;
    return;
  }
  preparing_ = true;
  prepareAgain_ = false;
  // The UA is read here and copied into the work, so the worker needs no access to services_.
  ua_ = services_.GetUA ? services_.GetUA() : QString();
  auto work = std::make_shared<TWork>();
  work->session = session_;
  work->hosts = hosts_;
  work->sleep = services_.Sleep;
  work->nick = nick_;
  work->ua = ua_;
  emit Changed();
  try {
    Run(
        work,
        [](TWork& w) {
          // Exceptions become a failed result with a message, so PageReady still runs and clears
          // preparing_.
          try {
            w.ok = w.Login().PreparePage(w.nick, w.ua, w.page, w.message);
          } catch (const std::exception& e) {
            w.ok = false;
            w.message = ExceptionMessage(e);
          }
        },
        [this](TWork& w) { PageReady(w); });
  } catch (const std::exception& e) {
    preparing_ = false;
    emit Changed();
    ErrorBox(ExceptionMessage(e));
  }
}

// preparedNick_ is set only on success, so StartSignIn's worker prepares a failed page again. The
// check-code row follows whether a picture came back. A queued request runs last, with the nick
// current by then.
void TLoginTaobaoLogic::PageReady(TWork& work) {
  preparing_ = false;
  page_ = work.page;
  preparedNick_ = work.ok ? work.nick : QString();
  checkCodeShown_ = !page_.CaptchaImage.isEmpty();
  emit Changed();
  if (!work.ok) ErrorBox(work.message);
  if (prepareAgain_) PreparePage();
}

// Checks run in order: nick longer than one character after trimming, password longer than four
// (e.g. "abcd" refused, "abcde" accepted), then a complete code while the row shows.
void TLoginTaobaoLogic::Login() {
  if (busy_ || preparing_) return;
  if (nick_.trimmed().size() <= 1) {
    WarningBox(QString::fromUtf16(kTaobaoBadNick));
    emit FocusWanted(TField::Nick);
    return;
  }
  if (password_.size() <= 4) {
    WarningBox(QString::fromUtf16(kTaobaoBadPassword));
    emit FocusWanted(TField::Password);
    return;
  }
  if (checkCodeShown_ && checkCode_.size() < kCodeLength) {
    WarningBox(QString::fromUtf16(kTaobaoShortCode));
    emit FocusWanted(TField::CheckCode);
    return;
  }
  // Cleared so SignedIn reports no quick-login address for a normal sign-in.
  quickLoginUrl_.clear();
  ua_ = services_.GetUA ? services_.GetUA() : QString();
  StartSignIn(false);
}

void TLoginTaobaoLogic::QuickLogin(const QString& nick) {
  if (busy_ || nick.isEmpty()) return;
  nick_ = nick;
  // A quick sign-in uses the address, not the password, and its result carries none.
  WipeText(password_);
  quickLoginUrl_ = services_.QuickLoginUrl ? services_.QuickLoginUrl(nick) : QString();
  StartSignIn(true);
}

void TLoginTaobaoLogic::StartSignIn(bool quick) {
  quick_ = quick;
  busy_ = true;
  auto work = std::make_shared<TWork>();
  work->session = session_;
  work->hosts = hosts_;
  work->sleep = services_.Sleep;
  work->nick = nick_.trimmed();
  work->password = WideToSys(password_);
  // The code goes out only while its row shows.
  work->code = checkCodeShown_ ? checkCode_ : QString();
  work->ua = ua_;
  work->url = quickLoginUrl_;
  // A page prepared for another nick is prepared again on the worker.
  if (preparedNick_ == work->nick) work->page = page_;
  emit Changed();
  try {
    Run(
        work,
        [quick](TWork& w) {
          try {
            TTaobaoLogin login = w.Login();
            if (quick) {
              w.ok = login.QuickSignIn(w.nick, w.url, w.message);
              w.outcome.Result = w.ok ? TTaobaoSignInResult::SignedIn : TTaobaoSignInResult::Failed;
              w.outcome.Message = w.message;
              return;
            }
            // Without a prepared page the worker prepares one first; if that fails it returns with
            // the message in outcome.Message and no sign-in is tried.
            if (w.page.PageUrl.isEmpty() && !login.PreparePage(w.nick, w.ua, w.page, w.outcome.Message))
              return;
            w.outcome = login.SignIn(w.page, w.nick, w.password, w.code, w.ua);
          } catch (const std::exception& e) {
            ReportException(QString::fromUtf16(kTagLogin), e);
            // Reset to a default outcome that carries only the exception's message.
            w.outcome = TTaobaoSignInOutcome();
            w.outcome.Message = ExceptionMessage(e);
          }
          // The password is wiped on the worker right after use; the work's destructor wipes it
          // again.
          WipeText(w.password);
        },
        [this](TWork& w) { SignInDone(w); });
  } catch (const std::exception& e) {
    busy_ = false;
    emit Changed();
    ErrorBox(ExceptionMessage(e));
  }
}

// VerifyDemanded breaks out to the verification window while busy_ stays set. A missing ShowVerify
// or a closed window rejects the whole dialog. Otherwise a new work reuses the nick, page and the
// outcome's user id for LoginBySafe and carries no password.
void TLoginTaobaoLogic::SignInDone(TWork& work) {
  switch (work.outcome.Result) {
    case TTaobaoSignInResult::SignedIn:
      SignedIn();
      return;
    case TTaobaoSignInResult::Failed:
      SignInFailed(work.outcome.Message);
      return;
    case TTaobaoSignInResult::VerifyDemanded:
      break;
  }
  const bool verified =
      services_.ShowVerify &&
      services_.ShowVerify(work.outcome.VerifyUrl, QString::fromUtf16(kTaobaoVerifyCaption));
  if (!verified) {
    busy_ = false;
    emit Changed();
    emit Rejected();
    return;
  }
  auto next = std::make_shared<TWork>();
  next->session = session_;
  next->hosts = hosts_;
  next->nick = work.nick;
  next->outcome = work.outcome;
  next->page = work.page;
  try {
    Run(
        next,
        [](TWork& w) {
          try {
            w.ok = w.Login().LoginBySafe(w.nick, w.outcome.UserNumId, w.page.PageUrl, w.message);
          } catch (const std::exception& e) {
            ReportException(QString::fromUtf16(kTagLogin), e);
            w.ok = false;
            w.message = ExceptionMessage(e);
          }
        },
        [this](TWork& w) { Verified(w); });
  } catch (const std::exception& e) {
    // A failure to start the verification step ends like a failed sign-in and clears busy_.
    SignInFailed(ExceptionMessage(e));
  }
}

void TLoginTaobaoLogic::Verified(TWork& work) {
  if (work.ok)
    SignedIn();
  else
    SignInFailed(work.message);
}

// A quick sign-in carries no password and saves nothing. A normal one saves its password when
// remember is on and an empty value otherwise. The previous result password is wiped before it is
// overwritten.
void TLoginTaobaoLogic::SignedIn() {
  busy_ = false;
  result_.Nick = nick_.trimmed();
  WipeText(result_.Password);
  result_.Password = quick_ ? QByteArray() : WideToSys(password_);
  result_.QuickLoginUrl = quickLoginUrl_;
  result_.RememberPassword = remember_;
  if (!quick_) SaveWebLoginPassword(result_.Nick, remember_ ? result_.Password : QByteArray());
  emit Changed();
  emit Accepted();
}

// The message's words choose the reaction: one mentioning 密码 clears the password. Otherwise one
// about 验证码 shows the row with an empty code. While the row shows, page and picture are dropped
// and prepared again. A quick sign-in keeps its fields, and a message naming 普通登录方式 returns to the
// normal tab.
void TLoginTaobaoLogic::SignInFailed(const QString& message) {
  busy_ = false;
  const bool aboutCode = message.contains(QStringLiteral("验证码"));
  if (!quick_) {
    if (message.contains(QStringLiteral("密码"))) {
      WipeText(password_);
      emit FocusWanted(TField::Password);
    } else if (aboutCode) {
      checkCodeShown_ = true;
      checkCode_.clear();
      emit FocusWanted(TField::CheckCode);
    }
    if (checkCodeShown_ || aboutCode) {
      // A new picture: the old one served its attempt.
      page_ = TTaobaoLoginPage();
      preparedNick_.clear();
      PreparePage();
    }
  }
  if (message.contains(QStringLiteral("普通登录方式"))) tab_ = TTab::Normal;
  emit Changed();
  ErrorBox(message);
}

}  // namespace lumora
