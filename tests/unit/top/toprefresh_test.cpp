#include "common/top/toprefresh.h"

#include <gtest/gtest.h>

#include "faketop.h"

namespace lumora {
namespace {

using test::ErrorReply;
using test::FakeTop;
using test::Reply;

TEST(ParseTOPRefreshReply, Table) {
  struct Case {
    const char* name;
    QString reply;
    bool ok;
    QByteArray session, token;
    qint64 expiresIn, reExpiresIn;
  };
  const Case cases[] = {
      {"container reply",
       R"({"w1_expires_in": "86400", "top_session": "6200abc", "re_expires_in": "2592000", )"
       R"("expires_in": "86400", "refresh_token": "6201def"})",
       true, "6200abc", "6201def", 86400, 2592000},
      {"lifetimes with white space",
       "{\"top_session\": \"s\", \"re_expires_in\": \" 5 \", \"expires_in\": \"7\n\"}", true, "s", "", 7, 5},
      {"token running to the end",
       R"("top_session": "s", "re_expires_in": "1", "expires_in": "2", "refresh_token": "abc)", true, "s",
       "abc", 2, 1},
      {"64-bit lifetime", R"("top_session": "s", "re_expires_in": "9000000000", "expires_in": "1")", true,
       "s", "", 1, 9000000000LL},
      // A renewal without a session would store an empty one and lose the shop's authorisation.
      {"no top_session", R"({"re_expires_in": "1", "expires_in": "2", "refresh_token": "abc"})", false, "",
       "", 0, 0},
      {"empty top_session", R"({"top_session": "", "re_expires_in": "1", "expires_in": "2"})", false, "", "",
       0, 0},
      {"no blank after the colon", R"({"top_session":"s", "re_expires_in":"1", "expires_in":"2"})", false, "",
       "", 0, 0},
      {"two blanks after the colon", R"({"re_expires_in":  "1", "expires_in":  "2"})", false, "", "", 0, 0},
      {"session lifetime missing", R"({"top_session": "s", "re_expires_in": "1"})", false, "", "", 0, 0},
      {"token lifetime missing", R"({"top_session": "s", "expires_in": "1"})", false, "", "", 0, 0},
      {"lifetime not a number", R"({"re_expires_in": "1", "expires_in": "soon"})", false, "", "", 0, 0},
      {"lifetime empty", R"({"re_expires_in": "", "expires_in": "2"})", false, "", "", 0, 0},
      {"refused", R"({"error": "invalid_grant", "error_description": "refresh token expired"})", false, "",
       "", 0, 0},
      {"empty", "", false, "", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTOPSessionParam param;
    param.ExpiresIn = param.ReExpiresIn = -1;
    ASSERT_EQ(ParseTOPRefreshReply(c.reply, param), c.ok);
    if (!c.ok) {
      // A failed read leaves the record alone.
      EXPECT_EQ(param.ExpiresIn, -1);
      EXPECT_EQ(param.ReExpiresIn, -1);
      EXPECT_TRUE(param.Session.isEmpty());
      continue;
    }
    EXPECT_EQ(param.Session, c.session);
    EXPECT_EQ(param.RefreshToken, c.token);
    EXPECT_EQ(param.ExpiresIn, c.expiresIn);
    EXPECT_EQ(param.ReExpiresIn, c.reExpiresIn);
  }
}

TEST(TOPRefreshSign, SignsTheThreeNamedFieldsAndTheSecret) {
  // md5("appkey12345678refresh_tokenrt-1sessionkeysess-1secretsecret")
  EXPECT_EQ(TOPRefreshSign("12345678", "secretsecret", "sess-1", "rt-1"), "DB4C34BF56A1F4E9169FCE25B392A09E");
}

TEST(RefreshTOPSession, AsksTheContainerAndHandsBackTheNewValues) {
  FakeTop top;
  top.transport->gets = {Reply(R"({"top_session": "S2", "re_expires_in": "100", "expires_in": "50", )"
                               R"("refresh_token": "R2"})")};
  QByteArray session, token;
  qint64 reExpires = 0, expires = 0;
  ASSERT_TRUE(
      RefreshTOPSession("12345678", "secretsecret", "sess-1", "rt-1", session, token, reExpires, expires));
  EXPECT_EQ(session, "S2");
  EXPECT_EQ(token, "R2");
  EXPECT_EQ(reExpires, 100);
  EXPECT_EQ(expires, 50);
  ASSERT_EQ(top.transport->requests.size(), 1u);
  EXPECT_EQ(top.transport->requests[0].url,
            "https://container.test/container/refresh?appkey=12345678&refresh_token=rt-1&sessionkey=sess-1"
            "&sign=DB4C34BF56A1F4E9169FCE25B392A09E");
}

TEST(GetSellerNick, ReadsTheNickOrReportsTheError) {
  FakeTop top;
  struct Case {
    const char* name;
    QString reply;
    bool ok;
    QString nick;
    int code;
  };
  const Case cases[] = {
      {"nick",
       QStringLiteral("<user_seller_get_response><user><user_id>1</user_id><nick>小店</nick></user>"
                      "</user_seller_get_response>"),
       true, QStringLiteral("小店"), 0},
      {"no nick", "<user_seller_get_response><user/></user_seller_get_response>", false, "", 0},
      {"not XML", "<html><body>502 Bad Gateway</body></html>", false, "", 0},
      {"cut short", "<user_seller_get_response><user><nick>小", false, "", 0},
      {"error", ErrorReply(15), false, "", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    top.transport->requests.clear();
    top.transport->posts = {Reply(c.reply)};
    TTOPError error;
    QString nick = QStringLiteral("stale");
    EXPECT_EQ(GetSellerNick("12345678", "secretsecret", "s", "", nullptr, error, nick), c.ok);
    EXPECT_EQ(nick, c.nick);
    EXPECT_EQ(error.Code, c.code);
    ASSERT_EQ(top.transport->requests.size(), 1u);
    EXPECT_TRUE(top.transport->requests[0].body.contains("&method=taobao.user.seller.get&format=xml&"));
    EXPECT_TRUE(top.transport->requests[0].body.contains("&fields=user_id,nick&"));
  }
}

}  // namespace
}  // namespace lumora
