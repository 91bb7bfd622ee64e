// The sandbox's web accounts and TOP authorisations on their own.

#include "sandbox/web/webaccounts.h"

#include <gtest/gtest.h>

#include <set>

#include "sandbox/top/topstore.h"
#include "support/tempdir.h"

namespace lumora::sandbox {
namespace {

// The fixture opens the web accounts and the TOP store in one temporary directory and gives each
// seller account a TOP shop before every test. The tests check that nicks and aliases find
// accounts, that web sessions belong to one realm and end one at a time, and that TOP sessions
// share one authorisation per shop and app. They also check that cancelling the authorisation
// removes every session and refresh token issued under it.
class WebAccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(accounts.Open(dir.path().toStdString(), false, &error)) << error;
    ASSERT_TRUE(top.Open(dir.path().toStdString(), false, &error)) << error;
    // Each seller gets a shop here, so that the tests below can issue TOP sessions for a web
    // account.
    for (const TTaobaoAccount& seller : accounts.Sellers())
      ASSERT_TRUE(top.EnsureShop(seller.nick, seller.userNumId));
  }

  test::TempDir dir;
  TWebAccounts accounts;
  TTopStore top;
};

TEST_F(WebAccountsTest, NicksAndAliasesFindTheSameAccount) {
  const struct {
    const char* given;
    const char* nick;  // nullptr: none
  } cases[] = {
      {kWebNewShop, kWebNewShop},
      {"LUMORA_New_Shop", kWebNewShop},
      {kWebNewShopPhone, kWebNewShop},
      {"lumora_new_sho", nullptr},
      {"", nullptr},
      {"13900139000 ", nullptr},
  };
  // A nick matches whatever its letter case and the phone alias finds the same account. A
  // shortened nick, an empty text and an alias with a trailing space find nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const auto account = accounts.FindTaobao(c.given);
    if (!c.nick) {
      EXPECT_FALSE(account);
      continue;
    }
    ASSERT_TRUE(account);
    EXPECT_EQ(account->nick, c.nick);
    EXPECT_EQ(account->aliases, std::vector<std::string>{kWebNewShopPhone});
  }
  EXPECT_FALSE(accounts.FindTaobao(kWebBuyer)->seller);
  EXPECT_TRUE(accounts.FindTaobao(kWebProtectedShop)->loginProtection);
  EXPECT_TRUE(accounts.FindTaobao(kWebVerifyShop)->secondVerify);
  EXPECT_TRUE(accounts.FindPaipai(kWebPaipaiProtectedUin)->protection);
  std::set<std::string> sellers;
  for (const auto& seller : accounts.Sellers()) sellers.insert(seller.nick);
  // The buyer account is no seller, so it is not among the sellers; the new shop is listed once.
  EXPECT_EQ(sellers.count(kWebBuyer), 0u);
  EXPECT_EQ(sellers.count(kWebNewShop), 1u);
}

TEST_F(WebAccountsTest, SessionsBelongToTheirRealm) {
  const std::string taobao = accounts.IssueSession(kTaobaoRealm, kWebNewShop);
  const std::string again = accounts.IssueSession(kTaobaoRealm, kWebNewShop);
  // Each call issues a different session, and both stay valid side by side.
  EXPECT_NE(taobao, again);
  EXPECT_EQ(taobao.size(), 32u);
  EXPECT_EQ(accounts.SessionAccount(kTaobaoRealm, taobao), kWebNewShop);
  // A Taobao session is unknown in the Paipai realm.
  EXPECT_FALSE(accounts.SessionAccount(kPaipaiRealm, taobao));
  EXPECT_FALSE(accounts.SessionAccount(kTaobaoRealm, ""));
  accounts.DropSession(kTaobaoRealm, taobao);
  EXPECT_FALSE(accounts.SessionAccount(kTaobaoRealm, taobao));
  EXPECT_EQ(accounts.SessionAccount(kTaobaoRealm, again), kWebNewShop);
}

TEST_F(WebAccountsTest, AnIssuedSessionIsKnownUntilItsAuthorisationIsCancelled) {
  // An unknown shop gets no session, and the shop has no authorisation until its first session is
  // issued.
  EXPECT_FALSE(top.IssueSession("no_such_shop", kTopDemoAppKey));
  EXPECT_FALSE(top.FindAuthorization(kWebNewShop, kTopDemoAppKey));

  const auto first = top.IssueSession(kWebNewShop, kTopDemoAppKey);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->nick, kWebNewShop);
  EXPECT_EQ(first->userId, "2088003");
  // The two expiries differ by exactly the difference of the two lifetimes, so both are counted
  // from the same moment.
  EXPECT_EQ(first->reExpires - first->expires, kTopRefreshLifetime - kTopSessionLifetime);
  const auto authorization = top.FindAuthorization(kWebNewShop, kTopDemoAppKey);
  ASSERT_TRUE(authorization);
  // The authorisation runs until the first refresh expiry.
  EXPECT_EQ(authorization->expires, first->reExpires);

  // A second session keeps the running term.
  ASSERT_TRUE(top.SetAuthorizationExpiry(kWebNewShop, kTopDemoAppKey, first->reExpires - 100));
  const auto second = top.IssueSession(kWebNewShop, kTopDemoAppKey);
  ASSERT_TRUE(second);
  EXPECT_NE(second->session, first->session);
  // Issuing a second session leaves the authorisation's shortened expiry as it was rather than
  // renewing it.
  EXPECT_EQ(top.FindAuthorization(kWebNewShop, kTopDemoAppKey)->expires, first->reExpires - 100);

  ASSERT_TRUE(top.CancelAuthorization(kWebNewShop, kTopDemoAppKey));
  // Cancelling removes both sessions and the refresh token issued under the authorisation.
  EXPECT_FALSE(top.FindSession(first->session));
  EXPECT_FALSE(top.FindSession(second->session));
  EXPECT_FALSE(top.FindByRefreshToken(second->refreshToken));
  EXPECT_TRUE(top.Authorizations(kWebNewShop).empty());
  // A second cancel of the same shop and app finds nothing and reports false.
  EXPECT_FALSE(top.CancelAuthorization(kWebNewShop, kTopDemoAppKey));
  // The demo shop's own authorisation is untouched.
  EXPECT_TRUE(top.FindSession(kTopDemoSession));
  // The demo shop keeps its own authorisation and session.
  EXPECT_EQ(top.Authorizations(kTopDemoShop).size(), 1u);
}

}  // namespace
}  // namespace lumora::sandbox
