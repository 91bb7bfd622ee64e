#pragma once

// The Taobao web sign-in over HTTP with a session's own cookies: preparing the login page (the
// page, its umto, the nick check and the captcha picture), the password sign-in (the login form,
// Alipay's st, the cookie step), the login-protection path (the verification link, then
// login_by_safe), the signed-in test, and the diagnostic file of a sign-in the program cannot
// explain. QtCore only: the dialog, the command line and the tests drive it alike. The calls
// block; the dialog runs them on workers.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <functional>

#include "common/http/winhttpsession.h"

namespace lumora {

class TSettings;

// The hosts of the sign-in: the login, Alipay and account hosts with their scheme, the
// verification host bare ("host" or "host:port"), and the terminal id of the login form.
struct TTaobaoLoginHosts {
  QString Login;
  QString Alipay;
  QString Account;
  QString Verify;
  QString TerminalId;
};
TTaobaoLoginHosts TaobaoLoginHostsFrom(const TSettings& settings);
TTaobaoLoginHosts TaobaoLoginHostsFromProgram();

// The texts the dialog shows.
inline constexpr char16_t kTaobaoPageLoadFailed[] = u"加载淘宝登录页面失败！";
inline constexpr char16_t kTaobaoTurnOffProtection[] = u"登录失败，请关闭淘宝登录保护！";
inline constexpr char16_t kTaobaoSignInFailedFile[] = u"登录失败！请将此文件提交给Lumora公司检查原因：";
inline constexpr char16_t kTaobaoQuickSignInFailedFile[] =
    u"快速登录失败！请将此文件提交给Lumora公司检查原因：";
// Debugger-output tags.
inline constexpr char16_t kTagLoadLoginPage[] = u"加载淘宝登录页";
inline constexpr char16_t kTagDownloadCheckCode[] = u"TBSpiderDownloadCheckCode";
inline constexpr char16_t kTagLogin[] = u"TBSpiderLogin";
// What only the account page carries: the signed-in test's proof.
inline constexpr char kTaobaoAccountPageMarker[] = "J_BaseInfoSet";

// ---- The pieces, each on its own (tests read them with tables) ----

// UTF-8, URL-encoded keeping "*._-" (a blank becomes "+").
QByteArray EncodeLoginValue(const QString& text);
// The value of the login page's umto input: behind "umto" value=" up to the next double quote;
// empty when absent.
QString ReadUmto(const QString& page);
// A JSON reply, also one wrapped as JSONP ("callback({...});"); an empty object when the text
// is not a JSON object.
QJsonObject ReadJsonReply(const QString& reply);
// The first member of that name anywhere in the object, depth first: its text, "true" or
// "false" for a boolean, a number as decimal text; empty when absent or of another kind.
QString JsonField(const QJsonObject& object, const QString& name);
// Whether the member of that name is the boolean true.
bool JsonFlag(const QJsonObject& object, const QString& name);
// The text behind "user_num_id=" up to "&" (or the end).
QString UserNumIdOf(const QString& url);
// The first link in the page quoted with " or ' that starts "http://" or "https://" and whose
// parsed host and port are exactly those of verifyHost ("host" or "host:port"; without a
// port the scheme's own); empty when there is none.
QString FindVerifyLink(const QString& page, const QString& verifyHost);
// The signed-in test's verdict on the account page's reply: status 200 without a redirect and
// the account page's marker in the body.
bool IsSignedInReply(int status, const QString& location, const QString& body);
// "jpeg", "png", "gif" or "bmp" by the picture's first bytes; empty for anything else.
QString PictureFormat(const QByteArray& data);
// The diagnostic file's name: the nick with every character but letters, digits, "_", "-"
// and "." made "_" (and no leading "."), "FastLogin", the time as MMddhhmmss, ".html".
QString DiagnosticFileName(const QString& nick, const QDateTime& localTime);
// Writes the page (without the values of secret parameters and members) to a new owner-only
// file of that name in the logs folder; its path, or empty when it could not be written.
QString WriteDiagnosticFile(const QString& nick, const QString& page);

// ---- The exchanges ----

enum class TTaobaoSignInResult { Failed = 0, SignedIn = 1, VerifyDemanded = 2 };

// A prepared login page.
struct TTaobaoLoginPage {
  QString PageUrl;
  QString Umto;
  bool NeedCode = false;    // the nick check asked for a captcha
  QByteArray CaptchaImage;  // the picture; empty when none was loaded
  QString CaptchaFormat;    // PictureFormat of it
};

struct TTaobaoSignInOutcome {
  TTaobaoSignInResult Result = TTaobaoSignInResult::Failed;
  QString Message;    // why it failed
  QString VerifyUrl;  // VerifyDemanded: the verification page
  QString UserNumId;  // VerifyDemanded: the account's number for login_by_safe
};

class TTaobaoLogin {
 public:
  TTaobaoLogin(TWinHttpSession& http, TTaobaoLoginHosts hosts);

  // Waits between the attempts to load the page; QThread::msleep unless replaced (tests).
  std::function<void(int ms)> Sleep;

  // Loads the login page (three attempts, 2000 ms apart), asks the nick check and downloads
  // the captcha picture when one is needed. False with the message when it failed.
  bool PreparePage(const QString& nick, const QString& ua, TTaobaoLoginPage& page, QString& message);
  // The password sign-in with the prepared page; code is the captcha's (may be empty).
  TTaobaoSignInOutcome SignIn(const TTaobaoLoginPage& page, const QString& nick, const QByteArray& password,
                              const QString& code, const QString& ua);
  // After the verification page was completed: login_by_safe, then the signed-in test. False
  // with the message (naming the diagnostic file) when the account is not signed in.
  bool LoginBySafe(const QString& nick, const QString& userNumId, const QString& referer, QString& message);
  // The quick sign-in: GETs the chat client's sign-in address, then the signed-in test. False
  // with the message (naming the diagnostic file) when the account is not signed in.
  bool QuickSignIn(const QString& nick, const QString& url, QString& message);
  // The signed-in test; page receives the account host's reply. Network errors throw.
  bool IsSignedIn(QString* page = nullptr);

 private:
  QString Get(const QString& url, const QString& referer, QString* location = nullptr, int* status = nullptr,
              bool redirects = true);
  bool LoadPage(TTaobaoLoginPage& page);
  TTaobaoSignInOutcome SecurityCheck(const QString& url, const QString& referer);
  TTaobaoSignInOutcome ConfirmSignedIn(const QString& nick);

  TWinHttpSession& http_;
  TTaobaoLoginHosts hosts_;
};

// Whether the account of the session is still signed in to Taobao (the program's hosts).
// Network errors throw.
bool IsTaobaoSignedIn(TWinHttpSession& http);

}  // namespace lumora
