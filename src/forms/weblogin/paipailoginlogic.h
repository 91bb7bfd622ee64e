#pragma once

// What the dialog "拍拍登录" does, without its widgets: the candidate QQ numbers, the tabs (the
// normal sign-in, the list of QQ numbers signed in on this machine and the one-key button),
// the saved password, preparing the login (the login page, the account check and a captcha
// picture when one is needed), the input checks and the sign-in, each step on a worker while
// the dialog is busy. The dialog mirrors this state into its controls and forwards the user's
// actions; tests drive it directly against the sandbox.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "common/web/loginsession.h"
#include "common/web/paipailogin.h"

namespace lumora {

// No chat client runs on this system: the quick-login list stays empty and says so.
inline constexpr char16_t kPaipaiNoQQRunning[] = u"没有检测到正在运行的QQ，请使用普通登录。";
inline constexpr char16_t kPaipaiOneKeyNotSignedIn[] = u"QQ尚未登录";

class TPaipaiLoginLogic : public QObject {
  Q_OBJECT
 public:
  enum class TTab { Normal, QuickList, OneKey };
  Q_ENUM(TTab)

  // session receives the cookies of the sign-in; candidates may be empty. sleeper waits
  // between the attempts at the login page (tests pass their own).
  TPaipaiLoginLogic(TLoginSessionPtr session, const QStringList& candidates, QObject* parent = nullptr,
                    TPaipaiLogin::TSleeper sleeper = {});
  ~TPaipaiLoginLogic() override;

  // The dialog opens: the first candidate is taken with its saved password, the tab chosen
  // and, on the normal tab, the login prepared.
  void Open();

  const QStringList& Candidates() const { return candidates_; }
  // Without candidates the account box is a free edit; with them a drop-down list.
  bool FreeEdit() const { return candidates_.isEmpty(); }
  TTab Tab() const { return tab_; }
  // The one-key tab shows for exactly one candidate; its button stays disabled (no QQ client
  // is signed in on this system) with the hint kPaipaiOneKeyNotSignedIn.
  bool OneKeyVisible() const { return candidates_.size() == 1; }
  QString OneKeyCaption() const { return OneKeyVisible() ? candidates_.first() : QString(); }
  bool OneKeyEnabled() const { return false; }
  // The QQ numbers signed in on this machine: none.
  QStringList QuickList() const { return {}; }
  void SelectTab(TTab tab);

  const QString& Account() const { return account_; }
  // Typed into the free edit (nothing else happens until the box is left).
  void SetAccount(const QString& text);
  // A candidate chosen from the list: its saved password, then the login prepared.
  void ChooseAccount(const QString& uin);
  void AccountLeft();
  void AccountReturnPressed();

  const QString& Password() const { return password_; }
  void SetPassword(const QString& text);
  void PasswordReturnPressed();

  // The check-code row shows exactly while a captcha picture is loaded.
  bool CodeRowShown() const { return !captcha_.isEmpty(); }
  const QByteArray& CaptchaPicture() const { return captcha_; }
  const QString& Code() const { return code_; }
  // The fourth character typed starts the sign-in when a password is there.
  void SetCode(const QString& text);
  void CodeReturnPressed();
  void CaptchaClicked() { Prepare(); }

  bool Remember() const { return remember_; }
  void SetRemember(bool remember);

  // A worker runs: the account box and the login button are disabled (preparing), or the
  // whole page (signing in).
  bool Busy() const { return busy_; }
  bool Preparing() const { return busy_ && preparing_; }

  // Loads the login page, checks the account and fetches a captcha when one is needed.
  void Prepare();
  // The login button: the checks, then the sign-in.
  void Login();

  // After Accepted: the signed-in QQ number and its password.
  const QString& ResultNick() const { return resultNick_; }
  const QByteArray& ResultPassword() const { return resultPassword_; }

  enum class TField { Account, Password, Code };
  Q_ENUM(TField)

 signals:
  void Changed();
  void FocusWanted(TField field);
  // A refused input (warning box, focus on the field).
  void Warning(const QString& message, TField field);
  // A failed step (error box); the dialog stays open.
  void Error(const QString& message);
  // Signed in: the dialog closes with OK.
  void Accepted();

 private:
  void SetBusy(bool busy, bool preparing);
  void TakeSavedPassword();
  void Prepared(bool loaded, const QString& message, const QByteArray& picture);
  void SignedIn(bool success, const QString& message);

  TLoginSessionPtr session_;
  std::shared_ptr<TPaipaiLogin> login_;
  QStringList candidates_;
  TTab tab_ = TTab::Normal;
  QString account_;
  QString password_;
  QString code_;
  QByteArray captcha_;
  bool remember_ = false;
  bool busy_ = false;
  bool preparing_ = false;
  bool prepared_ = false;  // the login page is loaded (its login_sig known)
  QString resultNick_;
  QByteArray resultPassword_;
};

}  // namespace lumora
