// The hosting start and stop of the window's logic against lumora-sandbox: the
// authorisation manager's cancel below 15 days, the new session stored and uploaded, the
// address check, the platform's refusal and the 20-second rule with the test's clock.

#include <gtest/gtest.h>

#include <QUrl>
#include <functional>

#include "common/base/exception.h"
#include "common/base/report.h"
#include "common/top/topcall.h"
#include "gui/hosting/hostingfixture.h"
#include "sandbox/platform/platformservice.h"
#include "support/shellrecorder.h"

namespace lumora {
namespace {

using test::HostingFixture;
namespace sb = lumora::sandbox;

// Latin-1 QString forms of the sandbox's two demo nicks, compared against the program's QString
// nicks. The tests also pass other spellings of the first one to StartHosting and expect the work
// to land on this form.
const QString kShop = QString::fromLatin1(sb::kTopDemoShop);
const QString kSecond = QString::fromLatin1(sb::kTopSecondShop);

// The platform's request count over both hosts.
qint64 PlatformRequests() {
  // Sums every "requests=" count in the admin listener's stats body, line by line. For a line such
  // as "host=a requests=12 errors=0", mid starts 9 bytes past the key and stops at the next blank,
  // giving "12". A count at the end of a line has no blank after it, so the length is negative and
  // mid takes the rest of the line. Text that is not a number adds 0 through toLongLong. The tests
  // compare two readings to prove that a step sent nothing.
  const test::LoopbackReply reply =
      test::LoopbackRequest(test::SharedSandbox::Process().adminPort(), "GET", "/admin/stats");
  qint64 total = 0;
  for (const QByteArray& line : reply.body.split('\n')) {
    const qsizetype at = line.indexOf("requests=");
    if (at >= 0) total += line.mid(at + 9, line.indexOf(' ', at) - at - 9).toLongLong();
  }
  return total;
}

// Fixture for the hosting tests; it adds only a way to put the first shop into the stopped state
// before a start.
class HostingLogic : public HostingFixture {
 protected:
  // The first shop not hosted on the platform, then the list loaded.
  void StoppedFirstShop() {
    // Writes the stopped state straight into the platform's table, then reloads the list so
    // ProgramShops() carries -9 too. StartHosting then has a stopped shop to start, and the
    // refused start expects -9 to survive on both sides.
    ASSERT_TRUE(test::SharedSandbox::Sql(
        QByteArray("UPDATE shops SET state = -9, hosting_expires = 0 WHERE nick = '") + sb::kTopDemoShop +
        "'"));
    LoadShops();
  }
};

// Runs the start once per days-left value from the instantiation below.
class HostingStart : public HostingLogic, public ::testing::WithParamInterface<int> {};

TEST_P(HostingStart, CancelsBelowFifteenDaysThenHostsWithTheNewSession) {
  const int days = GetParam();
  // 15 is the edge: 14 days left must trigger exactly one confirmed cancel, and 15 must trigger
  // none.
  const bool cancel = days < 15;
  ASSERT_NO_FATAL_FAILURE(StoppedFirstShop());
  test::SetDaysLeft(kShop, days);
  // The cancel counter keeps counting across tests, so only the difference from this reading
  // belongs to this run.
  const int cancels = test::ConfirmedCancels();
  TMyShopsLogic logic;
  Wire(logic);
  QStringList changed;
  QObject::connect(&logic, &TMyShopsLogic::ShopChanged, [&](const QString& nick) { changed << nick; });

  // Passed in another letter case than kShop, so the check below proves the lookup and the sign-in
  // use the normalised nick.
  logic.StartHosting(QStringLiteral("Lumora_Demo_Shop"));
  ASSERT_TRUE(Finish(logic));
  // Taken once the request has ended, so the expiry checks below allow 10 seconds of slack for the
  // time the request took.
  const QDateTime started = QDateTime::currentDateTime();

  EXPECT_EQ(signIns_, QStringList{kShop}) << "the sign-in is for the lower-cased nick";
  EXPECT_EQ(test::ConfirmedCancels() - cancels, cancel ? 1 : 0);
  // After a cancel the old session is spent: the shop needs the authorisation that follows.
  EXPECT_EQ(stateAtAuthorize_, cancel ? ShopSessionNeedsAuthorisation : ShopSessionUnknown);
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.value(0).second.toStdString();
  EXPECT_EQ(changed, QStringList{kShop});

  const TMyTaobaoShop* shop = ProgramShops().FindByNick(kShop);
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->TOPParam.Session, issued_.Session);
  EXPECT_EQ(shop->TOPParam.RefreshToken, issued_.RefreshToken);
  EXPECT_EQ(shop->EffectiveSessionState(), ShopSessionValid);
  EXPECT_EQ(shop->State, 10);
  // The program's expiry must be about ReExpiresIn seconds after the start. For example, with
  // ReExpiresIn = 2592000 it must fall within 10 s of started + 2592000.
  EXPECT_NEAR(double(started.secsTo(shop->HostingExpires)), double(issued_.ReExpiresIn), 10.0);

  EXPECT_EQ(PlatformValue("state", sb::kTopDemoShop), "10");
  EXPECT_NEAR(double(PlatformValue("hosting_expires", sb::kTopDemoShop).toLongLong()),
              double(started.toSecsSinceEpoch() + issued_.ReExpiresIn), 10.0);
  // PlatformGets polls, because the session upload is not finished when Finish returns.
  EXPECT_TRUE(PlatformGets(sb::kTopDemoShop, issued_.Session)) << "the new session is uploaded";
}

// Names the two runs Days14 and Days15 instead of gtest's numeric suffixes.
INSTANTIATE_TEST_SUITE_P(DaysLeft, HostingStart, ::testing::Values(14, 15),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Days" + std::to_string(info.param);
                         });

TEST_F(HostingLogic, AShopWithoutAddressWarnsAndOpensTheAddressPage) {
  LoadShops();
  // Records the URLs the program hands to the shell, instead of opening a browser.
  test::ShellRecorder shell(dir_.path());
  TMyShopsLogic logic;
  Wire(logic);
  // The page URL ends in a millisecond timestamp, which must lie between this reading and the
  // check's own reading.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  logic.StartHosting(kSecond);
  ASSERT_TRUE(Finish(logic));

  ASSERT_EQ(boxes_.size(), 1);
  EXPECT_EQ(boxes_[0].first, TBoxKind::Warning);
  EXPECT_EQ(boxes_[0].second, QStringLiteral("您的店铺还没有收货/退货地址，请登录淘宝网设置！"));
  ASSERT_TRUE(shell.WaitForOpened(1));
  const QString opened = shell.Opened().value(0);
  const QString page = ProgramSettings().ReadString(TSetting::TaobaoMemberHost) +
                       QStringLiteral("/member/fresh/deliver_address.htm?t=");
  ASSERT_TRUE(opened.startsWith(page)) << opened.toStdString();
  // Everything after "t=" is the timestamp; toLongLong yields 0 for a non-number, which would fail
  // the lower bound.
  const qint64 t = opened.mid(page.size()).toLongLong();
  EXPECT_GE(t, before);
  EXPECT_LE(t, QDateTime::currentMSecsSinceEpoch());
  // The member host shows the page to the signed-in shop.
  const TLoginSessionPtr web = TaobaoLoginSessions().FindByNick(kSecond);
  ASSERT_NE(web, nullptr);
  EXPECT_TRUE(web->Http().GetText(opened).contains(QStringLiteral("lumora_demo_shop_2 的收货/退货地址")));

  EXPECT_EQ(PlatformValue("state", sb::kTopSecondShop), "0") << "no start without an address";
  EXPECT_EQ(ProgramShops().FindByNick(kSecond)->State, 0);
  // The authorisation succeeded: its session is the shop's and the platform's all the same.
  EXPECT_EQ(ProgramShops().FindByNick(kSecond)->TOPParam.Session, issued_.Session);
  EXPECT_TRUE(PlatformGets(sb::kTopSecondShop, issued_.Session));
}

TEST_F(HostingLogic, ThePlatformsRefusalShowsItsTips) {
  ASSERT_NO_FATAL_FAILURE(StoppedFirstShop());
  // A quota of 0 makes the platform refuse the start; TearDown sets the quota back to empty for
  // the other tests.
  test::SharedSandbox::Admin("/admin/config", {{"hosting_quota", QStringLiteral("0")}});
  TMyShopsLogic logic;
  Wire(logic);
  logic.StartHosting(kShop);
  ASSERT_TRUE(Finish(logic));

  ASSERT_EQ(boxes_.size(), 1);
  EXPECT_EQ(boxes_[0].first, TBoxKind::Error);
  EXPECT_EQ(boxes_[0].second, QString::fromUtf8(sb::kTipsHostingQuota));
  EXPECT_EQ(ProgramShops().FindByNick(kShop)->State, -9);
  EXPECT_EQ(PlatformValue("state", sb::kTopDemoShop), "-9");
  EXPECT_TRUE(PlatformGets(sb::kTopDemoShop, issued_.Session)) << "uploaded although the start failed";

  // With room for one more hosted shop the same start goes through.
  test::SharedSandbox::Admin("/admin/config", {{"hosting_quota", QStringLiteral("1")}});
  // The second start comes one second later on the test's clock and is still expected to go
  // through, with no further box.
  clock_ = clock_.addSecs(1);
  logic.StartHosting(kShop);
  ASSERT_TRUE(Finish(logic));
  // Success adds no box, so the count stays at the one left by the refusal.
  EXPECT_EQ(boxes_.size(), 1) << boxes_.last().second.toStdString();
  EXPECT_EQ(PlatformValue("state", sb::kTopDemoShop), "10");
}

TEST_F(HostingLogic, TwentySecondsBetweenRequestsOfAShopBothWays) {
  ASSERT_NO_FATAL_FAILURE(StoppedFirstShop());
  TMyShopsLogic logic;
  Wire(logic);
  // Every later clock value is an offset from this start time: the stop is refused at +19 and
  // accepted at +20, and the restart is refused at +39 and accepted at +40, which is 20 seconds
  // after that stop.
  const QDateTime t = clock_;
  logic.StartHosting(kShop);
  ASSERT_TRUE(Finish(logic));
  ASSERT_TRUE(boxes_.isEmpty()) << boxes_.value(0).second.toStdString();
  ASSERT_EQ(PlatformValue("state", sb::kTopDemoShop), "10");

  clock_ = t.addSecs(19);
  qint64 requests = PlatformRequests();
  logic.StopHosting(kShop);
  // A refusal on time is decided before any worker runs: Busy is already false when StopHosting
  // returns, so there is no Finish to wait for.
  EXPECT_FALSE(logic.Busy());
  ASSERT_EQ(boxes_.size(), 1);
  EXPECT_EQ(boxes_.last(), qMakePair(TBoxKind::Warning, QStringLiteral("启动托管后20秒才能停止！")));
  EXPECT_EQ(PlatformRequests(), requests) << "nothing reaches the platform";
  EXPECT_EQ(PlatformValue("state", sb::kTopDemoShop), "10");

  clock_ = t.addSecs(20);
  logic.StopHosting(kShop);
  ASSERT_TRUE(Finish(logic));
  ASSERT_EQ(boxes_.size(), 2);
  EXPECT_EQ(boxes_.last(), qMakePair(TBoxKind::Info, QStringLiteral("已停止托管！")));
  EXPECT_EQ(PlatformValue("state", sb::kTopDemoShop), "-9");
  EXPECT_EQ(ProgramShops().FindByNick(kShop)->State, -9);

  clock_ = t.addSecs(39);
  requests = PlatformRequests();
  // Upper case, to show the 20-second rule is tracked per shop whatever the spelling of the nick.
  logic.StartHosting(QStringLiteral("LUMORA_DEMO_SHOP"));
  ASSERT_EQ(boxes_.size(), 3);
  EXPECT_EQ(boxes_.last(), qMakePair(TBoxKind::Warning, QStringLiteral("申请停止托管后20秒才能启动！")));
  // The only sign-in so far is the first start's; the stop before this needed none, and the
  // refused start must not add one.
  EXPECT_EQ(signIns_.size(), 1) << "no sign-in for a refused start";
  EXPECT_EQ(PlatformRequests(), requests);

  clock_ = t.addSecs(40);
  logic.StartHosting(kShop);
  ASSERT_TRUE(Finish(logic));
  EXPECT_EQ(boxes_.size(), 3) << boxes_.last().second.toStdString();
  EXPECT_EQ(PlatformValue("state", sb::kTopDemoShop), "10");
}

TEST_F(HostingLogic, AnAddressCheckThatFailsOnTheWireDoesNotStopTheStart) {
  ASSERT_NO_FATAL_FAILURE(StoppedFirstShop());
  TMyShopsLogic logic;
  Wire(logic);
  // The gateway cannot be reached: every try of the address search fails on the wire and
  // the last one's exception reaches the check. The platform is reached as before.
  const QString gateway = TOPGatewayURL();
  // Port 1 on loopback refuses connections, so every gateway call fails on the wire without
  // leaving the machine.
  SetTOPGatewayURL(QStringLiteral("https://127.0.0.1:1/router/rest"));
  // A sleeper that returns at once lets the retries run without waiting; the returned previous
  // hooks are put back below.
  const TTOPSleeper sleeper = SetTOPSleeper([](int) {});
  QStringList debug;
  const TDebugOutputSink sink = SetDebugOutputSink([&](const QString& line) { debug << line; });
  logic.StartHosting(kShop);
  const bool finished = Finish(logic);
  // The hooks are restored before ASSERT_TRUE(finished), because a failed assert returns at once
  // and would leave the global gateway, sleeper and sink altered for the tests that follow.
  SetDebugOutputSink(sink);
  SetTOPSleeper(sleeper);
  SetTOPGatewayURL(gateway);
  ASSERT_TRUE(finished);
  // The failed check leaves exactly one debug line and no box; the start then goes on to the
  // platform.
  EXPECT_EQ(debug.filter(QStringLiteral("hosting address check")).size(), 1)
      << debug.join(u'\n').toStdString();
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.value(0).second.toStdString();
  EXPECT_EQ(PlatformValue("state", sb::kTopDemoShop), "10");
}

TEST_F(HostingLogic, AWorkerThatCannotStartGivesThePageControlBack) {
  LoadShops();
  TMyShopsLogic logic;
  Wire(logic);
  QList<bool> busy;
  QObject::connect(&logic, &TMyShopsLogic::BusyChanged, [&](bool b) { busy << b; });
  // Replaces how the logic launches its worker; throwing here stands for a thread that could not
  // be created.
  logic.RunWorker = [](std::function<void()>, std::function<void()>) {
    throw Exception(QStringLiteral("no thread"));
  };
  logic.StopHosting(kShop);
  EXPECT_FALSE(logic.Busy());
  // Busy must go true and then false, in that order; otherwise the page would stay locked after
  // the launch failed.
  EXPECT_EQ(busy, (QList<bool>{true, false}));
  ASSERT_EQ(boxes_.size(), 1);
  // The exception's own text becomes the Error box's message.
  EXPECT_EQ(boxes_[0], qMakePair(TBoxKind::Error, QStringLiteral("no thread")));
}

TEST_F(HostingLogic, AStartEndsBeforeTheAuthorisationWithoutOrWithTheWrongSignIn) {
  LoadShops();
  struct Case {
    const char* name;
    std::function<TLoginSessionPtr()> signIn;
    int boxes;
  } cases[] = {
      {"sign-in cancelled", [] { return TLoginSessionPtr(); }, 0},
      {"signed in as another account", [] { return test::SignedInWebSession(kSecond); }, 1},
  };
  // A fresh logic per case, with boxes_ cleared, keeps one case's state out of the next.
  for (const Case& c : cases) {
    boxes_.clear();
    TMyShopsLogic logic;
    Wire(logic);
    // Installed after Wire so that it overrides the fixture's sign-in hook; Authorize is
    // overridden the same way below.
    logic.SignIn = [&](const QString&) { return c.signIn(); };
    bool authorised = false;
    logic.Authorize = [&](const TLoginSessionPtr&, const QByteArray&, const QByteArray&, TTaobaoAPIParam&) {
      return authorised = true;
    };
    const qint64 requests = PlatformRequests();
    logic.StartHosting(kShop);
    EXPECT_FALSE(logic.Busy()) << c.name;
    EXPECT_FALSE(authorised) << c.name;
    // A cancelled sign-in ends without a box; a sign-in as another account ends with one Error box
    // that names that account.
    ASSERT_EQ(boxes_.size(), c.boxes) << c.name;
    if (c.boxes == 1) {
      EXPECT_EQ(boxes_[0].first, TBoxKind::Error);
      EXPECT_TRUE(boxes_[0].second.contains(kSecond)) << boxes_[0].second.toStdString();
    }
    EXPECT_EQ(PlatformRequests(), requests) << c.name;
    // The shop keeps the sandbox's original session, so nothing was stored locally either.
    EXPECT_EQ(ProgramShops().FindByNick(kShop)->TOPParam.Session, QByteArray(sb::kTopDemoSession)) << c.name;
  }
}

}  // namespace
}  // namespace lumora
