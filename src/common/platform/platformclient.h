#pragma once

// The client of the platform's web service: its hosts with their statistics, its HTTP
// session and its server clock, and the one way to call it, CallPlatform.
//
// The platform answers XML with the root <lumora> (or <corvex>, its sibling service);
// success is exactly "<status>1</status>" in the reply and <tips> is what the user is shown.

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <memory>
#include <mutex>

#include "common/http/winhttpsession.h"
#include "common/platform/hostlist.h"
#include "common/platform/serverclock.h"

namespace lumora {

class TSettings;

// What callers see when the service did not really answer (an error page, an empty body).
extern const QString PlatformTimeoutReply;  // "<lumora><tips>网络超时，请重试！</tips></lumora>"

// True when the text is a reply of the service (holds "<lumora>" or "<corvex>").
bool IsPlatformReply(const QString& reply);
// True when a body that should be a picture or a file is the service's XML envelope
// without "<status>1</status>": the service refused to hand it out.
bool IsPlatformRefusal(const QByteArray& body);

// The session options of the platform from section [network]: CAFile and MaxReplyBytes.
THttpSessionOptions PlatformSessionOptions(const TSettings& settings);

class TPlatformClient {
 public:
  explicit TPlatformClient(THostList& hosts, THttpSessionOptions options = {},
                           const TTimeSource& time = SystemTimeSource());
  TPlatformClient(const TPlatformClient&) = delete;
  TPlatformClient& operator=(const TPlatformClient&) = delete;

  THostList& Hosts() { return hosts_; }
  TServerClock& Clock() { return clock_; }
  const TServerClock& Clock() const { return clock_; }

  // Replaces the HTTP session (at start, before any request; requests already running keep
  // the session they began with).
  void SetSessionOptions(const THttpSessionOptions& options);
  std::shared_ptr<TWinHttpSession> Session() const;

  // One attempt per host, best host first (HostTryOrder). A network error marks the host
  // failed and moves on; the last host's error reaches the caller. Any reply ends the loop:
  // a reply of the service counts as good for the host, anything else as a failure. The
  // reply is returned as it came, decoded as UTF-8. No hosts: an empty reply. The query is
  // appended to the path for GET ("?query") and is the form body for POST.
  QString SendPlatformRequest(bool post, const QString& path, const QByteArray& query);
  // The same, for a call that moves money: once the request may have reached a host (any
  // error after the connection was made), it is not sent to another host — the error is
  // raised, and the caller reports the outcome as uncertain. Only a host that could not be
  // reached at all hands the request on.
  QString SendPlatformRequestOnce(bool post, const QString& path, const QByteArray& query);
  // The same loop for a picture or a file. Each host's reply is collected on its own and
  // written to the stream only once a host answered, so a body cut off at a failed host never
  // reaches it. A reply that is the service's refusal (IsPlatformRefusal) is not written:
  // it raises Exception with its tips (the time-out text when it has none).
  void SendPlatformRequestToStream(bool post, const QString& path, const QByteArray& query,
                                   QIODevice* stream);

  // Signs and sends one call (see BuildPlatformQuery for names, values and secret) and
  // returns the reply; a reply that is not the service's becomes PlatformTimeoutReply.
  // On the program's main thread the request runs on a worker of its own while a local event
  // loop keeps the user interface going; an exception of the worker is raised here with its
  // class kept. There, once the program is quitting, the call returns PlatformTimeoutReply at
  // once (and so does a call whose transfer the quitting aborted).
  QString CallPlatform(const QString& path, const QByteArray& client, const QByteArray& signKind,
                       const QByteArray& secret, const QByteArrayList& names, const QByteArrayList& values,
                       bool post = false);
  // CallPlatform for a call that moves money, sent with SendPlatformRequestOnce: a network
  // error after the request may have arrived is raised; a reply that is not the service's is
  // PlatformTimeoutReply as there. Both mean the money may or may not have moved.
  QString CallPlatformOnce(const QString& path, const QByteArray& client, const QByteArray& signKind,
                           const QByteArray& secret, const QByteArrayList& names,
                           const QByteArrayList& values);
  // The signed query sent with SendPlatformRequestToStream, on the calling thread.
  void CallPlatformToStream(const QString& path, const QByteArray& client, const QByteArray& signKind,
                            const QByteArray& secret, const QByteArrayList& names,
                            const QByteArrayList& values, bool post, QIODevice* stream);

  // The address of the best host for the platform's web pages (HostAddress), empty without hosts.
  QString BestHost() const;

  // Takes the server's time once ("/api/sys_now?client=40", <time> in seconds). True when
  // the clock is set, also when it was set before; false when the reply had no time.
  bool SyncServerTime();

 private:
  template <typename Execute>
  void HostLoop(bool post, const QString& path, const QByteArray& query, bool once, Execute execute);
  QString Send(bool post, const QString& path, const QByteArray& query, bool once);
  QString Call(const QString& path, const QByteArray& client, const QByteArray& signKind,
               const QByteArray& secret, const QByteArrayList& names, const QByteArrayList& values, bool post,
               bool once);

  THostList& hosts_;
  TServerClock clock_;
  mutable std::mutex sessionMutex_;
  std::shared_ptr<TWinHttpSession> session_;
};

// The program's platform client, on the host list PlatformHosts().
TPlatformClient& Platform();

// The program-wide operations, all on Platform().
void AddHost(const QString& host, quint16 port);
QString SendPlatformRequest(bool post, const QString& path, const QByteArray& query);
void SendPlatformRequestToStream(bool post, const QString& path, const QByteArray& query, QIODevice* stream);
QString CallPlatform(const QString& path, const QByteArray& client, const QByteArray& signKind,
                     const QByteArray& secret, const QByteArrayList& names, const QByteArrayList& values,
                     bool post = false);
void CallPlatformToStream(const QString& path, const QByteArray& client, const QByteArray& signKind,
                          const QByteArray& secret, const QByteArrayList& names, const QByteArrayList& values,
                          bool post, QIODevice* stream);
QString BestHost();
void SetServerTime(qint64 ms);
bool SyncServerTime();
qint64 ServerTimestamp();
QDateTime ServerNow();

}  // namespace lumora
