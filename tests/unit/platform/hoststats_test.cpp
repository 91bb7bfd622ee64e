/*
 * Checks the host ranking and statistics declared in hostlist.h. HostTryOrder and BestHostIndex
 * turn a vector of THostStats into an order of indices and one chosen index, and HostAddress
 * builds the host text. TLmrServerHost keeps a running integer average of reply times together
 * with failure counters, and those counters are what the ranking reads. The helper functions build
 * stats values for the table rows. The threaded tests hammer one host or one list and then check
 * the totals to show that no record is lost.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/platform/hostlist.h"

namespace lumora {
namespace {

// Default stats: never answered and never failed. In try order such a host ranks as if it were
// fastest.
THostStats Fresh() { return {}; }
THostStats Timed(quint32 averageMs, qint32 okCount = 1) {
  THostStats s;
  s.AverageMs = averageMs;
  s.OkCount = okCount;
  return s;
}
// The average defaults to 0 so a row can show that a failed host's average does not lift it, for
// example FailedTimes(1, 1) still goes last.
THostStats FailedTimes(qint32 failCount, quint32 averageMs = 0) {
  THostStats s;
  s.Failed = true;
  s.FailCount = failCount;
  s.AverageMs = averageMs;
  return s;
}

// order lists host indices in the order they are tried; best is an index, or -1 when there are no
// hosts.
struct OrderCase {
  const char* name;
  std::vector<THostStats> stats;
  std::vector<int> order;
  int best;
};

// Try order puts hosts that have not failed first, fastest average first, with an untimed host
// counting as fastest. Failed hosts follow, fewest failures first, and on a tie the later index
// comes first. BestHostIndex keeps the earlier index on ties, and a later untimed host does not
// replace an earlier timed one. So Timed(5), Fresh() gives order {1, 0} but best 0.
TEST(HostRanking, TryOrderAndBestHost) {
  const OrderCase cases[] = {
      {"two fresh hosts: the second is tried first, the first is best", {Fresh(), Fresh()}, {1, 0}, 0},
      {"first failed once, second never answered", {FailedTimes(1), Fresh()}, {1, 0}, 1},
      {"second failed", {Fresh(), FailedTimes(1)}, {0, 1}, 0},
      {"the faster host first", {Timed(30), Timed(10)}, {1, 0}, 1},
      {"an untimed host ranks as fastest", {Fresh(), Timed(5)}, {0, 1}, 0},
      {"a later untimed host does not take over", {Timed(5), Fresh()}, {1, 0}, 0},
      {"a failed host goes last whatever its average", {FailedTimes(1, 1), Timed(100)}, {1, 0}, 1},
      {"both failed: fewer failures first", {FailedTimes(3), FailedTimes(1)}, {1, 0}, 1},
      {"both failed equally", {FailedTimes(2), FailedTimes(2)}, {1, 0}, 0},
      {"equal averages keep the first as best", {Timed(7), Timed(7, 4)}, {1, 0}, 0},
      {"three hosts", {FailedTimes(1), Timed(20), Timed(10)}, {2, 1, 0}, 2},
      {"three fresh hosts", {Fresh(), Fresh(), Fresh()}, {2, 1, 0}, 0},
      {"one host", {FailedTimes(4)}, {0}, 0},
      {"no hosts", {}, {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HostTryOrder(c.stats), c.order);
    EXPECT_EQ(BestHostIndex(c.stats), c.best);
  }
}

// Port 80 gives the bare host; any other port is appended after a colon.
TEST(HostAddress, PortEightyIsLeftOut) {
  EXPECT_EQ(HostAddress(QStringLiteral("api1.lumora.example"), 80), QStringLiteral("api1.lumora.example"));
  EXPECT_EQ(HostAddress(QStringLiteral("api1.lumora.example"), 1024),
            QStringLiteral("api1.lumora.example:1024"));
}

TEST(TLmrServerHost, StatisticsArithmetic) {
  TLmrServerHost host(QStringLiteral("h"), 80);
  EXPECT_EQ(host.Stats(), THostStats{});
  // The first reply sets the average to its own time, (10 + 0) / 1. The second gives (20 + 10 * 1)
  // / 2 = 15.
  host.RecordOk(10, 1000);
  host.RecordOk(20, 2000);
  EXPECT_EQ(host.Stats().AverageMs, 15u);
  host.RecordOk(1, 3000);  // (1 + 15 * 2) / 3, rounded down
  THostStats s = host.Stats();
  EXPECT_EQ(s.AverageMs, 10u);
  EXPECT_EQ(s.OkCount, 3);
  EXPECT_EQ(s.LastOkTick, 3000u);

  // Each failure sets Failed, adds one to FailCount and stores the tick, without touching OkCount
  // or the average.
  host.RecordFailure(4000);
  host.RecordFailure(5000);
  s = host.Stats();
  EXPECT_TRUE(s.Failed);
  EXPECT_EQ(s.FailCount, 2);
  EXPECT_EQ(s.LastFailTick, 5000u);
  EXPECT_EQ(s.OkCount, 3);  // failures leave the timing alone
  EXPECT_EQ(s.AverageMs, 10u);

  // One good reply clears Failed and resets FailCount to 0, while LastFailTick keeps 5000.
  host.RecordOk(30, 6000);
  s = host.Stats();
  EXPECT_FALSE(s.Failed);
  EXPECT_EQ(s.FailCount, 0);
  EXPECT_EQ(s.OkCount, 4);
  EXPECT_EQ(s.AverageMs, 15u);  // (30 + 10 * 3) / 4
  EXPECT_EQ(s.LastFailTick, 5000u);
}

TEST(TLmrServerHost, AverageWrapsInThirtyTwoBits) {
  TLmrServerHost host(QStringLiteral("h"), 80);
  // After this the average is 0xFFFFFFFF with one reply, so the next weighted sum no longer fits
  // in 32 bits.
  host.RecordOk(0xFFFFFFFFu, 1);
  host.RecordOk(3, 2);  // (3 + 0xFFFFFFFF) mod 2^32 = 2, halved
  EXPECT_EQ(host.Stats().AverageMs, 1u);
}

// Eight threads record 20000 replies each. OkCount must reach exactly 160000, and because every
// time is 7 the average stays 7 under any interleaving.
TEST(TLmrServerHost, ConcurrentRecordsAreNotLost) {
  TLmrServerHost host(QStringLiteral("h"), 80);
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&host, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Odd threads fail between their good replies, so every record races with others.
        if (t % 2) host.RecordFailure(static_cast<quint32>(i));
        host.RecordOk(7, static_cast<quint32>(i));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const THostStats s = host.Stats();
  EXPECT_EQ(s.OkCount, kThreads * kRounds);
  EXPECT_EQ(s.AverageMs, 7u);
  EXPECT_FALSE(s.Failed);  // every thread ends with a good reply
  EXPECT_EQ(s.FailCount, 0);
}

// Hosts() hands out shared records. After another host is added, index 1 is still the same object
// and keeps its failure, so statistics survive the list growing. Snapshot gives host and port in
// the order they were added.
TEST(THostList, RecordsKeepTheirPlaceAndStatistics) {
  THostList hosts;
  hosts.AddHost(QStringLiteral("a"), 80);
  hosts.AddHost(QStringLiteral("b"), 1024);
  const auto records = hosts.Hosts();
  ASSERT_EQ(records.size(), 2u);
  records[1]->RecordFailure(1);
  hosts.AddHost(QStringLiteral("c"), 81);
  const auto again = hosts.Hosts();
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[1].get(), records[1].get());
  EXPECT_TRUE(again[1]->Stats().Failed);
  EXPECT_EQ(hosts.Snapshot(), (std::vector<TPlatformHost>{{"a", 80}, {"b", 1024}, {"c", 81}}));
}

}  // namespace
}  // namespace lumora
