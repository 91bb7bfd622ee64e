#include "common/http/winhttpsession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/http/curlhandles.h"
#include "common/http/inflate.h"
#include "common/http/multipart.h"
#include "common/text/charsets.h"
#include "common/text/codepage.h"

namespace lumora {

// Without "Connection: Close": connections stay open for the next request of the thread.
const QString DefaultHeaders = QStringLiteral(
    "Accept: */*\r\nAccept-Encoding: gzip,deflate\r\nAccept-Language: *\r\nCache-Control: no-cache");
const QString DefaultFormHeaders =
    DefaultHeaders + QStringLiteral("\r\nContent-Type: application/x-www-form-urlencoded");

namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0)";
// What the request layer of the operating system waits when a caller gives no time.
constexpr long kConnectTimeoutMs = 60000;
constexpr qint64 kDefaultSendTimeoutMs = 30000;
constexpr qint64 kDefaultReceiveTimeoutMs = 30000;
constexpr long kMaxRedirects = 10;

const QString kApiOpen = QStringLiteral("WinHttpOpen");
const QString kApiCrackUrl = QStringLiteral("WinHttpCrackUrl");
const QString kApiConnect = QStringLiteral("WinHttpConnect");
const QString kApiOpenRequest = QStringLiteral("WinHttpOpenRequest");
const QString kApiSendRequest = QStringLiteral("WinHttpSendRequest");
const QString kApiWriteData = QStringLiteral("WinHttpWriteData");
const QString kApiReceiveResponse = QStringLiteral("WinHttpReceiveResponse");
const QString kApiReadData = QStringLiteral("WinHttpReadData");

// curl's text for the code, then the detail it left in the error buffer.
QString CurlText(CURLcode code, const char* detail) {
  QString text = QString::fromUtf8(curl_easy_strerror(code));
  if (detail != nullptr && detail[0] != '\0') text += QStringLiteral(": ") + QString::fromUtf8(detail);
  return text;
}

TWinHttpException CurlError(const QString& api, CURLcode code, const char* detail = nullptr) {
  return TWinHttpException(api, code, CurlText(code, detail));
}

TWinHttpException LimitError(qint64 limit, bool decoded) {
  const QString what = decoded ? QStringLiteral("the decoded reply") : QStringLiteral("the reply");
  return TWinHttpException(
      kApiReadData, CURLE_FILESIZE_EXCEEDED,
      CurlText(CURLE_FILESIZE_EXCEEDED, nullptr) +
          QStringLiteral(": %1 is larger than the limit of %2 bytes").arg(what).arg(limit));
}

// Raised once by AbortAllTransfers, never lowered: the program is ending.
std::atomic<bool> g_transfersAborted{false};

TWinHttpException AbortedError(const QString& api) {
  return TWinHttpException(api, CURLE_ABORTED_BY_CALLBACK,
                           CurlText(CURLE_ABORTED_BY_CALLBACK, "the program is ending"));
}

void EnsureCurlGlobalInit() {
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) throw CurlError(kApiOpen, code);
}

// The object name goes out as it is, except bytes that cannot stand in a request line.
QByteArray EscapeObjectName(const QString& objectName) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const QByteArray raw = objectName.toUtf8();
  QByteArray escaped;
  escaped.reserve(raw.size() + 1);
  if (!raw.startsWith('/')) escaped += '/';
  for (const char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F || b == '#') {
      escaped += '%';
      escaped += kHex[b >> 4];
      escaped += kHex[b & 0x0F];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

QByteArray RequestUrl(const THttpRequestInfo& request, bool secure) {
  QByteArray host = request.Host.toUtf8();
  if (host.contains(':') && !host.startsWith('[')) host = '[' + host + ']';
  const quint16 port = request.Port != 0 ? request.Port : (secure ? 443 : 80);
  return (secure ? QByteArray("https://") : QByteArray("http://")) + host + ':' + QByteArray::number(port) +
         EscapeObjectName(request.ObjectName);
}

QByteArrayList HeaderLines(const QString& headers) {
  QByteArrayList lines;
  for (const QByteArray& line : headers.toUtf8().split('\n')) {
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.isEmpty()) lines.append(trimmed);
  }
  return lines;
}

bool HasHeader(const QByteArrayList& lines, const char* name) {
  const qsizetype length = qstrlen(name);
  for (const QByteArray& line : lines) {
    if (line.size() > length && line.at(length) == ':' && qstrnicmp(line.constData(), name, length) == 0) {
      return true;
    }
  }
  return false;
}

struct THeader {
  QByteArray name;
  QByteArray value;
};

QByteArray FirstHeader(const QList<THeader>& headers, const char* name) {
  for (const THeader& header : headers) {
    if (header.name.compare(name, Qt::CaseInsensitive) == 0)
      return header.value.isNull() ? QByteArray("") : header.value;
  }
  return {};
}

// What one transfer needs inside curl's callbacks. Exceptions must not cross curl's C
// frames: a callback stores its exception and makes curl stop, Perform raises it after.
struct TTransfer {
  const std::function<void(const char*, qsizetype)>* write = nullptr;
  const std::function<bool(qint64, qint64)>* progress = nullptr;
  qint64 limit = 0;
  bool decompress = true;

  // The reply being received; a new status line (a redirect, "100 Continue") starts over.
  QList<THeader> headers;
  bool connected = false;
  bool replyStarted = false;
  // curl sends a request again on a new connection when a kept one closed before any byte
  // of the reply. Only a GET or HEAD without a body may go again, and only once.
  int requestsSent = 0;
  bool repeatable = false;
  bool repeated = false;
  bool repeatRefused = false;
  bool bodyStarted = false;
  qint64 received = 0;
  qint64 delivered = 0;
  qint64 contentLength = -1;
  std::optional<TInflater> inflater;
  std::exception_ptr error;

  // Upload: head (the request's Body), then either a rewindable stream or bytes.
  const QByteArray* head = nullptr;
  QIODevice* tailStream = nullptr;
  QByteArray tailBytes;
  qint64 uploadSize = 0;
  qint64 uploaded = 0;
  bool uploadFailed = false;
  bool bodyInMemory = false;  // sent by curl in one piece; uploaded follows curl's count

  // Longest silence while the request goes out, and while the reply is awaited and read.
  qint64 sendTimeoutMs = kDefaultSendTimeoutMs;
  qint64 receiveTimeoutMs = kDefaultReceiveTimeoutMs;
  QElapsedTimer sinceActivity;
  curl_off_t lastDownloaded = -1;
  curl_off_t lastUploaded = -1;
  qint64 timedOutAfterMs = 0;
  bool aborted = false;  // AbortAllTransfers ended it

  void Deliver(const char* data, qsizetype size) {
    delivered += size;
    if (delivered > limit) throw LimitError(limit, inflater.has_value());
    (*write)(data, size);
  }
};

// The header's decimal value; -1 when it is absent or not a plain number.
qint64 ContentLengthOf(const QList<THeader>& headers) {
  const QByteArray value = FirstHeader(headers, "Content-Length");
  if (value.isEmpty()) return -1;
  for (const char c : value) {
    if (c < '0' || c > '9') return -1;
  }
  bool ok = false;
  const qint64 length = value.toLongLong(&ok);
  return ok ? length : -1;
}

size_t OnHeader(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  const size_t length = size * count;
  const QByteArray line = QByteArray(buffer, qsizetype(length)).trimmed();
  if (line.startsWith("HTTP/")) {
    transfer->headers.clear();
    transfer->replyStarted = true;
  } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
    transfer->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
  }
  return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  const size_t length = size * count;
  try {
    transfer->received += qint64(length);
    if (transfer->received > transfer->limit) throw LimitError(transfer->limit, false);
    if (!transfer->bodyStarted) {
      transfer->bodyStarted = true;
      transfer->contentLength = ContentLengthOf(transfer->headers);
      const QByteArray encoding = FirstHeader(transfer->headers, "Content-Encoding");
      if (transfer->decompress && (encoding.compare("gzip", Qt::CaseInsensitive) == 0 ||
                                   encoding.compare("deflate", Qt::CaseInsensitive) == 0)) {
        const TCompression kind =
            encoding.compare("gzip", Qt::CaseInsensitive) == 0 ? TCompression::Gzip : TCompression::Deflate;
        transfer->inflater.emplace(kind,
                                   [transfer](const char* out, qsizetype n) { transfer->Deliver(out, n); });
      }
    }
    if (transfer->inflater) {
      transfer->inflater->Feed(data, qsizetype(length));
    } else {
      transfer->Deliver(data, qsizetype(length));
    }
    if (transfer->progress != nullptr && *transfer->progress &&
        !(*transfer->progress)(transfer->received, transfer->contentLength)) {
      throw TWinHttpException(kApiReadData, CURLE_ABORTED_BY_CALLBACK,
                              CurlText(CURLE_ABORTED_BY_CALLBACK, "the receiver stopped the transfer"));
    }
    return length;
  } catch (...) {
    transfer->error = std::current_exception();
    return 0;
  }
}

size_t OnUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  const qint64 room = qint64(size * count);
  qint64 copied = 0;
  const qint64 headSize = transfer->head->size();
  while (copied < room && transfer->uploaded < transfer->uploadSize) {
    const qint64 want = room - copied;
    qint64 got = 0;
    if (transfer->uploaded < headSize) {
      got = std::min(want, headSize - transfer->uploaded);
      std::memcpy(buffer + copied, transfer->head->constData() + transfer->uploaded, size_t(got));
    } else if (transfer->tailStream != nullptr) {
      got = transfer->tailStream->read(buffer + copied,
                                       std::min(want, transfer->uploadSize - transfer->uploaded));
      if (got <= 0) {
        transfer->uploadFailed = true;
        return CURL_READFUNC_ABORT;
      }
    } else {
      const qint64 at = transfer->uploaded - headSize;
      got = std::min(want, transfer->tailBytes.size() - at);
      std::memcpy(buffer + copied, transfer->tailBytes.constData() + at, size_t(got));
    }
    copied += got;
    transfer->uploaded += got;
  }
  return size_t(copied);
}

// curl rewinds the body when a redirect (307, 308) sends it again.
int OnUploadSeek(void* user, curl_off_t offset, int origin) {
  auto* transfer = static_cast<TTransfer*>(user);
  if (origin != SEEK_SET || offset != 0) return CURL_SEEKFUNC_CANTSEEK;
  if (transfer->tailStream != nullptr && !transfer->tailStream->seek(0)) return CURL_SEEKFUNC_FAIL;
  transfer->uploaded = 0;
  return CURL_SEEKFUNC_OK;
}

// Called once a connection stands, before each request of a redirect chain goes out, and
// before curl repeats a request whose kept connection closed without a reply.
int OnConnected(void* user, char*, char*, int, int) {
  auto* transfer = static_cast<TTransfer*>(user);
  if (transfer->requestsSent > 0 && !transfer->replyStarted) {
    // The server may have read the request before it closed: only a request that does no
    // harm when carried out twice goes again.
    if (!transfer->repeatable || transfer->repeated) {
      transfer->repeatRefused = true;
      return CURL_PREREQFUNC_ABORT;
    }
    transfer->repeated = true;
  }
  ++transfer->requestsSent;
  transfer->connected = true;
  transfer->replyStarted = false;
  transfer->sinceActivity.start();
  return CURL_PREREQFUNC_OK;
}

// curl calls this at least once a second, also while connecting. Any byte moved in either
// direction restarts the silence clock; too long a silence ends the transfer, and so does
// AbortAllTransfers.
int OnProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* transfer = static_cast<TTransfer*>(user);
  if (g_transfersAborted.load(std::memory_order_acquire)) {
    transfer->aborted = true;
    return 1;
  }
  if (!transfer->connected) return 0;  // the connect time-out covers this part
  if (downloaded != transfer->lastDownloaded || uploaded != transfer->lastUploaded) {
    transfer->lastDownloaded = downloaded;
    transfer->lastUploaded = uploaded;
    transfer->sinceActivity.start();
    return 0;
  }
  if (transfer->bodyInMemory) transfer->uploaded = qint64(uploaded);
  const bool sending = !transfer->replyStarted && transfer->uploaded < transfer->uploadSize;
  const qint64 limit = sending ? transfer->sendTimeoutMs : transfer->receiveTimeoutMs;
  if (transfer->sinceActivity.elapsed() <= limit) return 0;
  transfer->timedOutAfterMs = limit;
  return 1;
}

// Names the step that failed the way callers and logs know them.
const QString& ApiOfError(CURLcode code, const TTransfer& transfer) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return kApiCrackUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return kApiConnect;
    case CURLE_READ_ERROR:
    case CURLE_UPLOAD_FAILED:
      return kApiWriteData;
    case CURLE_WRITE_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_FILESIZE_EXCEEDED:
      return kApiReadData;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_TOO_MANY_REDIRECTS:
      return kApiReceiveResponse;
    case CURLE_SEND_ERROR:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
      return kApiSendRequest;
    case CURLE_ABORTED_BY_CALLBACK:
      if (transfer.uploadFailed) return kApiWriteData;
      break;
    default:
      break;
  }
  // Time-outs and other failures are named by how far the request got.
  if (!transfer.connected) return code == CURLE_OPERATION_TIMEDOUT ? kApiConnect : kApiSendRequest;
  if (!transfer.replyStarted) return kApiReceiveResponse;
  return kApiReadData;
}

bool IsLeadingPartOf(const QByteArray& value, const char* full) {
  return value.size() <= qsizetype(qstrlen(full)) && qstrnicmp(value.constData(), full, value.size()) == 0;
}

// The first meta tag that names a charset behind "charset=". A tag whose value is quoted
// right behind the "=" names nothing, and the search goes on with the next tag.
QByteArray HtmlMetaCharset(const QByteArray& body) {
  qsizetype from = 0;
  for (;;) {
    const qsizetype meta = body.indexOf("<meta ", from);
    if (meta < 0) return {};
    const qsizetype charset = body.indexOf("charset=", meta + 6);
    if (charset < 0) return {};
    const qsizetype start = charset + 8;
    qsizetype end = start;
    while (end < body.size() && body[end] != '"' && body[end] != '\'' && body[end] != '\0') ++end;
    if (end > start) return body.mid(start, end - start);
    // Every tag before this "charset=" would find the same empty name.
    from = charset;
  }
}

// The encoding named in the XML declaration; nullopt when there is none.
std::optional<QByteArray> XmlEncoding(const QByteArray& body) {
  const qsizetype declaration = body.indexOf("<?xml ");
  if (declaration < 0) return std::nullopt;
  const qsizetype close = body.indexOf("?>", declaration + 6);
  if (close < 0) return std::nullopt;
  const qsizetype encoding = body.indexOf("encoding=\"", declaration + 6);
  if (encoding < 0 || encoding >= close) return std::nullopt;
  const qsizetype start = encoding + 10;
  qsizetype end = body.indexOf('"', start);
  if (end < 0) end = body.size();
  return body.mid(start, end - start);
}

template <typename Attempt>
auto WithRetries(int retries, Attempt&& attempt) {
  for (int i = 0;; ++i) {
    try {
      return attempt();
    } catch (const std::exception&) {
      if (i >= retries) throw;
    }
  }
}

QString PostHeaders(const QString& contentType) {
  if (contentType.isEmpty()) return DefaultFormHeaders;
  return DefaultHeaders + QStringLiteral("\r\nContent-Type: ") + contentType;
}

// One mutex for each kind of data a share hands between threads.
struct TShareLocks {
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes;
};

void LockShared(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  const int index = int(data);
  if (index >= 0 && index < CURL_LOCK_DATA_LAST)
    static_cast<TShareLocks*>(user)->mutexes[size_t(index)].lock();
}

void UnlockShared(CURL*, curl_lock_data data, void* user) {
  const int index = int(data);
  if (index >= 0 && index < CURL_LOCK_DATA_LAST)
    static_cast<TShareLocks*>(user)->mutexes[size_t(index)].unlock();
}

TCurlShare NewShare(TShareLocks& locks, bool cookies) {
  TCurlShare share(curl_share_init());
  if (!share) throw CurlError(kApiOpen, CURLE_OUT_OF_MEMORY);
  const auto check = [](CURLSHcode code) {
    if (code != CURLSHE_OK) {
      throw TWinHttpException(kApiOpen, CURLE_FAILED_INIT, QString::fromUtf8(curl_share_strerror(code)));
    }
  };
  check(curl_share_setopt(share.get(), CURLSHOPT_LOCKFUNC, LockShared));
  check(curl_share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, UnlockShared));
  check(curl_share_setopt(share.get(), CURLSHOPT_USERDATA, &locks));
  check(curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS));
  if (cookies) check(curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE));
  return share;
}

// One thread's easy handle for one session. The handle keeps its connections (and TLS
// sessions) open between the thread's requests; it is never used by two threads, so no
// connection is either. The thread frees it when it ends, the session when it goes first.
struct TEasySlot {
  std::mutex mutex;  // held while a request runs on the handle and while it is freed
  TCurlEasy easy;    // null once freed
  std::atomic<bool> closed{false};
  bool busy = false;          // touched by the owning thread only
  bool cookieEngine = false;  // the handle's cookie engine is on
  // How long each server ("host:port") keeps an idle connection, as its Keep-Alive said.
  QHash<QByteArray, int> keepAliveSeconds;

  void Close() {
    const std::lock_guard lock(mutex);
    easy.reset();
    closed = true;
  }
};

// The slots of the calling thread, one for each session it used; freed with the thread.
class TThreadSlots {
 public:
  TThreadSlots() = default;
  TThreadSlots(const TThreadSlots&) = delete;
  TThreadSlots& operator=(const TThreadSlots&) = delete;
  ~TThreadSlots() {
    for (const TEntry& entry : entries_) entry.slot->Close();
  }

  std::shared_ptr<TEasySlot> Find(quint64 session) {
    // Slots of sessions that are gone are dropped on the way.
    std::erase_if(entries_, [](const TEntry& entry) { return entry.slot->closed.load(); });
    for (const TEntry& entry : entries_) {
      if (entry.session == session) return entry.slot;
    }
    return nullptr;
  }
  void Add(quint64 session, std::shared_ptr<TEasySlot> slot) {
    entries_.push_back({session, std::move(slot)});
  }

 private:
  struct TEntry {
    quint64 session;
    std::shared_ptr<TEasySlot> slot;
  };
  std::vector<TEntry> entries_;
};

TThreadSlots& ThisThreadSlots() {
  thread_local TThreadSlots mine;
  return mine;
}

std::atomic<quint64> nextSessionId{1};

// The idle time a server allows, from "Keep-Alive: timeout=N, max=M"; 0 when not given.
int KeepAliveTimeout(const QList<THeader>& headers) {
  const QByteArray value = FirstHeader(headers, "Keep-Alive");
  for (const QByteArray& part : value.split(',')) {
    const QByteArray item = part.trimmed();
    if (item.startsWith("timeout=")) return std::max(0, item.mid(8).toInt());
  }
  return 0;
}

QByteArray DefaultCaFile() {
  TCurlEasy probe(curl_easy_init());
  char* path = nullptr;
  if (!probe || curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &path) != CURLE_OK || path == nullptr)
    return {};
  return QByteArray(path);
}

}  // namespace

// Cookies and DNS answers are shared by every request of the session. A request that must
// not see the cookies runs on a second share that holds the DNS cache only.
struct TWinHttpSession::TShared {
  TShareLocks cookieLocks;
  TShareLocks plainLocks;
  TCurlShare withCookies;
  TCurlShare withoutCookies;
  // Extra CA certificates together with the system bundle: a CA blob replaces curl's
  // default CA file, so both are handed over in one piece.
  QByteArray caBundle;
  // Set when the extra CA file could not be read: naming it to curl makes every secure
  // request fail with curl's own "bad CA file" error instead of silently trusting less.
  QByteArray unreadableCaFile;
  // The threads' handles for this session (see TEasySlot).
  const quint64 id = nextSessionId++;
  std::mutex slotsMutex;
  std::vector<std::shared_ptr<TEasySlot>> threadSlots;

  std::shared_ptr<TEasySlot> SlotOfThisThread() {
    TThreadSlots& mine = ThisThreadSlots();
    if (std::shared_ptr<TEasySlot> slot = mine.Find(id)) return slot;
    auto slot = std::make_shared<TEasySlot>();
    {
      const std::lock_guard lock(slotsMutex);
      std::erase_if(threadSlots, [](const std::shared_ptr<TEasySlot>& old) { return old->closed.load(); });
      threadSlots.push_back(slot);
    }
    mine.Add(id, slot);
    return slot;
  }
};

TWinHttpSession::TWinHttpSession(THttpSessionOptions options)
    : options_(std::move(options)), shared_(std::make_unique<TShared>()) {
  EnsureCurlGlobalInit();
  shared_->withCookies = NewShare(shared_->cookieLocks, true);
  shared_->withoutCookies = NewShare(shared_->plainLocks, false);
  if (!options_.CaFile.isEmpty()) {
    QFile extra(options_.CaFile);
    if (extra.open(QIODevice::ReadOnly)) {
      QFile system(QString::fromLocal8Bit(DefaultCaFile()));
      if (!system.fileName().isEmpty() && system.open(QIODevice::ReadOnly)) {
        shared_->caBundle = system.readAll() + '\n';
      }
      shared_->caBundle += extra.readAll();
    } else {
      shared_->unreadableCaFile = QFile::encodeName(options_.CaFile);
    }
  }
}

TWinHttpSession::~TWinHttpSession() {
  // The handles use the shares: they go first, also those of threads that still run.
  const std::lock_guard lock(shared_->slotsMutex);
  for (const std::shared_ptr<TEasySlot>& slot : shared_->threadSlots) slot->Close();
  shared_->threadSlots.clear();
}

THttpRequestInfo RequestForUrl(const QString& url, const QString& verb, const QString& referrer,
                               const QString& headers) {
  const TCrackedUrl parts = CrackUrl(url);
  THttpRequestInfo request;
  request.Scheme = parts.Scheme;
  request.Verb = verb;
  request.Host = parts.Host;
  request.Port = parts.Port;
  request.UserName = parts.UserName;
  request.Password = parts.Password;
  request.ObjectName = parts.ObjectName;
  request.Referrer = referrer;
  request.Headers = headers;
  return request;
}

void AbortAllTransfers() { g_transfersAborted.store(true, std::memory_order_release); }

void ResumeTransfersForTests() { g_transfersAborted.store(false, std::memory_order_release); }

THttpResponseInfo TWinHttpSession::Perform(const THttpRequestInfo& request, const TWriter& write) {
  if (g_transfersAborted.load(std::memory_order_acquire)) throw AbortedError(kApiSendRequest);
  const bool secure = request.Scheme == QLatin1String("https");
  const QString verb = request.Verb.isEmpty() ? QStringLiteral("GET") : request.Verb;

  TTransfer transfer;
  transfer.write = &write;
  transfer.progress = &request.Progress;
  transfer.limit = options_.MaxBodyBytes;
  transfer.decompress = request.Decompress;
  transfer.head = &request.Body;
  transfer.uploadSize = request.Body.size();
  if (request.BodyStream != nullptr) {
    QIODevice* stream = request.BodyStream;
    if (stream->isSequential()) {
      transfer.tailBytes = stream->readAll();
      transfer.uploadSize += transfer.tailBytes.size();
    } else {
      if (!stream->seek(0)) {
        throw TWinHttpException(
            kApiWriteData, CURLE_READ_ERROR,
            CurlText(CURLE_READ_ERROR, nullptr) + QStringLiteral(": the body stream cannot be rewound"));
      }
      transfer.tailStream = stream;
      transfer.uploadSize += stream->size();
    }
  }

  // The thread's own handle with its open connections; a request made from inside another
  // one's callback on the same thread gets a handle of its own.
  const std::shared_ptr<TEasySlot> slot = shared_->SlotOfThisThread();
  TCurlEasy ownEasy;
  std::unique_lock<std::mutex> slotLock;
  CURL* curl = nullptr;
  if (!slot->busy) {
    slotLock = std::unique_lock(slot->mutex);
    if (!slot->easy) slot->easy.reset(curl_easy_init());
    curl = slot->easy.get();
  }
  if (curl == nullptr) {
    ownEasy.reset(curl_easy_init());
    curl = ownEasy.get();
  }
  if (curl == nullptr) throw CurlError(kApiOpenRequest, CURLE_FAILED_INIT);
  // Nothing of this request stays on a kept handle: its options point into this frame.
  struct TRelease {
    TEasySlot* slot;
    CURL* curl;
    ~TRelease() {
      if (slot == nullptr) return;
      curl_easy_reset(curl);
      slot->busy = false;
    }
  } release{slotLock.owns_lock() ? slot.get() : nullptr, curl};
  if (release.slot != nullptr) slot->busy = true;
  const QByteArray hostKey = request.Host.toUtf8() + ':' + QByteArray::number(request.Port);
  const int keepAlive = release.slot != nullptr ? slot->keepAliveSeconds.value(hostKey) : 0;
  transfer.repeatable =
      (verb == QLatin1String("GET") || verb == QLatin1String("HEAD")) && transfer.uploadSize == 0;

  const auto set = [curl](CURLoption option, auto value) {
    const CURLcode code = curl_easy_setopt(curl, option, value);
    if (code != CURLE_OK) throw CurlError(kApiOpenRequest, code);
  };

  char errorBuffer[CURL_ERROR_SIZE] = {};
  const QByteArray url = RequestUrl(request, secure);
  set(CURLOPT_ERRORBUFFER, errorBuffer);
  set(CURLOPT_URL, url.constData());
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  // A secure request is never carried on in the clear.
  set(CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  // A connection idle for longer than its server keeps it might close just as a request goes
  // out: with a second's margin, it is not used again.
  if (keepAlive > 0) set(CURLOPT_MAXAGE_CONN, long(std::max(0, keepAlive - 2)));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_USERAGENT, kUserAgent);
  set(CURLOPT_PROXY, "");
  set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  if (request.FreshConnection) {
    // Closed after the reply as well, so that no idle connection keeps a server's worker.
    set(CURLOPT_FRESH_CONNECT, 1L);
    set(CURLOPT_FORBID_REUSE, 1L);
  }
  // The reply is inflated here, under the size limit, never by curl.
  set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  set(CURLOPT_SHARE, request.Cookies ? shared_->withCookies.get() : shared_->withoutCookies.get());
  // Switching the cookie engine on once is enough for a kept handle: curl keeps the switch
  // across resets, and every further switch would leave a list entry behind.
  if (request.Cookies && (release.slot == nullptr || !slot->cookieEngine)) {
    set(CURLOPT_COOKIEFILE, "");
    if (release.slot != nullptr) slot->cookieEngine = true;
  }
  set(CURLOPT_FOLLOWLOCATION, request.Redirects ? 1L : 0L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  curl_blob caBlob{const_cast<char*>(shared_->caBundle.constData()), size_t(shared_->caBundle.size()),
                   CURL_BLOB_NOCOPY};
  if (!shared_->unreadableCaFile.isEmpty()) {
    set(CURLOPT_CAINFO, shared_->unreadableCaFile.constData());
  } else if (!shared_->caBundle.isEmpty()) {
    set(CURLOPT_CAINFO_BLOB, &caBlob);
  }
  // Connecting (with the TLS handshake) has a fixed limit; the send and receive times bound
  // the silence while the request goes out and while the reply is awaited or read.
  set(CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  if (request.SendTimeoutMs > 0) transfer.sendTimeoutMs = request.SendTimeoutMs;
  if (request.ReceiveTimeoutMs > 0) transfer.receiveTimeoutMs = request.ReceiveTimeoutMs;
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, OnProgress);
  set(CURLOPT_XFERINFODATA, &transfer);
  set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options_.MaxBodyBytes));
  const QByteArray referrer = request.Referrer.toUtf8();
  if (!referrer.isEmpty()) set(CURLOPT_REFERER, referrer.constData());

  QByteArrayList lines = HeaderLines(request.Headers);
  TCurlSlist headers;
  const auto add = [&headers](const QByteArray& line) {
    if (!headers.Append(line)) throw CurlError(kApiOpenRequest, CURLE_OUT_OF_MEMORY);
  };
  for (const QByteArray& line : lines) add(line);
  if (request.NoCache) {
    add("Pragma: no-cache");
    if (!HasHeader(lines, "Cache-Control")) add("Cache-Control: no-cache");
  }
  // Only the caller's headers go out: no Accept or form Content-Type of curl's own, and
  // no "Expect: 100-continue" round trip before large bodies.
  if (!HasHeader(lines, "Accept")) add("Accept:");
  if (!HasHeader(lines, "Content-Type")) add("Content-Type:");
  add("Expect:");
  set(CURLOPT_HTTPHEADER, headers.get());

  set(CURLOPT_HEADERFUNCTION, OnHeader);
  set(CURLOPT_HEADERDATA, &transfer);
  set(CURLOPT_WRITEFUNCTION, OnBody);
  set(CURLOPT_WRITEDATA, &transfer);
  set(CURLOPT_PREREQFUNCTION, OnConnected);
  set(CURLOPT_PREREQDATA, &transfer);

  const QByteArray verbBytes = verb.toUtf8();
  QByteArray wholeBody;
  if (verb == QLatin1String("HEAD")) {
    set(CURLOPT_NOBODY, 1L);
  } else if (verb == QLatin1String("GET") && transfer.uploadSize == 0) {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    if (verb != QLatin1String("POST")) set(CURLOPT_CUSTOMREQUEST, verbBytes.constData());
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer.uploadSize));
    if (transfer.tailStream == nullptr) {
      // A body held in memory goes out together with the request's head: sent on its own,
      // it waits for the server's acknowledgement of the head on a kept connection.
      wholeBody = request.Body + transfer.tailBytes;
      transfer.bodyInMemory = true;
      set(CURLOPT_POSTFIELDS, wholeBody.constData());
    } else {
      set(CURLOPT_READFUNCTION, OnUpload);
      set(CURLOPT_READDATA, &transfer);
      set(CURLOPT_SEEKFUNCTION, OnUploadSeek);
      set(CURLOPT_SEEKDATA, &transfer);
    }
  }

  const CURLcode code = curl_easy_perform(curl);
  if (transfer.aborted) throw AbortedError(ApiOfError(CURLE_ABORTED_BY_CALLBACK, transfer));
  if (transfer.error) std::rethrow_exception(transfer.error);
  if (transfer.repeatRefused) {
    throw TWinHttpException(
        kApiReceiveResponse, CURLE_GOT_NOTHING,
        CurlText(CURLE_GOT_NOTHING,
                 "the connection closed before the reply; the request may have reached the "
                 "server and is not sent again"));
  }
  if (secure && code == CURLE_UNSUPPORTED_PROTOCOL && transfer.connected) {
    throw TWinHttpException(kApiReceiveResponse, code,
                            CurlText(code, "a secure request is not redirected to an address in the clear"));
  }
  if (code == CURLE_FILESIZE_EXCEEDED) throw LimitError(options_.MaxBodyBytes, false);
  if (transfer.timedOutAfterMs > 0) {
    const QString detail = QStringLiteral("nothing %1 for %2 ms")
                               .arg(transfer.replyStarted || transfer.uploaded >= transfer.uploadSize
                                        ? QStringLiteral("received")
                                        : QStringLiteral("sent"))
                               .arg(transfer.timedOutAfterMs);
    throw TWinHttpException(ApiOfError(CURLE_OPERATION_TIMEDOUT, transfer), CURLE_OPERATION_TIMEDOUT,
                            CurlText(CURLE_OPERATION_TIMEDOUT, detail.toUtf8().constData()));
  }
  if (code != CURLE_OK) throw CurlError(ApiOfError(code, transfer), code, errorBuffer);
  if (transfer.inflater) transfer.inflater->Finish();

  THttpResponseInfo response;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  response.StatusCode = int(status);
  response.ContentType = FirstHeader(transfer.headers, "Content-Type");
  response.ContentEncoding = FirstHeader(transfer.headers, "Content-Encoding");
  response.Location = QString::fromUtf8(FirstHeader(transfer.headers, "Location"));
  response.ContentLength = ContentLengthOf(transfer.headers);
  if (release.slot != nullptr) {
    if (const int seconds = KeepAliveTimeout(transfer.headers); seconds > 0)
      slot->keepAliveSeconds.insert(hostKey, seconds);
  }
  return response;
}

QByteArray TWinHttpSession::Execute(const THttpRequestInfo& request, QString* location,
                                    THttpResponseInfo* response) {
  QByteArray body;
  const THttpResponseInfo info =
      Perform(request, [&body](const char* data, qsizetype size) { body.append(data, size); });
  if (location != nullptr) *location = info.Location;
  if (response != nullptr) *response = info;
  return body;
}

void TWinHttpSession::ExecuteToStream(const THttpRequestInfo& request, QIODevice* stream, QString* location,
                                      THttpResponseInfo* response) {
  const THttpResponseInfo info = Perform(request, [stream](const char* data, qsizetype size) {
    qsizetype done = 0;
    while (done < size) {
      const qint64 written = stream->write(data + done, size - done);
      if (written <= 0) {
        throw TWinHttpException(
            kApiReadData, CURLE_WRITE_ERROR,
            CurlText(CURLE_WRITE_ERROR, nullptr) + QStringLiteral(": ") + stream->errorString());
      }
      done += written;
    }
  });
  if (location != nullptr) *location = info.Location;
  if (response != nullptr) *response = info;
}

QString TWinHttpSession::ExecuteText(const THttpRequestInfo& request, QString* location,
                                     THttpResponseInfo* response) {
  THttpResponseInfo info;
  const QByteArray body = Execute(request, location, &info);
  if (response != nullptr) *response = info;
  return DecodeReplyText(body, info.ContentType);
}

QString DecodeReplyText(const QByteArray& body, const QByteArray& contentType) {
  if (body.isEmpty()) return {};
  // A header longer than the reading buffer counts as missing, as does no header; both
  // leave an empty value, which the HTML rule below takes as a leading part of "text/html".
  const QByteArray type = contentType.size() > 1024 ? QByteArray() : contentType;
  int codePage = CP_SYSTEM;
  if (const qsizetype charset = type.indexOf("charset="); charset >= 0) {
    // Everything behind "charset=" is the name: a further parameter makes it unknown.
    codePage = CharsetToCodePage(type.mid(charset + 8));
  } else if (IsLeadingPartOf(type, "text/html")) {
    const QByteArray name = HtmlMetaCharset(body);
    if (!name.isEmpty()) codePage = CharsetToCodePage(name);
  } else if (IsLeadingPartOf(type, "text/xml") || IsLeadingPartOf(type, "application/xml")) {
    if (const std::optional<QByteArray> name = XmlEncoding(body)) codePage = CharsetToCodePage(*name);
  }
  return ToWide(body, codePage);
}

TCrackedUrl CrackUrl(const QString& url) {
  EnsureCurlGlobalInit();
  TCurlUrl handle(curl_url());
  if (!handle) throw CurlError(kApiCrackUrl, CURLE_OUT_OF_MEMORY);
  const auto fail = [](CURLUcode code) {
    return TWinHttpException(kApiCrackUrl, CURLE_URL_MALFORMAT,
                             CurlText(CURLE_URL_MALFORMAT, curl_url_strerror(code)));
  };
  const QByteArray bytes = url.toUtf8();
  // The path stays as written: no dot segments removed, nothing re-encoded.
  if (const CURLUcode code =
          curl_url_set(handle.get(), CURLUPART_URL, bytes.constData(), CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE);
      code != CURLUE_OK) {
    throw fail(code);
  }
  // A part that is absent comes back empty unless the URL cannot do without it.
  const auto part = [&handle, &fail](CURLUPart which, unsigned flags, bool required) {
    TCurlString text;
    const CURLUcode code = curl_url_get(handle.get(), which, text.out(), flags);
    if (code != CURLUE_OK && required) throw fail(code);
    return text.bytes();
  };

  TCrackedUrl cracked;
  const QByteArray scheme = part(CURLUPART_SCHEME, 0, true);
  if (scheme != "http" && scheme != "https") {
    throw TWinHttpException(
        kApiCrackUrl, CURLE_UNSUPPORTED_PROTOCOL,
        CurlText(CURLE_UNSUPPORTED_PROTOCOL, nullptr) + QStringLiteral(": ") + QString::fromUtf8(scheme));
  }
  cracked.Scheme = QString::fromUtf8(scheme);
  QByteArray host = part(CURLUPART_HOST, 0, true);
  if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
  cracked.Host = QString::fromUtf8(host);
  cracked.Port = quint16(part(CURLUPART_PORT, CURLU_DEFAULT_PORT, true).toUInt());
  cracked.UserName = QString::fromUtf8(part(CURLUPART_USER, 0, false));
  cracked.Password = QString::fromUtf8(part(CURLUPART_PASSWORD, 0, false));
  QByteArray object = part(CURLUPART_PATH, 0, true);
  if (object.isEmpty()) object = "/";
  TCurlString query;
  if (curl_url_get(handle.get(), CURLUPART_QUERY, query.out(), 0) == CURLUE_OK) object += '?' + query.bytes();
  cracked.ObjectName = QString::fromUtf8(object);
  return cracked;
}

QString TWinHttpSession::GetText(const QString& url, const QString& referrer, int retries) {
  const THttpRequestInfo request = RequestForUrl(url, QStringLiteral("GET"), referrer, DefaultHeaders);
  return WithRetries(retries, [&] { return ExecuteText(request); });
}

QString TWinHttpSession::GetTextNoRedirect(const QString& url, const QString& referrer, QString& location) {
  THttpRequestInfo request = RequestForUrl(url, QStringLiteral("GET"), referrer, DefaultHeaders);
  request.Redirects = false;
  return ExecuteText(request, &location);
}

QByteArray TWinHttpSession::GetBytes(const QString& url, const QString& referrer, int retries) {
  const THttpRequestInfo request = RequestForUrl(url, QStringLiteral("GET"), referrer, DefaultHeaders);
  return WithRetries(retries, [&] { return Execute(request); });
}

QByteArray TWinHttpSession::GetBytesNoRedirect(const QString& url, const QString& referrer,
                                               QString& location) {
  THttpRequestInfo request = RequestForUrl(url, QStringLiteral("GET"), referrer, DefaultHeaders);
  request.Redirects = false;
  return Execute(request, &location);
}

void TWinHttpSession::GetToStream(const QString& url, QIODevice* stream, const QString& referrer,
                                  int retries) {
  const THttpRequestInfo request = RequestForUrl(url, QStringLiteral("GET"), referrer, DefaultHeaders);
  const bool rewindable = !stream->isSequential();
  const qint64 start = rewindable ? stream->pos() : 0;
  int attempt = 0;
  WithRetries(retries, [&] {
    // A failed attempt may have written part of the body: the next one overwrites it.
    if (attempt++ > 0 && rewindable) stream->seek(start);
    ExecuteToStream(request, stream);
  });
}

void TWinHttpSession::GetToStreamNoRedirect(const QString& url, QIODevice* stream, QString& location,
                                            const QString& referrer) {
  THttpRequestInfo request = RequestForUrl(url, QStringLiteral("GET"), referrer, DefaultHeaders);
  request.Redirects = false;
  ExecuteToStream(request, stream, &location);
}

QString TWinHttpSession::PostText(const QString& url, const QString& referrer, const QString& contentType,
                                  const QByteArray& body, int retries) {
  THttpRequestInfo request = RequestForUrl(url, QStringLiteral("POST"), referrer, PostHeaders(contentType));
  request.Body = body;
  return WithRetries(retries, [&] { return ExecuteText(request); });
}

QString TWinHttpSession::PostText(const QString& url, const QString& referrer, const QString& contentType,
                                  QIODevice* bodyStream, int retries) {
  THttpRequestInfo request = RequestForUrl(url, QStringLiteral("POST"), referrer, PostHeaders(contentType));
  // Every attempt sends the body from its start: a stream that cannot go back is read once.
  if (bodyStream != nullptr && bodyStream->isSequential())
    request.Body = bodyStream->readAll();
  else
    request.BodyStream = bodyStream;
  return WithRetries(retries, [&] { return ExecuteText(request); });
}

QString TWinHttpSession::PostForm(const QString& url, const QString& referrer, const QString& contentType,
                                  const QByteArray& body) {
  return PostText(url, referrer, contentType, body);
}

QString TWinHttpSession::PostFormNoRedirect(const QString& url, const QString& referrer, QString& location,
                                            const QString& contentType, const QByteArray& body) {
  THttpRequestInfo request = RequestForUrl(url, QStringLiteral("POST"), referrer, PostHeaders(contentType));
  request.Body = body;
  request.Redirects = false;
  return ExecuteText(request, &location);
}

QString TWinHttpSession::PostMultipart(const QString& url, const QString& referrer, const QByteArray& charset,
                                       const QByteArrayList& fieldNames, const QByteArrayList& fieldValues,
                                       const QByteArrayList& fileFieldNames, const QByteArrayList& fileNames,
                                       const QByteArrayList& fileContentTypes,
                                       const QList<QIODevice*>& fileStreams) {
  const QByteArray boundary = NewMultipartBoundary();
  const TMultipartForm form{fieldNames, fieldValues,      fileFieldNames,
                            fileNames,  fileContentTypes, fileStreams};
  THttpRequestInfo request =
      RequestForUrl(url, QStringLiteral("POST"), referrer,
                    PostHeaders(QString::fromUtf8(MultipartContentType(charset, boundary))));
  request.Body = BuildMultipartBody(boundary, form);
  return ExecuteText(request);
}

}  // namespace lumora
