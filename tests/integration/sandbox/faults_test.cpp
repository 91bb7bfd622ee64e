// Fault switches of the platform hosts: each switch acts on its own host only, at run time
// through the admin listener and from the command line.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "platformrequest.h"

namespace lumora::test {
namespace {

using FaultsTest = SandboxTest;

// Probe endpoint of both hosts; its query carries only the client pair and no signature.
const QByteArray kClock = "/api/sys_now";
const QByteArray kClockQuery = "client=40";

// The "<lumora>" prefix tells a platform reply apart from the fault's HTML page.
bool AnswersNormally(const LoopbackReply& reply) {
  return reply.received && reply.status == 200 && reply.body.startsWith("<lumora>") && IsSuccess(reply);
}

TEST_F(FaultsTest, EachModeActsOnItsHostOnly) {
  struct Case {
    const char* name;
    char faulty;
    QByteArray mode;
  };
  // Each mode is tried on each host, so a switch leaking to the other host shows up.
  const Case cases[] = {{"html on a", 'a', "html"},
                        {"html on b", 'b', "html"},
                        {"drop on a", 'a', "drop"},
                        {"drop on b", 'b', "drop"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The host left alone in this case.
    const char healthy = c.faulty == 'a' ? 'b' : 'a';
    ASSERT_TRUE(sandbox.setFault(c.faulty, c.mode));
    // Counts are read first so the checks compare differences, not totals left by earlier cases.
    const qint64 faultyBefore = sandbox.requestCount(c.faulty);
    const qint64 healthyBefore = sandbox.requestCount(healthy);

    const LoopbackReply bad = Get(kClock, kClockQuery, c.faulty);
    // "html" answers with a fixed 502 page; "drop" gives no reply at all.
    if (c.mode == "html") {
      ASSERT_TRUE(bad.received) << bad.error.toStdString();
      EXPECT_EQ(bad.status, 502);
      EXPECT_EQ(bad.body, "<html><body>502 Bad Gateway</body></html>");
      EXPECT_FALSE(bad.body.contains("<lumora>"));
    } else {
      EXPECT_FALSE(bad.received) << "status " << bad.status << ": " << bad.body.constData();
    }
    // A signed endpoint is hit the same way as the clock.
    const LoopbackReply badLogin = Get("/es/login", LoginQuery(kDealer, kDemoPassword), c.faulty);
    EXPECT_FALSE(AnswersNormally(badLogin));

    EXPECT_TRUE(AnswersNormally(Get(kClock, kClockQuery, healthy)));
    // The faulty host counts both of its requests, even the ones it answered badly or dropped; the
    // healthy one counts only the clock request.
    EXPECT_EQ(sandbox.requestCount(c.faulty), faultyBefore + 2);
    EXPECT_EQ(sandbox.requestCount(healthy), healthyBefore + 1);

    // The cases share one sandbox, so the fault is cleared before the next case, and the faulty
    // host is shown healthy again.
    ASSERT_TRUE(sandbox.setFault(c.faulty, "none"));
    EXPECT_TRUE(AnswersNormally(Get(kClock, kClockQuery, c.faulty)));
  }
}

TEST_F(FaultsTest, LatencyDelaysItsHostOnly) {
  constexpr int kLatencyMs = 1000;
  ASSERT_TRUE(sandbox.setLatency('a', kLatencyMs));
  QElapsedTimer timer;
  timer.start();
  EXPECT_TRUE(AnswersNormally(Get(kClock, kClockQuery, 'a')));
  // The 1000 ms latency is a lower bound on the time to answer.
  EXPECT_GE(timer.elapsed(), kLatencyMs);

  timer.restart();
  EXPECT_TRUE(AnswersNormally(Get(kClock, kClockQuery, 'b')));
  EXPECT_LT(timer.elapsed(), kLatencyMs);

  // Setting the latency to 0 removes the delay again.
  ASSERT_TRUE(sandbox.setLatency('a', 0));
  timer.restart();
  EXPECT_TRUE(AnswersNormally(Get(kClock, kClockQuery, 'a')));
  EXPECT_LT(timer.elapsed(), kLatencyMs);
}

TEST_F(FaultsTest, SwitchesFromTheCommandLine) {
  constexpr int kLatencyMs = 800;
  // Each switch takes the form host=value: a fault mode, or a latency in milliseconds.
  ASSERT_TRUE(sandbox.start({"--fault", "a=html", "--latency-ms", "b=800"}))
      << sandbox.errorText().toStdString();
  const LoopbackReply a = Get(kClock, kClockQuery, 'a');
  ASSERT_TRUE(a.received) << a.error.toStdString();
  EXPECT_EQ(a.status, 502);

  QElapsedTimer timer;
  timer.start();
  EXPECT_TRUE(AnswersNormally(Get(kClock, kClockQuery, 'b')));
  EXPECT_GE(timer.elapsed(), kLatencyMs);
}

TEST_F(FaultsTest, AdminRefusesBadSwitchesAndChangesNothing) {
  // An unknown or missing host, an unknown mode, a latency that is negative, not a number or too
  // large, a valid mode paired with a bad latency, and a host with nothing to set.
  const QByteArray targets[] = {
      "/admin/fault?host=c&mode=drop",
      "/admin/fault?mode=drop",
      "/admin/fault?host=a&mode=crash",
      "/admin/fault?host=a&latency_ms=-5",
      "/admin/fault?host=a&latency_ms=abc",
      "/admin/fault?host=a&latency_ms=999999999",
      "/admin/fault?host=a&mode=drop&latency_ms=x",
      "/admin/fault?host=a",
  };
  for (const QByteArray& target : targets) {
    SCOPED_TRACE(target.constData());
    const LoopbackReply reply = LoopbackRequest(sandbox.adminPort(), "POST", target);
    ASSERT_TRUE(reply.received) << reply.error.toStdString();
    EXPECT_EQ(reply.status, 400);
  }
  // Both hosts still answer, so even the valid "drop" in the mixed request was not applied.
  EXPECT_TRUE(AnswersNormally(Get(kClock, kClockQuery, 'a')));
  EXPECT_TRUE(AnswersNormally(Get(kClock, kClockQuery, 'b')));
  const LoopbackReply stats = LoopbackRequest(sandbox.adminPort(), "GET", "/admin/stats");
  // Each host saw one request, the clock check above: the admin requests are not counted as
  // platform requests.
  EXPECT_EQ(stats.body, "a requests=1 latency_ms=0 mode=none\nb requests=1 latency_ms=0 mode=none\n");
}

// The platform refusing one path (its store switched off): both hosts answer every call of it
// with the platform's failure reply, other paths as usual, until it is switched back.
TEST_F(FaultsTest, ARefusedPathGetsThePlatformsFailureReplyOnBothHosts) {
  ASSERT_TRUE(sandbox.refusePath(kClock, true));
  for (const char host : {'a', 'b'}) {
    SCOPED_TRACE(host);
    const LoopbackReply refused = Get(kClock, kClockQuery, host);
    ASSERT_TRUE(refused.received) << refused.error.toStdString();
    // A refused path still answers with HTTP 200 and the platform's own failure body.
    EXPECT_EQ(refused.status, 200);
    EXPECT_FALSE(IsSuccess(refused));
    EXPECT_TRUE(refused.body.startsWith("<lumora>") && refused.body.contains("<tips>"))
        << refused.body.constData();
    // Only the refused path is affected; sign-in on the same host still works.
    EXPECT_TRUE(IsSuccess(Get("/es/login", LoginQuery(kDealer, kDemoPassword), host)));
  }
  ASSERT_TRUE(sandbox.refusePath(kClock, false));
  EXPECT_TRUE(AnswersNormally(Get(kClock, kClockQuery, 'a')));

  // A path without its leading slash, an "on" value other than 0 or 1, and no path at all.
  for (const QByteArray target : {"/admin/refuse?path=api/sys_now&on=1",
                                  "/admin/refuse?path=/api/sys_now&on=2", "/admin/refuse?on=1"}) {
    SCOPED_TRACE(target.constData());
    const LoopbackReply reply = LoopbackRequest(sandbox.adminPort(), "POST", target);
    ASSERT_TRUE(reply.received) << reply.error.toStdString();
    EXPECT_EQ(reply.status, 400);
  }
  // The clock still answers, so none of the refused requests switched refusal on.
  EXPECT_TRUE(AnswersNormally(Get(kClock, kClockQuery, 'b')));
}

}  // namespace
}  // namespace lumora::test
