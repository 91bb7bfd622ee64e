#pragma once

// What the dialog "淘宝登录" does, without its widgets: the nick box with its candidates, the
// password with its saved value and "记住密码", the check-code row with its picture, the three
// tabs (the normal sign-in, the chat client's list and its one-key button), the preparation of
// the login page and the sign-in on workers, the login-protection verification and the
// result. The dialog mirrors this state into its controls and forwards the user's actions;
// tests drive it directly against the sandbox.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "common/web/loginsession.h"
#include "common/web/taobaologin.h"

namespace lumora {

// The dialog's result.
struct TTaobaoLoginParam {
  QString Nick;
  QByteArray Password;  // empty after a quick sign-in
  QString QuickLoginUrl;
  bool RememberPassword = false;
};

// Texts of the dialog.
inline constexpr char16_t kTaobaoLoginCaption[] = u"淘宝登录";
inline constexpr char16_t kTaobaoVerifyCaption[] = u"淘宝登陆保护";
inline constexpr char16_t kTaobaoBadNick[] = u"请输入正确的账号！";
inline constexpr char16_t kTaobaoBadPassword[] = u"请输入正确的密码！";
inline constexpr char16_t kTaobaoShortCode[] = u"验证码输入不完整！";
inline constexpr char16_t kWangWangSignedIn[] = u"点击登录";
inline constexpr char16_t kWangWangNotSignedIn[] = u"旺旺尚未登录";
// Under the empty list of the quick-login tab: no chat client runs on this system.
inline constexpr char16_t kNoChatClient[] = u"没有检测到正在运行的旺旺";

// The outside parts the dialog calls: the hidden sign-on browser (UA token and the chat
// client's users), the verification window and the wait between page attempts. Empty
// functions act as "nothing there" (an empty UA, no users, verification cancelled); without
// Sleep the attempts wait for real.
struct TTaobaoLoginServices {
  std::function<QString()> GetUA;
  std::function<QStringList()> LoggedInUsers;
  std::function<bool(const QString& nick)> IsUserLoggedIn;
  std::function<QString(const QString& nick)> QuickLoginUrl;
  std::function<bool(const QString& url, const QString& caption)> ShowVerify;
  std::function<void(int ms)> Sleep;
};

class TLoginTaobaoLogic : public QObject {
  Q_OBJECT
 public:
  enum class TTab { Normal, QuickList, OneKey };
  Q_ENUM(TTab)
  enum class TField { Nick, Password, CheckCode };
  Q_ENUM(TField)

  // Works for session (its HTTP session carries the cookies); result is filled on success.
  TLoginTaobaoLogic(TLoginSessionPtr session, TTaobaoLoginHosts hosts, TTaobaoLoginServices services,
                    TTaobaoLoginParam& result, QObject* parent = nullptr);
  ~TLoginTaobaoLogic() override;

  // Opening with the candidate nicks (may be empty).
  void Open(const QStringList& candidates);

  // The nick box: a drop-down list of the candidates, or a free edit without them.
  const QStringList& Candidates() const { return candidates_; }
  bool NickIsList() const { return !candidates_.isEmpty(); }
  const QString& Nick() const { return nick_; }
  void NickChosen(const QString& nick);  // another candidate picked from the list
  void NickEdited(const QString& text);
  void NickLeft();
  void NickReturnPressed();

  const QString& Password() const { return password_; }
  void PasswordEdited(const QString& text);
  void PasswordReturnPressed();

  bool Remember() const { return remember_; }
  void SetRemember(bool remember);

  // The check-code row, shown exactly when a captcha picture is loaded.
  bool CheckCodeShown() const { return checkCodeShown_; }
  const QString& CheckCode() const { return checkCode_; }
  const QByteArray& CaptchaImage() const { return page_.CaptchaImage; }
  void CheckCodeEdited(const QString& text);
  void CheckCodeReturnPressed();
  void CaptchaClicked();

  // The tabs.
  TTab Tab() const { return tab_; }
  void TabSelected(TTab tab);
  bool QuickListShown() const { return quickListShown_; }
  const QStringList& QuickUsers() const { return quickUsers_; }
  bool OneKeyShown() const { return oneKeyShown_; }
  bool OneKeyEnabled() const { return oneKeyEnabled_; }
  const QString& OneKeyHint() const { return oneKeyHint_; }

  // The login button and its Enter keys; the quick sign-in of a listed user or the one-key
  // button.
  void Login();
  void QuickLogin(const QString& nick);

  // The page is being prepared: the nick box and the login button are disabled.
  bool Preparing() const { return preparing_; }
  // A sign-in runs: the whole page control is disabled.
  bool Busy() const { return busy_; }

 signals:
  void Changed();
  void FocusWanted(TField field);
  // Signed in: the dialog closes with OK (the result is filled).
  void Accepted();
  // The verification window was closed: the dialog closes with Cancel.
  void Rejected();

 private:
  struct TWork;

  void FillSavedPassword();
  void PreparePage();
  void PageReady(TWork& work);
  void StartSignIn(bool quick);
  void SignInDone(TWork& work);
  void Verified(TWork& work);
  void SignedIn();
  void SignInFailed(const QString& message);
  void Run(const std::shared_ptr<TWork>& work, std::function<void(TWork&)> step,
           std::function<void(TWork&)> result);

  TLoginSessionPtr session_;
  TTaobaoLoginHosts hosts_;
  TTaobaoLoginServices services_;
  TTaobaoLoginParam& result_;

  QStringList candidates_;
  QString nick_;
  QString password_;
  bool remember_ = false;
  bool checkCodeShown_ = false;
  QString checkCode_;
  TTab tab_ = TTab::Normal;
  bool quickListShown_ = false;
  QStringList quickUsers_;
  bool oneKeyShown_ = false;
  bool oneKeyEnabled_ = false;
  QString oneKeyHint_;
  bool preparing_ = false;
  bool busy_ = false;
  bool prepareAgain_ = false;  // asked for while a preparation ran
  bool quick_ = false;         // the running sign-in is a quick one

  TTaobaoLoginPage page_;
  QString preparedNick_;  // the nick page_ was prepared for; empty when none is ready
  QString ua_;
  QString quickLoginUrl_;
};

}  // namespace lumora
