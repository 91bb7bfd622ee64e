#pragma once

// A lumora-sandbox child process for integration tests: started on free loopback ports with
// a data folder of its own and a client config.ini in a fresh home folder, stopped with
// SIGTERM when the object goes away. Many tests may run at once (ctest -j): nothing is
// shared between two instances.
//
//   lumora::test::SandboxProcess sandbox;
//   ASSERT_TRUE(sandbox.start()) << sandbox.errorText().toStdString();
//   qputenv("LUMORA_HOME", sandbox.homeDir().toLocal8Bit());
//   sandbox.setFault('a', "html");

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/tempdir.h"

namespace lumora::test {

// A reply read over a plain loopback connection.
struct LoopbackReply {
  bool received = false;  // a status line arrived; false when the connection failed or ended first
  int status = 0;
  QByteArray headers;  // the header lines as received, without the status line
  QByteArray body;
  QString error;  // why nothing was received

  // The first header of that name (compared without case), trimmed; empty when absent.
  QByteArray header(const QByteArray& name) const;
};

// One HTTP/1.1 request to 127.0.0.1:port with "Connection: close". A POST carries the body
// with its Content-Length and the content type given. Gives up after timeoutMs.
LoopbackReply LoopbackRequest(
    quint16 port, const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
    const QByteArray& contentType = "application/x-www-form-urlencoded; charset=UTF-8",
    int timeoutMs = 30000);

// The built lumora-sandbox: LUMORA_BUILD_DIR + "/sandbox/lumora-sandbox", or, without that
// variable, the same under the build tree that holds the running test. Empty when not found.
QString SandboxProgram();

class SandboxProcess {
 public:
  SandboxProcess();
  ~SandboxProcess();
  SandboxProcess(const SandboxProcess&) = delete;
  SandboxProcess& operator=(const SandboxProcess&) = delete;

  // Starts the sandbox (LUMORA_BUILD_DIR + "/sandbox/lumora-sandbox") with --data, --client-config
  // and the extra arguments, and waits up to 20 s for its ready line. A running sandbox is
  // stopped first; the data folder stays, so a second start sees the state of the first.
  // False with errorText() when it did not become ready.
  bool start(const QStringList& extraArgs = {});
  // SIGTERM, then waits; the exit code, or -1 when it crashed or had to be killed.
  int stop();
  bool isRunning() const;
  QString errorText() const { return error_; }

  // Ports of the platform hosts ('a' or 'b') and of the admin listener.
  quint16 platformPort(char host) const;
  quint16 adminPort() const { return adminPort_; }
  // "127.0.0.1:PORTA,127.0.0.1:PORTB", as in the config's ServerList.
  QString serverList() const;

  QString dataDir() const;
  // The home folder for LUMORA_HOME, holding config.ini.
  QString homeDir() const;
  QString configFile() const;
  // What the sandbox wrote to stderr.
  QByteArray log() const;

  // Switch a platform host's faults through the admin listener; false when refused.
  bool setFault(char host, const QByteArray& mode);  // "none", "drop" or "html"
  bool setLatency(char host, int ms);
  // While on, the platform refuses every call of the path ("/kd/shop_seller_edit") with its
  // failure reply, on both hosts.
  bool refusePath(const QByteArray& path, bool on);
  // Requests the host has received so far; -1 when the admin listener did not answer.
  qint64 requestCount(char host) const;

 private:
  bool postAdmin(const QByteArray& target) const;

  TempDir dir_;
  QProcess process_;
  quint16 platformPorts_[2] = {0, 0};
  quint16 adminPort_ = 0;
  QString error_;
};

}  // namespace lumora::test
