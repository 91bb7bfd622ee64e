#pragma once

// Calls to the Taobao Open Platform (TOP) REST gateway: the system parameters, the "md5"
// signature, the POST (URL-encoded, or multipart for a file upload), the error reply, and
// the repeats after transport failures, after the call-frequency error (code 7) and after a
// refreshed session (code 27). Successful replies are not interpreted here: each caller
// reads the tags it needs.
//
// The clock, the waits and the transport are program-wide and can be replaced, so that a
// test can check a signed body byte for byte and the exact waits without sleeping.

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "common/http/winhttpsession.h"

namespace lumora {

class TSettings;

// One pair of a signing list: a name and a value, both byte strings.
struct TKeyValue {
  QByteArray Key;
  QByteArray Value;
};

// One error reply of the gateway. A fresh record has Code 0 and empty texts.
struct TTOPError {
  qint32 Code = 0;
  QString SubCode;
  QString Msg;
  QString SubMsg;
};

// What a session refresh made during a call hands back. An empty Session: no refresh.
struct TTOPSessionParam {
  QByteArray Session;
  QByteArray RefreshToken;
  qint64 ExpiresIn = 0;    // seconds the new session lives
  qint64 ReExpiresIn = 0;  // seconds the new refresh token lives
  // The shop the call works for, set by the caller. When set, a refreshed session goes to
  // StoreRefreshedSession under this nick at once, before the call is repeated with it: from
  // the refresh on, the new session and refresh token are the only valid ones, whether the
  // repeat then succeeds, fails or raises. A refresh keeps this field as it is.
  QString ShopNick;
};

// One file of a multipart call. The stream is read from its start on every attempt; not owned.
struct TTOPFilePart {
  QIODevice* Stream = nullptr;
  QByteArray ContentType;
  QByteArray FileName;
  QByteArray FieldName;
};

// Tuning of the repeats.
inline constexpr int TOPNetRetries = 2;
inline constexpr int TOPNetRetryDelayMs = 2000;
inline constexpr int TOPBusyRetries = 5;
inline constexpr int TOPBusyRetryDelayMs = 1000;
// A refresh does not count as an attempt, so a gateway that keeps answering 27 to freshly
// refreshed sessions would otherwise keep one call going for ever. Two refreshes are more
// than an honest gateway ever needs in one call; past that, 27 ends the call like any error.
inline constexpr int TOPMaxRefreshesPerCall = 2;

// "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
extern const QString TOPXmlDeclaration;

// The 32 upper-case hexadecimal digits of MD5(secret + sorted names and values + secret).
// Names sort byte by byte, a prefix before the longer name.
QByteArray TOPSign(const QByteArray& secret, const QList<TKeyValue>& pairs);

// Letters, digits and "@*.,_-" stay, a space becomes "+", every other byte "%XX".
QByteArray TOPUrlEncode(const QByteArray& value);

// The names of the system parameters, which the client sets itself: a caller's parameter of
// one of these names is refused (TOPCheckParamNames), never sent twice.
extern const QByteArrayList TOPSystemParamNames;

// Throws lumora::Exception "number of names does not match number of values." when the lists
// differ in length, and "<name> is a system parameter of TOP: the client sets it itself." for
// a caller's parameter named like a system parameter.
void TOPCheckParamNames(const QByteArrayList& names, const QByteArrayList& values);

// The signed URL-encoded body; refuses the lists as TOPCheckParamNames does. Parameters with
// an empty value are neither signed nor sent; so is an empty system value (the session, the
// method or the format when empty).
QByteArray BuildTOPQuery(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                         const QByteArray& method, const QByteArray& format, const QByteArrayList& names,
                         const QByteArrayList& values);
// The same parameters as the text fields of a multipart form, values unencoded.
void BuildTOPFormFields(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                        const QByteArray& method, const QByteArray& format, const QByteArrayList& names,
                        const QByteArrayList& values, QByteArrayList& fieldNames,
                        QByteArrayList& fieldValues);

// A fresh record when the text holds no "<error_response>"; otherwise code, messages and
// sub-messages as the reply gives them.
TTOPError ParseTOPError(const QString& reply);
// The same for a reply in TOP's JSON format ({"error_response":{"code":27,"msg":…}}): a fresh
// record when the text holds no "error_response" object.
TTOPError ParseTOPJsonError(const QString& reply);
// Whether a reply, XML or JSON, is an error reply; its record by the parser of its format.
bool IsTOPErrorReply(const QString& reply);
TTOPError ParseTOPErrorReply(const QString& reply);
// SubMsg when it is not empty, otherwise Msg: what the user is shown.
QString TOPErrorMessage(const TTOPError& error);

// The complete call with a URL-encoded body. An empty refresh token turns the session
// refresh off; after a refresh the call is repeated with the new session and the new values
// are handed back in *sessionParam, for the caller to keep. Transport failures are repeated twice; the third
// one's exception reaches the caller. An error reply never raises: it is returned, and parsed into *error
// when given.
QString TOPCall(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                const QByteArray& refreshToken, const QByteArray& method, const QByteArray& format,
                const QByteArrayList& names, const QByteArrayList& values, TTOPError* error = nullptr,
                TTOPSessionParam* sessionParam = nullptr);
// The same as a multipart form with file parts (the picture upload).
QString TOPCallMultipart(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                         const QByteArray& refreshToken, const QByteArray& method, const QByteArray& format,
                         const QByteArrayList& names, const QByteArrayList& values,
                         const QList<TTOPFilePart>& files, TTOPError* error = nullptr,
                         TTOPSessionParam* sessionParam = nullptr);

// Which repeats the calls of the current thread make while a TTOPRepeatScope lives. The
// publishing run turns them off: it classes each error itself, and a taobao.item.add that may
// have reached TOP must never go out a second time by itself.
struct TTOPRepeats {
  bool Transport = true;  // repeat after a transport failure
  bool CallLimit = true;  // repeat after the call-frequency error (code 7)
};

class TTOPRepeatScope {
 public:
  explicit TTOPRepeatScope(TTOPRepeats repeats);
  ~TTOPRepeatScope();
  TTOPRepeatScope(const TTOPRepeatScope&) = delete;
  TTOPRepeatScope& operator=(const TTOPRepeatScope&) = delete;

 private:
  TTOPRepeats previous_;
};

// The repeats of the calling thread now.
TTOPRepeats TOPRepeats();

// --- program-wide state ---------------------------------------------------------------

// The gateway URL (its path is /router/rest) and the container's base URL.
void SetTOPGatewayURL(const QString& url);
QString TOPGatewayURL();
void SetTOPRefreshContainerURL(const QString& url);
QString TOPRefreshContainerURL();

// The one HTTP session of every TOP call and container request. Replacing the options
// makes a new session; requests under way keep the one they started with.
void SetTOPSessionOptions(const THttpSessionOptions& options);
std::shared_ptr<TWinHttpSession> TOPHttpSession();

// Reads TOPGatewayURL and TOPRefreshContainerURL from [top] and the session options from
// [network], as the platform's session does.
void LoadTOPSettings(const TSettings& settings);

// What goes over the wire; the production transport uses TOPHttpSession(). Any exception
// a method throws counts as a transport failure.
class TTOPTransport {
 public:
  virtual ~TTOPTransport() = default;
  virtual QString PostForm(const QString& url, const QByteArray& body) = 0;
  virtual QString PostMultipart(const QString& url, const QByteArrayList& fieldNames,
                                const QByteArrayList& fieldValues, const QList<TTOPFilePart>& files) = 0;
  virtual QString GetText(const QString& url) = 0;
};

using TTOPClock = std::function<QDateTime()>;  // local time
using TTOPSleeper = std::function<void(int ms)>;

// Each returns the previous one; an empty argument restores the production one (the
// system clock, a wait on the calling thread that ends at once when the program quits, the
// shared HTTP session). After a wait during which the program began to quit, a call makes no
// further attempt: it raises the last transport failure or returns the last reply.
TTOPClock SetTOPClock(TTOPClock clock);
TTOPSleeper SetTOPSleeper(TTOPSleeper sleeper);
std::shared_ptr<TTOPTransport> SetTOPTransport(std::shared_ptr<TTOPTransport> transport);

QDateTime TOPNow();
void TOPSleep(int ms);
std::shared_ptr<TTOPTransport> TOPTransport();

}  // namespace lumora
