// The authorisation manager's scan and cancel against lumora-sandbox: the pages of a
// signed-in Taobao account, the cancel below 15 days left and what it does to the old session.

#include "common/web/authmanager.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <memory>

#include "common/http/winhttpsession.h"
#include "common/settings/settings.h"
#include "common/top/itemcalls.h"
#include "common/top/toprefresh.h"
#include "integration/hosting/hostingsandbox.h"
#include "integration/shops/shopsandbox.h"
#include "sandbox/top/topstore.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;

// The demo shop's nick as a QString. Every test signs in, sets the days left and counts
// authorisations under this one nick.
const QString kShop = QString::fromLatin1(sb::kTopDemoShop);

// SetUp runs before each test. It starts the shared sandbox and resets it, then installs a
// temporary home whose settings supply the container URL.
class AuthManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // If the sandbox cannot start, the fatal assertion ends SetUp, and the message shows the
    // sandbox process's error text.
    ASSERT_TRUE(test::ShopSandbox::Start()) << test::ShopSandbox::Process().errorText().toStdString();
    ASSERT_TRUE(test::ShopSandbox::Reset());
    // The home must exist before ProgramSettings is read below, because HostingHome opens the
    // settings from the sandbox's copied configuration.
    home_ = std::make_unique<test::HostingHome>();
    ASSERT_TRUE(home_->Ok());
    // container_ is the base URL for the scan, the page requests and CancelUrl.
    container_ = ProgramSettings().ReadString(TSetting::TOPAuthContainerURL);
  }

  // Counts the demo nick's rows in the sandbox's authorisation table with a raw SQL query, where
  // the nick is placed between single quotes.
  static int Authorisations(const char* nick) {
    return test::ShopSandbox::Value(QByteArray("SELECT COUNT(*) FROM top_authorizations WHERE nick = '") +
                                    nick + "'")
        .toInt();
  }

  QString CancelUrl(const QString& token) const {
    // Builds the cancel request for the demo application. The token is percent-encoded so that
    // characters such as '+' and '=' reach the server unchanged, which the single-use test relies
    // on.
    return container_ + QStringLiteral("/container/authManager?action=cancel&appId=") +
           QString::fromLatin1(sb::kTopDemoAppId) + QStringLiteral("&_tb_token_=") +
           QString::fromLatin1(QUrl::toPercentEncoding(token));
  }

  // Held by pointer so the home is created in SetUp, after the sandbox reset. Its destructor
  // restores the environment when the fixture is destroyed.
  std::unique_ptr<test::HostingHome> home_;
  QString container_;
};

TEST_F(AuthManager, TheScanStepsOverOtherApplicationsToTheProgramsEntry) {
  test::SetDaysLeft(kShop, 20);
  const TLoginSessionPtr session = test::SignedInWebSession(kShop);
  QList<int> pages;
  QList<QByteArray> seen;
  // FindAuthApp calls the lambda with page numbers. The lambda records each page requested and
  // every application id on it, then returns the page text for FindAuthApp to search.
  const auto app = FindAuthApp(sb::kTopDemoAppId, [&](int page) {
    pages << page;
    const QString text = session->Http().GetText(
        container_ + QStringLiteral("/container/authManager?curPage=") + QString::number(page));
    for (const TTOPAuthApp& entry : ReadAuthManagerPage(text)) seen << entry.AppId;
    return text;
  });
  ASSERT_TRUE(app.has_value());
  EXPECT_EQ(app->AppKey, QByteArray(sb::kTopDemoAppKey));
  EXPECT_EQ(app->Days, 20);
  // Pages {1, 2} means the search starts at page 1 and stops at page 2, where the entry is found,
  // without fetching more pages.
  EXPECT_EQ(pages, (QList<int>{1, 2})) << "the entry is on the second page";
  EXPECT_GE(seen.size(), 3) << "other applications' entries come first";

  // ScanAuthManager runs the same search itself through the session's HTTP client and must report
  // the same 20 days.
  const auto scanned = ScanAuthManager(session->Http(), container_, sb::kTopDemoAppId);
  ASSERT_TRUE(scanned.has_value());
  EXPECT_EQ(scanned->Days, 20);
}

// One renewal case: the days left set in the sandbox, the result RenewHostingAuthorization must
// return, and how many cancels (0 or 1) the sandbox must confirm.
struct TRenewCase {
  int days;
  TAuthRenewal renewal;
  int cancels;
};

class AuthManagerRenewal : public AuthManager, public ::testing::WithParamInterface<TRenewCase> {};

TEST_P(AuthManagerRenewal, OnlyFewerThanFifteenDaysAreCancelled) {
  const TRenewCase c = GetParam();
  test::SetDaysLeft(kShop, c.days);
  // ConfirmedCancels counts cancels since the sandbox started, so the test compares the difference
  // rather than the raw count.
  const int before = test::ConfirmedCancels();
  const TLoginSessionPtr session = test::SignedInWebSession(kShop);
  EXPECT_EQ(RenewHostingAuthorization(session->Http()), c.renewal);
  EXPECT_EQ(test::ConfirmedCancels() - before, c.cancels);
  // The shop starts with one authorisation. A confirmed cancel removes it, so 14 days leaves 0 and
  // 15 days leaves 1.
  EXPECT_EQ(Authorisations(sb::kTopDemoShop), 1 - c.cancels);

  // The old session: revoked by the cancel (code 27, and its refresh fails), else untouched.
  const QByteArray key = ProgramSettings().ReadString(TSetting::TOPAppKey).toUtf8();
  const QByteArray secret = ProgramSettings().ReadString(TSetting::TOPAppSecret).toUtf8();
  int count = 0;
  TTOPError error;
  // A normal API call made with the demo session shows whether that session still works after the
  // renewal.
  const bool answered =
      SearchLogisticsAddresses(key, secret, sb::kTopDemoSession, {}, count, nullptr, &error);
  QByteArray newSession, refreshToken;
  qint64 reExpiresIn = 0, expiresIn = 0;
  // The refresh is attempted in every case, but its result is checked only when a cancel happened.
  const bool refreshed = RefreshTOPSession(key, secret, sb::kTopDemoSession, sb::kTopDemoRefreshToken,
                                           newSession, refreshToken, reExpiresIn, expiresIn);
  // After a cancel, the call fails with code 27 and the refresh also fails. Otherwise the call
  // answers and finds one address.
  if (c.cancels == 1) {
    EXPECT_FALSE(answered);
    EXPECT_EQ(error.Code, 27);
    EXPECT_FALSE(refreshed);
  } else {
    EXPECT_TRUE(answered) << error.Code;
    EXPECT_EQ(count, 1);
  }
}

// 14 and 15 fall on either side of the boundary, and 0 and 29 are the extremes. 15 must not be
// cancelled.
INSTANTIATE_TEST_SUITE_P(DaysLeft, AuthManagerRenewal,
                         ::testing::Values(TRenewCase{14, TAuthRenewal::Cancelled, 1},
                                           TRenewCase{15, TAuthRenewal::KeptTerm, 0},
                                           TRenewCase{0, TAuthRenewal::Cancelled, 1},
                                           TRenewCase{29, TAuthRenewal::KeptTerm, 0}),
                         [](const ::testing::TestParamInfo<TRenewCase>& info) {
                           // Names each instance after its days left, for example .../Days14.
                           return "Days" + std::to_string(info.param.days);
                         });

// Two separate sessions sign in for the same shop. The token comes from the owner's page view.
TEST_F(AuthManager, TheTokenIsSingleUseAndTiedToThePageViewsSession) {
  test::SetDaysLeft(kShop, 3);
  const TLoginSessionPtr owner = test::SignedInWebSession(kShop);
  const TLoginSessionPtr other = test::SignedInWebSession(kShop);
  const QString token =
      ReadTbToken(owner->Http().GetText(container_ + QStringLiteral("/container/authManager")));
  ASSERT_FALSE(token.isEmpty());

  // The other session presents the owner's correctly encoded token, and the server refuses it.
  EXPECT_FALSE(AuthCancelSucceeded(other->Http().GetText(CancelUrl(token)))) << "another session's token";
  // Unencoded, the token's "+" arrives as a blank: not the token any more.
  EXPECT_FALSE(AuthCancelSucceeded(
      owner->Http().GetText(container_ + QStringLiteral("/container/authManager?action=cancel&appId=") +
                            QString::fromLatin1(sb::kTopDemoAppId) + QStringLiteral("&_tb_token_=") +
                            QString(token).replace(u'=', u'+'))));
  // Only the owner's correctly encoded request succeeds, and it removes the shop's only
  // authorisation.
  EXPECT_TRUE(AuthCancelSucceeded(owner->Http().GetText(CancelUrl(token))));
  EXPECT_EQ(Authorisations(sb::kTopDemoShop), 0);

  TTaobaoAPIParam again;
  // A new authorisation gives the old token something to cancel. It is refused anyway, and the
  // count stays at 1.
  ASSERT_TRUE(test::IssueAuthorization(kShop, again));
  EXPECT_FALSE(AuthCancelSucceeded(owner->Http().GetText(CancelUrl(token)))) << "a token serves once";
  EXPECT_EQ(Authorisations(sb::kTopDemoShop), 1);
}

// A default-constructed session has no signed-in cookie, so even with 1 day left, nothing may be
// cancelled.
TEST_F(AuthManager, WithoutASignedInSessionNothingIsCancelled) {
  test::SetDaysLeft(kShop, 1);
  const int before = test::ConfirmedCancels();
  TLoginSession stranger;
  const TAuthRenewal renewal = RenewHostingAuthorization(stranger.Http());
  // Either result is accepted. The test requires only that no cancel is confirmed and the
  // authorisation stays.
  EXPECT_TRUE(renewal == TAuthRenewal::NotListed || renewal == TAuthRenewal::Failed);
  EXPECT_EQ(test::ConfirmedCancels(), before);
  EXPECT_EQ(Authorisations(sb::kTopDemoShop), 1);
}

}  // namespace
}  // namespace lumora
