// Reading the ServerList setting into the platform host list.
#include "common/platform/hostlist.h"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <vector>

#include "unit/app/printers.h"

namespace lumora {

namespace {

// The two default hosts handed to LoadHostList; kDefaults is what the list ends up holding, both
// on port 1024, whenever no entry of the setting survives.
const QString kFirst = QStringLiteral("first.default");
const QString kSecond = QStringLiteral("second.default");
const std::vector<TPlatformHost> kDefaults = {{kFirst, 1024}, {kSecond, 1024}};

// One table row: the ServerList text and the hosts expected in the list afterwards, in order. Its
// size is also the count LoadHostList must return.
struct TServerListCase {
  const char* name;
  QString serverList;
  std::vector<TPlatformHost> hosts;
};

// The rows show these rules. Entries are split at commas or blanks, and quotes and blanks around
// them are dropped. A missing port, or a colon with nothing after it, means 80. The port is read
// from the digits after the first colon. An entry is skipped unless its host is non-empty and its
// port is 1 to 65535.
TEST(LoadHostList, ServerListRules) {
  const TServerListCase cases[] = {
      {"port given, then none",
       QStringLiteral("a.example:8080,b.example"),
       {{"a.example", 8080}, {"b.example", 80}}},
      {"blanks separate",
       QStringLiteral("a.example:81  b.example:82"),
       {{"a.example", 81}, {"b.example", 82}}},
      {"quoted entries",
       QStringLiteral("\"a.example:81\", \" b.example \""),
       {{"a.example", 81}, {"b.example", 80}}},
      {"colon without port", QStringLiteral("a.example:"), {{"a.example", 80}}},
      {"leading digits count", QStringLiteral("a.example:8080abc"), {{"a.example", 8080}}},
      {"only the first colon splits", QStringLiteral("a.example:81:82"), {{"a.example", 81}}},
      {"port 0 skipped", QStringLiteral("a.example:0,b.example:82"), {{"b.example", 82}}},
      {"port not a number skipped", QStringLiteral("a.example:http,b.example"), {{"b.example", 80}}},
      {"negative port skipped", QStringLiteral("a.example:-1,b.example"), {{"b.example", 80}}},
      {"port beyond 65535 skipped",
       QStringLiteral("a.example:65536,b.example:65535"),
       {{"b.example", 65535}}},
      {"huge port skipped", QStringLiteral("a.example:99999999999999999999,b.example"), {{"b.example", 80}}},
      {"empty host skipped", QStringLiteral(":8080,b.example"), {{"b.example", 80}}},
      {"empty entries skipped", QStringLiteral(",, a.example ,,"), {{"a.example", 80}}},
      {"empty setting", QString(), kDefaults},
      {"blank setting", QStringLiteral("  ,  "), kDefaults},
      {"every entry skipped", QStringLiteral("a.example:0 b.example:x \"\""), kDefaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new list for each row, so the defaults depend only on this row's text.
    THostList hosts;
    const int added = LoadHostList(c.serverList, hosts, kFirst, kSecond);
    EXPECT_EQ(hosts.Snapshot(), c.hosts);
    // The count includes the defaults. For example, "every entry skipped" adds none of its three
    // entries but still returns 2.
    EXPECT_EQ(added, static_cast<int>(c.hosts.size()));
  }
}

// Defaults go in only when the list is still empty after parsing. Here kept.example is already
// present, so nothing is added and 0 comes back.
TEST(LoadHostList, NoDefaultsWhenTheListAlreadyHasHosts) {
  THostList hosts;
  hosts.AddHost(QStringLiteral("kept.example"), 8000);
  EXPECT_EQ(LoadHostList(QStringLiteral("a.example:0"), hosts, kFirst, kSecond), 0);
  EXPECT_EQ(hosts.Snapshot(), (std::vector<TPlatformHost>{{"kept.example", 8000}}));
}

// Four threads each append 500 hosts named h0 to h3 with ports 1 to 500. A total of 2000 shows
// that no concurrent AddHost was lost.
TEST(THostList, AppendsFromManyThreadsWithoutLoss) {
  THostList hosts;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&hosts, t] {
      for (int i = 0; i < 500; ++i) hosts.AddHost(QStringLiteral("h%1").arg(t), static_cast<quint16>(i + 1));
    });
  }
  for (auto& t : threads) t.join();
  const auto snapshot = hosts.Snapshot();
  ASSERT_EQ(snapshot.size(), 2000u);
  // Each thread's hosts keep their own order.
  for (int t = 0; t < 4; ++t) {
    // Scanning the snapshot in order, one thread's entries must show ports 1, 2, ... 500 with none
    // missing, so the counter ends at 501.
    int expected = 1;
    for (const auto& h : snapshot) {
      if (h.Host == QStringLiteral("h%1").arg(t)) {
        EXPECT_EQ(h.Port, expected++);
      }
    }
    EXPECT_EQ(expected, 501);
  }
}

}  // namespace
}  // namespace lumora
