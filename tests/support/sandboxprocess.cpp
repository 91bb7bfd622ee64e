/*
 * Starts a lumora-sandbox child and talks to it over plain loopback HTTP. start finds the program,
 * launches it with its data folder and client config, and reads its first stdout line, which
 * carries the two platform ports and the admin port. Those ports stay 0 until that line has been
 * parsed. The admin calls and requestCount all go through LoopbackRequest to the admin port, which
 * sends one request per connection and reads the reply to end of stream.
 */
#include "support/sandboxprocess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "support/testmain.h"

namespace lumora::test {

namespace {

// Owns one TCP socket descriptor and closes it on destruction; it is opened close-on-exec so that
// children started later do not inherit it. It cannot be copied, so the descriptor is never closed
// twice.
class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reads errno at the moment it is called, so it must follow the failing call directly.
QString SystemError(const char* what) {
  return QString::fromLatin1(what) + u": " + QString::fromLocal8Bit(std::strerror(errno));
}

// Only 'b' maps to the second port; 'a' and any other character map to the first.
int HostIndex(char host) { return host == 'b' ? 1 : 0; }

}  // namespace

// When BuildDir() is empty, climbs from the executable's folder towards the root; cdUp fails at
// the root, which ends the loop. Gives an empty string unless the resulting file is executable.
QString SandboxProgram() {
  QString buildDir = BuildDir();
  if (buildDir.isEmpty()) {
    // Test executables live inside the build tree, whose top holds CMakeCache.txt.
    QDir dir(QCoreApplication::applicationDirPath());
    do {
      if (dir.exists(QStringLiteral("CMakeCache.txt"))) {
        buildDir = dir.path();
        break;
      }
    } while (dir.cdUp());
  }
  if (buildDir.isEmpty()) return {};
  const QString program = buildDir + QStringLiteral("/sandbox/lumora-sandbox");
  return QFileInfo(program).isExecutable() ? program : QString();
}

// Splitting on '\n' leaves a '\r' at the end of each line, and trimmed() removes it:
// "Content-Length: 12\r" gives "12". A line without a colon, or one that starts with a colon, is
// skipped.
QByteArray LoopbackReply::header(const QByteArray& name) const {
  for (const QByteArray& line : headers.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
      return line.mid(colon + 1).trimmed();
  }
  return {};
}

LoopbackReply LoopbackRequest(quint16 port, const QByteArray& method, const QByteArray& target,
                              const QByteArray& body, const QByteArray& contentType, int timeoutMs) {
  LoopbackReply reply;
  Socket socket;
  if (socket.fd() < 0) {
    reply.error = SystemError("socket");
    return reply;
  }
  // The timeouts apply to each send and recv call, not to the whole request: 2500 ms becomes {2,
  // 500000}.
  timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    reply.error = SystemError("connect");
    return reply;
  }

  // "Connection: close" makes the server end the stream, so the reply is read until end of file
  // rather than being framed by its length.
  QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                       "\r\nConnection: close\r\n";
  // Only a POST gets a body and the two content headers; any other method is sent without a body.
  if (method == "POST") {
    request +=
        "Content-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
  }
  request += "\r\n";
  if (method == "POST") request += body;
  // Repeats until every byte is out, because send may write only part of the buffer. MSG_NOSIGNAL
  // turns a closed peer into an error instead of a SIGPIPE that would end the test process. A
  // timeout also counts as failure here.
  for (qsizetype sent = 0; sent < request.size();) {
    const ssize_t n = ::send(socket.fd(), request.constData() + sent,
                             static_cast<size_t>(request.size() - sent), MSG_NOSIGNAL);
    if (n <= 0) {
      reply.error = SystemError("send");
      return reply;
    }
    sent += n;
  }

  QByteArray received;
  char buffer[16384];
  // EINTR is retried. ECONNRESET is treated as the end, keeping whatever already arrived. Any
  // other error, including a receive timeout, loses the reply.
  for (;;) {
    const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != ECONNRESET) {
        reply.error = SystemError("recv");
        return reply;
      }
      break;
    }
    received.append(buffer, n);
  }

  // Since headerEnd was found, lineEnd is found too and never lies past it.
  const qsizetype headerEnd = received.indexOf("\r\n\r\n");
  const qsizetype lineEnd = received.indexOf("\r\n");
  if (headerEnd < 0 || !received.startsWith("HTTP/1.")) {
    reply.error = received.isEmpty()
                      ? QStringLiteral("the connection ended without a reply")
                      : QStringLiteral("not an HTTP reply: ") + QString::fromLatin1(received.left(200));
    return reply;
  }
  // "HTTP/1.1 200 OK" splits into three parts, and part 1 gives 200; a status line without a space
  // gives 0.
  const QList<QByteArray> statusLine = received.left(lineEnd).split(' ');
  reply.status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
  reply.headers = received.mid(lineEnd + 2, headerEnd - lineEnd - 2);
  reply.body = received.mid(headerEnd + 4);
  bool hasLength = false;
  // A body that differs from its Content-Length leaves received false, even though status and
  // headers are filled in. Without that header, whatever arrived is accepted.
  const qsizetype length = reply.header("Content-Length").toLongLong(&hasLength);
  if (hasLength && reply.body.size() != length) {
    reply.error = QStringLiteral("the body was cut short");
    return reply;
  }
  reply.received = true;
  return reply;
}

// The death signal is set in the child between fork and exec, so the kernel sends it SIGTERM when
// the test process dies.
SandboxProcess::SandboxProcess() {
#ifdef __linux__
  // A test process that dies must not leave its sandbox behind.
  process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
}

SandboxProcess::~SandboxProcess() { stop(); }

QString SandboxProcess::dataDir() const { return dir_.file(QStringLiteral("data")); }

QString SandboxProcess::homeDir() const { return dir_.file(QStringLiteral("home")); }

QString SandboxProcess::configFile() const { return homeDir() + QStringLiteral("/config.ini"); }

QByteArray SandboxProcess::log() const {
  QFile file(dir_.file(QStringLiteral("sandbox.log")));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ports are cleared first, so a failed start leaves every port at 0.
bool SandboxProcess::start(const QStringList& extraArgs) {
  stop();
  error_.clear();
  platformPorts_[0] = platformPorts_[1] = adminPort_ = 0;

  const QString program = SandboxProgram();
  if (program.isEmpty()) {
    error_ = QStringLiteral("lumora-sandbox not found: set LUMORA_BUILD_DIR to the build folder");
    return false;
  }
  process_.setProgram(program);
  process_.setArguments(
      QStringList{QStringLiteral("--data"), dataDir(), QStringLiteral("--client-config"), configFile()} +
      extraArgs);
  // The sandbox's stderr goes to a file: a pipe nobody reads could fill up and stall it.
  process_.setStandardErrorFile(dir_.file(QStringLiteral("sandbox.log")), QIODevice::Append);
  process_.setReadChannel(QProcess::StandardOutput);
  process_.start();
  if (!process_.waitForStarted(10000)) {
    error_ = QStringLiteral("cannot start ") + program + u": " + process_.errorString();
    return false;
  }

  // Only this exact line is accepted; the trailing \s* absorbs the line end.
  static const QRegularExpression ready(QStringLiteral(
      R"(^lumora-sandbox ready platform-a=127\.0\.0\.1:(\d+) platform-b=127\.0\.0\.1:(\d+) admin=127\.0\.0\.1:(\d+)\s*$)"));
  // One 20 s deadline covers the whole wait. When the child exits, the deadline passes or a read
  // wait fails, a last canReadLine check keeps a line that arrived together with that event.
  const QDeadlineTimer deadline(20000);
  while (!process_.canReadLine()) {
    if (process_.state() != QProcess::Running || deadline.hasExpired() ||
        !process_.waitForReadyRead(int(deadline.remainingTime()))) {
      if (process_.canReadLine()) break;
      error_ = QStringLiteral("the sandbox did not become ready; its log:\n") + QString::fromUtf8(log());
      stop();
      return false;
    }
  }
  const QString line = QString::fromUtf8(process_.readLine());
  const QRegularExpressionMatch match = ready.match(line);
  if (!match.hasMatch()) {
    error_ = QStringLiteral("unexpected first line: ") + line + QStringLiteral("\nlog:\n") +
             QString::fromUtf8(log());
    stop();
    return false;
  }
  platformPorts_[0] = match.captured(1).toUShort();
  platformPorts_[1] = match.captured(2).toUShort();
  adminPort_ = match.captured(3).toUShort();
  return true;
}

// When the child is not running, this returns the status of its last run without touching it.
// Otherwise it sends SIGTERM, allows 15 s, then SIGKILL with 5 s more, and reports -1 in that
// case.
int SandboxProcess::stop() {
  if (process_.state() == QProcess::NotRunning)
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  process_.terminate();
  if (!process_.waitForFinished(15000)) {
    process_.kill();
    process_.waitForFinished(5000);
    return -1;
  }
  return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

bool SandboxProcess::isRunning() const { return process_.state() == QProcess::Running; }

quint16 SandboxProcess::platformPort(char host) const { return platformPorts_[HostIndex(host)]; }

QString SandboxProcess::serverList() const {
  return QStringLiteral("127.0.0.1:%1,127.0.0.1:%2").arg(platformPorts_[0]).arg(platformPorts_[1]);
}

// Sends a POST with an empty body; true only when a complete reply with status 200 came back.
bool SandboxProcess::postAdmin(const QByteArray& target) const {
  const LoopbackReply reply = LoopbackRequest(adminPort_, "POST", target);
  return reply.received && reply.status == 200;
}

// Neither the host nor the mode is percent-encoded: ('a', "drop") gives
// "/admin/fault?host=a&mode=drop".
bool SandboxProcess::setFault(char host, const QByteArray& mode) {
  return postAdmin("/admin/fault?host=" + QByteArray(1, host) + "&mode=" + mode);
}

bool SandboxProcess::setLatency(char host, int ms) {
  return postAdmin("/admin/fault?host=" + QByteArray(1, host) + "&latency_ms=" + QByteArray::number(ms));
}

bool SandboxProcess::refusePath(const QByteArray& path, bool on) {
  return postAdmin("/admin/refuse?path=" + path + "&on=" + (on ? "1" : "0"));
}

// Fetches the stats anew on each call and takes the first line that starts with the host letter
// and a space. From "a requests=17", 17 is returned. It gives -1 when no such line has a requests=
// field.
qint64 SandboxProcess::requestCount(char host) const {
  const LoopbackReply reply = LoopbackRequest(adminPort_, "GET", "/admin/stats");
  if (!reply.received || reply.status != 200) return -1;
  for (const QByteArray& line : reply.body.split('\n')) {
    if (line.size() < 2 || line[0] != host || line[1] != ' ') continue;
    static const QRegularExpression count(QStringLiteral(R"(\brequests=(\d+)\b)"));
    const QRegularExpressionMatch match = count.match(QString::fromLatin1(line));
    if (match.hasMatch()) return match.captured(1).toLongLong();
  }
  return -1;
}

}  // namespace lumora::test
