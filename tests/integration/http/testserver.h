#pragma once

// An in-process HTTP(S) server for the transport tests: bound to 127.0.0.1 on a free port,
// serving on its own thread until the object goes away.

#include <httplib.h>

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora::test {

class TTestServer {
 public:
  // Plain HTTP.
  TTestServer();
  // HTTPS with the given PEM certificate chain and key.
  TTestServer(const QString& certFile, const QString& keyFile);
  ~TTestServer();
  TTestServer(const TTestServer&) = delete;
  TTestServer& operator=(const TTestServer&) = delete;

  httplib::Server& Routes() { return *server_; }
  // Starts serving; register the routes first.
  void Start();
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" + path (https for the secure server).
  QString Url(const QString& path) const;

 private:
  std::unique_ptr<httplib::Server> server_;
  bool secure_ = false;
  int port_ = 0;
  std::thread thread_;
};

// A bare socket server for what a real HTTP server will not do: it keeps each request as
// received, byte for byte, and answers every connection with the same raw bytes (possibly
// nothing at all) before closing it.
class TRawServer {
 public:
  explicit TRawServer(QByteArray reply);
  ~TRawServer();
  TRawServer(const TRawServer&) = delete;
  TRawServer& operator=(const TRawServer&) = delete;

  QString Url(const QString& path) const;
  // Head and body of the last complete request.
  QByteArray LastRequest() const;
  // The body of the last request (everything after the blank line).
  QByteArray LastBody() const;

 private:
  void Serve();

  QByteArray reply_;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  QByteArray lastRequest_;
  std::thread thread_;
};

// A bare socket server that keeps connections open: every request gets the same raw reply
// (which must carry its Content-Length), and the connection stays for the next one. After
// `repliesPerConnection` replies (0: no limit) a connection reads one more request and then
// closes without a word, as a server that gives up on an idle connection just as a request
// comes in. Each connection is served on a thread of its own.
class TKeepAliveServer {
 public:
  TKeepAliveServer(QByteArray reply, int repliesPerConnection);
  ~TKeepAliveServer();
  TKeepAliveServer(const TKeepAliveServer&) = delete;
  TKeepAliveServer& operator=(const TKeepAliveServer&) = delete;

  QString Url(const QString& path) const;
  int Connections() const;      // accepted so far
  int Requests() const;         // read so far, answered or not
  int OpenConnections() const;  // accepted and not yet closed by either side
  // Waits up to two seconds for OpenConnections() to reach `count`.
  bool WaitForOpenConnections(int count) const;

 private:
  void Serve();
  void ServeConnection(int fd);

  QByteArray reply_;
  int repliesPerConnection_;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  int connections_ = 0;
  int requests_ = 0;
  int open_ = 0;
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
  std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
int UnusedPort();

}  // namespace lumora::test
