// The platform client against lumora-sandbox: signing, sign-in, failover and statistics,
// the time-out reply, logs without passwords, many threads at once, the main-thread wait.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "common/http/exceptions.h"
#include "common/log/platformlog.h"
#include "common/platform/accountcalls.h"
#include "common/platform/envelope.h"
#include "common/platform/platformclient.h"
#include "common/platform/userinfo.h"
#include "common/text/tags.h"
#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"
#include "support/tempdir.h"

namespace lumora {
namespace {

// This is the demo dealer account that the sandbox accepts with kPassword.
const QByteArray kDealer = "dealer@example.com";
const QByteArray kPassword = "demo1234";

class PlatformTest : public testing::Test {
 protected:
  // SetUp clears faults and latency on both hosts because the sandbox is shared and earlier tests
  // leave them set. hosts_ and client_ are new for each test, so the host statistics start at
  // zero.
  void SetUp() override {
    sandbox_ = test::SharedSandbox::Get();
    ASSERT_TRUE(sandbox_) << test::SharedSandbox::StartError().toStdString();
    for (char host : {'a', 'b'}) {
      ASSERT_TRUE(sandbox_->setFault(host, "none"));
      ASSERT_TRUE(sandbox_->setLatency(host, 0));
    }
    // Host a first in the list, as the sandbox's ServerList has it: with fresh statistics
    // host b is tried first.
    hosts_.AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('a'));
    // Index 0 is host a and index 1 is host b, and StatsOf depends on this order.
    hosts_.AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('b'));
    // client_ is declared after hosts_, so it is destroyed first. The tests read the statistics
    // back from hosts_ after the client has used it.
    client_ = std::make_unique<TPlatformClient>(hosts_);
    // Logging is off by default. Only LogsNeverHoldThePassword switches it on, using its own
    // files.
    SetRequestLogEnabled(false);
    SetErrorLogEnabled(false);
  }

  THostStats StatsOf(char host) const { return hosts_.Hosts()[host == 'a' ? 0 : 1]->Stats(); }

  // A signed call that needs no account and always answers with the service's envelope.
  QString ProductTypes(TPlatformClient& client) {
    return client.CallPlatform(QStringLiteral("/kd/product_type"), "40", "sign", {}, {"username"}, {kDealer});
  }

  static test::SandboxProcess* sandbox_;
  THostList hosts_;
  std::unique_ptr<TPlatformClient> client_;
};

test::SandboxProcess* PlatformTest::sandbox_ = nullptr;

TEST_F(PlatformTest, SignInFillsTheLoginFields) {
  TUserInfo user;
  QString message;
  // On success Login fills `user` from the reply. On failure it puts the platform's text into
  // `message`.
  ASSERT_TRUE(Login(*client_, "1.09", kDealer, kPassword, message, user)) << message.toStdString();
  EXPECT_EQ(user.UserName, kDealer);
  // The user keeps the password's digest, not the password itself.
  EXPECT_EQ(user.PassDigest, PasswordDigest(kPassword));
  EXPECT_EQ(user.CurrentIp, QByteArray("127.0.0.1"));
  EXPECT_EQ(user.SafeCard, QByteArray("N"));
  EXPECT_FALSE(user.LastLoginTime.isEmpty());
  EXPECT_GT(user.LoginCount, 0);
  // The count is saved so the next sign-in can be checked against it plus one.
  const int count = user.LoginCount;

  // The platform counts sign-ins; a second one reports one more.
  TUserInfo again;
  ASSERT_TRUE(Login(*client_, "1.09", kDealer, kPassword, message, again));
  EXPECT_EQ(again.LoginCount, count + 1);
}

TEST_F(PlatformTest, PostedSignInIsSignedAlike) {
  const QString reply = client_->CallPlatform(
      QStringLiteral("/es/login"), "40", "signpass", PasswordDigest(kPassword),
      {"username", "password2", "clientver"}, {kDealer, PasswordTransform(kPassword), "1.09"}, true);
  EXPECT_TRUE(reply.contains(QLatin1String("<status>1</status>"))) << reply.toStdString();
}

TEST_F(PlatformTest, RefusedSignInKeepsTheUserAndGivesTheTips) {
  struct Case {
    const char* name;
    QByteArray account;
    QByteArray password;
  };
  const Case cases[] = {
      {"wrong password", kDealer, "wrong-pass1"},
      {"unknown account", "nobody@example.com", kPassword},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TUserInfo user;
    // The fields are filled in beforehand to show that a refused sign-in leaves them untouched and
    // does not set PassDigest.
    user.UserName = "before";
    user.LoginCount = 42;
    QString message;
    EXPECT_FALSE(Login(*client_, "1.09", c.account, c.password, message, user));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(user.UserName, QByteArray("before"));
    EXPECT_EQ(user.LoginCount, 42);
    EXPECT_TRUE(user.PassDigest.isEmpty());
  }
}

TEST_F(PlatformTest, TamperedSignatureIsRefused) {
  // This builds the same query that CallPlatform would send, using the client's clock for the
  // timestamp, so it can be changed before sending.
  const TPlatformQuery signed_ =
      BuildPlatformQuery(QStringLiteral("/es/login"), "40", "signpass", PasswordDigest(kPassword),
                         {"username", "password2", "clientver"},
                         {kDealer, PasswordTransform(kPassword), "1.09"}, client_->Clock().Timestamp());
  // As signed, the platform takes it: the refusal below is the tampering's doing.
  const QString good = client_->SendPlatformRequest(false, QStringLiteral("/es/login"), signed_.Query);
  ASSERT_TRUE(good.contains(QLatin1String("<status>1</status>"))) << good.toStdString();

  QByteArray tampered = signed_.Query;
  // Changing a signed value breaks the signature. The platform still answers with its envelope and
  // tips, not with a network error.
  tampered.replace("clientver=1.09", "clientver=1.10");
  const QString reply = client_->SendPlatformRequest(false, QStringLiteral("/es/login"), tampered);
  EXPECT_TRUE(IsPlatformReply(reply)) << reply.toStdString();
  EXPECT_FALSE(reply.contains(QLatin1String("<status>1</status>")));
  EXPECT_FALSE(TagText(reply, "<tips>", "</tips>").isEmpty());
}

TEST_F(PlatformTest, NetworkErrorMovesOnToTheNextHost) {
  // With fresh statistics host b is tried first. Its dropped connection moves the call on to host
  // a, which leaves b with one failure and a with one success.
  ASSERT_TRUE(sandbox_->setFault('b', "drop"));
  TUserInfo user;
  QString message;
  ASSERT_TRUE(Login(*client_, "1.09", kDealer, kPassword, message, user)) << message.toStdString();
  const THostStats b = StatsOf('b');
  EXPECT_TRUE(b.Failed);
  EXPECT_EQ(b.FailCount, 1);
  EXPECT_EQ(b.OkCount, 0);
  const THostStats a = StatsOf('a');
  EXPECT_EQ(a.OkCount, 1);
  EXPECT_FALSE(a.Failed);
  // The web pages go to the host that answered.
  EXPECT_EQ(client_->BestHost(), QStringLiteral("127.0.0.1:%1").arg(sandbox_->platformPort('a')));
}

// When both hosts drop, each is tried once, and the last network error is raised to the caller.
TEST_F(PlatformTest, EveryHostDownRaisesTheLastError) {
  ASSERT_TRUE(sandbox_->setFault('a', "drop"));
  ASSERT_TRUE(sandbox_->setFault('b', "drop"));
  EXPECT_THROW(ProductTypes(*client_), TWinHttpException);
  EXPECT_EQ(StatsOf('a').FailCount, 1);
  EXPECT_EQ(StatsOf('b').FailCount, 1);
}

// A call that moves money is not sent again elsewhere once it may have reached a host: the
// dropped connection at host b (tried first) is raised, and host a never sees the request.
TEST_F(PlatformTest, AMoneyCallGoesToNoSecondHostOnceItMayHaveArrived) {
  ASSERT_TRUE(sandbox_->setFault('b', "drop"));
  const qint64 aBefore = sandbox_->requestCount('a');
  const qint64 bBefore = sandbox_->requestCount('b');
  // CallPlatformOnce raises the dropped connection instead of trying host a.
  EXPECT_THROW(client_->CallPlatformOnce(QStringLiteral("/kd/product_type"), "40", "sign", {}, {"username"},
                                         {kDealer}),
               TWinHttpException);
  EXPECT_EQ(sandbox_->requestCount('b'), bBefore + 1);
  EXPECT_EQ(sandbox_->requestCount('a'), aBefore);
  EXPECT_TRUE(StatsOf('b').Failed);
}

// A host that cannot be reached at all never saw the request: the next host gets it.
TEST_F(PlatformTest, AMoneyCallMovesOnFromAHostThatCannotBeReached) {
  // This binds port 0 to get a free loopback port, then closes the socket, so connecting to that
  // port is refused.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(listener);  // nobody listens on the port now
  THostList hosts;
  hosts.AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('a'));
  // The unreachable port is added second, so it is tried first. A refused connection means no
  // request arrived, so host a still gets it.
  hosts.AddHost(QStringLiteral("127.0.0.1"), ntohs(address.sin_port));
  TPlatformClient client(hosts);
  const qint64 aBefore = sandbox_->requestCount('a');
  const QString reply =
      client.CallPlatformOnce(QStringLiteral("/kd/product_type"), "40", "sign", {}, {"username"}, {kDealer});
  // The service's own answer (it wants a "do" this call does not give), from host a.
  EXPECT_TRUE(IsPlatformReply(reply)) << reply.toStdString();
  // The answer must come from the service, not be the reply the client puts in place of a bad
  // page.
  EXPECT_NE(reply, PlatformTimeoutReply);
  EXPECT_EQ(sandbox_->requestCount('a'), aBefore + 1);
  // Index 1 is the unreachable host.
  EXPECT_TRUE(hosts.Hosts()[1]->Stats().Failed);
}

TEST_F(PlatformTest, HtmlPageBecomesTheTimeoutReplyAndTheOtherHostGoesFirst) {
  // Host b answers with an HTML page. The client replaces it with PlatformTimeoutReply and marks b
  // as failed, but does not move on to host a.
  ASSERT_TRUE(sandbox_->setFault('b', "html"));
  const qint64 aBefore = sandbox_->requestCount('a');
  const QString reply = ProductTypes(*client_);
  EXPECT_EQ(reply, PlatformTimeoutReply);
  EXPECT_EQ(TagText(reply, "<tips>", "</tips>"), QString::fromUtf8("网络超时，请重试！"));
  EXPECT_TRUE(StatsOf('b').Failed);
  // A reply, even a bad one, ends the loop: host a was not asked.
  EXPECT_EQ(sandbox_->requestCount('a'), aBefore);

  const qint64 bBefore = sandbox_->requestCount('b');
  // Because b is now marked failed, the next call goes to host a and b gets no request.
  const QString next = ProductTypes(*client_);
  EXPECT_TRUE(IsPlatformReply(next));
  EXPECT_NE(next, PlatformTimeoutReply);
  EXPECT_EQ(sandbox_->requestCount('a'), aBefore + 1);
  EXPECT_EQ(sandbox_->requestCount('b'), bBefore);
  EXPECT_EQ(StatsOf('a').OkCount, 1);
}

TEST_F(PlatformTest, ManyThreadsKeepConsistentStatistics) {
  // Eight threads each make 250 calls, 2000 calls in all, on one client. Every call must return an
  // envelope, and the success counts of the two hosts must add up to exactly 2000 with no
  // failures.
  constexpr int kThreads = 8;
  constexpr int kCalls = 250;
  std::atomic<int> good{0};
  std::atomic<int> errors{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) {
        try {
          if (IsPlatformReply(ProductTypes(*client_))) ++good;
        } catch (...) {
          ++errors;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(errors.load(), 0);
  EXPECT_EQ(good.load(), kThreads * kCalls);
  const THostStats a = StatsOf('a');
  const THostStats b = StatsOf('b');
  EXPECT_EQ(a.OkCount + b.OkCount, kThreads * kCalls);
  EXPECT_FALSE(a.Failed);
  EXPECT_FALSE(b.Failed);
  EXPECT_EQ(a.FailCount + b.FailCount, 0);
}

TEST_F(PlatformTest, LogsNeverHoldThePassword) {
  test::TempDir dir;
  // The log files live in a temporary directory, and logging is switched on only for this test.
  SetRequestLogFile(dir.file(QStringLiteral("lmrapi.log")));
  SetErrorLogFile(dir.file(QStringLiteral("lmrapi_error.log")));
  SetRequestLogEnabled(true);
  SetErrorLogEnabled(true);
  const QByteArray wrong = "wrong-pass1";
  TUserInfo user;
  QString message;
  EXPECT_TRUE(Login(*client_, "1.09", kDealer, kPassword, message, user));
  // The refused sign-in is written to both logs.
  EXPECT_FALSE(Login(*client_, "1.09", kDealer, wrong, message, user));
  // An exception record too: host b drops the connection.
  ASSERT_TRUE(sandbox_->setFault('b', "drop"));
  // This records a failure on host a, so b ranks better and is tried first. b drops the
  // connection, which gives an exception record, and a then completes the sign-in.
  hosts_.Hosts()[0]->RecordFailure(0);  // make b, now the better host, go first
  EXPECT_TRUE(Login(*client_, "1.09", kDealer, kPassword, message, user));
  SetRequestLogEnabled(false);
  SetErrorLogEnabled(false);
  // The logs are pointed at other files before reading, so the two files checked below are no
  // longer being written.
  SetRequestLogFile(dir.file(QStringLiteral("other.log")));
  SetErrorLogFile(dir.file(QStringLiteral("other_error.log")));

  QFile requests(dir.file(QStringLiteral("lmrapi.log")));
  QFile errors(dir.file(QStringLiteral("lmrapi_error.log")));
  ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
  ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
  const QByteArray requestLog = requests.readAll();
  const QByteArray errorLog = errors.readAll();
  // The request log holds the three sign-ins. The error log holds the refusal and the dropped
  // connection.
  EXPECT_EQ(requestLog.count("/es/login"), 3);
  EXPECT_EQ(errorLog.count("/es/login"), 2);  // the refusal and the dropped connection
  for (const QByteArray& log : {requestLog, errorLog}) {
    // The password2 field appears with an empty value.
    EXPECT_TRUE(log.contains("password2=&")) << log.toStdString();
    // No form of either password may appear in either log: the raw text, the transformed text or
    // the digest.
    for (const QByteArray& secret : {kPassword, wrong, PasswordTransform(kPassword), PasswordTransform(wrong),
                                     PasswordDigest(kPassword), PasswordDigest(wrong)}) {
      EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    }
  }
}

TEST_F(PlatformTest, MainThreadCallKeepsTheEventLoopRunning) {
  ASSERT_TRUE(sandbox_->setLatency('a', 600));
  ASSERT_TRUE(sandbox_->setLatency('b', 600));
  QObject context;
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &context, [&ticks] { ++ticks; });
  timer.start(20);
  QElapsedTimer elapsed;
  elapsed.start();
  const QString reply = ProductTypes(*client_);
  timer.stop();
  EXPECT_TRUE(IsPlatformReply(reply));
  EXPECT_GE(elapsed.elapsed(), 500);
  EXPECT_GE(ticks, 10) << "the timer fired " << ticks << " times in " << elapsed.elapsed() << " ms";
}

TEST_F(PlatformTest, MainThreadCallRaisesTheWorkersErrorWithItsClass) {
  // With both hosts dropping, the call made on the main thread must raise TWinHttpException with
  // an ApiName set.
  ASSERT_TRUE(sandbox_->setFault('a', "drop"));
  ASSERT_TRUE(sandbox_->setFault('b', "drop"));
  try {
    ProductTypes(*client_);
    FAIL() << "no exception";
  } catch (const TWinHttpException& e) {
    EXPECT_FALSE(e.ApiName().isEmpty());
  }
  // Unequal lists are refused before anything is sent, also on the main thread.
  const qint64 before = sandbox_->requestCount('a') + sandbox_->requestCount('b');
  EXPECT_THROW(client_->CallPlatform(QStringLiteral("/kd/product_type"), "40", "sign", {}, {"a", "b"}, {"1"}),
               Exception);
  EXPECT_EQ(sandbox_->requestCount('a') + sandbox_->requestCount('b'), before);
}

TEST_F(PlatformTest, ServerTimeIsTakenOnce) {
  // The first sync asks a host for its time, which must be within 5 seconds of the local clock.
  // The second sync sends nothing.
  ASSERT_TRUE(client_->SyncServerTime());
  const qint64 local = QDateTime::currentMSecsSinceEpoch();
  EXPECT_LT(std::llabs(client_->Clock().ServerClockMs() - local), 5000);
  const qint64 before = sandbox_->requestCount('a') + sandbox_->requestCount('b');
  EXPECT_TRUE(client_->SyncServerTime());
  EXPECT_EQ(sandbox_->requestCount('a') + sandbox_->requestCount('b'), before);
}

TEST_F(PlatformTest, StreamReplyIsWrittenAsReceived) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  // The reply body is written into the buffer, and the call counts one success on one host.
  client_->CallPlatformToStream(QStringLiteral("/es/login"), "40", "signpass", PasswordDigest(kPassword),
                                {"username", "password2", "clientver"},
                                {kDealer, PasswordTransform(kPassword), "1.09"}, false, &buffer);
  EXPECT_TRUE(buffer.data().contains("<status>1</status>")) << buffer.data().toStdString();
  EXPECT_EQ(StatsOf('a').OkCount + StatsOf('b').OkCount, 1);
}

TEST_F(PlatformTest, StreamReplyRefusedByTheServiceIsNotWritten) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  // A refused sign-in must throw the general Exception with a readable message. It must not throw
  // the network error type or be written into the stream.
  try {
    client_->CallPlatformToStream(QStringLiteral("/es/login"), "40", "signpass",
                                  PasswordDigest("wrong-pass1"), {"username", "password2", "clientver"},
                                  {kDealer, PasswordTransform("wrong-pass1"), "1.09"}, false, &buffer);
    ADD_FAILURE() << "the refusal was taken for the body";
  } catch (const TWinHttpException& e) {
    ADD_FAILURE() << "a refusal is not a network error: " << e.what();
  } catch (const Exception& e) {
    EXPECT_FALSE(e.Message().isEmpty());
    // The message must not contain the reply's markup.
    EXPECT_FALSE(e.Message().contains(QLatin1String("<")));
  }
  EXPECT_TRUE(buffer.data().isEmpty()) << buffer.data().toStdString();
  // The service answered: the host is not marked failed.
  EXPECT_EQ(StatsOf('a').FailCount + StatsOf('b').FailCount, 0);
}

// Answers one connection with the head and the first bytes of a longer body, then hangs up.
class TCutReplyServer {
 public:
  // The server binds loopback port 0 and reads back the port it was given. If bind, listen or
  // getsockname fails, port_ stays 0, and the test checks for that.
  TCutReplyServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener_, 4) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    // The thread serves a single connection and then ends.
    thread_ = std::thread([this] {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      char buffer[4096];
      QByteArray request;
      // It reads until the blank line that ends the request head, or until the peer closes or recv
      // fails.
      while (!request.contains("\r\n\r\n")) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, got);
      }
      // The head promises 5000 bytes, but only 12 are sent before closing, so the client gets a
      // cut-off body.
      const QByteArray cut = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nCUT-OFF-PART";
      ::send(client, cut.constData(), size_t(cut.size()), MSG_NOSIGNAL);
      ::close(client);
    });
  }
  // Shutting down the listener makes a pending accept fail when no client ever connected, so the
  // thread can be joined.
  ~TCutReplyServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  quint16 Port() const { return port_; }

 private:
  int listener_ = -1;
  quint16 port_ = 0;
  std::thread thread_;
};

TEST_F(PlatformTest, StreamReplyStartsAfreshAtEachHost) {
  TCutReplyServer cut;
  ASSERT_NE(cut.Port(), 0);
  // With fresh statistics the second host goes first: the one that cuts its reply off.
  THostList hosts;
  hosts.AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('a'));
  // The cutting server is added second, so with fresh statistics it is tried first.
  hosts.AddHost(QStringLiteral("127.0.0.1"), cut.Port());
  TPlatformClient client(hosts);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  client.CallPlatformToStream(QStringLiteral("/es/login"), "40", "signpass", PasswordDigest(kPassword),
                              {"username", "password2", "clientver"},
                              {kDealer, PasswordTransform(kPassword), "1.09"}, false, &buffer);
  // The cut bytes must not stay in the buffer. After the failure it holds only host a's full
  // reply, and the cutting host records one failure.
  EXPECT_FALSE(buffer.data().contains("CUT-OFF-PART")) << buffer.data().toStdString();
  EXPECT_TRUE(buffer.data().startsWith("<?xml") || buffer.data().startsWith("<lumora>"))
      << buffer.data().toStdString();
  EXPECT_EQ(hosts.Hosts()[1]->Stats().FailCount, 1);
}

}  // namespace
}  // namespace lumora
