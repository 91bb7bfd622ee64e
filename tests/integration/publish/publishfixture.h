#pragma once

// A publishing run against the executable's shared lumora-sandbox: a fresh home with the
// sandbox's client config (TOP gateway, CA, application key), the platform hosts, the demo
// dealer's account folder for the journal and lock, no test-made items or distribution records,
// no TOP faults, and the run's waits recorded instead of slept.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QString>
#include <vector>

#include "common/distribution/publishrun.h"
#include "common/platform/envelope.h"
#include "common/platform/hostlist.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/top/sessionstore.h"
#include "common/top/topcall.h"
#include "sandbox/top/topstore.h"
#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"
#include "support/tempdir.h"

namespace lumora::test {

inline const QByteArray kPublishDealer = "dealer@example.com";
// Products of the sandbox's store that the demo shop does not sell.
inline const QByteArray kSkuProduct = "LMR100010";
inline const QByteArray kSecondSkuProduct = "LMR100011";
inline const QByteArray kPlainProduct = "LMR100012";
// A product the demo shop already sells.
inline const QByteArray kSoldProduct = "LMR100002";

// Rows and progress as the run reports them; may stop the run at a chosen moment.
class RecordingObserver : public TPublishObserver {
 public:
  void Progress(int position, const QString& text) override {
    QMutexLocker lock(&mutex);
    positions.push_back(position);
    if (!text.isEmpty()) texts.append(text);
    if (onText) onText(text);
  }
  void RowChanged(int index) override {
    QMutexLocker lock(&mutex);
    changed.push_back(index);
  }
  void SessionRefreshed(const TPublishShop& shop) override {
    QMutexLocker lock(&mutex);
    refreshed.push_back(shop);
  }
  QStringList Texts() {
    QMutexLocker lock(&mutex);
    return texts;
  }

  QMutex mutex;
  std::vector<int> positions;
  QStringList texts;
  std::vector<int> changed;
  std::vector<TPublishShop> refreshed;
  std::function<void(const QString& text)> onText;
};

class PublishFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox = SharedSandbox::Get();
    ASSERT_TRUE(sandbox) << SharedSandbox::StartError().toStdString();
    static const bool hostsAdded = [] {
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), SharedSandbox::Get()->platformPort('a'));
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), SharedSandbox::Get()->platformPort('b'));
      return true;
    }();
    (void)hostsAdded;
    ASSERT_TRUE(SharedSandbox::ResetShops());
    ASSERT_TRUE(SharedSandbox::ResetFaults());
    SharedSandbox::Admin("/admin/top/fault", {{"reset", QStringLiteral("1")}});
    // What earlier tests published goes; the demo shop's own items stay.
    ASSERT_TRUE(SharedSandbox::Sql(
        "DELETE FROM top_items WHERE nick = 'lumora_demo_shop' AND outer_id LIKE 'LMR1000__' AND "
        "outer_id NOT IN ('LMR100001', 'LMR100002', 'LMR100003');"
        "DELETE FROM distributions;"));

    savedHome = qgetenv("LUMORA_HOME");
    const QString home = dir.file(QStringLiteral("home/"));
    QDir().mkpath(home);
    ASSERT_TRUE(QFile::copy(sandbox->configFile(), home + QStringLiteral("config.ini")));
    qputenv("LUMORA_HOME", QFile::encodeName(home));
    InitProgramPaths(home + QStringLiteral("lumora"));
    OpenProgramSettings();
    LoadTOPSettings(ProgramSettings());
    previousSleeper = SetTOPSleeper([this](int ms) {
      QMutexLocker lock(&waitsMutex);
      waits.push_back(ms);
    });
    previousSink = SetRefreshedSessionSink([this](const QString& nick, const TTOPSessionParam& param) {
      QMutexLocker lock(&waitsMutex);
      stored.push_back({nick, param.Session});
    });
    account = {kPublishDealer, PasswordDigest("demo1234"), dir.file(QStringLiteral("account"))};
    shop = {QString::fromUtf8(sandbox::kTopDemoShop), sandbox::kTopDemoSession,
            sandbox::kTopDemoRefreshToken};
  }

  void TearDown() override {
    SharedSandbox::Admin("/admin/top/fault", {{"reset", QStringLiteral("1")}});
    SetTOPSleeper(previousSleeper);
    SetRefreshedSessionSink(previousSink);
    SetTOPSessionOptions({});
    qputenv("LUMORA_HOME", savedHome);
  }

  // A fault of one TOP method (see the sandbox's /admin/top/fault).
  static void Fault(const QByteArray& method, const TAdminParams& params) {
    TAdminParams all = params;
    all.prepend({"method", QString::fromUtf8(method)});
    SharedSandbox::Admin("/admin/top/fault", all);
  }

  // Loads the codes, takes the lock and runs every row; the run for further looks.
  std::unique_ptr<TPublishRun> Publish(const QByteArray& codes, const TPublishOptions& options = {},
                                       RecordingObserver* observer = nullptr) {
    auto run = std::make_unique<TPublishRun>(account, shop);
    QString message;
    EXPECT_TRUE(run->Load(codes, message)) << message.toStdString();
    EXPECT_TRUE(run->Lock(message)) << message.toStdString();
    QList<int> rows;
    for (int i = 0; i < run->Count(); ++i) rows.append(i);
    EXPECT_TRUE(run->Prepare(rows, options, message)) << message.toStdString();
    RecordingObserver own;
    run->Run(observer ? observer : &own);
    run->Unlock();
    return run;
  }

  // The shop's TOP session expires (and its refresh token, so that no refresh can save it).
  void ExpireSession(bool refreshTokenToo) const {
    const QString session = QString::fromLatin1(shop.Session);
    SharedSandbox::Admin("/admin/top/session", {{"session", session}, {"expire", "1"}});
    if (refreshTokenToo)
      SharedSandbox::Admin("/admin/top/session", {{"session", session}, {"expire", "1"}, {"refresh", "1"}});
  }

  static int ItemCount(const QByteArray& outerId) {
    return SharedSandbox::Value(
               "SELECT count(*) FROM top_items WHERE nick = 'lumora_demo_shop' AND outer_id = '" + outerId +
               "'")
        .toInt();
  }
  static QByteArray ItemValue(const QByteArray& column, const QByteArray& numIid) {
    return SharedSandbox::Value("SELECT " + column + " FROM top_items WHERE num_iid = " + numIid);
  }
  static int Distributions(const QByteArray& code) {
    return SharedSandbox::Value("SELECT count(*) FROM distributions WHERE code = '" + code + "'").toInt();
  }

  SandboxProcess* sandbox = nullptr;
  TempDir dir;
  TPublishAccount account;
  TPublishShop shop;
  QMutex waitsMutex;
  std::vector<int> waits;
  std::vector<std::pair<QString, QByteArray>> stored;

 private:
  QByteArray savedHome;
  TTOPSleeper previousSleeper;
  TRefreshedSessionSink previousSink;
};

}  // namespace lumora::test
