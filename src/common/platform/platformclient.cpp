/*
 * Sends requests to the platform service by trying its hosts in a ranked order through one shared
 * HTTP session. Each outcome is recorded on the host's record, so later requests rank the hosts
 * differently. HostLoop builds the request and the try order from unlocked stats, and the execute
 * callback supplied by Send or SendPlatformRequestToStream does the transfer and the recording; a
 * throw from the callback moves on to the next host. Call signs the query with the server clock,
 * wipes the signed text on every exit, and on the main thread runs the transfer on a worker beside
 * a nested event loop. Platform() and the free functions at the end route every call through one
 * program-wide client.
 */
#include "common/platform/platformclient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <exception>
#include <thread>
#include <utility>

#include "common/base/files.h"
#include "common/base/quit.h"
#include "common/http/exceptions.h"
#include "common/log/platformlog.h"
#include "common/platform/envelope.h"
#include "common/settings/settings.h"
#include "common/text/codepage.h"
#include "common/text/tags.h"
#include "system/mainthread.h"

namespace lumora {

// Carries the service's root tag, so IsPlatformReply accepts it, and a tips element that
// SendPlatformRequestToStream falls back on when a refusal has none.
const QString PlatformTimeoutReply = QStringLiteral("<lumora><tips>网络超时，请重试！</tips></lumora>");

namespace {

// Whether a request that failed so may have reached the host: only a host that could not be
// reached at all (no address, no connection) certainly never saw it.
bool MayHaveArrived(const std::exception& error) {
  // Any exception other than a transport error counts as possibly delivered.
  const auto* transport = dynamic_cast<const TWinHttpException*>(&error);
  return transport == nullptr || (transport->ApiName() != QLatin1String("WinHttpConnect") &&
                                  transport->ApiName() != QLatin1String("WinHttpCrackUrl"));
}

// Host and Port are left empty here; HostLoop fills them in for each attempt. An empty GET query
// gives the bare path, and a GET query is appended as Latin-1 text.
THttpRequestInfo PlatformRequest(bool post, const QString& path, const QByteArray& query) {
  THttpRequestInfo request;
  request.Scheme = QStringLiteral("http");
  if (post) {
    request.Verb = QStringLiteral("POST");
    request.ObjectName = path;
    request.Body = query;
    request.Headers =
        DefaultHeaders + QStringLiteral("\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8");
  } else {
    request.Verb = QStringLiteral("GET");
    request.ObjectName = query.isEmpty() ? path : path + u'?' + QString::fromLatin1(query);
  }
  return request;
}

// Runs work on a thread of its own while a local event loop keeps the main thread's events
// going; this is the program's only nested event loop. Other handlers may run meanwhile,
// including further platform calls with loops of their own.
QString RunBesideEventLoop(const std::function<QString()>& work) {
  QString result;
  std::exception_ptr error;
  QEventLoop loop;
  QObject context;  // the queued quit is dropped with it should the loop be left early
  // result and error are captured by reference into this frame, which is why the join below
  // happens on every path.
  std::thread worker([&] {
    try {
      result = work();
    } catch (...) {
      error = std::current_exception();
    }
    // The quit is queued to context, which belongs to the main thread, so loop.quit runs on the
    // main thread's loop and only after result or error has been written.
    QMetaObject::invokeMethod(
        &context, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  // Only an exit of the whole application leaves the loop before the worker is done; the
  // worker still owns references into this frame, so wait for it in any case.
  worker.join();
  // rethrow_exception keeps the original exception type, so callers' catch clauses behave as they
  // would on a direct call.
  if (error) std::rethrow_exception(error);
  return result;
}

}  // namespace

bool IsPlatformReply(const QString& reply) {
  return reply.contains(QLatin1String("<lumora>")) || reply.contains(QLatin1String("<corvex>"));
}

// Only the first 64 bytes, trimmed, decide whether the body looks like XML. A picture that merely
// contains one of the tags further on passes through, and a body starting with binary bytes
// returns false at once.
bool IsPlatformRefusal(const QByteArray& body) {
  const QByteArray head = body.left(64).trimmed();
  if (!head.startsWith("<?xml") && !head.startsWith("<lumora>") && !head.startsWith("<corvex>")) return false;
  return (body.contains("<lumora>") || body.contains("<corvex>")) && !body.contains("<status>1</status>");
}

// MaxBodyBytes keeps the THttpSessionOptions default when the setting is 0 or negative.
THttpSessionOptions PlatformSessionOptions(const TSettings& settings) {
  THttpSessionOptions options;
  options.CaFile = settings.ReadString(TSetting::CAFile);
  const int maxBytes = settings.ReadInteger(TSetting::MaxReplyBytes);
  if (maxBytes > 0) options.MaxBodyBytes = maxBytes;
  return options;
}

TPlatformClient::TPlatformClient(THostList& hosts, THttpSessionOptions options, const TTimeSource& time)
    : hosts_(hosts), clock_(time), session_(std::make_shared<TWinHttpSession>(std::move(options))) {}

// The new session is built outside the lock. Swapping the pointer leaves requests in flight with
// their own shared copy, and the old session is released when the last of them ends.
void TPlatformClient::SetSessionOptions(const THttpSessionOptions& options) {
  auto session = std::make_shared<TWinHttpSession>(options);
  std::lock_guard<std::mutex> lock(sessionMutex_);
  session_ = std::move(session);
}

std::shared_ptr<TWinHttpSession> TPlatformClient::Session() const {
  std::lock_guard<std::mutex> lock(sessionMutex_);
  return session_;
}

template <typename Execute>
void TPlatformClient::HostLoop(bool post, const QString& path, const QByteArray& query, bool once,
                               Execute execute) {
  // Works on a copy of the host pointers, so hosts added meanwhile are not tried by this request.
  // With no hosts it returns without calling execute, and callers keep their empty result.
  const auto hosts = hosts_.Hosts();
  if (hosts.empty()) return;
  std::vector<THostStats> stats;
  stats.reserve(hosts.size());
  // Peek rather than Stats: ranking does not take each host's spin lock.
  for (const auto& host : hosts) stats.push_back(host->Peek());
  const std::vector<int> order = HostTryOrder(stats);
  // One session serves every attempt of this request, even if SetSessionOptions swaps the session
  // meanwhile.
  const std::shared_ptr<TWinHttpSession> session = Session();
  THttpRequestInfo request = PlatformRequest(post, path, query);
  // A money call is sent once: no transparent resend on a kept connection that died.
  request.FreshConnection = once;
  for (std::size_t i = 0; i < order.size(); ++i) {
    TLmrServerHost& host = *hosts[static_cast<std::size_t>(order[i])];
    try {
      request.Host = host.Host;
      request.Port = host.Port;
      // Elapsed time is now minus start in unsigned 32-bit arithmetic, so a tick that wrapped
      // still gives the right span: start 0xFFFFFFF0 and now 0x10 give 32 ms.
      const quint32 start = clock_.Tick();
      execute(*session, request, host, start);
      // A normal return from execute ends the loop, even when execute recorded the host as failed.
      return;
    } catch (const std::exception& e) {
      if (ErrorLogEnabled()) LogRequestException(host.Host, path, query, e, host.Port);
      // This covers errors thrown by execute; when execute returns, it records its own outcome.
      host.RecordFailure(clock_.Tick());
      // For a once request, a host the request may have reached ends the loop with its error; only
      // connect or URL errors move on to the next host.
      if (i + 1 == order.size() || (once && MayHaveArrived(e))) throw;
    }
  }
}

QString TPlatformClient::SendPlatformRequest(bool post, const QString& path, const QByteArray& query) {
  return Send(post, path, query, false);
}

QString TPlatformClient::SendPlatformRequestOnce(bool post, const QString& path, const QByteArray& query) {
  return Send(post, path, query, true);
}

QString TPlatformClient::Send(bool post, const QString& path, const QByteArray& query, bool once) {
  QString reply;
  HostLoop(
      post, path, query, once,
      [&](TWinHttpSession& session, const THttpRequestInfo& request, TLmrServerHost& host, quint32 start) {
        // reply is assigned only when Execute returns, so it never holds anything from a host that
        // threw.
        reply = Utf8ToWide(session.Execute(request));
        const quint32 now = clock_.Tick();
        // A service reply counts as good for the host even without status 1, because the service
        // answered; only the error log tells the two apart.
        if (IsPlatformReply(reply)) {
          if (ErrorLogEnabled() && !reply.contains(QLatin1String("<status>1</status>")))
            LogHttpError(host.Host, path, query, reply, host.Port);
          host.RecordOk(now - start, now);
        } else {
          // A reply that is not the service's, such as an error page, marks the host failed but
          // still ends the loop and is returned; Call turns it into PlatformTimeoutReply.
          host.RecordFailure(now);
          if (ErrorLogEnabled()) LogHttpError(host.Host, path, query, reply, host.Port);
        }
        if (RequestLogEnabled()) LogRequest(host.Host, path, query, reply, host.Port);
      });
  return reply;
}

void TPlatformClient::SendPlatformRequestToStream(bool post, const QString& path, const QByteArray& query,
                                                  QIODevice* stream) {
  QByteArray body;
  const TLmrServerHost* answered = nullptr;
  HostLoop(
      post, path, query, false,
      [&](TWinHttpSession& session, const THttpRequestInfo& request, TLmrServerHost& host, quint32 start) {
        // Each host starts from nothing: a body cut off at a failed host is not kept.
        body = session.Execute(request);
        // Set only after Execute returns, so it names the host whose body is kept.
        answered = &host;
        const quint32 now = clock_.Tick();
        // Any body counts as a good reply here, refusals included, because the host answered.
        host.RecordOk(now - start, now);
        if (RequestLogEnabled()) LogRequest(host.Host, path, query, QString(), host.Port);
      });
  // A picture or file that the service refused comes as its XML envelope instead.
  if (answered != nullptr && IsPlatformRefusal(body)) {
    const QString reply = Utf8ToWide(body);
    if (ErrorLogEnabled()) LogHttpError(answered->Host, path, query, reply, answered->Port);
    QString tips = TagText(reply, "<tips>", "</tips>");
    // A refusal with no tips element, or an empty one, raises the time-out text instead.
    if (tips.isEmpty()) tips = TagText(PlatformTimeoutReply, "<tips>", "</tips>");
    throw Exception(tips);
  }
  // write may take fewer bytes than offered. For example, a 10000-byte body written 4096 bytes at
  // a time takes three calls, with done at 4096, 8192 and then 10000. A write that returns 0 or -1
  // raises the device's error text, so the loop cannot spin.
  for (qsizetype done = 0; done < body.size();) {
    const qint64 written = stream->write(body.constData() + done, body.size() - done);
    if (written <= 0) throw Exception(stream->errorString());
    done += written;
  }
}

QString TPlatformClient::CallPlatform(const QString& path, const QByteArray& client,
                                      const QByteArray& signKind, const QByteArray& secret,
                                      const QByteArrayList& names, const QByteArrayList& values, bool post) {
  return Call(path, client, signKind, secret, names, values, post, false);
}

QString TPlatformClient::CallPlatformOnce(const QString& path, const QByteArray& client,
                                          const QByteArray& signKind, const QByteArray& secret,
                                          const QByteArrayList& names, const QByteArrayList& values) {
  return Call(path, client, signKind, secret, names, values, false, true);
}

QString TPlatformClient::Call(const QString& path, const QByteArray& client, const QByteArray& signKind,
                              const QByteArray& secret, const QByteArrayList& names,
                              const QByteArrayList& values, bool post, bool once) {
  // The timestamp comes from the server clock, which uses local time until a server time is known.
  // SignBase is wiped at once because only Query is sent.
  TPlatformQuery query =
      BuildPlatformQuery(path, client, signKind, secret, names, values, clock_.Timestamp());
  WipeText(query.SignBase);
  // send captures query by reference, so the worker in RunBesideEventLoop reads the same buffer
  // that is wiped once it returns.
  const auto send = [&] { return Send(post, path, query.Query, once); };
  QString reply;
  // Only the main thread with an application object has an event loop to keep running; worker
  // threads, and code that runs before the application exists, send directly.
  const bool besideEventLoop = sys::IsMainThread() && QCoreApplication::instance() != nullptr;
  try {
    // While the program ends no event loop runs any more (a new one returns at once): the
    // main thread would sit on the transfer with nothing on screen moving, so it is not made.
    if (besideEventLoop && ProgramQuitting()) {
      WipeText(query.Query);
      return PlatformTimeoutReply;
    }
    reply = besideEventLoop ? RunBesideEventLoop(send) : send();
  } catch (...) {
    // Query is wiped on each of the three exits: the early return, an exception and the normal
    // return.
    WipeText(query.Query);
    // A transfer that the program's end aborted is the time-out the main thread's caller knows.
    if (besideEventLoop && ProgramQuitting()) return PlatformTimeoutReply;
    throw;
  }
  WipeText(query.Query);
  // An empty reply, as Send gives when there are no hosts, also becomes PlatformTimeoutReply.
  if (!IsPlatformReply(reply)) return PlatformTimeoutReply;
  return reply;
}

void TPlatformClient::CallPlatformToStream(const QString& path, const QByteArray& client,
                                           const QByteArray& signKind, const QByteArray& secret,
                                           const QByteArrayList& names, const QByteArrayList& values,
                                           bool post, QIODevice* stream) {
  TPlatformQuery query =
      BuildPlatformQuery(path, client, signKind, secret, names, values, clock_.Timestamp());
  WipeText(query.SignBase);
  try {
    // No event loop here: the transfer blocks the calling thread, even on the main thread.
    SendPlatformRequestToStream(post, path, query.Query, stream);
  } catch (...) {
    WipeText(query.Query);
    throw;
  }
  WipeText(query.Query);
}

QString TPlatformClient::BestHost() const {
  const auto hosts = hosts_.Hosts();
  std::vector<THostStats> stats;
  stats.reserve(hosts.size());
  // Stats takes each host's lock, so every host is judged on one consistent set, unlike the
  // unlocked Peek in HostLoop.
  for (const auto& host : hosts) stats.push_back(host->Stats());
  const int best = BestHostIndex(stats);
  if (best < 0) return {};
  const TLmrServerHost& host = *hosts[static_cast<std::size_t>(best)];
  return HostAddress(host.Host, host.Port);
}

bool TPlatformClient::SyncServerTime() {
  // A server time of 0 means unset, so a clock that is already set skips the request.
  if (clock_.ServerTimeMs() != 0) return true;
  // The tick is taken before the request, so the server's time is paired with the moment the
  // request started, not with the moment the reply came.
  const quint32 tick = clock_.Tick();
  const QString reply = SendPlatformRequest(false, QStringLiteral("/api/sys_now?client=40"), QByteArray());
  qint64 seconds = 0;
  const bool read = TagInt64(reply, "<time>", "</time>", seconds);
  // When the reply has no time, storing 0 leaves the clock unset, so Timestamp keeps using local
  // time and a later call tries again; a reply with <time>1000</time> stores 1000000 ms.
  clock_.SetServerTime(read ? seconds * 1000 : 0, tick);
  return read;
}

TPlatformClient& Platform() {
  // Built on first use with default session options and the system time source; SetSessionOptions
  // can replace the session later.
  static TPlatformClient client(PlatformHosts());
  return client;
}

// Platform() was built on PlatformHosts(), so this adds the host to that same list.
void AddHost(const QString& host, quint16 port) { Platform().Hosts().AddHost(host, port); }

QString SendPlatformRequest(bool post, const QString& path, const QByteArray& query) {
  return Platform().SendPlatformRequest(post, path, query);
}

void SendPlatformRequestToStream(bool post, const QString& path, const QByteArray& query, QIODevice* stream) {
  Platform().SendPlatformRequestToStream(post, path, query, stream);
}

QString CallPlatform(const QString& path, const QByteArray& client, const QByteArray& signKind,
                     const QByteArray& secret, const QByteArrayList& names, const QByteArrayList& values,
                     bool post) {
  return Platform().CallPlatform(path, client, signKind, secret, names, values, post);
}

void CallPlatformToStream(const QString& path, const QByteArray& client, const QByteArray& signKind,
                          const QByteArray& secret, const QByteArrayList& names, const QByteArrayList& values,
                          bool post, QIODevice* stream) {
  Platform().CallPlatformToStream(path, client, signKind, secret, names, values, post, stream);
}

QString BestHost() { return Platform().BestHost(); }
// Pairs ms with the current tick of the client's time source.
void SetServerTime(qint64 ms) { Platform().Clock().SetServerTime(ms); }
bool SyncServerTime() { return Platform().SyncServerTime(); }
qint64 ServerTimestamp() { return Platform().Clock().Timestamp(); }
QDateTime ServerNow() { return Platform().Clock().Now(); }

}  // namespace lumora
