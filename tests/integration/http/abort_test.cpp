// The program-wide abort of transfers at the program's end. It cannot be taken back, so the
// cases run in a child process of their own (a death test that re-runs this executable).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/http/winhttpsession.h"

namespace lumora {
namespace {

// A loopback listener that never accepts. With room in its queue the system completes every
// connection and the request then waits for a reply that never comes; with its queue filled
// first, a new connection is never completed and the request waits in the connect.
class TDeafListener {
 public:
  explicit TDeafListener(bool full) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd_, full ? 0 : 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::fprintf(stderr, "cannot listen on loopback\n");
      std::exit(3);
    }
    port_ = ntohs(address.sin_port);
    for (int i = 0; full && i < 2; ++i) {
      const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
      fillers_.push_back(filler);
    }
    if (full) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ~TDeafListener() {
    for (const int fd : fillers_) ::close(fd);
    ::close(fd_);
  }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

struct TOutcome {
  std::atomic<bool> ended{false};
  int code = 0;  // the exception's error code; 0 when the request did not fail
  QString message;
};

void RunRequest(TWinHttpSession& session, const QString& url, TOutcome& outcome) {
  THttpRequestInfo request;
  const TCrackedUrl parts = CrackUrl(url);
  request.Scheme = parts.Scheme;
  request.Host = parts.Host;
  request.Port = parts.Port;
  request.ObjectName = parts.ObjectName;
  request.Headers = DefaultHeaders;
  request.SendTimeoutMs = 60000;
  request.ReceiveTimeoutMs = 60000;
  try {
    session.Execute(request);
  } catch (const TWinHttpException& e) {
    outcome.code = e.ErrorCode();
    outcome.message = e.Message();
  }
  outcome.ended = true;
}

// Two requests stuck on hosts that never answer, one awaiting its reply and one still
// connecting, each on a thread and a session of its own; then the abort, then a later request.
// Prints what happened and exits 0 when every request failed at once with the abort.
void AbortStuckAndLaterTransfers() {
  const TDeafListener silent(false);
  const TDeafListener unreachable(true);
  const struct {
    const char* name;
    QString url;
  } cases[] = {{"awaiting the reply", silent.Url()}, {"connecting", unreachable.Url()}};

  std::vector<std::unique_ptr<TWinHttpSession>> sessions;
  std::vector<std::unique_ptr<TOutcome>> outcomes;
  std::vector<std::thread> threads;
  for (const auto& c : cases) {
    sessions.push_back(std::make_unique<TWinHttpSession>());
    outcomes.push_back(std::make_unique<TOutcome>());
    threads.emplace_back(RunRequest, std::ref(*sessions.back()), c.url, std::ref(*outcomes.back()));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  bool ok = true;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i]->ended) {
      std::fprintf(stderr, "%s: ended before the abort: %s\n", cases[i].name,
                   qPrintable(outcomes[i]->message));
      ok = false;
    }
  }

  QElapsedTimer clock;
  clock.start();
  AbortAllTransfers();
  for (std::size_t i = 0; i < threads.size(); ++i) {
    threads[i].join();
    std::fprintf(stderr, "%s: aborted after %lld ms: %d %s\n", cases[i].name,
                 static_cast<long long>(clock.elapsed()), outcomes[i]->code,
                 qPrintable(outcomes[i]->message));
    ok = ok && outcomes[i]->code == 42;  // CURLE_ABORTED_BY_CALLBACK
  }
  const qint64 abortMs = clock.elapsed();

  TOutcome later;
  clock.restart();
  RunRequest(*sessions.front(), silent.Url(), later);
  const qint64 laterMs = clock.elapsed();
  std::fprintf(stderr, "later request: failed after %lld ms: %d %s\n", static_cast<long long>(laterMs),
               later.code, qPrintable(later.message));
  // curl looks at the abort at least once a second; without it the requests would wait 60 s.
  ok = ok && abortMs < 2000 && later.code == 42 && laterMs < 100;
  std::fprintf(stderr, ok ? "all aborted\n" : "not aborted as expected\n");
  std::fflush(stderr);
  std::exit(ok ? 0 : 1);
}

TEST(AbortAllTransfers, EndsStuckTransfersAtOnceAndFailsLaterOnes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(AbortStuckAndLaterTransfers(), testing::ExitedWithCode(0), "all aborted");
}

}  // namespace
}  // namespace lumora
