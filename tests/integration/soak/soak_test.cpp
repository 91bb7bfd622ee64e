// The fault soak: for a number of rounds lumora-cli signs in, loads the shops and checks their
// sessions, makes TOP calls for both demo shops and publishes a new product, and the test makes
// platform calls of its own, while the sandbox's fault switches change at random between rounds
// (latency, dropped connections, HTML error pages, a dead host, cut and non-XML TOP replies,
// TOP codes 7 and 27, failed refreshes, a lost item.add reply, a refused session store, a
// publishing process killed). Every command has a time limit and every round one too.
// Afterwards, with the faults off: no secret in any file, the host statistics consistent, every
// shop with a session TOP accepts or marked as needing authorisation while TOP holds no session
// for it (or the log shows the container's refusal), no item twice, no unfinished item without
// its journal row.
//
// LUMORA_SOAK_ROUNDS sets the rounds (3 unless set, scripts/soak N runs more), LUMORA_SOAK_SEED
// repeats a run (the seed is printed).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QMultiMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "common/distribution/journal.h"
#include "common/platform/accountcalls.h"
#include "common/platform/hostlist.h"
#include "common/platform/platformclient.h"
#include "common/platform/userinfo.h"
#include "common/settings/settings.h"
#include "sandbox/top/topstore.h"
#include "support/clirunner.h"
#include "support/sandboxprocess.h"
#include "support/secretsearch.h"
#include "support/sharedsandbox.h"
#include "support/tempdir.h"
#include "support/testmain.h"
#include "system/inifile.h"

namespace lumora {
namespace {

const QByteArray kPassword = "demo1234";
const QString kDealer = QStringLiteral("dealer@example.com");
const QString kSupplier = QStringLiteral("supplier@example.com");
const QByteArray kPayPassword = "demo5678";
const QString kShop = QString::fromUtf8(sandbox::kTopDemoShop);
const QString kSecondShop = QString::fromUtf8(sandbox::kTopSecondShop);
// Products the soak makes have codes of their own, so that its items are known in the shop.
const QByteArray kSoakCodePrefix = "LMR8";

constexpr int kCommandLimitMs = 45000;
constexpr int kRoundLimitMs = 150000;
constexpr int kPlatformCallsPerRound = 4;

int Rounds() {
  return qEnvironmentVariableIsSet("LUMORA_SOAK_ROUNDS") ? qEnvironmentVariableIntValue("LUMORA_SOAK_ROUNDS")
                                                         : 3;
}

// A loopback port nobody listens on: a platform host that is dead.
quint16 DeadPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  quint16 port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

class FaultSoak : public ::testing::Test {
 protected:
  // One fault of the table: applied between rounds, cleared by ClearFaults.
  struct TFault {
    const char* name;
    std::function<bool(FaultSoak& soak, QRandomGenerator& random)> apply;
  };

  void SetUp() override {
    savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
    // The registry of the command line lives in a folder of this test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(registryRoot_.path()));
    ASSERT_TRUE(sandbox_.start()) << sandbox_.errorText().toStdString();
    sys::TIniFile config(sandbox_.configFile(), sys::TIniFile::TCharset::Gbk);
    for (const char* log : {"lmrapiLogRequest", "lmrapiLogError", "TOPLogRequest", "TOPLogError"})
      ASSERT_TRUE(config.WriteString("debug", log, "1"));
    serverList_ = TSettings(sandbox_.configFile()).ReadString(TSetting::ServerList);
    ASSERT_FALSE(serverList_.isEmpty());
    hosts_.AddHost(QStringLiteral("127.0.0.1"), sandbox_.platformPort('a'));
    hosts_.AddHost(QStringLiteral("127.0.0.1"), sandbox_.platformPort('b'));
    client_ = std::make_unique<TPlatformClient>(hosts_);
    ledgerTotalBefore_ = LedgerTotal();
    ASSERT_FALSE(ledgerTotalBefore_.isEmpty());
  }
  void TearDown() override { qputenv("XDG_CONFIG_HOME", savedConfigHome_); }

  bool Admin(const QByteArray& target) {
    const test::LoopbackReply reply = test::LoopbackRequest(sandbox_.adminPort(), "POST", target);
    return reply.received && reply.status == 200;
  }

  QStringList DealerArgs(const QStringList& command) const {
    return QStringList{QStringLiteral("--home"), sandbox_.homeDir()} + command +
           QStringList{QStringLiteral("--account"), kDealer, QStringLiteral("--password-stdin")};
  }

  // One command of a round: it must end within its time, without a crash, with an exit code
  // the command line gives for done, refused, network error or a locked shop.
  test::CliResult Step(const char* what, const QStringList& command, const QStringList& more = {}) {
    SCOPED_TRACE(what);
    const test::CliResult r = test::RunCli(DealerArgs(command) + more, kPassword + '\n', kCommandLimitMs);
    ++commands_;
    ++exitCodes_[r.exitCode];
    if (r.exitCode != 0) {
      const QString reason = r.err.trimmed().section(u'\n', -1);
      std::printf("  %s: exit %d: %s\n", what, r.exitCode, qPrintable(reason));
    }
    EXPECT_FALSE(r.timedOut) << "did not end within " << kCommandLimitMs << " ms";
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1 || r.exitCode == 3 || r.exitCode == 4)
        << (r.exitCode == -1 && !r.timedOut ? "crashed" : "exit code ") << r.exitCode << '\n'
        << r.out.toStdString() << r.err.toStdString();
    return r;
  }

  // Publishing killed with SIGKILL at a random moment, as a user ends the program.
  void PublishKilled(const QByteArray& code, QRandomGenerator& random) {
    QProcess process;
    process.start(test::BuildDir() + QStringLiteral("/src/cli/lumora-cli"),
                  DealerArgs({QStringLiteral("publish"), QStringLiteral("--shop"), kShop}) +
                      QStringList{QString::fromLatin1(code)});
    ASSERT_TRUE(process.waitForStarted(10000));
    process.write(kPassword + '\n');
    process.closeWriteChannel();
    const int killAfter = 200 + int(random.bounded(3000));
    if (!process.waitForFinished(killAfter)) {
      ::kill(pid_t(process.processId()), SIGKILL);
      ++kills_;
      ASSERT_TRUE(process.waitForFinished(10000));
    }
    ++commands_;
  }

  // Platform calls of this process, whose host statistics can be compared with the requests
  // each host of the sandbox counted meanwhile: a host without faults answered every request
  // it got and each answer was timed; a dropping host or one answering HTML pages had none timed
  // and is marked failed.
  void PlatformCalls() {
    qint64 before[2], after[2];
    THostStats statsBefore[2], statsAfter[2];
    for (int h = 0; h < 2; ++h) {
      before[h] = sandbox_.requestCount(char('a' + h));
      statsBefore[h] = hosts_.Hosts()[size_t(h)]->Stats();
    }
    int failed = 0;
    for (int i = 0; i < kPlatformCallsPerRound; ++i) {
      try {
        if (i % 2 == 0) {
          client_->SendPlatformRequest(false, QStringLiteral("/api/sys_now"), "client=40");
        } else {
          TUserInfo user;
          QString message;
          Login(*client_, "1.09", kDealer.toUtf8(), kPassword, message, user);
        }
      } catch (const std::exception&) {
        ++failed;  // a network error at every host
      }
    }
    platformCalls_ += kPlatformCallsPerRound;
    qint64 requests = 0;
    qint64 timed = 0;
    for (int h = 0; h < 2; ++h) {
      SCOPED_TRACE(std::string("host ") + char('a' + h));
      after[h] = sandbox_.requestCount(char('a' + h));
      statsAfter[h] = hosts_.Hosts()[size_t(h)]->Stats();
      ASSERT_GE(before[h], 0);
      ASSERT_GE(after[h], 0);
      const qint64 got = after[h] - before[h];
      const qint64 okCount = statsAfter[h].OkCount - statsBefore[h].OkCount;
      requests += got;
      timed += okCount;
      if (modes_[h].isEmpty()) {
        EXPECT_EQ(okCount, got) << "every request the host answered was timed";
      } else {
        EXPECT_EQ(okCount, 0) << "a host in fault mode " << modes_[h].toStdString() << " gave no good reply";
        if (got > 0) {
          EXPECT_TRUE(statsAfter[h].Failed);
        }
      }
      EXPECT_EQ(statsAfter[h].Failed, statsAfter[h].FailCount > 0);
      if (statsAfter[h].OkCount > 0) {
        EXPECT_LT(statsAfter[h].AverageMs, quint32(kCommandLimitMs));
      }
    }
    EXPECT_GE(requests, kPlatformCallsPerRound) << "each call reached a host";
    EXPECT_LE(timed, kPlatformCallsPerRound);
    if (modes_[0].isEmpty() || modes_[1].isEmpty()) {
      EXPECT_EQ(failed, 0) << "one host worked throughout";
    }
  }

  void ClearFaults() {
    for (char host : {'a', 'b'}) {
      EXPECT_TRUE(sandbox_.setFault(host, "none"));
      EXPECT_TRUE(sandbox_.setLatency(host, 0));
    }
    modes_[0].clear();
    modes_[1].clear();
    EXPECT_TRUE(Admin("/admin/top/fault?reset=1"));
    EXPECT_TRUE(Admin("/admin/top/fault?latency_ms=0&refresh_fail=0&reply=none&count=0"));
    for (const QString& nick : {kShop, kSecondShop})
      EXPECT_TRUE(Admin("/admin/top/fault?code=27&count=0&nick=" + nick.toUtf8()));
    EXPECT_TRUE(sandbox_.refusePath("/kd/shop_seller_edit", false));
    for (const char* host : {"a", "b"})
      EXPECT_TRUE(
          Admin(QByteArray("/admin/fault/after?host=") + host + "&path=/es/transfer_accounts&mode=none"));
    EXPECT_TRUE(TSettings(sandbox_.configFile()).WriteString(TSetting::ServerList, serverList_));
  }

  // A transfer of 0.01 to the supplier, under the round's faults and, one round in three, with
  // its reply lost after the platform carried it out. An uncertain one is sent again once with
  // its order id, as the user is told to.
  void Transfer(QRandomGenerator& random) {
    if (random.bounded(3) == 0) {
      ASSERT_TRUE(
          Admin(QByteArray("/admin/fault/after?host=") + AnyHost(random) +
                "&path=/es/transfer_accounts&count=1&mode=" + (random.bounded(2) == 0 ? "drop" : "html")));
      ++faults_[QStringLiteral("transfer reply lost")];
    }
    const QStringList command{QStringLiteral("transfer"), QStringLiteral("--to"), kSupplier,
                              QStringLiteral("--amount"), QStringLiteral("0.01"), QStringLiteral("--remark"),
                              QStringLiteral("soak")};
    test::CliResult r =
        test::RunCli(DealerArgs(command), kPassword + '\n' + kPayPassword + '\n', kCommandLimitMs);
    ++commands_;
    ++exitCodes_[r.exitCode];
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1 || r.exitCode == 3 || r.exitCode == 5)
        << "exit code " << r.exitCode << '\n'
        << r.out.toStdString() << r.err.toStdString();
    if (r.exitCode != 5) return;
    ++uncertainTransfers_;
    const QRegularExpressionMatch id =
        QRegularExpression(QStringLiteral("order id ([0-9A-Za-z]+)")).match(r.out + r.err);
    ASSERT_TRUE(id.hasMatch()) << r.out.toStdString();
    ClearFaults();
    r = test::RunCli(DealerArgs(command + QStringList{QStringLiteral("--order-id"), id.captured(1)}),
                     kPassword + '\n' + kPayPassword + '\n', kCommandLimitMs);
    ++commands_;
    ++exitCodes_[r.exitCode];
    EXPECT_EQ(r.exitCode, 0) << "the same order id again, without faults: done or already done\n"
                             << r.out.toStdString() << r.err.toStdString();
  }

  QByteArray AdminGet(const QByteArray& target) {
    const test::LoopbackReply reply = test::LoopbackRequest(sandbox_.adminPort(), "GET", target);
    EXPECT_TRUE(reply.received && reply.status == 200)
        << target.toStdString() << ": " << reply.body.toStdString();
    return reply.body;
  }
  // "ok total=…" of the ledger's check: empty when a balance is not the sum of its records.
  QByteArray LedgerTotal() {
    const QByteArray check = AdminGet("/admin/ledger/check");
    return check.startsWith("ok total=") ? check.mid(9).trimmed() : QByteArray();
  }

  static char AnyHost(QRandomGenerator& random) { return random.bounded(2) == 0 ? 'a' : 'b'; }
  bool HostMode(char host, const char* mode) {
    modes_[host - 'a'] = QString::fromLatin1(mode);
    return sandbox_.setFault(host, mode);
  }
  static QByteArray AnyShop(QRandomGenerator& random) {
    return random.bounded(2) == 0 ? QByteArray(sandbox::kTopDemoShop) : QByteArray(sandbox::kTopSecondShop);
  }
  static QByteArray Number(QRandomGenerator& random, int from, int to) {
    return QByteArray::number(from + int(random.bounded(to - from + 1)));
  }

  const std::vector<TFault>& Faults() {
    static const std::vector<TFault> faults = {
        {"platform latency",
         [](FaultSoak& s, QRandomGenerator& r) {
           return s.sandbox_.setLatency(AnyHost(r), 100 + int(r.bounded(500)));
         }},
        {"platform drops connections",
         [](FaultSoak& s, QRandomGenerator& r) { return s.HostMode(AnyHost(r), "drop"); }},
        {"platform HTML error pages",
         [](FaultSoak& s, QRandomGenerator& r) { return s.HostMode(AnyHost(r), "html"); }},
        {"platform host dead",
         [](FaultSoak& s, QRandomGenerator&) {
           // The command line's first host is a port nobody listens on.
           return TSettings(s.sandbox_.configFile())
               .WriteString(TSetting::ServerList, QStringLiteral("127.0.0.1:%1,127.0.0.1:%2")
                                                      .arg(DeadPort())
                                                      .arg(s.sandbox_.platformPort('b')));
         }},
        {"TOP latency",
         [](FaultSoak& s, QRandomGenerator& r) {
           return s.Admin("/admin/top/fault?latency_ms=" + Number(r, 100, 600));
         }},
        {"TOP cut replies",
         [](FaultSoak& s, QRandomGenerator& r) {
           return s.Admin("/admin/top/fault?reply=truncated&count=" + Number(r, 1, 3));
         }},
        {"TOP replies that are not XML",
         [](FaultSoak& s, QRandomGenerator& r) {
           return s.Admin("/admin/top/fault?reply=text&count=" + Number(r, 1, 2));
         }},
        {"TOP code 7",
         [](FaultSoak& s, QRandomGenerator& r) {
           return s.Admin("/admin/top/fault?code=7&count=1&nick=" + AnyShop(r)) &&
                  s.Admin("/admin/top/fault?method=taobao.item.add&ban=" + Number(r, 1, 2));
         }},
        {"TOP code 27",
         [](FaultSoak& s, QRandomGenerator& r) {
           return s.Admin("/admin/top/fault?code=27&count=" + Number(r, 1, 2) + "&nick=" + AnyShop(r));
         }},
        {"TOP refreshes fail",
         [](FaultSoak& s, QRandomGenerator& r) {
           return s.Admin("/admin/top/fault?refresh_fail=" + Number(r, 1, 2));
         }},
        {"item.add reply lost",
         [](FaultSoak& s, QRandomGenerator&) {
           return s.Admin("/admin/top/fault?method=taobao.item.add&lost_reply=1");
         }},
        {"platform refuses to store sessions",
         [](FaultSoak& s, QRandomGenerator&) { return s.sandbox_.refusePath("/kd/shop_seller_edit", true); }},
        {"publishing killed",
         [](FaultSoak& s, QRandomGenerator&) {
           s.killPublishing_ = true;
           return true;
         }},
    };
    return faults;
  }

  void Round(int round, QRandomGenerator& random) {
    QElapsedTimer timer;
    timer.start();
    const QByteArray code = kSoakCodePrefix + QByteArray::number(round).rightJustified(5, '0');
    ASSERT_TRUE(Admin("/admin/products?code=" + code + "&title=Soak%20" + code +
                      "&skus=" + (round % 2 ? "4" : "0") + "&pictures=" + QByteArray::number(1 + round % 2)));
    codes_ << code;

    QStringList active;
    const int count = 1 + int(random.bounded(3));
    for (int i = 0; i < count; ++i) {
      const TFault& fault = Faults()[random.bounded(quint32(Faults().size()))];
      if (active.contains(QLatin1String(fault.name))) continue;
      ASSERT_TRUE(fault.apply(*this, random)) << fault.name;
      active << QLatin1String(fault.name);
      ++faults_[QLatin1String(fault.name)];
    }
    std::printf("round %d: %s\n", round, qPrintable(active.join(QStringLiteral(", "))));
    std::fflush(stdout);

    Step("sign-in", {QStringLiteral("login")});
    Step("shops and their sessions", {QStringLiteral("shops"), QStringLiteral("--check")});
    for (const QString& shop : {kShop, kSecondShop}) {
      Step("TOP call", {QStringLiteral("top"), QStringLiteral("call"), QStringLiteral("--shop"), shop},
           {QStringLiteral("taobao.user.seller.get"), QStringLiteral("fields=nick")});
    }
    if (resumeNext_) {
      Step("resuming an interrupted run",
           {QStringLiteral("publish"), QStringLiteral("--shop"), kShop, QStringLiteral("--resume")});
      resumeNext_ = false;
    }
    if (killPublishing_) {
      ASSERT_NO_FATAL_FAILURE(PublishKilled(code, random));
      killPublishing_ = false;
      resumeNext_ = true;
    } else {
      const test::CliResult r =
          Step("publishing", {QStringLiteral("publish"), QStringLiteral("--shop"), kShop},
               {QString::fromLatin1(code)});
      if (r.exitCode != 0) resumeNext_ = true;
    }
    ASSERT_NO_FATAL_FAILURE(PlatformCalls());
    ASSERT_NO_FATAL_FAILURE(Transfer(random));
    ClearFaults();
    EXPECT_LT(timer.elapsed(), kRoundLimitMs) << "round " << round << " took too long";
  }

  // Every shop has a session TOP accepts, or is marked as needing authorisation and TOP holds
  // no session for it that the client could still have used.
  void CheckSessions() {
    const test::CliResult shops =
        Step("shops after the soak", {QStringLiteral("shops"), QStringLiteral("--check")});
    ASSERT_EQ(shops.exitCode, 0) << shops.err.toStdString();
    int seen = 0;
    for (const QString& line : shops.lines()) {
      const QStringList fields = line.split(u'\t');
      ASSERT_GE(fields.size(), 7) << line.toStdString();
      const QString& nick = fields[0];
      const QString& state = fields.last();
      SCOPED_TRACE(nick.toStdString() + ": " + state.toStdString());
      ++seen;
      sessionStates_[state] += 1;
      if (state == QLatin1String("valid")) {
        const test::CliResult call =
            Step("TOP call after the soak",
                 {QStringLiteral("top"), QStringLiteral("call"), QStringLiteral("--shop"), nick},
                 {QStringLiteral("taobao.user.seller.get"), QStringLiteral("fields=nick")});
        EXPECT_EQ(call.exitCode, 0) << "TOP accepts the session" << call.err.toStdString();
      } else {
        EXPECT_EQ(state, QStringLiteral("needs authorisation"));
        // Either TOP holds no session for the shop any more, or the container refused to renew
        // it (a refused refresh spends nothing, yet its word is final) and the log says so.
        const QByteArray now = QByteArray::number(qint64(std::time(nullptr)));
        const auto usable =
            test::SandboxRows(sandbox_,
                              "SELECT session FROM top_sessions WHERE nick = '" + nick.toUtf8() +
                                  "' AND (expires > " + now + " OR re_expires > " + now + ")",
                              1);
        QFile errorLog(sandbox_.homeDir() + QStringLiteral("/logs/TOPError.log"));
        const QByteArray errors = errorLog.open(QIODevice::ReadOnly) ? errorLog.readAll() : QByteArray();
        // The sandbox's injected refusal says "refresh refused"; a spent refresh token (one the
        // client should have replaced by its renewal) gets "... do not match" instead.
        const bool refusalLogged =
            errors.contains("/container/refresh\r\n") && errors.contains("refresh refused");
        EXPECT_TRUE(usable.isEmpty() || refusalLogged)
            << "TOP still holds a session or refresh token the client lost, and no log names a refusal";
      }
      if (kills_ == 0) {
        // Only a process killed between TOP's renewal and its keeping may lose a renewal.
        QFile errorLog(sandbox_.homeDir() + QStringLiteral("/logs/TOPError.log"));
        EXPECT_FALSE(errorLog.open(QIODevice::ReadOnly) &&
                     errorLog.readAll().contains("refresh token and session key do not match"))
            << "a renewal was lost: the client tried a spent refresh token";
      }
    }
    EXPECT_GE(seen, 2) << shops.out.toStdString();
  }

  // No product is in the shop twice; every soak item in the shop has its journal row (or a row
  // whose add went out without an answer), a published row's item is on sale and a rolled back
  // row's item is gone.
  void CheckItems() {
    const auto duplicates =
        test::SandboxRows(sandbox_,
                          "SELECT outer_id, COUNT(*) FROM top_items WHERE nick = 'lumora_demo_shop' AND "
                          "outer_id LIKE '" +
                              kSoakCodePrefix + "%' GROUP BY outer_id HAVING COUNT(*) > 1",
                          2);
    for (const QByteArrayList& row : duplicates)
      ADD_FAILURE() << row[0].toStdString() << " is in the shop " << row[1].toStdString() << " times";

    TPublishJournal journal;
    QString message;
    ASSERT_TRUE(journal.Open(sandbox_.homeDir() + QStringLiteral("/users/") + kDealer, message))
        << message.toStdString();
    QMultiMap<QByteArray, TJournalRow> byItem;
    QSet<QByteArray> addingCodes;
    for (int s = 0; s <= int(TRowStage::RollbackPending); ++s) {
      for (const TJournalRow& row : journal.RowsInStage(kShop, TRowStage(s))) {
        if (!row.NumIid.isEmpty()) byItem.insert(row.NumIid, row);
        if (row.Stage == TRowStage::Adding) addingCodes << row.Code;
        ++journalRows_;
      }
    }
    const auto items = test::SandboxRows(
        sandbox_,
        "SELECT num_iid, outer_id, approve_status FROM top_items WHERE nick = 'lumora_demo_shop' AND "
        "outer_id LIKE '" +
            kSoakCodePrefix + "%'",
        3);
    QSet<QByteArray> inShop;
    for (const QByteArrayList& item : items) {
      SCOPED_TRACE(item[1].toStdString() + " item " + item[0].toStdString());
      inShop << item[0];
      ++items_;
      // The row that accounts for the item: published (and then on sale), or one that a resume
      // or an undo finishes; an add that went out without an answer is found by its code.
      bool accounted = addingCodes.contains(item[1]);
      QStringList stages;
      for (const TJournalRow& row : byItem.values(item[0])) {
        stages << RowStageName(row.Stage);
        EXPECT_NE(row.Stage, TRowStage::RolledBack) << "rolled back, yet in the shop";
        if (row.Stage == TRowStage::Published) {
          EXPECT_EQ(item[2], QByteArray("onsale")) << "published, yet not on sale";
          accounted = true;
        }
        if (RowHoldsUnfinishedItem(row.Stage) || row.Stage == TRowStage::RollbackPending) accounted = true;
      }
      EXPECT_TRUE(accounted) << "an item no journal row accounts for (rows: "
                             << stages.join(QStringLiteral(", ")).toStdString() << ")";
    }
    for (auto row = byItem.cbegin(); row != byItem.cend(); ++row)
      if (row->Stage == TRowStage::Published) {
        EXPECT_TRUE(inShop.contains(row.key())) << "published item " << row.key().toStdString() << " is gone";
      }
  }

  void CheckSecrets() {
    test::TSecrets secrets;
    test::CollectSandboxSecrets(sandbox_, secrets);
    test::CollectPasswordSecrets(sandbox_, {kPassword}, secrets);
    const test::TSecretScan scan =
        test::ScanSandboxClientFiles(sandbox_, {sandbox_.homeDir(), registryRoot_.path()}, secrets);
    EXPECT_TRUE(scan.notOwnerOnly.isEmpty()) << scan.notOwnerOnly.join(u'\n').toStdString();
    EXPECT_TRUE(scan.findings.isEmpty()) << scan.findings.join(u'\n').toStdString();
    EXPECT_GE(scan.files, 5) << "config.ini and the logs at least";
    filesSearched_ = scan.files;
  }

  void CheckHostStatistics() {
    for (const auto& host : hosts_.Hosts()) {
      const THostStats stats = host->Stats();
      EXPECT_EQ(stats.Failed, stats.FailCount > 0) << host->Port;
      EXPECT_GE(stats.OkCount, 0);
    }
  }

  // Every balance is the sum of its records; every transfer order id moved the money once
  // (one record each at the dealer and the supplier, one fee); the sum of all balances fell by
  // exactly the fees.
  void CheckLedger() {
    const QByteArray total = LedgerTotal();
    ASSERT_FALSE(total.isEmpty()) << "the ledger does not add up";
    QMap<QByteArray, int> moves, fees;
    for (const QByteArray& line : AdminGet("/admin/ledger?account=" + kDealer.toUtf8()).split('\n')) {
      const QByteArrayList fields = line.split('\t');
      if (fields.size() < 5) continue;
      if (fields[4] == "transfer") ++moves[fields[1]];
      if (fields[4] == "fee") ++fees[fields[1]];
    }
    for (auto m = moves.cbegin(); m != moves.cend(); ++m) {
      EXPECT_EQ(m.value(), 1) << "order id " << m.key().toStdString() << " moved more than once";
      EXPECT_EQ(fees.value(m.key()), 1) << m.key().toStdString();
    }
    int received = 0;
    for (const QByteArray& line : AdminGet("/admin/ledger?account=" + kSupplier.toUtf8()).split('\n')) {
      const QByteArrayList fields = line.split('\t');
      if (fields.size() >= 5 && fields[4] == "transfer") ++received;
    }
    EXPECT_EQ(received, moves.size());
    transfersDone_ = int(moves.size());
    const double spent = ledgerTotalBefore_.toDouble() - total.toDouble();
    EXPECT_NEAR(spent, 0.10 * transfersDone_, 0.001)
        << "the supplier got what the dealer sent; only the fees left";
  }

  void PrintFigures() {
    std::printf("soak: %d rounds, %d commands, %d platform calls of the test, %d publishing runs killed\n",
                Rounds(), commands_, platformCalls_, kills_);
    std::printf("faults injected:");
    for (auto f = faults_.cbegin(); f != faults_.cend(); ++f)
      std::printf(" %s %d;", qPrintable(f.key()), f.value());
    std::printf("\nexit codes:");
    for (auto c = exitCodes_.cbegin(); c != exitCodes_.cend(); ++c)
      std::printf(" %d: %d;", c.key(), c.value());
    std::printf("\nafter the soak: sessions");
    for (auto s = sessionStates_.cbegin(); s != sessionStates_.cend(); ++s)
      std::printf(" %s %d;", qPrintable(s.key()), s.value());
    std::printf(" %d soak items in the shop, %d journal rows, %d files searched for secrets\n", items_,
                journalRows_, filesSearched_);
    std::printf(
        "ledger: %d transfers done, %d of them uncertain at first and sent again; every balance the sum "
        "of its records\n",
        transfersDone_, uncertainTransfers_);
  }

  test::TempDir registryRoot_;
  test::SandboxProcess sandbox_;
  QByteArray savedConfigHome_;
  QString serverList_;
  THostList hosts_;
  std::unique_ptr<TPlatformClient> client_;
  QString modes_[2];
  bool killPublishing_ = false;
  bool resumeNext_ = false;
  QByteArrayList codes_;
  QMap<QString, int> faults_;
  QMap<int, int> exitCodes_;
  QMap<QString, int> sessionStates_;
  QByteArray ledgerTotalBefore_;
  int transfersDone_ = 0, uncertainTransfers_ = 0;
  int commands_ = 0, platformCalls_ = 0, kills_ = 0, items_ = 0, journalRows_ = 0, filesSearched_ = 0;
};

TEST_F(FaultSoak, RandomFaultsBreakNoInvariant) {
  QRandomGenerator random(test::RandomSeed("LUMORA_SOAK_SEED"));
  for (int round = 0; round < Rounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(Round(round, random));
  }
  ClearFaults();
  ASSERT_NO_FATAL_FAILURE(CheckSessions());
  ASSERT_NO_FATAL_FAILURE(CheckItems());
  ASSERT_NO_FATAL_FAILURE(CheckSecrets());
  CheckHostStatistics();
  CheckLedger();
  PrintFigures();
  EXPECT_GT(commands_, 0);
}

}  // namespace
}  // namespace lumora
