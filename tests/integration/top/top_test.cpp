// The TOP client against the sandbox's gateway and container over HTTPS, trusting the
// sandbox's CA through the client config it writes.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <vector>

#include "common/log/toplog.h"
#include "common/settings/settings.h"
#include "common/top/sessioncheck.h"
#include "common/top/topcall.h"
#include "common/top/toprefresh.h"
#include "sandbox/top/topstore.h"
#include "support/tempdir.h"
#include "topsandboxfixture.h"

namespace lumora {
namespace {

using namespace lumora::sandbox;  // the demo data's names

using TopSandboxTest = test::TopSandboxFixture;

TEST_F(TopSandboxTest, SignedCallsAreAcceptedOverHttps) {
  TTOPError error;
  QString nick;
  ASSERT_TRUE(GetSellerNick(appKey, secret, kTopDemoSession, {}, nullptr, error, nick))
      << TOPErrorMessage(error).toStdString();
  EXPECT_EQ(nick, kTopDemoShop);

  // The session probe: an item that does not exist is any error but 27.
  const QString reply = TOPCall(appKey, secret, kTopDemoSession, {}, "taobao.item.delete", "xml", {"num_iid"},
                                {"11111111111"}, &error);
  EXPECT_EQ(error.Code, 15) << reply.toStdString();
  EXPECT_FALSE(error.SubMsg.isEmpty());
  EXPECT_TRUE(waits.empty());
}

TEST_F(TopSandboxTest, GatewayRefusals) {
  struct Case {
    const char* name;
    QByteArray key, secret, session, method;
    QByteArrayList names, values;
    int code;
  };
  const Case cases[] = {
      {"tampered secret",
       appKey,
       secret + "x",
       kTopDemoSession,
       "taobao.user.seller.get",
       {"fields"},
       {"user_id,nick"},
       25},
      {"unknown session",
       appKey,
       secret,
       "6100nosuchsession",
       "taobao.user.seller.get",
       {"fields"},
       {"user_id,nick"},
       27},
      {"unknown application",
       "99999999",
       secret,
       kTopDemoSession,
       "taobao.user.seller.get",
       {"fields"},
       {"user_id,nick"},
       29},
      {"missing argument", appKey, secret, kTopDemoSession, "taobao.user.seller.get", {}, {}, 40},
      {"invalid argument", appKey, secret, kTopDemoSession, "taobao.item.delete", {"num_iid"}, {"12ab"}, 41},
      {"unknown method", appKey, secret, kTopDemoSession, "taobao.no.such.method", {}, {}, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTOPError error;
    const QString reply = TOPCall(c.key, c.secret, c.session, {}, c.method, "xml", c.names, c.values, &error);
    EXPECT_EQ(error.Code, c.code) << reply.toStdString();
    EXPECT_TRUE(reply.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response><code>"));
  }
}

TEST_F(TopSandboxTest, ExpiredSessionIsRefreshedOnceAndTheCallRepeated) {
  // The second shop's session has expired; its refresh token still lives.
  TTOPSessionParam param;
  TTOPError error;
  QString nick;
  ASSERT_TRUE(GetSellerNick(appKey, secret, kTopSecondSession, kTopSecondRefreshToken, &param, error, nick))
      << TOPErrorMessage(error).toStdString();
  EXPECT_EQ(nick, kTopSecondShop);
  EXPECT_FALSE(param.Session.isEmpty());
  EXPECT_NE(param.Session, kTopSecondSession);
  EXPECT_FALSE(param.RefreshToken.isEmpty());
  EXPECT_NE(param.RefreshToken, kTopSecondRefreshToken);
  EXPECT_EQ(param.ExpiresIn, kTopSessionLifetime);
  EXPECT_EQ(param.ReExpiresIn, kTopRefreshLifetime);
  EXPECT_TRUE(Stats().contains(" refreshes=1 ")) << Stats().toStdString();

  // The new session works on its own; the old refresh token is used up.
  TTOPSessionParam unused;
  ASSERT_TRUE(GetSellerNick(appKey, secret, param.Session, {}, &unused, error, nick));
  EXPECT_TRUE(unused.Session.isEmpty());
  QByteArray session, token;
  qint64 reExpires = 0, expires = 0;
  EXPECT_FALSE(RefreshTOPSession(appKey, secret, kTopSecondSession, kTopSecondRefreshToken, session, token,
                                 reExpires, expires));
}

TEST_F(TopSandboxTest, FailedRefreshEndsTheCallWithTheSessionError) {
  struct Case {
    const char* name;
    QByteArray adminTarget;
  };
  const Case cases[] = {
      {"refresh refused", "/admin/top/fault?refresh_fail=1"},
      {"refresh token expired",
       QByteArray("/admin/top/session?expire=1&refresh=1&session=") + kTopSecondSession},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Admin(c.adminTarget));
    TTOPSessionParam param;
    TTOPError error;
    QString nick;
    EXPECT_FALSE(
        GetSellerNick(appKey, secret, kTopSecondSession, kTopSecondRefreshToken, &param, error, nick));
    EXPECT_EQ(error.Code, 27);
    EXPECT_TRUE(param.Session.isEmpty());
  }
  EXPECT_TRUE(Stats().contains(" refreshes=2 ")) << Stats().toStdString();
}

TEST_F(TopSandboxTest, ForcedCallLimitWaitsThenSucceeds) {
  ASSERT_TRUE(Admin(QByteArray("/admin/top/fault?code=7&count=3&nick=") + kTopDemoShop));
  TTOPError error;
  QString nick;
  ASSERT_TRUE(GetSellerNick(appKey, secret, kTopDemoSession, {}, nullptr, error, nick));
  EXPECT_EQ(nick, kTopDemoShop);
  EXPECT_EQ(waits, (std::vector<int>{1000, 2000, 4000}));
}

TEST_F(TopSandboxTest, ForcedSessionErrorTriggersARefresh) {
  ASSERT_TRUE(Admin(QByteArray("/admin/top/fault?code=27&count=1&session=") + kTopDemoSession));
  TTOPSessionParam param;
  TTOPError error;
  QString nick;
  ASSERT_TRUE(GetSellerNick(appKey, secret, kTopDemoSession, kTopDemoRefreshToken, &param, error, nick));
  EXPECT_FALSE(param.Session.isEmpty());
}

TEST_F(TopSandboxTest, CallRateLimitGivesSixAttemptsThenTheLastError) {
  ASSERT_TRUE(Admin("/admin/top/fault?rate_limit=1"));
  TTOPError error;
  QString nick;
  ASSERT_TRUE(GetSellerNick(appKey, secret, kTopDemoSession, {}, nullptr, error, nick));
  // The recorded waits take no time, so the shop stays over its rate for every attempt.
  EXPECT_FALSE(GetSellerNick(appKey, secret, kTopDemoSession, {}, nullptr, error, nick));
  EXPECT_EQ(error.Code, 7);
  EXPECT_EQ(waits, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 32000}));
  EXPECT_TRUE(Stats().startsWith("top calls=7 ")) << Stats().toStdString();
}

TEST_F(TopSandboxTest, MultipartCallIsSignedOverItsTextFields) {
  QByteArray data("dummy picture bytes");
  QBuffer stream(&data);
  ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
  const QList<TTOPFilePart> files = {TTOPFilePart{&stream, "image/jpeg", "a.jpg", "img"}};
  TTOPError error;
  QString reply = TOPCallMultipart(appKey, secret, kTopDemoSession, {}, "taobao.user.seller.get", "xml",
                                   {"fields", "title"}, {"user_id,nick", QStringLiteral("标题 a+b").toUtf8()},
                                   files, &error);
  EXPECT_EQ(error.Code, 0) << reply.toStdString();
  EXPECT_TRUE(reply.contains(QStringLiteral("<nick>%1</nick>").arg(kTopDemoShop))) << reply.toStdString();

  reply = TOPCallMultipart(appKey, secret + "x", kTopDemoSession, {}, "taobao.user.seller.get", "xml",
                           {"fields"}, {"user_id,nick"}, files, &error);
  EXPECT_EQ(error.Code, 25) << reply.toStdString();
}

TEST_F(TopSandboxTest, RepliesThatAreNotWholeXmlGiveClearResults) {
  struct Case {
    const char* name;
    QByteArray fault;
  };
  const Case cases[] = {{"not XML", "text"}, {"cut short", "truncated"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Admin("/admin/top/fault?count=1&reply=" + c.fault));
    TTOPError error;
    QString nick = QStringLiteral("stale");
    EXPECT_FALSE(GetSellerNick(appKey, secret, kTopDemoSession, {}, nullptr, error, nick));
    EXPECT_TRUE(nick.isEmpty());
    EXPECT_EQ(error.Code, 0);
    EXPECT_TRUE(waits.empty());
  }
  // An error reply cut inside its code: still an error, with no code to act on, so the call
  // ends at once instead of being repeated or refreshed.
  ASSERT_TRUE(Admin("/admin/top/fault?count=1&reply=truncated"));
  TTOPError error;
  const QString reply = TOPCall(appKey, secret + "x", kTopDemoSession, kTopDemoRefreshToken,
                                "taobao.user.seller.get", "xml", {}, {}, &error);
  EXPECT_TRUE(reply.contains("<error_response>")) << reply.toStdString();
  EXPECT_FALSE(reply.contains("</error_response>"));
  EXPECT_EQ(error.Code, 0);
  EXPECT_TRUE(waits.empty());
  EXPECT_TRUE(Stats().contains(" refreshes=0 ")) << Stats().toStdString();
}

// A probe answered with anything but a whole TOP answer says nothing about the session.
TEST_F(TopSandboxTest, TheSessionCheckCountsOnlyAWholeAnswer) {
  const auto check = [this] {
    return CheckTOPSession(appKey, secret, kTopDemoSession, kTopDemoRefreshToken,
                           QDateTime::currentDateTime().addDays(1),
                           [] { return QDateTime::currentDateTime(); });
  };
  for (const char* fault : {"text", "truncated"}) {
    SCOPED_TRACE(fault);
    ASSERT_TRUE(Admin(QByteArray("/admin/top/fault?count=1&reply=") + fault));
    const TTOPSessionCheckResult result = check();
    EXPECT_EQ(result.Code, tscFailed);
    EXPECT_TRUE(result.Message.startsWith(QStringLiteral("taobao_item_delete: ")))
        << result.Message.toStdString();
  }
  EXPECT_EQ(check().Code, tscValid) << "the whole answer: no such item, the session taken";
  EXPECT_TRUE(Stats().contains(" refreshes=0 ")) << Stats().toStdString();
}

// A refresh the container refuses leaves its answer in the TOP error log (the reason the shop
// needs authorising again), without the session or the refresh token.
TEST_F(TopSandboxTest, ARefusedRefreshIsLoggedWithTheContainersAnswer) {
  test::TempDir logs;
  const QString log = logs.file(QStringLiteral("TOPError.log"));
  const QString previous = TOPErrorLogFile();
  const bool wasOn = TOPErrorLogEnabled();
  SetTOPErrorLogFile(log);
  SetTOPErrorLogEnabled(true);
  ASSERT_TRUE(Admin("/admin/top/fault?refresh_fail=1"));
  QByteArray session, token;
  qint64 reExpires = 0, expires = 0;
  const bool refreshed = RefreshTOPSession(appKey, secret, kTopSecondSession, kTopSecondRefreshToken, session,
                                           token, reExpires, expires);
  SetTOPErrorLogEnabled(wasOn);
  SetTOPErrorLogFile(previous);
  EXPECT_FALSE(refreshed);
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("/container/refresh\r\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("invalid_grant")) << text.toStdString();
  EXPECT_FALSE(text.contains(kTopSecondRefreshToken));
  EXPECT_FALSE(text.contains(kTopSecondSession));
}

}  // namespace
}  // namespace lumora
