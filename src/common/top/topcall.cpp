/*
 * Builds, signs and posts TOP calls and reads their error replies. TOPCall and TOPCallMultipart
 * check the parameter names, wrap one signed post in an attempt, and CallWithRepeats runs it:
 * AttemptWithNetRetries repeats transport exceptions with growing waits, an invalid-session answer
 * leads to one refresh at the container and a repeat with the new session, and a call-limit answer
 * waits and repeats. Gateway and container URLs, the HTTP session, clock, sleeper and transport
 * live in one mutex-guarded state; clock, sleeper and transport can be swapped. Which repeats are
 * allowed is set per thread through TTOPRepeatScope.
 */
#include "common/top/topcall.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <mutex>

#include "common/base/exception.h"
#include "common/base/quit.h"
#include "common/base/report.h"
#include "common/crypto/md5.h"
#include "common/log/toplog.h"
#include "common/platform/platformclient.h"
#include "common/settings/settings.h"
#include "common/top/sessionstore.h"
#include "common/top/toprefresh.h"

namespace lumora {

const QString TOPXmlDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>");

// The names TOPCheckParamNames refuses from callers, because the client fills them in itself.
const QByteArrayList TOPSystemParamNames = {"app_key", "method",      "timestamp", "v",
                                            "format",  "sign_method", "session",   "sign"};

namespace {

// Error markers searched as plain text: the XML element's opening tag and the quoted JSON key.
const QString kErrorResponse = QStringLiteral("<error_response>");
const QString kJsonErrorResponse = QStringLiteral("\"error_response\"");

// 25 is also the code of the reply made locally without key or secret; 27 leads to a session
// refresh, 7 to a wait and repeat.
constexpr int kInvalidSignature = 25;
constexpr int kInvalidSession = 27;
constexpr int kCallLimited = 7;

// The default transport: each call goes through the shared HTTP session, and a multipart post
// splits the file parts into the parallel lists that session takes.
class THttpTransport final : public TTOPTransport {
 public:
  QString PostForm(const QString& url, const QByteArray& body) override {
    return TOPHttpSession()->PostText(url, {}, QStringLiteral("application/x-www-form-urlencoded"), body);
  }
  QString PostMultipart(const QString& url, const QByteArrayList& fieldNames,
                        const QByteArrayList& fieldValues, const QList<TTOPFilePart>& files) override {
    QByteArrayList fileFieldNames, fileNames, contentTypes;
    QList<QIODevice*> streams;
    for (const TTOPFilePart& file : files) {
      fileFieldNames.append(file.FieldName);
      fileNames.append(file.FileName);
      contentTypes.append(file.ContentType);
      streams.append(file.Stream);
    }
    return TOPHttpSession()->PostMultipart(url, {}, "utf-8", fieldNames, fieldValues, fileFieldNames,
                                           fileNames, contentTypes, streams);
  }
  QString GetText(const QString& url) override { return TOPHttpSession()->GetText(url); }
};

// Read and written only under mutex. The URLs start from the settings' defaults until
// LoadTOPSettings or a setter replaces them; an empty clock, sleeper or transport means system
// time, the quit-aware wait and the HTTP transport.
struct TState {
  std::mutex mutex;
  QString gatewayUrl = QString::fromUtf8(SettingKey(TSetting::TOPGatewayURL).defaultValue);
  QString containerUrl = QString::fromUtf8(SettingKey(TSetting::TOPRefreshContainerURL).defaultValue);
  std::shared_ptr<TWinHttpSession> session;
  TTOPClock clock;
  TTOPSleeper sleeper;
  std::shared_ptr<TTOPTransport> transport;
};

// Built on first use, so the settings defaults are read then.
TState& State() {
  static TState state;
  return state;
}

QDateTime SystemNow() { return QDateTime::currentDateTime(); }
void QuitAwareSleep(int ms) { WaitUnlessQuitting(ms); }

// The system parameters as signed; the caller's non-empty parameters follow.
QList<TKeyValue> SigningList(const QByteArray& appKey, const QByteArray& session, const QByteArray& method,
                             const QByteArray& format, const QByteArray& timestamp,
                             const QByteArrayList& names, const QByteArrayList& values) {
  // Only the pairs that are signed; sign itself is not among them. Their order does not matter,
  // because TOPSign sorts them.
  const QList<TKeyValue> system = {{"app_key", appKey},   {"method", method}, {"timestamp", timestamp},
                                   {"v", "2.0"},          {"format", format}, {"session", session},
                                   {"sign_method", "md5"}};
  QList<TKeyValue> pairs;
  // An empty value is sent as nothing, so it is signed as nothing.
  for (const TKeyValue& pair : system)
    if (!pair.Value.isEmpty()) pairs.append(pair);
  // names and values are of equal length here, since every caller has passed them through
  // TOPCheckParamNames.
  for (qsizetype i = 0; i < names.size(); ++i)
    if (!values[i].isEmpty()) pairs.append(TKeyValue{names[i], values[i]});
  return pairs;
}

// The reply given without asking the gateway when there is nothing to sign with.
QString LocalInvalidSignatureReply() {
  // Shaped like the gateway's error reply, so callers parse and log it the same way.
  return TOPXmlDeclaration +
         QStringLiteral(
             "<error_response><code>25</code><msg>Invalid signature</msg></error_response>"
             "<!--no application key or secret: nothing was sent-->");
}

// After a reply: the error reply goes to the debugger output and the error log, a good one
// to the request log.
void RecordReply(const QString& url, const QByteArray& request, const QString& reply, TTOPError& error) {
  // A good reply resets the error record, so a code left from an earlier attempt of the same call
  // does not remain.
  if (IsTOPErrorReply(reply)) {
    DebugOutput(reply);
    if (TOPErrorLogEnabled()) LogTOPError(TOPNow(), url, request, reply);
    error = ParseTOPErrorReply(reply);
  } else {
    error = TTOPError{};
    if (TOPRequestLogEnabled()) LogTOPRequest(TOPNow(), url, request, reply);
  }
}

// One attempt of a call; fills the error record and returns the reply text.
using TAttempt = std::function<QString(TTOPError& error)>;

// Without key or secret nothing is sent and the local code-25 reply comes back. A transport
// exception is logged and raised again, so AttemptWithNetRetries decides whether to repeat.
QString PostUrlEncodedOnce(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                           const QByteArray& method, const QByteArray& format, const QByteArrayList& names,
                           const QByteArrayList& values, TTOPError& error) {
  if (appKey.isEmpty() || secret.isEmpty()) {
    error = TTOPError{kInvalidSignature, {}, QStringLiteral("Invalid signature"), {}};
    return LocalInvalidSignatureReply();
  }
  // Each attempt takes a new timestamp and signature, so a repeat is not sent with an outdated
  // time.
  const QByteArray body = BuildTOPQuery(appKey, secret, session, method, format, names, values);
  const QString url = TOPGatewayURL();
  QString reply;
  try {
    reply = TOPTransport()->PostForm(url, body);
  } catch (const std::exception& e) {
    if (TOPErrorLogEnabled()) LogTOPException(TOPNow(), url, body, e);
    throw;
  }
  RecordReply(url, body, reply, error);
  return reply;
}

QString PostMultipartOnce(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                          const QByteArray& method, const QByteArray& format, const QByteArrayList& names,
                          const QByteArrayList& values, const QList<TTOPFilePart>& files, TTOPError& error) {
  if (appKey.isEmpty() || secret.isEmpty()) {
    error = TTOPError{kInvalidSignature, {}, QStringLiteral("Invalid signature"), {}};
    return LocalInvalidSignatureReply();
  }
  QByteArrayList fieldNames, fieldValues;
  BuildTOPFormFields(appKey, secret, session, method, format, names, values, fieldNames, fieldValues);
  const QString url = TOPGatewayURL();
  // The multipart body is not logged, so the method is added to the logged URL to tell calls
  // apart.
  const QString logUrl = url + QLatin1Char('/') + QString::fromLatin1(method);
  QString reply;
  try {
    reply = TOPTransport()->PostMultipart(url, fieldNames, fieldValues, files);
  } catch (const std::exception& e) {
    if (TOPErrorLogEnabled()) LogTOPException(TOPNow(), logUrl, {}, e);
    throw;
  }
  RecordReply(logUrl, {}, reply, error);
  return reply;
}

// Transport failures: attempts 0 to TOPNetRetries, waiting base * 2^i after failure i.
QString AttemptWithNetRetries(const TAttempt& attempt, TTOPError& error) {
  // With TOPNetRetries 2: failure 0 waits base, failure 1 waits base * 2, failure 2 is raised,
  // three attempts in all.
  for (int i = 0;; ++i) {
    try {
      return attempt(error);
    } catch (const std::exception&) {
      // Also raised at once when this thread's repeat settings turn transport repeats off.
      if (i >= TOPNetRetries || !TOPRepeats().Transport) throw;
      TOPSleep(TOPNetRetryDelayMs << i);
      // A program on its way out makes no further attempt.
      if (ProgramQuitting()) throw;
    }
  }
}

// A refresh repeat does not count against k; only call-limit repeats do, so a call makes at most
// TOPBusyRetries + 1 limited attempts plus at most TOPMaxRefreshesPerCall refresh repeats.
QString CallWithRepeats(const TAttempt& attempt, const QByteArray& appKey, const QByteArray& secret,
                        QByteArray& session, QByteArray& refreshToken, TTOPError* error,
                        TTOPSessionParam* sessionParam) {
  TTOPError localError;
  // Without a caller's record the errors still land somewhere, because the loop reads the code.
  TTOPError& result = error ? *error : localError;
  int refreshes = 0;
  QString reply;
  for (int k = 0; k <= TOPBusyRetries;) {
    reply = AttemptWithNetRetries(attempt, result);
    if (!IsTOPErrorReply(reply)) return reply;
    // Refreshed only on 27, with a refresh token, and while this call's refresh budget lasts.
    if (result.Code == kInvalidSession && !refreshToken.isEmpty() && refreshes < TOPMaxRefreshesPerCall) {
      ++refreshes;
      TTOPSessionParam refreshed;
      // When the refresh fails, the reply still carries 27 and is returned by the call-limit check
      // below.
      if (RefreshTOPSession(appKey, secret, session, refreshToken, refreshed.Session, refreshed.RefreshToken,
                            refreshed.ReExpiresIn, refreshed.ExpiresIn)) {
        if (sessionParam) {
          // The nick is kept from the caller's record, since the refresh fills in only the session
          // values.
          refreshed.ShopNick = sessionParam->ShopNick;
          *sessionParam = refreshed;
          // The container has spent the old refresh token: the new values are stored before
          // the repeat, which may fail or raise.
          if (!refreshed.ShopNick.isEmpty()) StoreRefreshedSession(refreshed.ShopNick, refreshed);
        }
        // The repeat goes out with the refreshed session: the container may hand out a new
        // key, and the old one would only earn another 27 (and burn the new refresh token).
        // When it renews the same key, nothing changes.
        session = refreshed.Session;
        // A second refresh in the same call then uses the token just handed out.
        refreshToken = refreshed.RefreshToken;
        continue;
      }
    }
    // Any other error, or a call limit with such repeats turned off for this thread, ends the call
    // with that reply.
    if (result.Code != kCallLimited || !TOPRepeats().CallLimit) return reply;
    // The wait doubles per limited attempt up to 32 times the base: base, 2, 4, 8, 16, 32, then 32
    // from there on.
    TOPSleep(TOPBusyRetryDelayMs << std::min(k, 5));
    // A program on its way out gets the last limited reply without another attempt.
    if (ProgramQuitting()) return reply;
    ++k;
  }
  // Reached after TOPBusyRetries + 1 limited replies; the last one is returned.
  return reply;
}

}  // namespace

// Throws Exception on unequal list lengths or on any caller name that is a system parameter.
void TOPCheckParamNames(const QByteArrayList& names, const QByteArrayList& values) {
  if (names.size() != values.size())
    throw Exception(QStringLiteral("number of names does not match number of values."));
  for (const QByteArray& name : names) {
    if (TOPSystemParamNames.contains(name))
      throw Exception(QString::fromLatin1(name) +
                      QStringLiteral(" is a system parameter of TOP: the client sets it itself."));
  }
}

// The MD5 signature of TOP: pairs sorted by name, then secret, each name followed by its value,
// secret. E.g. secret S with ("b","2") and ("a","1") signs "Sa1b2S". stable_sort keeps equal names
// in the given order.
QByteArray TOPSign(const QByteArray& secret, const QList<TKeyValue>& pairs) {
  QList<TKeyValue> sorted = pairs;
  // QByteArray compares its bytes as unsigned, a prefix before the longer name.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TKeyValue& a, const TKeyValue& b) { return a.Key < b.Key; });
  QByteArray text = secret;
  for (const TKeyValue& pair : sorted) text += pair.Key + pair.Value;
  text += secret;
  return Md5Hex(text, true);
}

// Letters, digits and @*.,_- stay, a blank becomes "+", every other byte becomes "%" with two
// upper-case hex digits; e.g. "a b/" becomes "a+b%2F".
QByteArray TOPUrlEncode(const QByteArray& value) {
  static const char kHex[] = "0123456789ABCDEF";
  QByteArray out;
  out.reserve(value.size() * 3);
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
        QByteArrayView("@*.,_-").contains(c)) {
      out += c;
    } else if (b == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

QByteArray BuildTOPQuery(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                         const QByteArray& method, const QByteArray& format, const QByteArrayList& names,
                         const QByteArrayList& values) {
  TOPCheckParamNames(names, values);
  // One instant serves body and signature: the signature is computed over the plain text, the body
  // carries the encoded one.
  const QDateTime now = TOPNow();
  const QByteArray plainTime = TOPTimeText(now);
  // The same instant already URL-encoded: the blank as "+", the colons as "%3A".
  QByteArray bodyTime = plainTime;
  // E.g. "12:30:05" becomes "12%3A30%3A05", and the blank between date and time becomes "+".
  bodyTime.replace(' ', '+').replace(":", "%3A");

  // The system values go into the body without encoding; only the caller's values pass through
  // TOPUrlEncode, and sign comes last.
  QByteArray body = "v=2.0&sign_method=md5";
  const auto append = [&body](const char* name, const QByteArray& value) {
    if (!value.isEmpty()) body += '&' + QByteArray(name) + '=' + value;
  };
  append("app_key", appKey);
  append("session", session);
  append("method", method);
  append("format", format);
  body += "&timestamp=" + bodyTime;
  for (qsizetype i = 0; i < names.size(); ++i)
    if (!values[i].isEmpty()) body += '&' + names[i] + '=' + TOPUrlEncode(values[i]);
  // The signature is taken over the values before URL encoding.
  body += "&sign=" + TOPSign(secret, SigningList(appKey, session, method, format, plainTime, names, values));
  return body;
}

// The same parameters and signature as BuildTOPQuery, as form fields whose values go unencoded;
// the output lists are cleared first and empty values left out.
void BuildTOPFormFields(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                        const QByteArray& method, const QByteArray& format, const QByteArrayList& names,
                        const QByteArrayList& values, QByteArrayList& fieldNames,
                        QByteArrayList& fieldValues) {
  TOPCheckParamNames(names, values);
  const QByteArray time = TOPTimeText(TOPNow());
  fieldNames.clear();
  fieldValues.clear();
  const auto append = [&fieldNames, &fieldValues](const QByteArray& name, const QByteArray& value) {
    if (value.isEmpty()) return;
    fieldNames.append(name);
    fieldValues.append(value);
  };
  const QByteArrayList systemNames = {"app_key", "method",      "timestamp", "v",
                                      "format",  "sign_method", "session"};
  const QByteArrayList systemValues = {appKey, method, time, "2.0", format, "md5", session};
  for (qsizetype i = 0; i < systemNames.size(); ++i) append(systemNames[i], systemValues[i]);
  for (qsizetype i = 0; i < names.size(); ++i) append(names[i], values[i]);
  // sign is always the last field.
  fieldNames.append("sign");
  fieldValues.append(TOPSign(secret, SigningList(appKey, session, method, format, time, names, values)));
}

// Text search, not an XML parse: the first occurrence of each tag counts, a missing or
// unterminated tag gives an empty text, a code that is not a number gives 0, and a reply without
// the marker gives an empty record.
TTOPError ParseTOPError(const QString& reply) {
  TTOPError error;
  if (!reply.contains(kErrorResponse)) return error;
  const auto between = [&reply](QStringView open, QStringView close) {
    const qsizetype start = reply.indexOf(open);
    if (start < 0) return QString();
    const qsizetype from = start + open.size();
    const qsizetype end = reply.indexOf(close, from);
    if (end < 0) return QString();
    return reply.mid(from, end - from);
  };
  bool ok = false;
  // E.g. "<code> 27 </code>" gives 27.
  const int code = between(u"<code>", u"</code>").trimmed().toInt(&ok);
  error.Code = ok ? code : 0;
  error.SubCode = between(u"<sub_code>", u"</sub_code>");
  error.SubMsg = between(u"<sub_msg>", u"</sub_msg>");
  error.Msg = between(u"<msg>", u"</msg>");
  return error;
}

// The whole reply must parse as JSON with an object under error_response, otherwise the record
// stays empty.
TTOPError ParseTOPJsonError(const QString& reply) {
  TTOPError error;
  if (!reply.contains(kJsonErrorResponse)) return error;
  const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8());
  const QJsonValue body = document.object().value(QStringLiteral("error_response"));
  if (!body.isObject()) return error;
  const QJsonObject fields = body.toObject();
  // TOP writes the code as a number; a code written as text counts the same.
  const QJsonValue code = fields.value(QStringLiteral("code"));
  error.Code = code.isString() ? code.toString().trimmed().toInt() : code.toInt();
  const auto text = [&fields](const char* name) {
    const QJsonValue value = fields.value(QLatin1String(name));
    // Numbers come back as their text, e.g. a sub_code of 15 as "15"; other kinds give an empty
    // text.
    return value.isString() ? value.toString() : value.isDouble() ? value.toVariant().toString() : QString();
  };
  error.SubCode = text("sub_code");
  error.Msg = text("msg");
  error.SubMsg = text("sub_msg");
  return error;
}

bool IsTOPErrorReply(const QString& reply) {
  // The XML marker alone decides, found anywhere in the reply.
  if (reply.contains(kErrorResponse)) return true;
  // A JSON reply: the object's first key tells, so an item text quoting the name does not.
  if (!reply.contains(kJsonErrorResponse)) return false;
  const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8());
  return document.isObject() && document.object().contains(QStringLiteral("error_response"));
}

// The XML marker chooses the XML reading; every other reply is read as JSON.
TTOPError ParseTOPErrorReply(const QString& reply) {
  return reply.contains(kErrorResponse) ? ParseTOPError(reply) : ParseTOPJsonError(reply);
}

// SubMsg when it is set, otherwise Msg.
QString TOPErrorMessage(const TTOPError& error) { return error.SubMsg.isEmpty() ? error.Msg : error.SubMsg; }

QString TOPCall(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                const QByteArray& refreshToken, const QByteArray& method, const QByteArray& format,
                const QByteArrayList& names, const QByteArrayList& values, TTOPError* error,
                TTOPSessionParam* sessionParam) {
  // Checked once before anything is sent, so a bad list never reaches the repeats.
  TOPCheckParamNames(names, values);
  // Local copies, because CallWithRepeats replaces them after a refresh; the caller's arguments
  // stay unchanged and new values reach the caller only through sessionParam.
  QByteArray currentSession = session;
  QByteArray currentToken = refreshToken;
  // Captured by reference, so every attempt, including the one after a refresh, signs with the
  // current session.
  const TAttempt attempt = [&](TTOPError& result) {
    return PostUrlEncodedOnce(appKey, secret, currentSession, method, format, names, values, result);
  };
  return CallWithRepeats(attempt, appKey, secret, currentSession, currentToken, error, sessionParam);
}

QString TOPCallMultipart(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                         const QByteArray& refreshToken, const QByteArray& method, const QByteArray& format,
                         const QByteArrayList& names, const QByteArrayList& values,
                         const QList<TTOPFilePart>& files, TTOPError* error, TTOPSessionParam* sessionParam) {
  // The same path as TOPCall; the same files list is handed to every attempt.
  TOPCheckParamNames(names, values);
  QByteArray currentSession = session;
  QByteArray currentToken = refreshToken;
  const TAttempt attempt = [&](TTOPError& result) {
    return PostMultipartOnce(appKey, secret, currentSession, method, format, names, values, files, result);
  };
  return CallWithRepeats(attempt, appKey, secret, currentSession, currentToken, error, sessionParam);
}

namespace {
// Per thread: a scope on one thread leaves calls on other threads with their own settings.
thread_local TTOPRepeats threadRepeats;
}  // namespace

// Saves the thread's settings and restores them on destruction, so nested scopes unwind in reverse
// order.
TTOPRepeatScope::TTOPRepeatScope(TTOPRepeats repeats) : previous_(threadRepeats) { threadRepeats = repeats; }

TTOPRepeatScope::~TTOPRepeatScope() { threadRepeats = previous_; }

TTOPRepeats TOPRepeats() { return threadRepeats; }

// Setters and getters hold the state mutex and return copies, so any thread may call them.
void SetTOPGatewayURL(const QString& url) {
  std::lock_guard lock(State().mutex);
  State().gatewayUrl = url;
}

QString TOPGatewayURL() {
  std::lock_guard lock(State().mutex);
  return State().gatewayUrl;
}

void SetTOPRefreshContainerURL(const QString& url) {
  std::lock_guard lock(State().mutex);
  State().containerUrl = url;
}

QString TOPRefreshContainerURL() {
  std::lock_guard lock(State().mutex);
  return State().containerUrl;
}

// The new session is built outside the lock; a call that already holds the old shared pointer
// finishes with it.
void SetTOPSessionOptions(const THttpSessionOptions& options) {
  auto session = std::make_shared<TWinHttpSession>(options);
  std::lock_guard lock(State().mutex);
  State().session = std::move(session);
}

// Without a configured session, a default one is made on first use and shared afterwards.
std::shared_ptr<TWinHttpSession> TOPHttpSession() {
  std::lock_guard lock(State().mutex);
  if (!State().session) State().session = std::make_shared<TWinHttpSession>();
  return State().session;
}

void LoadTOPSettings(const TSettings& settings) {
  SetTOPGatewayURL(settings.ReadString(TSetting::TOPGatewayURL));
  SetTOPRefreshContainerURL(settings.ReadString(TSetting::TOPRefreshContainerURL));
  SetTOPSessionOptions(PlatformSessionOptions(settings));
}

// Returns the previous clock so a caller can put it back; an empty clock means system time.
TTOPClock SetTOPClock(TTOPClock clock) {
  std::lock_guard lock(State().mutex);
  std::swap(State().clock, clock);
  return clock;
}

TTOPSleeper SetTOPSleeper(TTOPSleeper sleeper) {
  std::lock_guard lock(State().mutex);
  std::swap(State().sleeper, sleeper);
  return sleeper;
}

std::shared_ptr<TTOPTransport> SetTOPTransport(std::shared_ptr<TTOPTransport> transport) {
  std::lock_guard lock(State().mutex);
  std::swap(State().transport, transport);
  return transport;
}

// The clock is copied under the lock and called outside it, so a clock that calls back into these
// functions does not block on the non-recursive mutex.
QDateTime TOPNow() {
  TTOPClock clock;
  {
    std::lock_guard lock(State().mutex);
    clock = State().clock;
  }
  return clock ? clock() : SystemNow();
}

// Copied and called outside the lock like the clock; without a sleeper the wait is the quit-aware
// one.
void TOPSleep(int ms) {
  TTOPSleeper sleeper;
  {
    std::lock_guard lock(State().mutex);
    sleeper = State().sleeper;
  }
  if (sleeper)
    sleeper(ms);
  else
    QuitAwareSleep(ms);
}

// An installed transport wins; otherwise one HTTP transport, built on first use, serves every
// call.
std::shared_ptr<TTOPTransport> TOPTransport() {
  {
    std::lock_guard lock(State().mutex);
    if (State().transport) return State().transport;
  }
  static const auto http = std::make_shared<THttpTransport>();
  return http;
}

}  // namespace lumora
