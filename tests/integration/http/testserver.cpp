/*
 * Loopback servers for the HTTP transport tests. TTestServer wraps an httplib server (plain or
 * TLS) on a background thread. TRawServer and TKeepAliveServer answer over raw sockets with a
 * fixed reply, and each reads requests with ReadRequest, which reads the head and then
 * Content-Length bytes of body. Each destructor first wakes the thread blocked on accept or
 * listen, then joins its threads, and closes descriptors only after that. UnusedPort binds a free
 * port and releases it.
 */
#include "testserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArrayList>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace lumora::test {

TTestServer::TTestServer() : server_(std::make_unique<httplib::Server>()) {}

// The certificate and key are loaded while the server is constructed; is_valid() reports whether
// that succeeded.
TTestServer::TTestServer(const QString& certFile, const QString& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.toLocal8Bit().constData(),
                                                   keyFile.toLocal8Bit().constData())),
      secure_(true) {
  if (!server_->is_valid()) throw std::runtime_error("the TLS server could not load its certificate");
}

// stop() ends the listen loop so the join below can return.
TTestServer::~TTestServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void TTestServer::Start() {
  // Port 0 semantics: the OS picks a free port, and the returned value is that port, or negative
  // when binding failed.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the test server could not bind");
  // The thread captures this, so the object must outlive it; the destructor joins it.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only works once the accept loop runs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every millisecond and gives up after ten seconds.
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("the test server did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

QString TTestServer::Url(const QString& path) const {
  return QStringLiteral("%1://127.0.0.1:%2%3").arg(secure_ ? "https" : "http").arg(port_).arg(path);
}

namespace {

// With sin_port left at zero the kernel picks the port; getsockname reads it back into *port.
int ListenOnLoopback(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// Reads one request: the head up to the blank line, then Content-Length bytes of body.
QByteArray ReadRequest(int fd) {
  QByteArray data;
  qsizetype wanted = -1;
  char buffer[4096];
  // wanted stays -1 until the blank line arrives. Example: with the head ending at offset 100 and
  // "Content-Length: 5", wanted = 100 + 4 + 5 = 109.
  while (wanted < 0 || data.size() < wanted) {
    const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    // On close or error, whatever has arrived is returned, possibly without a complete head.
    if (got <= 0) break;
    data.append(buffer, got);
    if (wanted < 0) {
      const qsizetype headEnd = data.indexOf("\r\n\r\n");
      if (headEnd < 0) continue;
      qsizetype bodyLength = 0;
      for (const QByteArray& line : data.left(headEnd).split('\n')) {
        // Header names are matched case-insensitively; mid(15) skips the 15 characters of
        // "content-length:". Without the header the body length is 0.
        if (line.toLower().startsWith("content-length:")) bodyLength = line.mid(15).trimmed().toLongLong();
      }
      wanted = headEnd + 4 + bodyLength;
    }
  }
  return data;
}

}  // namespace

// The listener is bound before the thread starts, so Url() is usable as soon as the constructor
// returns.
TRawServer::TRawServer(QByteArray reply) : reply_(std::move(reply)) {
  listener_ = ListenOnLoopback(&port_);
  thread_ = std::thread([this] { Serve(); });
}

// The shutdown makes the blocked accept fail, so Serve returns and the join completes; the
// descriptor is closed only after the join.
TRawServer::~TRawServer() {
  ::shutdown(listener_, SHUT_RDWR);  // wakes the accept below
  thread_.join();
  ::close(listener_);
}

// Serves one connection at a time: it reads a whole request, records it, sends the full reply,
// then closes.
void TRawServer::Serve() {
  for (;;) {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    const QByteArray request = ReadRequest(client);
    {
      const std::lock_guard lock(mutex_);
      lastRequest_ = request;
    }
    qsizetype sent = 0;
    while (sent < reply_.size()) {
      // MSG_NOSIGNAL keeps a client that has already gone away from raising SIGPIPE; a failed send
      // just stops the reply.
      const ssize_t n = ::send(client, reply_.constData() + sent, size_t(reply_.size() - sent), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
    ::close(client);
  }
}

QString TRawServer::Url(const QString& path) const {
  return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

QByteArray TRawServer::LastRequest() const {
  const std::lock_guard lock(mutex_);
  return lastRequest_;
}

// Returns an empty array when the last request has no blank line.
QByteArray TRawServer::LastBody() const {
  const QByteArray request = LastRequest();
  const qsizetype headEnd = request.indexOf("\r\n\r\n");
  return headEnd < 0 ? QByteArray() : request.mid(headEnd + 4);
}

TKeepAliveServer::TKeepAliveServer(QByteArray reply, int repliesPerConnection)
    : reply_(std::move(reply)), repliesPerConnection_(repliesPerConnection) {
  listener_ = ListenOnLoopback(&port_);
  thread_ = std::thread([this] { Serve(); });
}

// The accept thread is stopped first so sockets_ and threads_ stop growing. Shutting down the
// client sockets wakes readers blocked in recv, and descriptors are closed only after every thread
// has joined, so no thread uses a closed or reused number.
TKeepAliveServer::~TKeepAliveServer() {
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  {
    const std::lock_guard lock(mutex_);
    for (const int fd : sockets_) ::shutdown(fd, SHUT_RDWR);  // wakes the readers
  }
  for (std::thread& thread : threads_) thread.join();
  for (const int fd : sockets_) ::close(fd);
  ::close(listener_);
}

void TKeepAliveServer::Serve() {
  for (;;) {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    // The lock is held while the lists grow, so the destructor sees sockets_ and threads_ in step.
    const std::lock_guard lock(mutex_);
    ++connections_;
    ++open_;
    sockets_.push_back(client);
    threads_.emplace_back([this, client] { ServeConnection(client); });
  }
}

// With repliesPerConnection 2, requests one and two are answered, and the third is read and
// counted in requests_ but gets no reply before the connection shuts down.
void TKeepAliveServer::ServeConnection(int fd) {
  for (int answered = 0;;) {
    const QByteArray request = ReadRequest(fd);
    if (request.indexOf("\r\n\r\n") < 0) break;  // the client closed the connection
    {
      const std::lock_guard lock(mutex_);
      ++requests_;
    }
    if (repliesPerConnection_ > 0 && answered == repliesPerConnection_) break;
    qsizetype sent = 0;
    while (sent < reply_.size()) {
      const ssize_t n = ::send(fd, reply_.constData() + sent, size_t(reply_.size() - sent), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
    ++answered;
  }
  // Only shutdown here; the descriptor stays in sockets_ and is closed by the destructor.
  const std::lock_guard lock(mutex_);
  ::shutdown(fd, SHUT_RDWR);
  --open_;
}

QString TKeepAliveServer::Url(const QString& path) const {
  return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

int TKeepAliveServer::Connections() const {
  const std::lock_guard lock(mutex_);
  return connections_;
}

int TKeepAliveServer::Requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

int TKeepAliveServer::OpenConnections() const {
  const std::lock_guard lock(mutex_);
  return open_;
}

// Polls every 5 ms until the count matches or two seconds pass.
bool TKeepAliveServer::WaitForOpenConnections(int count) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (OpenConnections() != count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The socket is closed at once, so the port stays free only until something else binds it.
int UnusedPort() {
  int port = 0;
  ::close(ListenOnLoopback(&port));
  return port;
}

}  // namespace lumora::test
