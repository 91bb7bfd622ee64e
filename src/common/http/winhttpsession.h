#pragma once

// The program's HTTP client. One session carries a cookie store and a DNS cache shared by
// every request made through it, and may be used by several threads at once. Each thread
// keeps its own connections of the session open between its requests (as long as the server
// keeps them) and never lends them to another thread; they close when the thread ends or the
// session goes, whichever comes first.

#include <QByteArray>
#include <QByteArrayList>
#include <QIODevice>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "common/http/exceptions.h"

namespace lumora {

// "Accept: */*\r\nAccept-Encoding: gzip,deflate\r\nAccept-Language: *\r\nCache-Control: no-cache".
// No "Connection: Close": the connection stays for the thread's next request. A caller that
// sends "Connection: close" itself has the server close the connection after its reply.
extern const QString DefaultHeaders;
// DefaultHeaders + "\r\nContent-Type: application/x-www-form-urlencoded"
extern const QString DefaultFormHeaders;

// Session-wide choices that come from the settings.
struct THttpSessionOptions {
  // PEM file with further certificate authorities trusted for HTTPS beside the system's own
  // (the sandbox's CA, for example). Verification itself is never switched off.
  QString CaFile;
  // Largest reply body, both as received and after inflating, also when it goes into a
  // stream; a larger reply fails with "WinHttpReadData" instead of filling the memory.
  qint64 MaxBodyBytes = qint64(64) * 1024 * 1024;
};

struct THttpRequestInfo {
  QString Scheme;  // "https" (exactly) asks for a secure connection, anything else is plain HTTP
  QString Verb;    // "GET", "POST", ...
  QString Host;
  quint16 Port = 0;
  QString UserName;    // from the URL; carried, never sent
  QString Password;    // from the URL; carried, never sent
  QString ObjectName;  // path and query
  QString Referrer;    // sent when not empty
  QByteArray Body;
  QIODevice* BodyStream = nullptr;  // sent from its start after Body; not owned
  QString Headers;                  // further header lines separated by CR LF
  bool Decompress = true;           // inflate gzip and deflate replies
  // Connecting (TLS included) may take up to 60 s whatever the two times below say.
  int SendTimeoutMs = 0;     // longest silence while sending; 0: 30 s
  int ReceiveTimeoutMs = 0;  // longest silence while awaiting or reading the reply; 0: 30 s
  bool Cookies = true;       // false: neither send nor keep cookies for this request
  bool Redirects = true;     // false: hand back a redirect reply as it is
  bool NoCache = true;       // ask caches on the way not to answer
  // A connection of its own, never one kept from an earlier request: on a kept connection
  // that dies without an answer the request would be sent again unasked, which a call that
  // must reach the service at most once cannot allow.
  bool FreshConnection = false;
  // Called on the requesting thread after every block of the reply body: the bytes received
  // so far (as they came, before inflating) and the reply's Content-Length, -1 when it has
  // none. Returning false ends the transfer, which then fails with "WinHttpReadData".
  std::function<bool(qint64 received, qint64 total)> Progress;
};

// What callers may want to know about the reply beside its body. The status code is not
// examined by the session: an error page is returned like any other body.
struct THttpResponseInfo {
  int StatusCode = 0;
  QByteArray ContentType;
  QByteArray ContentEncoding;
  QString Location;
  qint64 ContentLength = -1;  // the reply's Content-Length, -1 when it had none
};

struct TCrackedUrl {
  QString Scheme;
  QString Host;
  quint16 Port = 0;
  QString UserName;
  QString Password;
  QString ObjectName;  // path and query, "/" when the URL has no path
};

// Splits an http or https URL; the user name and password are handed back but never used
// for signing in, and a "#fragment" is dropped (it never goes to the server). Throws
// TWinHttpException "WinHttpCrackUrl" when the URL cannot be parsed or names another scheme.
TCrackedUrl CrackUrl(const QString& url);

// A request for url (cracked with CrackUrl, so it throws as that does) with the verb, the
// referrer (sent when not empty), the header lines and every other field at its default.
THttpRequestInfo RequestForUrl(const QString& url, const QString& verb, const QString& referrer = {},
                               const QString& headers = DefaultHeaders);

// Picks the code page of a reply body from its Content-Type header (contentType is null
// when the reply had none) and, for HTML and XML, from the body itself, then converts.
QString DecodeReplyText(const QByteArray& body, const QByteArray& contentType);

// The program is ending: every transfer of every session still running ends at once (within
// about a second, while it waits on a silent host too), and every later one fails at once,
// with TWinHttpException. Any thread; there is no way back.
void AbortAllTransfers();
// Test programs only: transfers may start again (the next test case after an orderly quit).
void ResumeTransfersForTests();

class TWinHttpSession {
 public:
  explicit TWinHttpSession(THttpSessionOptions options = {});
  ~TWinHttpSession();
  TWinHttpSession(const TWinHttpSession&) = delete;
  TWinHttpSession& operator=(const TWinHttpSession&) = delete;

  const THttpSessionOptions& Options() const noexcept { return options_; }

  // The reply body as received (inflated when asked for). location receives the reply's
  // Location header, empty when there is none. A secure request is never redirected to
  // plain HTTP (that fails with "WinHttpReceiveResponse"). When a kept connection closes
  // before any byte of the reply, a GET or HEAD without a body goes once more on a new
  // connection; any other request may have been carried out and fails with
  // "WinHttpReceiveResponse" (code 52).
  QByteArray Execute(const THttpRequestInfo& request, QString* location = nullptr,
                     THttpResponseInfo* response = nullptr);
  void ExecuteToStream(const THttpRequestInfo& request, QIODevice* stream, QString* location = nullptr,
                       THttpResponseInfo* response = nullptr);
  QString ExecuteText(const THttpRequestInfo& request, QString* location = nullptr,
                      THttpResponseInfo* response = nullptr);

  // The convenience calls send DefaultHeaders (or DefaultFormHeaders) with every default.
  // A retry count r makes up to r + 1 attempts, one after the other; the last attempt's
  // exception reaches the caller.
  QString GetText(const QString& url, const QString& referrer = {}, int retries = 0);
  QString GetTextNoRedirect(const QString& url, const QString& referrer, QString& location);
  QByteArray GetBytes(const QString& url, const QString& referrer = {}, int retries = 0);
  QByteArray GetBytesNoRedirect(const QString& url, const QString& referrer, QString& location);
  // A repeated attempt writes again from where the first one began.
  void GetToStream(const QString& url, QIODevice* stream, const QString& referrer = {}, int retries = 0);
  void GetToStreamNoRedirect(const QString& url, QIODevice* stream, QString& location,
                             const QString& referrer = {});

  // An empty contentType sends DefaultFormHeaders.
  QString PostText(const QString& url, const QString& referrer, const QString& contentType,
                   const QByteArray& body, int retries = 0);
  // Every attempt sends the stream from its start; a stream that cannot seek is read once.
  QString PostText(const QString& url, const QString& referrer, const QString& contentType,
                   QIODevice* bodyStream, int retries = 0);
  QString PostForm(const QString& url, const QString& referrer, const QString& contentType,
                   const QByteArray& body);
  QString PostFormNoRedirect(const QString& url, const QString& referrer, QString& location,
                             const QString& contentType, const QByteArray& body);
  // charset may be empty. The parallel lists give the text fields and the file parts.
  QString PostMultipart(const QString& url, const QString& referrer, const QByteArray& charset,
                        const QByteArrayList& fieldNames, const QByteArrayList& fieldValues,
                        const QByteArrayList& fileFieldNames, const QByteArrayList& fileNames,
                        const QByteArrayList& fileContentTypes, const QList<QIODevice*>& fileStreams);

 private:
  struct TShared;
  using TWriter = std::function<void(const char* data, qsizetype size)>;

  THttpResponseInfo Perform(const THttpRequestInfo& request, const TWriter& write);

  THttpSessionOptions options_;
  std::unique_ptr<TShared> shared_;
};

}  // namespace lumora
