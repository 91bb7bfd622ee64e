/*
 * Carries out a Paipai seller's QQ web sign-in over one TWinHttpSession, which keeps the cookies.
 * The free functions check the dialog's input and parse replies by text search. TPaipaiLogin
 * carries loginSig_ from LoadLoginPage and verifyCode_ from CheckAccount between calls.
 * LoadLoginPage comes first so that LoginRequest can pick its form; SignIn then runs the account
 * check itself when no code is at hand, DownloadCaptcha serves when a captcha is needed, and
 * IsSignedIn gives the final test.
 */
#include "common/web/paipailogin.h"

#include <QDateTime>
#include <QThread>
#include <QUrl>
#include <QtEndian>

#include "common/base/report.h"
#include "common/crypto/md5.h"
#include "common/settings/settings.h"
#include "common/text/url.h"
#include "common/web/webget.h"

namespace lumora {

namespace {

// The extra characters that UrlEncode leaves unescaped in every query value.
constexpr QByteArrayView kKeep = "*._-";

QString Encoded(QByteArrayView bytes) { return QString::fromLatin1(UrlEncode(bytes, kKeep)); }
// Text is turned into UTF-8 bytes before encoding.
QString EncodedText(const QString& text) { return Encoded(text.toUtf8()); }

QString Tick() { return QString::number(QDateTime::currentMSecsSinceEpoch()); }

QString HostSetting(TSetting setting) {
  QString value = ProgramSettings().ReadString(setting);
  while (value.endsWith(u'/')) value.chop(1);
  return value;
}

// The text behind start up to the next stop, or empty.
QString Between(const QString& text, QStringView start, QChar stop) {
  const qsizetype at = text.indexOf(start);
  if (at < 0) return {};
  const qsizetype from = at + start.size();
  const qsizetype end = text.indexOf(stop, from);
  // For example, with start sig:" and stop '"', the text sig:"ab" gives ab; a missing stop gives
  // empty.
  return end < 0 ? QString() : text.mid(from, end - from);
}

}  // namespace

TPaipaiHosts TPaipaiHosts::FromSettings() {
  return {HostSetting(TSetting::PaipaiMemberHost), HostSetting(TSetting::PaipaiLoginFrameHost),
          HostSetting(TSetting::PaipaiCheckHost),  HostSetting(TSetting::PaipaiCaptchaHost),
          HostSetting(TSetting::PaipaiLoginHost),  HostSetting(TSetting::PaipaiLogin2Host)};
}

QString TPaipaiHosts::MemberReturn() const { return Member + QStringLiteral("/cgi-bin/login_ok?ref"); }

bool IsPaipaiAccount(const QString& uin) {
  // "12345" passes, "1234" fails on length, and "12345a" fails in the digit loop.
  if (uin.size() < 5 || uin.size() > 12) return false;
  for (QChar c : uin)
    if (c < u'0' || c > u'9') return false;
  return true;
}

TPaipaiInputCheck CheckPaipaiInput(const QString& uin, const QString& password, bool codeShown,
                                   const QString& code) {
  if (!IsPaipaiAccount(uin)) return {TPaipaiField::Account, QString::fromUtf16(kPaipaiBadAccount)};
  // A password of exactly six characters is rejected; seven are accepted.
  if (password.size() <= 6) return {TPaipaiField::Password, QString::fromUtf16(kPaipaiBadPassword)};
  // The code is checked only when its row is shown.
  if (codeShown && code.size() < 4) return {TPaipaiField::Code, QString::fromUtf16(kPaipaiShortCode)};
  return {};
}

QByteArray PaipaiEncryptPassword(const QByteArray& password, quint64 uin, const QByteArray& verifyCode) {
  // The raw 16-byte digest, not its hex text, is salted.
  QByteArray salted = Md5Raw(password);
  char uinBytes[8];
  // For uin 1, seven zero bytes and then 0x01 are appended, giving 24 bytes in all.
  qToBigEndian(uin, uinBytes);
  salted.append(uinBytes, sizeof uinBytes);
  // Upper-casing the verify code makes "abcd" and "ABCD" give the same result.
  QByteArray text = Md5Hex(salted, true) + verifyCode.toUpper();
  QByteArray result = Md5Hex(text, true);
  // The intermediates are zeroed before they go out of scope; only the final digest leaves the
  // function.
  salted.fill('\0');
  text.fill('\0');
  return result;
}

QByteArray ReadLoginSig(const QString& frame) { return Between(frame, u"login_sig:\"", u'"').toLatin1(); }

QByteArray ReadVerifyCode(const QString& checkReply) {
  // Any reply without checkVC('0', gives empty, which CheckAccount reads as "show a captcha".
  if (!checkReply.contains(u"checkVC('0',")) return {};
  const QString code = Between(checkReply, u"VC('0','", u'\'');
  // Codes of 4 to 8 characters, inclusive, are accepted.
  if (code.size() < 4 || code.size() > 8) return {};
  return code.toUtf8();
}

QString FindCheckSigLink(const QString& loginReply, const QString& login2Host) {
  const QUrl expected(login2Host);
  // Single-quoted strings are scanned across the whole reply first, then double-quoted ones.
  for (const QChar quote : {QChar(u'\''), QChar(u'"')}) {
    qsizetype from = 0;
    while ((from = loginReply.indexOf(quote, from)) >= 0) {
      // Quotes are paired from the left. After a candidate fails, the search resumes past its
      // closing quote, so the text between two strings is never taken as a candidate.
      const qsizetype end = loginReply.indexOf(quote, from + 1);
      if (end < 0) break;
      const QString candidate = loginReply.mid(from + 1, end - from - 1);
      // Strict parsing drops malformed candidates. The scheme, host, port (-1 when none is given)
      // and path must match exactly, so a path such as /check_sig2 is ignored; the query is not
      // compared.
      const QUrl url(candidate, QUrl::StrictMode);
      if (url.isValid() && url.scheme() == expected.scheme() && url.host() == expected.host() &&
          url.port(-1) == expected.port(-1) && url.path() == u"/check_sig")
        return candidate;
      from = end + 1;
    }
  }
  return {};
}

QStringList ReplyFields(const QString& loginReply) {
  QStringList fields;
  // Fields are read from just after the first '('.
  const qsizetype open = loginReply.indexOf(u'(');
  if (open < 0) return fields;
  qsizetype at = open + 1;
  while (true) {
    while (at < loginReply.size() && loginReply[at].isSpace()) ++at;
    // Only single-quoted fields count: ptuiCB('4','0','','0','bad', 'n') gives six fields, while a
    // bare unquoted value ends the list at that point.
    if (at >= loginReply.size() || loginReply[at] != u'\'') break;
    const qsizetype end = loginReply.indexOf(u'\'', at + 1);
    if (end < 0) break;
    fields << loginReply.mid(at + 1, end - at - 1);
    at = end + 1;
    while (at < loginReply.size() && loginReply[at].isSpace()) ++at;
    if (at >= loginReply.size() || loginReply[at] != u',') break;
    ++at;
  }
  return fields;
}

QString PaipaiFailureMessage(const QString& loginReply) {
  // The protection link wins over any message the reply carries.
  if (loginReply.contains(u"/cgi-bin/mibao_vry")) return QString::fromUtf16(kPaipaiProtected);
  // ptuiCB(code, redirect, link, refresh, message, nick): the message is the fifth field.
  const QStringList fields = ReplyFields(loginReply);
  // A reply with fewer than five fields gives an empty message.
  return fields.size() > 4 ? fields.at(4) : QString();
}

TPaipaiLogin::TPaipaiLogin(TWinHttpSession& http, TPaipaiHosts hosts, TSleeper sleeper)
    : http_(http), hosts_(std::move(hosts)), sleeper_(std::move(sleeper)) {
  // The default sleeper blocks the calling thread; a given sleeper can replace the wait.
  if (!sleeper_) sleeper_ = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
}

bool TPaipaiLogin::LoadLoginPage() {
  const QString entry = hosts_.Member + QStringLiteral("/cgi-bin/login_entry?PTAG=20084.1.3&g_ty=ls");
  const QString frame =
      hosts_.LoginFrame +
      QStringLiteral("/cgi-bin/xlogin?appid=%1&daid=126&pt_safe=1&hide_border=1&style=23&s_url=")
          .arg(QLatin1String(kPaipaiAppId)) +
      EncodedText(hosts_.MemberReturn()) +
      QStringLiteral(
          "&target=self&link_target=blank&hide_title_bar=1&hide_close_icon=1"
          "&tmp=201105241407");
  // Cleared first, so a failed load leaves no sign from an earlier load.
  loginSig_.clear();
  for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
    // The pause comes only between attempts: three failures wait twice, 4000 ms in all.
    if (attempt > 0) sleeper_(kLoadPauseMs);
    try {
      THttpResponseInfo response;
      // The entry page must answer 200 before the frame is requested; its cookies stay in the
      // session.
      WebGet(http_, entry, hosts_.Member + u'/', true, response);
      if (response.StatusCode != 200) continue;
      const QByteArray body = WebGet(http_, frame, entry, true, response);
      const QString page = DecodeReplyText(body, response.ContentType);
      // The frame is the login form: its sign is taken when it has one.
      if (response.StatusCode == 200 && (page.contains(u"ptui_") || page.contains(u"login_sig"))) {
        loginSig_ = ReadLoginSig(page);
        return true;
      }
    } catch (const std::exception& e) {
      // An exception is reported and uses up the attempt, so the loop goes on instead of raising.
      ReportException(QStringLiteral("加载拍拍登录页"), e);
    }
  }
  return false;
}

bool TPaipaiLogin::CheckAccount(const QString& uin) {
  const QString url = hosts_.Check + QStringLiteral("/check?uin=") + EncodedText(uin) +
                      QStringLiteral("&appid=%1&js_ver=10014&js_type=0").arg(QLatin1String(kPaipaiAppId)) +
                      QStringLiteral("&u1=") + EncodedText(hosts_.MemberReturn()) + QStringLiteral("&r=") +
                      Tick();
  // The code is kept for SignIn; it is empty when a captcha is needed.
  verifyCode_ = ReadVerifyCode(http_.GetText(url, hosts_.LoginFrame + QStringLiteral("/cgi-bin/login")));
  return verifyCode_.isEmpty();
}

QByteArray TPaipaiLogin::DownloadCaptcha(const QString& uin) {
  const QString url = hosts_.Captcha + QStringLiteral("/getimage?&uin=") + EncodedText(uin) +
                      QStringLiteral("&aid=%1&").arg(QLatin1String(kPaipaiAppId)) + Tick();
  const QString referrer =
      hosts_.LoginFrame + QStringLiteral(
                              "/cgi-bin/login?appid=%1&style=0&target=self&no_verifyimg=1"
                              "&hide_title_bar=1&f_url=loginerroralert&link_target=blank")
                              .arg(QLatin1String(kPaipaiAppId));
  try {
    THttpResponseInfo response;
    QByteArray picture = WebGet(http_, url, referrer, true, response);
    // A non-200 status and an exception both give an empty picture, so the caller has one failure
    // signal.
    if (response.StatusCode == 200) return picture;
    DebugOutput(QStringLiteral("PPSpiderDownloadVerifyCode: HTTP %1").arg(response.StatusCode));
    return {};
  } catch (const std::exception& e) {
    ReportException(QStringLiteral("PPSpiderDownloadVerifyCode"), e);
    return {};
  }
}

QString TPaipaiLogin::LoginRequest(const QString& uin, const QByteArray& password,
                                   const QByteArray& code) const {
  // toULongLong gives 0 for text that is not a number.
  const QByteArray p = PaipaiEncryptPassword(password, uin.toULongLong(), code);
  const QString ret = EncodedText(hosts_.MemberReturn());
  const QString app = QLatin1String(kPaipaiAppId);
  // With a login_sig, the newer query carrying login_sig is sent; otherwise the older query is
  // used.
  if (!loginSig_.isEmpty()) {
    return hosts_.Login + QStringLiteral("/login?u=") + EncodedText(uin) + QStringLiteral("&verifycode=") +
           Encoded(code) + QStringLiteral("&p=") + Encoded(p) + QStringLiteral("&pt_rsa=0&ptredirect=0&u1=") +
           ret + QStringLiteral("&h=1&t=1&g=1&from_ui=1&ptlang=2052&action=2-8-") + Tick() +
           QStringLiteral("&js_ver=10076&js_type=1&login_sig=") + Encoded(loginSig_) +
           QStringLiteral("&aid=%1&daid=126&").arg(app);
  }
  return hosts_.Login + QStringLiteral("/login?u=") + EncodedText(uin) + QStringLiteral("&p=") + Encoded(p) +
         QStringLiteral("&verifycode=") + Encoded(code) + QStringLiteral("&aid=%1&u1=").arg(app) + ret +
         QStringLiteral(
             "%3D18&h=1&ptredirect=0&ptlang=2052&daid=126&from_ui=1&dumy=&low_login_enable=0&regmaster="
             "&fp=loginerroralert&action=2-16-12250&mibao_css=&t=1&g=1&js_type=0&js_ver=10014");
}

bool TPaipaiLogin::SignIn(const QString& uin, const QByteArray& password, const QByteArray& code,
                          QString& message) {
  message.clear();
  // A verify code is good for one login: another attempt checks the account again, which may
  // now ask for a captcha.
  if (code.isEmpty() && verifyCode_.isEmpty() && CheckAccount(uin)) {
    message = QStringLiteral("请输入验证码。");
    return false;
  }
  const QByteArray verifyCode = code.isEmpty() ? verifyCode_ : code;
  // Cleared before the request, so the same code is never sent twice, even when the login fails or
  // throws.
  verifyCode_.clear();
  const QString frame =
      hosts_.LoginFrame + QStringLiteral("/cgi-bin/xlogin?appid=") + QLatin1String(kPaipaiAppId);
  QString reply;
  try {
    reply = http_.GetText(LoginRequest(uin, password, verifyCode), frame);
    // Following the check_sig link sets the session cookie. Without a link, the signed-in test
    // alone decides.
    if (const QString link = FindCheckSigLink(reply, hosts_.Login2); !link.isEmpty())
      http_.GetText(link, frame);
    if (IsSignedIn()) return true;
  } catch (const std::exception& e) {
    ReportException(QStringLiteral("PPSpiderLogin"), e);
    // The exception is reported and rethrown, so network errors reach the caller and message stays
    // empty.
    throw;
  }
  // The message can be empty when the reply has neither the protection link nor a fifth field.
  message = PaipaiFailureMessage(reply);
  return false;
}

bool TPaipaiLogin::IsSignedIn() {
  THttpResponseInfo response;
  WebGet(http_,
         hosts_.Member + QStringLiteral("/cgi-bin/trade_deal_list/soldentry?isSellLink=03&PTAG=20084.1.11"),
         {}, false, response);
  // A redirect means not signed in, even when the status is 200.
  return response.Location.isEmpty() && response.StatusCode == 200;
}

}  // namespace lumora
