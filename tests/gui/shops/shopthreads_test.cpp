// The shop workers under the application object against lumora-sandbox, signed in as the
// demo dealer: the list load, the bind-or-modify upload and the session-state switch.

#include "app/shopthreads.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <memory>
#include <thread>

#include "app/application.h"
#include "common/crypto/base64.h"
#include "common/platform/accountcalls.h"
#include "common/platform/accountstate.h"
#include "common/platform/hostlist.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/shops/pendingsession.h"
#include "common/shops/shopcalls.h"
#include "common/shops/shopsession.h"
#include "common/shops/shopstate.h"
#include "common/top/sessionstore.h"
#include "gui/app/waitfor.h"
#include "integration/shops/shopsandbox.h"
#include "sandbox/platform/platformservice.h"
#include "sandbox/top/topstore.h"
#include "support/tempdir.h"
#include "system/registry.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;

// Writes down each notification with the shop state as it stood at that moment.
class TRecorder : public QObject {
 public:
  void Changed(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
    if (type == mmtMyShopsChanged)
      events << QStringLiteral("shops loading=%1 loaded=%2 count=%3")
                    .arg(ShopsLoading())
                    .arg(ShopsLoaded())
                    .arg(ProgramShops().Count());
    if (type == mmtCurrentShopChanged) events << QStringLiteral("current shop");
  }
  QStringList events;
};

class ShopThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (test::ShopSandbox::Start() && PlatformHosts().Count() == 0) {
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), test::ShopSandbox::Process().platformPort('a'));
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), test::ShopSandbox::Process().platformPort('b'));
    }
  }

  void SetUp() override {
    ASSERT_TRUE(test::ShopSandbox::Start()) << test::ShopSandbox::Process().errorText().toStdString();
    ASSERT_TRUE(test::ShopSandbox::Reset());
    // A home with the sandbox's client config: its TOP application key among the rest.
    savedHome_ = qgetenv("LUMORA_HOME");
    savedConfig_ = qgetenv("XDG_CONFIG_HOME");
    const QString home = dir_.file(QStringLiteral("home/"));
    QDir().mkpath(home);
    ASSERT_TRUE(QFile::copy(test::ShopSandbox::Process().configFile(), home + QStringLiteral("config.ini")));
    qputenv("LUMORA_HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.file(QStringLiteral("config"))));
    sys::SetRegistryFile(dir_.file(QStringLiteral("config/lumora/registry.ini")));
    InitProgramPaths(home + QStringLiteral("lumora"));
    OpenProgramSettings();

    ProgramUser() = TUserInfo();
    QString message;
    ASSERT_TRUE(Login(QByteArray(AppVersion), "dealer@example.com", "demo1234", message, ProgramUser()))
        << message.toStdString();
    ProgramShops().Clear();
    SetCurrentShopNick({});
    SetShopsLoading(false);
    SetShopsLoaded(false);
    app_ = std::make_unique<TMyApplication>();
    app_->Subscribe(&recorder_, &TRecorder::Changed);
  }

  void TearDown() override {
    app_.reset();
    ProgramShops().Clear();
    sys::SetRegistryFile({});
    qputenv("LUMORA_HOME", savedHome_);
    qputenv("XDG_CONFIG_HOME", savedConfig_);
  }

  static std::unique_ptr<TMyTaobaoShop> Shop(const QString& nick, const QByteArray& session) {
    auto shop = std::make_unique<TMyTaobaoShop>();
    shop->Nick = nick;
    shop->TOPParam.Session = session;
    return shop;
  }

  // Loads the shops to the end of the completion; false when it did not end in time.
  bool Load(QString* message = nullptr, bool* success = nullptr) {
    bool done = false;
    EXPECT_TRUE(LoadMyShops(&owner_, [&](TLoadMyShopsThread& thread) {
      recorder_.events << QStringLiteral("completion");
      if (message) *message = thread.Message;
      if (success) *success = thread.Success;
      done = true;
    }));
    const bool ended = WaitFor([&] { return done; });
    DrainEvents();
    return ended;
  }

  // Runs one upload to the end of its completion.
  TBindOrModifyShopThread* Upload(bool add, const QString& nick, const QByteArray& session, bool isDefault,
                                  QString& message, bool& success) {
    bool done = false;
    const QDateTime sessionExpires =
        QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 86400);
    const QDateTime refreshExpires = sessionExpires.addDays(29);
    TBindOrModifyShopThread* thread = TBindOrModifyShopThread::Run(
        add, &owner_,
        [&](TBindOrModifyShopThread& t) {
          recorder_.events << QStringLiteral("completion");
          message = t.Message;
          success = t.Success;
          done = true;
        },
        isDefault, TTOPParam{session, session + "-refresh", sessionExpires, refreshExpires}, "tb-secret",
        nick);
    EXPECT_TRUE(WaitFor([&] { return done; }));
    DrainEvents();
    return thread;
  }

  test::TempDir dir_;
  QObject owner_;
  TRecorder recorder_;
  std::unique_ptr<TMyApplication> app_;

 private:
  QByteArray savedHome_;
  QByteArray savedConfig_;
};

TEST_F(ShopThreads, LoadFillsTheListAndAnnouncesItsStartAndEnd) {
  bool done = false;
  ASSERT_TRUE(LoadMyShops(&owner_, [&](TLoadMyShopsThread&) {
    recorder_.events << QStringLiteral("completion");
    done = true;
  }));
  // A second load while the first runs does nothing, and says nothing.
  EXPECT_FALSE(
      LoadMyShops(&owner_, [&](TLoadMyShopsThread&) { recorder_.events << QStringLiteral("second"); }));
  EXPECT_TRUE(ShopsLoading());
  ASSERT_TRUE(WaitFor([&] { return done; }));
  DrainEvents();

  EXPECT_EQ(recorder_.events, (QStringList{"shops loading=1 loaded=0 count=0",
                                           "shops loading=0 loaded=1 count=2", "completion"}));
  EXPECT_FALSE(ShopsLoading());
  EXPECT_TRUE(ShopsLoaded());
  ASSERT_EQ(ProgramShops().Count(), 2);
  EXPECT_EQ(ProgramShops().Items(0)->Nick, QString::fromUtf8(sb::kTopDemoShop));
  EXPECT_TRUE(ProgramShops().Items(0)->IsDefault);
  EXPECT_EQ(ProgramShops().Items(1)->TOPParam.Session, QByteArray(sb::kTopSecondSession));

  // A later load replaces the list: the records are new, their session states unknown again.
  ProgramShops().Items(0)->SessionState = ShopSessionValid;
  recorder_.events.clear();
  ASSERT_TRUE(Load());
  EXPECT_EQ(recorder_.events, (QStringList{"shops loading=1 loaded=1 count=2",
                                           "shops loading=0 loaded=1 count=2", "completion"}));
  EXPECT_EQ(ProgramShops().Items(0)->SessionState, ShopSessionUnknown);
}

TEST_F(ShopThreads, AFailedLoadLeavesTheListAndTheLoadedFlag) {
  struct Case {
    const char* name;
    QByteArray fault;
    bool loadedBefore;
    QString messageStart;
  };
  const Case cases[] = {
      {"error page before the first load", "html", false, QStringLiteral("网络超时，请重试！")},
      {"error page after a load", "html", true, QStringLiteral("网络超时，请重试！")},
      {"dropped before the first load", "drop", false, QStringLiteral("加载店铺列表失败：")},
      {"dropped after a load", "drop", true, QStringLiteral("加载店铺列表失败：")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::ShopSandbox::Process().setFault('a', c.fault));
    ASSERT_TRUE(test::ShopSandbox::Process().setFault('b', c.fault));
    ProgramShops().Clear();
    ProgramShops().Add(Shop(QStringLiteral("kept_shop"), "kept-session"))->SessionState = ShopSessionValid;
    SetShopsLoaded(c.loadedBefore);
    recorder_.events.clear();

    QString message;
    bool success = true;
    ASSERT_TRUE(Load(&message, &success));
    EXPECT_FALSE(success);
    EXPECT_TRUE(message.startsWith(c.messageStart)) << message.toStdString();
    EXPECT_EQ(ShopsLoaded(), c.loadedBefore);
    EXPECT_FALSE(ShopsLoading());
    ASSERT_EQ(ProgramShops().Count(), 1);
    EXPECT_EQ(ProgramShops().Items(0)->Nick, QStringLiteral("kept_shop"));
    EXPECT_EQ(ProgramShops().Items(0)->SessionState, ShopSessionValid);
    const QString loaded = c.loadedBefore ? QStringLiteral("1") : QStringLiteral("0");
    EXPECT_EQ(recorder_.events, (QStringList{"shops loading=1 loaded=" + loaded + " count=1",
                                             "shops loading=0 loaded=" + loaded + " count=1", "completion"}));
  }
}

TEST_F(ShopThreads, ModifyStoresTheValuesAndThePlatformListsTheNewSession) {
  ASSERT_TRUE(Load());
  const QString nick = QString::fromUtf8(sb::kTopSecondShop);
  TMyTaobaoShop* before = ProgramShops().FindByNick(nick);
  ASSERT_NE(before, nullptr);
  recorder_.events.clear();

  QString message;
  bool success = false;
  // The switcher's upload: modify form, default flag set, the nick as the user sees it.
  Upload(false, nick.toUpper(), "renewed-session", true, message, success);
  ASSERT_TRUE(success) << message.toStdString();
  EXPECT_EQ(recorder_.events, (QStringList{"shops loading=0 loaded=1 count=2", "completion"}));
  ASSERT_EQ(ProgramShops().Count(), 2);
  TMyTaobaoShop* shop = ProgramShops().FindByNick(nick);
  EXPECT_EQ(shop, before);
  EXPECT_EQ(shop->TOPParam.Session, QByteArray("renewed-session"));
  EXPECT_EQ(shop->TOPParam.RefreshToken, QByteArray("renewed-session-refresh"));
  EXPECT_EQ(shop->SessionState, ShopSessionValid);

  // The platform now holds the new session string under the program's application key, and
  // the default mark has moved to this shop.
  TMyTaobaoShopList listed;
  ASSERT_TRUE(ListShopSellers(ProgramUser().UserName, ProgramUser().PassDigest, listed, message));
  const TMyTaobaoShop* onPlatform = listed.FindByNick(nick);
  ASSERT_NE(onPlatform, nullptr);
  EXPECT_TRUE(onPlatform->IsDefault);
  EXPECT_FALSE(listed.FindByNick(QString::fromUtf8(sb::kTopDemoShop))->IsDefault);
  EXPECT_EQ(onPlatform->TOPParam.Session, QByteArray("renewed-session"));
  EXPECT_EQ(onPlatform->TOPParam.RefreshToken, QByteArray("renewed-session-refresh"));
  EXPECT_EQ(onPlatform->TOPParam.SessionExpires.toSecsSinceEpoch(),
            shop->TOPParam.SessionExpires.toSecsSinceEpoch());
  EXPECT_EQ(onPlatform->TOPParam.RefreshExpires.toSecsSinceEpoch(),
            shop->TOPParam.RefreshExpires.toSecsSinceEpoch());
  const QByteArray sessionString = test::ShopSandbox::Value("SELECT session FROM shops WHERE nick = '" +
                                                            QByteArray(sb::kTopSecondShop) + "'");
  const QByteArray expectedStart = QByteArray("key=") + sb::kTopDemoAppKey + "&session=renewed-session&";
  EXPECT_TRUE(Base64Decode(sessionString).startsWith(expectedStart)) << sessionString.constData();
}

// The switcher's upload of the stored values may end after the session check stored a renewed
// session: the older values must not come back into the record.
TEST_F(ShopThreads, AnUploadThatEndsLateDoesNotPutAnOlderSessionBack) {
  ASSERT_TRUE(Load());
  const QString nick = QString::fromUtf8(sb::kTopSecondShop);
  TMyTaobaoShop* shop = ProgramShops().FindByNick(nick);
  ASSERT_NE(shop, nullptr);
  shop->TOPParam.Session = "newer-session";
  shop->TOPParam.SessionExpires = QDateTime::currentDateTime().addDays(2);

  QString message;
  bool success = false;
  Upload(false, nick, "older-session", true, message, success);  // expires in one day
  ASSERT_TRUE(success) << message.toStdString();
  EXPECT_EQ(shop->TOPParam.Session, QByteArray("newer-session"));
}

// A list load that began before a renewed session was stored must not put the platform's
// older copy back when its result arrives; a session that is in truth newer on the platform
// (renewed elsewhere) wins over the one held here.
TEST_F(ShopThreads, ALoadDoesNotPutAnOlderSessionBack) {
  ASSERT_TRUE(Load());
  const QString nick = QString::fromUtf8(sb::kTopSecondShop);
  TMyTaobaoShop* shop = ProgramShops().FindByNick(nick);
  ASSERT_NE(shop, nullptr);
  const TTOPParam platform = shop->TOPParam;
  ASSERT_FALSE(platform.Session.isEmpty());

  struct Case {
    const char* name;
    qint64 expiresAfterPlatformSecs;
    bool kept;
  };
  const Case cases[] = {
      {"renewed here, the upload not yet through", 86400, true},
      {"older than the platform's", -86400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop = ProgramShops().FindByNick(nick);
    ASSERT_NE(shop, nullptr);
    shop->TOPParam.Session = "renewed-session";
    shop->TOPParam.RefreshToken = "renewed-token";
    shop->TOPParam.SessionExpires = platform.SessionExpires.addSecs(c.expiresAfterPlatformSecs);
    shop->SessionState = ShopSessionValid;
    ASSERT_TRUE(Load());
    shop = ProgramShops().FindByNick(nick);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->TOPParam.Session, c.kept ? QByteArray("renewed-session") : platform.Session);
    EXPECT_EQ(shop->TOPParam.RefreshToken, c.kept ? QByteArray("renewed-token") : platform.RefreshToken);
    EXPECT_EQ(shop->EffectiveSessionState(), c.kept ? ShopSessionValid : ShopSessionUnknown);
  }
}

// A renewal the platform refused to store is kept in the account's local record (enciphered,
// never in the clear), used by the next list load instead of the platform's stale copy and
// uploaded again; once the platform has it, the local copy goes.
TEST_F(ShopThreads, ARenewalThePlatformRefusedIsKeptAndSentAgain) {
  ASSERT_TRUE(OpenUserSettings(QStringLiteral("dealer@example.com")));
  ASSERT_TRUE(Load());
  const QString nick = QString::fromUtf8(sb::kTopSecondShop);
  ASSERT_TRUE(test::ShopSandbox::Process().refusePath("/kd/shop_seller_edit", true));
  TTOPSessionParam renewed;
  renewed.Session = "6100renewed-in-test";
  renewed.RefreshToken = "6101renewed-in-test";
  renewed.ExpiresIn = 86400 * 3;
  renewed.ReExpiresIn = 86400 * 30;
  StoreRefreshedSession(nick, renewed);  // main thread: stored and uploaded at once
  TAsyncWorkSyncResultThread::WaitForAllWorkers();
  DrainEvents();
  EXPECT_EQ(ProgramShops().FindByNick(nick)->TOPParam.Session, renewed.Session);
  EXPECT_FALSE(PendingShopSession(nick).isEmpty()) << "kept locally while the platform refuses it";
  EXPECT_FALSE(QByteArray::fromBase64(
                   test::ShopSandbox::Value("SELECT session FROM shops WHERE nick = 'lumora_demo_shop_2'"))
                   .contains(renewed.Session));
  const QByteArray file = [] {
    QFile f(UserSettings().FilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  EXPECT_FALSE(file.isEmpty());
  EXPECT_FALSE(file.contains(renewed.Session));
  EXPECT_FALSE(file.contains(renewed.RefreshToken));
  EXPECT_FALSE(file.contains(EncodeShopSession("", renewed.Session, "", {}, {}).left(20)));
  EXPECT_EQ(QFile::permissions(UserSettings().FilePath()) & 0x0077, 0) << "owner-only";

  // The next run: the shop list is loaded afresh, the platform takes the upload again.
  ASSERT_TRUE(test::ShopSandbox::Process().refusePath("/kd/shop_seller_edit", false));
  ProgramShops().Clear();
  ASSERT_TRUE(Load());
  EXPECT_EQ(ProgramShops().FindByNick(nick)->TOPParam.Session, renewed.Session);
  TAsyncWorkSyncResultThread::WaitForAllWorkers();
  DrainEvents();
  EXPECT_TRUE(QByteArray::fromBase64(
                  test::ShopSandbox::Value("SELECT session FROM shops WHERE nick = 'lumora_demo_shop_2'"))
                  .contains(QByteArray("session=" + renewed.Session + '&')));
  EXPECT_TRUE(PendingShopSession(nick).isEmpty()) << "the platform has it now";
}

// The demo shop's copy on the platform comes from an authorisation and expires long after a
// renewal does: a renewal the platform refused must still win over it at the next load (the
// kept record knows which platform session it goes back to).
TEST_F(ShopThreads, ARefusedRenewalWinsOverAStaleCopyThatExpiresLater) {
  ASSERT_TRUE(OpenUserSettings(QStringLiteral("dealer@example.com")));
  ASSERT_TRUE(Load());
  const QString nick = QString::fromUtf8(sb::kTopDemoShop);
  ASSERT_GT(ProgramShops().FindByNick(nick)->TOPParam.SessionExpires,
            QDateTime::currentDateTime().addDays(30));
  ASSERT_TRUE(test::ShopSandbox::Process().refusePath("/kd/shop_seller_edit", true));
  TTOPSessionParam renewed;
  renewed.Session = "6100renewed-demo-shop";
  renewed.RefreshToken = "6101renewed-demo-shop";
  renewed.ExpiresIn = 86400;
  renewed.ReExpiresIn = 86400 * 30;
  StoreRefreshedSession(nick, renewed);
  TAsyncWorkSyncResultThread::WaitForAllWorkers();
  DrainEvents();
  ASSERT_FALSE(PendingShopSession(nick).isEmpty());

  ProgramShops().Clear();
  ASSERT_TRUE(Load());
  EXPECT_EQ(ProgramShops().FindByNick(nick)->TOPParam.Session, renewed.Session) << "the stale copy came back";
  EXPECT_FALSE(PendingShopSession(nick).isEmpty()) << "still refused: still kept";
  // TOP never issued this session: the tests after this one get the demo shop's own back.
  TAsyncWorkSyncResultThread::WaitForAllWorkers();
  DrainEvents();
  DropPendingShopSession(nick);
  ASSERT_TRUE(test::ShopSandbox::Process().refusePath("/kd/shop_seller_edit", false));
  ProgramShops().Clear();
}

// A renewal handed over from a worker that the program's end leaves undelivered is written to
// the local record, for the next run.
TEST_F(ShopThreads, ARenewalLeftUndeliveredAtTheEndIsKeptLocally) {
  ASSERT_TRUE(OpenUserSettings(QStringLiteral("dealer@example.com")));
  const QString nick = QString::fromUtf8(sb::kTopSecondShop);
  TTOPSessionParam renewed;
  renewed.Session = "6100left-at-exit";
  renewed.RefreshToken = "6101left-at-exit";
  renewed.ExpiresIn = 86400;
  renewed.ReExpiresIn = 86400 * 30;
  std::thread worker([&] { StoreRefreshedSession(nick, renewed); });
  worker.join();
  app_.reset();  // the end: the posted task never ran
  QByteArray text = PendingShopSession(nick);
  TTOPParam kept;
  ASSERT_TRUE(DecodeShopSession(text, kept));
  EXPECT_EQ(kept.Session, renewed.Session);
  EXPECT_EQ(kept.RefreshToken, renewed.RefreshToken);
  DropPendingShopSession(nick);
}

TEST_F(ShopThreads, AddAppendsARecordAndAFailureChangesNothing) {
  ASSERT_TRUE(Load());
  recorder_.events.clear();
  QString message;
  bool success = false;
  Upload(true, QStringLiteral("新绑定的店"), "new-session", false, message, success);
  ASSERT_TRUE(success) << message.toStdString();
  EXPECT_EQ(recorder_.events, (QStringList{"shops loading=0 loaded=1 count=3", "completion"}));
  ASSERT_EQ(ProgramShops().Count(), 3);
  const TMyTaobaoShop& added = *ProgramShops().Items(2);
  EXPECT_EQ(added.Nick, QStringLiteral("新绑定的店"));
  EXPECT_EQ(added.State, 0);
  EXPECT_EQ(added.TOPParam.Session, QByteArray("new-session"));
  EXPECT_EQ(added.SessionState, ShopSessionValid);

  // The platform refuses: its tips, no record, no announcement.
  recorder_.events.clear();
  Upload(false, QStringLiteral("never_bound"), "s", false, message, success);
  EXPECT_FALSE(success);
  EXPECT_EQ(message, QString::fromUtf8(sb::kTipsShopNotBound));
  EXPECT_EQ(recorder_.events, QStringList{"completion"});
  EXPECT_EQ(ProgramShops().Count(), 3);

  // The network fails: the prefixed message.
  ASSERT_TRUE(test::ShopSandbox::Process().setFault('a', "drop"));
  ASSERT_TRUE(test::ShopSandbox::Process().setFault('b', "drop"));
  Upload(true, QStringLiteral("another"), "s", false, message, success);
  EXPECT_FALSE(success);
  EXPECT_TRUE(message.startsWith(QStringLiteral("绑定店铺“another”失败："))) << message.toStdString();
  EXPECT_EQ(ProgramShops().Count(), 3);
}

TEST_F(ShopThreads, SessionStateIsAnnouncedOnlyForTheCurrentShopAndOnlyOnAChange) {
  ProgramShops().Add(Shop(QStringLiteral("current_shop"), "s1"));
  ProgramShops().Add(Shop(QStringLiteral("other_shop"), "s2"));
  ProgramShops().Add(Shop(QStringLiteral("no_session"), ""));
  SetCurrentShopNick(QStringLiteral("Current_Shop"));
  struct Case {
    const char* name;
    QString nick;
    quint8 state;
    bool announced;
    // the stored SessionState of the shop afterwards; -1: no such shop
    int stored;
  };
  const Case cases[] = {
      {"current shop becomes valid", QStringLiteral("CURRENT_SHOP"), ShopSessionValid, true,
       ShopSessionValid},
      {"current shop valid again", QStringLiteral("current_shop"), ShopSessionValid, false, ShopSessionValid},
      {"current shop needs authorisation", QStringLiteral("current_shop"), ShopSessionNeedsAuthorisation,
       true, ShopSessionNeedsAuthorisation},
      {"another shop", QStringLiteral("other_shop"), ShopSessionNeedsAuthorisation, false,
       ShopSessionNeedsAuthorisation},
      {"a shop without session already needs it", QStringLiteral("no_session"), ShopSessionNeedsAuthorisation,
       false, ShopSessionUnknown},
      {"no such shop", QStringLiteral("nobody"), ShopSessionValid, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.events.clear();
    SetShopSessionState(c.nick, c.state);
    DrainEvents();
    EXPECT_EQ(recorder_.events, c.announced ? QStringList{"current shop"} : QStringList{});
    const TMyTaobaoShop* shop = ProgramShops().FindByNick(c.nick);
    if (c.stored < 0)
      EXPECT_EQ(shop, nullptr);
    else
      EXPECT_EQ(shop->SessionState, c.stored);
  }
}

}  // namespace
}  // namespace lumora
