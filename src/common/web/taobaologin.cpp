/*
 * Drives a Taobao web sign-in over one HTTP session, whose cookies carry the state from step to
 * step. PreparePage loads the login page through LoadPage's retries, reads its umto value, asks
 * the nick check whether a captcha is needed and, if so, downloads it. SignIn posts the login
 * form, exchanges the returned token for an Alipay st and calls the vst step. A true state there
 * leads to ConfirmSignedIn; a login_unusual url leads to SecurityCheck, whose verification link
 * the caller completes before calling LoginBySafe. Every success path ends in IsSignedIn, and a
 * failed check writes the account host's reply to an owner-only diagnostic file that the message
 * names.
 */
#include "common/web/taobaologin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QUrl>
#include <exception>

#include "common/base/exception.h"
#include "common/base/report.h"
#include "common/log/secretnames.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/text/codepage.h"
#include "common/text/url.h"
#include "system/ownerfiles.h"

namespace lumora {

namespace {

// Each LoadPage call tries at most this many times and waits kPageRetryWaitMs before every try but
// the first, so with 3 and 2000 the waits add up to 4000 ms on top of the requests.
constexpr int kPageAttempts = 3;
constexpr int kPageRetryWaitMs = 2000;

// Milliseconds of the machine's monotonic clock, as a 32-bit tick count.
QString TickCount() {
  // A fresh timer's msecsSinceReference is the monotonic clock's reading; the cast keeps its low
  // 32 bits, so the value wraps after about 49.7 days. It is appended as t=, so successive URLs
  // differ.
  QElapsedTimer timer;
  timer.start();
  return QString::number(static_cast<quint32>(timer.msecsSinceReference()));
}

// Wall-clock milliseconds since the epoch, appended as _r_= to the captcha URL.
QString NowMs() { return QString::number(QDateTime::currentMSecsSinceEpoch()); }

// EncodeLoginValue's output is percent-encoded ASCII, so Latin-1 turns it back into the same text
// for building QString URLs.
QString Encoded(const QString& text) { return QString::fromLatin1(EncodeLoginValue(text)); }

// The text behind start up to end (or the text's end when end is empty or missing).
QString TextBetween(const QString& text, const QString& start, const QString& end) {
  // Only the first occurrence of start counts. For example, TextBetween("a=1&b=2", "a=", "&") is
  // "1", TextBetween("x=5", "x=", "&") is "5" because no "&" follows, and a missing start gives
  // empty.
  const qsizetype from = text.indexOf(start);
  if (from < 0) return {};
  const qsizetype begin = from + start.size();
  const qsizetype stop = end.isEmpty() ? -1 : text.indexOf(end, begin);
  return stop < 0 ? text.mid(begin) : text.mid(begin, stop - begin);
}

// Depth-first: a direct member beats any nested one, then children are searched in QJsonObject
// order (sorted keys), and arrays in index order. The first match sets found even when its kind
// gives empty text, for example null, and that stops the search. Doubles use 17 significant
// digits, so 1234567 gives "1234567" and 0.1 gives "0.10000000000000001".
QString FieldOfJson(const QJsonValue& value, const QString& name, bool* found) {
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    if (const auto it = object.find(name); it != object.end()) {
      *found = true;
      if (it->isString()) return it->toString();
      if (it->isBool()) return it->toBool() ? QStringLiteral("true") : QStringLiteral("false");
      if (it->isDouble()) return QString::number(it->toDouble(), 'g', 17);
      return {};
    }
    for (const QJsonValue child : object) {
      const QString text = FieldOfJson(child, name, found);
      if (*found) return text;
    }
  } else if (value.isArray()) {
    for (const QJsonValue child : value.toArray()) {
      const QString text = FieldOfJson(child, name, found);
      if (*found) return text;
    }
  }
  return {};
}

// Same order as FieldOfJson, but it descends only into objects, not arrays. The match is copied
// into holder, so the returned pointer stays valid after the temporary child objects are gone.
const QJsonValue* FindMember(const QJsonObject& object, const QString& name, QJsonValue& holder) {
  if (const auto it = object.find(name); it != object.end()) {
    holder = *it;
    return &holder;
  }
  for (const QJsonValue child : object) {
    if (child.isObject() && FindMember(child.toObject(), name, holder)) return &holder;
  }
  return nullptr;
}

// "host" or "host:port" of a bare host setting, lower case; port -1 when none is given.
bool SplitBareHost(const QString& bare, QString& host, int& port) {
  // Prefixing a scheme lets QUrl parse the bare setting. For example, "Host:8443" gives host
  // "host" and port 8443, while "host" gives port -1.
  const QUrl url(QStringLiteral("http://") + bare);
  if (!url.isValid() || url.host().isEmpty()) return false;
  host = url.host().toLower();
  port = url.port(-1);
  return true;
}

}  // namespace

// The five strings are taken exactly as stored; nothing is trimmed or checked here.
TTaobaoLoginHosts TaobaoLoginHostsFrom(const TSettings& settings) {
  TTaobaoLoginHosts hosts;
  hosts.Login = settings.ReadString(TSetting::TaobaoLoginHost);
  hosts.Alipay = settings.ReadString(TSetting::AlipayPassportHost);
  hosts.Account = settings.ReadString(TSetting::TaobaoAccountHost);
  hosts.Verify = settings.ReadString(TSetting::TaobaoVerifyHost);
  hosts.TerminalId = settings.ReadString(TSetting::TaobaoTerminalId);
  return hosts;
}

TTaobaoLoginHosts TaobaoLoginHostsFromProgram() { return TaobaoLoginHostsFrom(ProgramSettings()); }

QByteArray EncodeLoginValue(const QString& text) { return UrlEncode(WideToUtf8(text), "*._-"); }

QString ReadUmto(const QString& page) {
  return TextBetween(page, QStringLiteral("\"umto\" value=\""), u"\""_qs);
}

QJsonObject ReadJsonReply(const QString& reply) {
  // The object runs from the first "{" to the last "}", so a JSONP reply like cb({"a":1}); yields
  // {"a":1}.
  const QString text = reply.trimmed();
  const qsizetype open = text.indexOf(u'{');
  const qsizetype close = text.lastIndexOf(u'}');
  if (open < 0 || close < open) return {};
  // Plain JSON, or a callback's argument: nothing but a name and "(" may come before it.
  const QString before = text.left(open).trimmed();
  // Text before the brace is allowed only when it ends in "(" and the text after the last "}"
  // begins with ")". So "cb({..})x" passes, but "error {..}" gives an empty object.
  if (!before.isEmpty() && !(before.endsWith(u'(') && text.mid(close + 1).trimmed().startsWith(u')')))
    return {};
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text.mid(open, close - open + 1).toUtf8(), &error);
  // Malformed JSON or a top-level array both give an empty object, which JsonFlag reads as false
  // and JsonField as empty text.
  if (error.error != QJsonParseError::NoError || !document.isObject()) return {};
  return document.object();
}

QString JsonField(const QJsonObject& object, const QString& name) {
  bool found = false;
  return FieldOfJson(QJsonValue(object), name, &found);
}

bool JsonFlag(const QJsonObject& object, const QString& name) {
  QJsonValue value;
  // A member that exists but is not the boolean true, for example the string "true", counts as
  // false.
  return FindMember(object, name, value) && value.isBool() && value.toBool();
}

QString UserNumIdOf(const QString& url) { return TextBetween(url, QStringLiteral("user_num_id="), u"&"_qs); }

QString FindVerifyLink(const QString& page, const QString& verifyHost) {
  QString wantedHost;
  int wantedPort = -1;
  // An unparsable verify host means no link is accepted at all.
  if (!SplitBareHost(verifyHost, wantedHost, wantedPort)) return {};
  for (qsizetype i = 0; i < page.size(); ++i) {
    const QChar quote = page[i];
    // Only a quote character can open a link; every other character is passed over.
    if (quote != u'"' && quote != u'\'') continue;
    const QStringView rest = QStringView(page).sliced(i + 1);
    if (!rest.startsWith(u"http://") && !rest.startsWith(u"https://")) continue;
    const qsizetype end = rest.indexOf(quote);
    // A link whose quote is never closed ends the whole scan, even if links quoted with the other
    // character follow it.
    if (end < 0) break;
    // Links in a page are HTML: "&amp;" stands for "&".
    QString link = rest.first(end).toString();
    link.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    const QUrl url(link, QUrl::StrictMode);
    const int port = url.port(url.scheme() == u"https" ? 443 : 80);
    const int wanted = wantedPort >= 0 ? wantedPort : (url.scheme() == u"https" ? 443 : 80);
    // A link that carries user info is refused even when its host and port match.
    if (url.isValid() && url.host().toLower() == wantedHost && port == wanted && url.userInfo().isEmpty())
      return link;
    i += end;
  }
  return {};
}

bool IsSignedInReply(int status, const QString& location, const QString& body) {
  return status == 200 && location.isEmpty() && body.contains(QLatin1StringView(kTaobaoAccountPageMarker));
}

QString PictureFormat(const QByteArray& data) {
  // Only the leading bytes are compared; nothing past the signature is checked.
  if (data.startsWith("\xFF\xD8\xFF")) return QStringLiteral("jpeg");
  if (data.startsWith("\x89PNG\r\n\x1A\n")) return QStringLiteral("png");
  if (data.startsWith("GIF87a") || data.startsWith("GIF89a")) return QStringLiteral("gif");
  // A "BM" start alone is not enough: the data must also be longer than 54 bytes.
  if (data.startsWith("BM") && data.size() > 54) return QStringLiteral("bmp");
  return {};
}

QString DiagnosticFileName(const QString& nick, const QDateTime& localTime) {
  QString safe;
  // At most the first 64 characters of the nick are kept.
  for (const QChar c : nick.left(64))
    safe += (c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.') ? c : u'_';
  while (safe.startsWith(u'.')) safe[0] = u'_';
  return safe + QStringLiteral("FastLogin") + localTime.toString(QStringLiteral("MMddhhmmss")) +
         QStringLiteral(".html");
}

QString WriteDiagnosticFile(const QString& nick, const QString& page) {
  // The logs folder is forced to owner-only first; if that fails, nothing is written and the path
  // is empty.
  if (!sys::ForceOwnerOnlyFolder(LogDir())) return {};
  const QString path = QDir(LogDir()).filePath(DiagnosticFileName(nick, QDateTime::currentDateTime()));
  // An older file of the same name (same nick, same second) is removed so that NewOnly can create
  // a fresh owner-only file instead of failing.
  QFile::remove(path);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, sys::kOwnerOnlyFile)) return {};
  const QByteArray bytes = WithoutSecretsInText(page).toUtf8();
  // On a short write the partial file is deleted, so the message never names an incomplete file.
  if (file.write(bytes) != bytes.size()) {
    file.close();
    QFile::remove(path);
    return {};
  }
  return path;
}

// http_ is held by reference: the session must outlive this object, and its cookies carry the
// sign-in between calls.
TTaobaoLogin::TTaobaoLogin(TWinHttpSession& http, TTaobaoLoginHosts hosts)
    : Sleep([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }),
      http_(http),
      hosts_(std::move(hosts)) {}

QString TTaobaoLogin::Get(const QString& url, const QString& referer, QString* location, int* status,
                          bool redirects) {
  THttpRequestInfo request = RequestForUrl(url, QStringLiteral("GET"), referer);
  // Setting this to false lets IsSignedIn see a redirect's status and Location instead of the page
  // it leads to.
  request.Redirects = redirects;
  THttpResponseInfo response;
  const QString text = http_.ExecuteText(request, location, &response);
  // Both out-parameters are optional; location is filled by ExecuteText itself.
  if (status) *status = response.StatusCode;
  return text;
}

bool TTaobaoLogin::LoadPage(TTaobaoLoginPage& page) {
  for (int attempt = 0; attempt < kPageAttempts; ++attempt) {
    // A thrown request is reported and retried just like a page without umto. PageUrl keeps the
    // last attempt's URL, tick count included.
    if (attempt > 0) Sleep(kPageRetryWaitMs);
    try {
      const QString url = hosts_.Login + QStringLiteral("/member/login.jhtml?enup=false&t=") + TickCount();
      const QString text = http_.GetText(url);
      page.PageUrl = url;
      page.Umto = ReadUmto(text);
      if (!page.Umto.isEmpty()) return true;
    } catch (const std::exception& e) {
      ReportException(QString::fromUtf16(kTagLoadLoginPage), e);
    }
  }
  return false;
}

bool TTaobaoLogin::PreparePage(const QString& nick, const QString& ua, TTaobaoLoginPage& page,
                               QString& message) {
  // Resetting first means nothing from an earlier preparation, such as an old captcha, survives a
  // failure.
  page = TTaobaoLoginPage();
  if (!LoadPage(page)) {
    message = QString::fromUtf16(kTaobaoPageLoadFailed);
    return false;
  }
  try {
    THttpRequestInfo request =
        RequestForUrl(hosts_.Login + QStringLiteral("/member/request_nick_check.do?_input_charset=utf-8"),
                      QStringLiteral("POST"), page.PageUrl);
    request.Headers = QStringLiteral(
        "X-Requested-With: XMLHttpRequest\r\nAccept-Language: zh-cn\r\n"
        "Accept: application/json, text/javascript, */*; q=0.01\r\n"
        "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
        "Accept-Encoding: gzip, deflate\r\nConnection: Keep-Alive\r\nCache-Control: no-cache");
    request.Body = "username=" + EncodeLoginValue(nick) + "&ua=" + EncodeLoginValue(ua);
    const QJsonObject reply = ReadJsonReply(http_.ExecuteText(request));
    // needcode may be nested anywhere; an unreadable reply means no captcha.
    page.NeedCode = JsonFlag(reply, QStringLiteral("needcode"));
    const QString captchaUrl = JsonField(reply, QStringLiteral("url"));
    // The picture is fetched only when both the flag and a URL are present. The page counts as
    // prepared either way.
    if (page.NeedCode && !captchaUrl.isEmpty()) {
      try {
        const QByteArray picture =
            http_.GetBytes(captchaUrl + QStringLiteral("&_r_=") + NowMs(), page.PageUrl);
        page.CaptchaFormat = PictureFormat(picture);
        // Bytes of an unknown format are dropped, leaving CaptchaImage empty while NeedCode stays
        // true.
        if (!page.CaptchaFormat.isEmpty()) page.CaptchaImage = picture;
      } catch (const std::exception& e) {
        // A failed download is reported and clears the picture but does not fail PreparePage.
        ReportException(QString::fromUtf16(kTagDownloadCheckCode), e);
        page.CaptchaImage.clear();
        page.CaptchaFormat.clear();
      }
    }
  } catch (const std::exception& e) {
    ReportException(QString::fromUtf16(kTagLoadLoginPage), e);
    message = ExceptionMessage(e);
    return false;
  }
  return true;
}

TTaobaoSignInOutcome TTaobaoLogin::SignIn(const TTaobaoLoginPage& page, const QString& nick,
                                          const QByteArray& password, const QString& code,
                                          const QString& ua) {
  TTaobaoSignInOutcome outcome;
  try {
    QByteArray body = "TPL_username=" + EncodeLoginValue(nick) + "&TPL_password=";
    {
      // The password is decoded into a scoped QString, encoded into the body, and the QString is
      // overwritten with zeros before it goes out of scope.
      QString wide = SysToWide(password);
      body += EncodeLoginValue(wide);
      wide.fill(u'\0');
    }
    // Codes shorter than 4 characters are sent as no code with need_check_code empty: "ab" is
    // dropped, while "ab12" is sent with need_check_code=true.
    if (code.size() < 4)
      body += "&TPL_checkcode=&need_check_code=";
    else
      body += "&TPL_checkcode=" + EncodeLoginValue(code) + "&need_check_code=true";
    body +=
        "&action=Authenticator&event_submit_do_login=anything&TPL_redirect_url="
        "&from=tb&fc=default&style=default&css_style=&tid=" +
        EncodeLoginValue(hosts_.TerminalId) +
        "&support=000001&CtrlVersion=1%2C0%2C0%2C7&loginType=3&minititle=&minipara=&loginsite=0"
        "&newlogin=1&ua=" +
        EncodeLoginValue(ua);
    // umto is only sent when the login page had one.
    if (!page.Umto.isEmpty()) body += "&umto=" + EncodeLoginValue(page.Umto);
    body +=
        "&pstrong=2&llnick=&sign=&need_sign=&isIgnore=&full_redirect=&popid=&callback=1"
        "&guf=&not_duplite_str=&need_user_id=&poy=&gvfdcname=10&gvfdcre=&from_encoding=";
    QString reply;
    // The body holds the encoded password, so it is zeroed both when the post throws (before
    // rethrowing) and after it returns.
    try {
      reply = http_.PostText(page.PageUrl, page.PageUrl,
                             QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"), body);
    } catch (...) {
      body.fill('\0');
      throw;
    }
    body.fill('\0');
    const QJsonObject login = ReadJsonReply(reply);
    // Without state true, the sign-in ends as Failed with the server's message, which may be
    // empty.
    if (!JsonFlag(login, QStringLiteral("state"))) {
      outcome.Message = JsonField(login, QStringLiteral("message"));
      return outcome;
    }

    // The login reply's token is exchanged at the Alipay host for the st value, read from a JSONP
    // reply.
    const QJsonObject st = ReadJsonReply(Get(
        hosts_.Alipay + QStringLiteral("/mini_apply_st.js?site=0&token=") +
            Encoded(JsonField(login, QStringLiteral("token"))) + QStringLiteral("&callback=vstCallback95"),
        page.PageUrl));
    // _ksTS is the millisecond time, "_", and its last three digits; for example, 5000123 gives
    // "5000123_123". The nick "a b" is encoded twice: first to "a+b", then to "a%2Bb".
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // The params value is a query text of its own: the nick inside it is encoded twice, so
    // that it survives both decodings.
    const QString vstUrl =
        hosts_.Login + QStringLiteral("/member/vst.htm?st=") + Encoded(JsonField(st, QStringLiteral("st"))) +
        QStringLiteral("&params=style%3Ddefault%26sub%3D%26TPL_username%3D") + Encoded(Encoded(nick)) +
        QStringLiteral(
            "%26loginsite%3D0%26from_encoding%3D%26not_duplite_str%3D%26guf%3D%26full_redirect%3D%26isIgnore%"
            "3D"
            "%26need_sign%3D%26sign%3D%26from%3Dtb&_ksTS=") +
        QString::number(ms) + u'_' + QString::number(ms % 1000) + QStringLiteral("&callback=jsonp108");
    const QJsonObject vst = ReadJsonReply(Get(vstUrl, page.PageUrl));
    // A true state on the vst reply still needs the account page to agree, so ConfirmSignedIn
    // decides the result.
    if (JsonFlag(vst, QStringLiteral("state"))) return ConfirmSignedIn(nick);
    outcome.Message = JsonField(vst, QStringLiteral("message"));
    const QString url = JsonField(vst, QStringLiteral("url"));
    // Only a failure with no message and a url containing login_unusual goes to SecurityCheck; any
    // other failure returns Failed with the vst message.
    if (outcome.Message.isEmpty() && url.contains(QLatin1StringView("login_unusual")))
      return SecurityCheck(url, page.PageUrl);
  } catch (const std::exception& e) {
    ReportException(QString::fromUtf16(kTagLogin), e);
    // The outcome is reset, so an exception never leaves a partial result, and the message comes
    // from the exception.
    outcome = TTaobaoSignInOutcome();
    outcome.Message = ExceptionMessage(e);
  }
  return outcome;
}

// The cookie step said yes: the account page must agree, or the sign-in handed out no
// session (the page goes into the diagnostic file).
TTaobaoSignInOutcome TTaobaoLogin::ConfirmSignedIn(const QString& nick) {
  TTaobaoSignInOutcome outcome;
  QString page;
  // IsSignedIn can throw; SignIn's catch then turns that into a Failed outcome.
  if (IsSignedIn(&page)) {
    outcome.Result = TTaobaoSignInResult::SignedIn;
    return outcome;
  }
  // The message is the fixed text followed by the file's path, or by nothing when the file could
  // not be written.
  outcome.Message = QString::fromUtf16(kTaobaoSignInFailedFile) + WriteDiagnosticFile(nick, page);
  return outcome;
}

TTaobaoSignInOutcome TTaobaoLogin::SecurityCheck(const QString& url, const QString& referer) {
  TTaobaoSignInOutcome outcome;
  // The default is Failed with the protection message; only a found link changes it.
  outcome.Message = QString::fromUtf16(kTaobaoTurnOffProtection);
  // Only the login host's own page is asked for the verification link.
  const QUrl target(url);
  const QUrl login(hosts_.Login);
  // Scheme, host (ignoring case) and explicit port must all equal the login host's; otherwise the
  // url is never fetched.
  if (target.host().compare(login.host(), Qt::CaseInsensitive) != 0 || target.port(-1) != login.port(-1) ||
      target.scheme() != login.scheme())
    return outcome;
  const QString link = FindVerifyLink(Get(url, referer), hosts_.Verify);
  if (link.isEmpty()) return outcome;
  outcome.Result = TTaobaoSignInResult::VerifyDemanded;
  outcome.Message.clear();
  outcome.VerifyUrl = link;
  // UserNumId comes from the login_unusual url, not from the page; LoginBySafe needs it later.
  outcome.UserNumId = UserNumIdOf(url);
  return outcome;
}

bool TTaobaoLogin::LoginBySafe(const QString& nick, const QString& userNumId, const QString& referer,
                               QString& message) {
  // The login_by_safe reply decides nothing by itself; only the following IsSignedIn does. The
  // reply goes into the diagnostic file on failure.
  const QString page =
      Get(hosts_.Login +
              QStringLiteral("/member/login_by_safe.htm?c_is_scure=false&from=tb&type=1&style=default"
                             "&minipara=null&css_style=&tpl_redirect_url=&popid=&callback=&is_ignore="
                             "&user_num_id=") +
              Encoded(userNumId),
          referer);
  if (IsSignedIn()) return true;
  message = QString::fromUtf16(kTaobaoSignInFailedFile) + WriteDiagnosticFile(nick, page);
  return false;
}

bool TTaobaoLogin::QuickSignIn(const QString& nick, const QString& url, QString& message) {
  // Fetched with redirects followed and no referrer.
  const QString page = Get(url, {});
  if (IsSignedIn()) return true;
  message = QString::fromUtf16(kTaobaoQuickSignInFailedFile) + WriteDiagnosticFile(nick, page);
  return false;
}

bool TTaobaoLogin::IsSignedIn(QString* page) {
  QString location;
  int status = 0;
  // Redirects are off, so a signed-out session's redirect shows up as a non-empty location and
  // fails IsSignedInReply.
  const QString body = Get(hosts_.Account + QStringLiteral("/user/baseInfoSet.htm?t=") + TickCount(), {},
                           &location, &status, false);
  if (page) *page = body;
  return IsSignedInReply(status, location, body);
}

bool IsTaobaoSignedIn(TWinHttpSession& http) {
  // A temporary login object with the program's hosts; the session's cookies alone decide the
  // answer.
  return TTaobaoLogin(http, TaobaoLoginHostsFromProgram()).IsSignedIn();
}

}  // namespace lumora
