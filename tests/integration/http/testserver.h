#pragma once

// An in-process HTTP(S) server for the transport tests: bound to 127.0.0.1 on a free port,
// serving on its own thread until the object goes away.

#include <httplib.h>

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <thread>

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

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
int UnusedPort();

}  // namespace lumora::test
