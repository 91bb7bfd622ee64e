#pragma once

// What the login dialog does, without its widgets: the two boxes with their placeholders, the
// focus and Enter rules, the checks of the input, the single-login lock and the sign-in in two
// background steps (version check with the server clock, then the sign-in call). The dialog
// mirrors this state into its controls and forwards the user's actions; tests drive it
// directly.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "app/loginlock.h"

namespace lumora {

struct TVersionData;
class TUserInfo;

// The texts a box shows while it is empty, drawn in silver.
inline constexpr char16_t kAccountPlaceholder[] = u"Quenditt账号";
inline constexpr char16_t kPasswordPlaceholder[] = u"登录密码";

// The tray icon's hint outside a sign-in attempt.
inline constexpr char16_t kTrayHint[] = u"Lumora开店软件";

// Shown when a bound security card would have to be checked: this version has no card dialog.
inline constexpr char16_t kSecurityCardUnsupported[] = u"需要密保卡验证，此版本暂不支持，请联系客服。";

class TLoginLogic : public QObject {
  Q_OBJECT
 public:
  enum class TField { Account, Password };
  Q_ENUM(TField)

  // user receives the record of the signed-in user. The background steps deliver their
  // results to this object: when it is gone by then (its dialog closed), they are dropped.
  TLoginLogic(TUserInfo& user, QObject* parent = nullptr);
  ~TLoginLogic() override;

  // Fills the account list with the recent logins; with none both boxes show their
  // placeholders, otherwise the first account is taken with its saved password.
  void Create();
  const QStringList& Accounts() const { return accounts_; }

  // The account box. Its text is the user's; while the placeholder shows it is empty.
  const QString& AccountText() const { return account_; }
  bool AccountPlaceholder() const { return accountPlaceholder_; }
  // The text the box shows: the account or the placeholder.
  QString AccountDisplay() const;
  // The user typed or picked an account: the saved password comes with it.
  void AccountEdited(const QString& text);
  void AccountEntered();
  void AccountLeft();
  void AccountReturnPressed();

  // The password box; masked with "*" except while the placeholder shows.
  const QString& PasswordText() const { return password_; }
  bool PasswordPlaceholder() const { return passwordPlaceholder_; }
  QString PasswordDisplay() const;
  void PasswordEdited(const QString& text);
  void PasswordEntered();
  void PasswordLeft();
  void PasswordReturnPressed();

  bool RememberPassword() const { return remember_; }
  void SetRememberPassword(bool remember);

  // When the dialog is shown, a password of more than 5 characters takes the focus.
  bool FocusPasswordAtShow() const;

  // The login button: checks, lock, then the background steps. Refused input and failures
  // are reported in message boxes; success ends with Accepted.
  void Login();
  // A step is running: the login button and the account box are disabled, the password box
  // is read-only.
  bool Busy() const { return busy_; }

  // Shows the update offer for a newer version (main thread, between the two steps). Errors
  // it raises are ignored.
  std::function<void(const TVersionData& data)> OfferUpdate;
  // Checks the security card when the account has one bound and the address changed; true
  // lets the sign-in finish. Without a check the sign-in is refused with a message.
  std::function<bool()> CheckSecurityCard;

 signals:
  // Texts, placeholders, the remember switch or the busy state changed.
  void Changed();
  void FocusWanted(TField field);
  // Signed in: the dialog closes with OK.
  void Accepted();

 private:
  struct TStep;

  void AccountChanged();
  void SetBusy(bool busy);
  void FailAttempt(const QString& message);
  void StartVersionCheck();
  void VersionChecked(TStep& step, bool success, const QString& message);
  void StartSignIn();
  void SignedIn(TStep& step, bool success, const QString& message);
  void WipeAttempt();

  TUserInfo& user_;
  QStringList accounts_;
  QString account_;
  bool accountPlaceholder_ = false;
  QString password_;
  bool passwordPlaceholder_ = false;
  bool remember_ = true;
  bool busy_ = false;

  // The attempt under way: the trimmed account and password (wiped after use).
  QString accountName_;
  QByteArray attemptPassword_;
};

}  // namespace lumora
