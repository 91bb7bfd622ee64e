#pragma once

// The Paipai seller's sign-in through the QQ web login: the member login entry and the login
// frame (with its login_sig), the account check (a verify code, or a captcha to show), the
// captcha picture, the login with the enciphered password, its signature check that sets the
// session cookie, and the signed-in test on the seller's sold-items page. Every exchange goes
// through the HTTP session of the sign-in, which keeps the cookies.
//
// QtCore only; the dialog runs these steps on a worker thread.

#include <QByteArray>
#include <QString>
#include <functional>

#include "common/http/winhttpsession.h"

namespace lumora {

// Paipai's application id at the QQ login service.
inline constexpr char kPaipaiAppId[] = "17000101";

inline constexpr char16_t kPaipaiLoadFailed[] = u"加载拍拍登录页面失败！";
inline constexpr char16_t kPaipaiBadAccount[] = u"请输入正确的账号！";
inline constexpr char16_t kPaipaiBadPassword[] = u"请输入正确的密码！";
inline constexpr char16_t kPaipaiShortCode[] = u"验证码输入不完整！";
inline constexpr char16_t kPaipaiProtected[] = u"请关闭您拍拍帐号的登陆保护后进行登录！";

// The hosts of the exchange ("https://host:port", no trailing slash), from the [web] settings.
struct TPaipaiHosts {
  QString Member;      // the Paipai home page, its login entry and the seller's pages
  QString LoginFrame;  // the QQ login frame and form
  QString Check;       // the account check
  QString Captcha;     // the captcha pictures
  QString Login;       // the login
  QString Login2;      // the signature check
  static TPaipaiHosts FromSettings();
  // Where the login service sends the browser back: the member host's login return page.
  QString MemberReturn() const;
};

// The input checks of the dialog, in order: an account of 5 to 12 decimal digits, a password
// of more than six characters, and (when the code row shows) a code of at least four. The
// message of the first that fails, or empty.
enum class TPaipaiField { None, Account, Password, Code };
struct TPaipaiInputCheck {
  TPaipaiField field = TPaipaiField::None;
  QString message;
};
bool IsPaipaiAccount(const QString& uin);
TPaipaiInputCheck CheckPaipaiInput(const QString& uin, const QString& password, bool codeShown,
                                   const QString& code);

// The enciphered password of the login: MD5 of the password's 16 raw digest bytes followed by
// the QQ number as a 64-bit big-endian integer, in 32 upper-case hexadecimal digits; the verify
// code in upper case appended; the MD5 of that text in upper-case hexadecimal.
QByteArray PaipaiEncryptPassword(const QByteArray& password, quint64 uin, const QByteArray& verifyCode);

// Reading the replies.
// The text behind login_sig: and a double quote up to the next double quote.
QByteArray ReadLoginSig(const QString& frame);
// The verify code of "checkVC('0','CODE'...": empty when the reply asks for a captcha or the
// code is shorter than 4 or longer than 8 characters.
QByteArray ReadVerifyCode(const QString& checkReply);
// The quoted link to login2Host + "/check_sig" in the login reply (' or "), or empty. The link
// must be on that host exactly (compared by parsed host and port).
QString FindCheckSigLink(const QString& loginReply, const QString& login2Host);
// The quoted fields of "ptuiCB('a','b',...)", in order.
QStringList ReplyFields(const QString& loginReply);
// Why a login failed: the protection text when the reply points to the protection check,
// else the reply's message field.
QString PaipaiFailureMessage(const QString& loginReply);

class TPaipaiLogin {
 public:
  using TSleeper = std::function<void(int ms)>;
  static constexpr int kLoadAttempts = 3;
  static constexpr int kLoadPauseMs = 2000;

  // sleeper waits between the attempts at the login page (QThread::msleep unless given).
  explicit TPaipaiLogin(TWinHttpSession& http, TPaipaiHosts hosts = TPaipaiHosts::FromSettings(),
                        TSleeper sleeper = {});

  // The entry and the login frame, up to three attempts; false when no attempt gave the
  // frame (the dialog then says kPaipaiLoadFailed). A frame without login_sig counts: the
  // login then takes its older form.
  bool LoadLoginPage();
  const QByteArray& LoginSig() const { return loginSig_; }

  // The account check; true when a captcha must be shown. Network errors reach the caller.
  bool CheckAccount(const QString& uin);
  const QByteArray& VerifyCode() const { return verifyCode_; }
  // A captcha picture for the account; empty when the download failed.
  QByteArray DownloadCaptcha(const QString& uin);

  // The login with the code the check gave or the captcha's (code empty: the check's; when that
  // was used already, a new check, which fails the sign-in with a message about the code
  // when it asks for a captcha), then
  // the signature check and the signed-in test. False with the message on refusal; network
  // errors reach the caller.
  bool SignIn(const QString& uin, const QByteArray& password, const QByteArray& code, QString& message);
  // The sold-items page answers without a redirect.
  bool IsSignedIn();

 private:
  QString LoginRequest(const QString& uin, const QByteArray& password, const QByteArray& code) const;

  TWinHttpSession& http_;
  TPaipaiHosts hosts_;
  TSleeper sleeper_;
  QByteArray loginSig_;
  QByteArray verifyCode_;
};

}  // namespace lumora
