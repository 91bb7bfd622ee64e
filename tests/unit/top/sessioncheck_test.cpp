// The check of a shop's session: the probe's answers, the refresh and its failures.
#include "common/top/sessioncheck.h"

#include <gtest/gtest.h>

#include "faketop.h"

namespace lumora {
namespace {

using test::ErrorReply;
using test::Failure;
using test::FakeAnswer;
using test::FakeTop;
using test::Reply;

// The fixed clock handed to the check, so the refreshed expiry times are exact. A refresh expiry
// equal to it counts as expired, as the "token expired" case shows.
const QDateTime kNow(QDate(2014, 5, 12), QTime(10, 30, 15));

// The blank after each colon matters: the same fields without it make the check answer tscExpired.
// Expected expiries are kNow plus 86400 s (one day) and plus 2592000 s (thirty days).
const QString kRefreshed = QStringLiteral(
    R"({"re_expires_in": "2592000", "expires_in": "86400", "top_session": "6200new", "refresh_token": "6201new"})");

TEST(CheckTOPSession, Outcomes) {
  // posts are gateway answers and gets are container answers, each used in order.
  // containerRequests is the expected number of GET requests. An empty messageStart skips the
  // prefix check.
  struct Case {
    const char* name;
    std::vector<FakeAnswer> posts;
    std::vector<FakeAnswer> gets;
    QDateTime refreshExpires;
    int code;
    const char* messageStart;
    int containerRequests;
  };
  // Three days ahead, so the refresh token counts as alive in most cases.
  const QDateTime later = kNow.addDays(3);
  // The call-limit case scripts 1 + TOPBusyRetries answers, and the drained posts at the end show
  // each one was asked for. The three transport failures are all used too.
  const Case cases[] = {
      {"probe accepted",
       {Reply("<item_delete_response><item/></item_delete_response>")},
       {},
       later,
       tscValid,
       "",
       0},
      {"item does not exist: the session was accepted",
       {Reply(ErrorReply(15, "Remote service error"))},
       {},
       later,
       tscValid,
       "",
       0},
      {"call limit, after the repeats, still means accepted",
       std::vector<FakeAnswer>(1 + TOPBusyRetries, Reply(ErrorReply(7))),
       {},
       later,
       tscValid,
       "",
       0},
      {"invalid session, token alive, refreshed",
       {Reply(ErrorReply(27))},
       {Reply(kRefreshed)},
       later,
       tscRefreshed,
       "",
       1},
      {"invalid session, token expired: no refresh", {Reply(ErrorReply(27))}, {}, kNow, tscExpired, "", 0},
      {"invalid session, no token expiry known", {Reply(ErrorReply(27))}, {}, QDateTime(), tscExpired, "", 0},
      {"container answers without the blank after the colon",
       {Reply(ErrorReply(27))},
       {Reply(R"({"re_expires_in":"1", "expires_in":"2", "top_session":"x"})")},
       later,
       tscExpired,
       "",
       1},
      {"container refuses",
       {Reply(ErrorReply(27))},
       {Reply(R"({"error": "invalid_grant"})")},
       later,
       tscExpired,
       "",
       1},
      {"probe cannot reach TOP",
       {Failure(), Failure(), Failure()},
       {},
       later,
       tscFailed,
       "taobao_item_delete: ",
       0},
      // Only a whole TOP answer says anything about the session.
      {"an HTML page instead of TOP's answer",
       {Reply(QStringLiteral("<html><body>502 Bad Gateway</body></html>"))},
       {},
       later,
       tscFailed,
       "taobao_item_delete: ",
       0},
      {"an answer cut short",
       {Reply(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_delete_response><ite"))},
       {},
       later,
       tscFailed,
       "taobao_item_delete: ",
       0},
      {"an error reply cut short",
       {Reply(QStringLiteral(
           "<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response><code>15</code><msg>Re"))},
       {},
       later,
       tscFailed,
       "taobao_item_delete: ",
       0},
      {"an error reply without a code",
       {Reply(QStringLiteral("<error_response><msg>?</msg></error_response>"))},
       {},
       later,
       tscFailed,
       "taobao_item_delete: ",
       0},
      {"container answers without a session",
       {Reply(ErrorReply(27))},
       {Reply(R"({"re_expires_in": "1", "expires_in": "2", "top_session": ""})")},
       later,
       tscExpired,
       "",
       1},
      {"container cannot be reached",
       {Reply(ErrorReply(27))},
       {Failure()},
       later,
       tscFailed,
       "TOPRefreshSession: ",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh FakeTop per case keeps scripted answers and recorded requests from one case out of
    // the next.
    FakeTop top;
    top.transport->posts = c.posts;
    top.transport->gets = c.gets;
    const TTOPSessionCheckResult result =
        CheckTOPSession("21436587", "secret", "6100old", "6101old", c.refreshExpires, [] { return kNow; });
    EXPECT_EQ(result.Code, c.code);
    if (*c.messageStart != 0) {
      EXPECT_TRUE(result.Message.startsWith(QString::fromUtf8(c.messageStart)))
          << result.Message.toStdString();
    }
    // The message is non-empty exactly when the code is tscFailed.
    EXPECT_EQ(result.Message.isEmpty(), c.code != tscFailed);
    EXPECT_EQ(top.transport->Count(QStringLiteral("get")), c.containerRequests);
    // Drained gateway answers mean the check made exactly as many attempts as the case scripted.
    EXPECT_TRUE(top.transport->posts.empty()) << "every scripted gateway answer was used";
    // Only a refresh fills the new fields. The expiries follow from kRefreshed's expires_in and
    // re_expires_in added to kNow.
    if (c.code == tscRefreshed) {
      EXPECT_EQ(result.NewSession, QByteArray("6200new"));
      EXPECT_EQ(result.NewRefreshToken, QByteArray("6201new"));
      EXPECT_EQ(result.NewSessionExpires, kNow.addSecs(86400));
      EXPECT_EQ(result.NewRefreshExpires, kNow.addSecs(2592000));
    } else {
      EXPECT_TRUE(result.NewSession.isEmpty());
    }
  }
}

// The probe deletes an item no shop has, with the shop's session, and never refreshes inside
// the call: the check itself decides about the refresh.
TEST(CheckTOPSession, ProbeIsTheDeleteOfAMissingItemWithoutRefresh) {
  FakeTop top;
  top.transport->posts = {Reply(ErrorReply(27))};
  top.transport->gets = {Reply(kRefreshed)};
  CheckTOPSession("21436587", "secret", "6100old", "6101old", kNow.addDays(1), [] { return kNow; });
  // One form request only: a refresh does not repeat the probe.
  ASSERT_EQ(top.transport->Count(QStringLiteral("form")), 1) << "one probe: a refresh does not repeat it";
  // The first request is the probe; the last, read below, is the container GET.
  const QByteArray body = top.transport->requests.front().body;
  EXPECT_TRUE(body.contains("method=taobao.item.delete")) << body.toStdString();
  EXPECT_TRUE(body.contains("num_iid=11111111111"));
  EXPECT_TRUE(body.contains("session=6100old"));
  // The container URL carries the old refresh token, then the old session.
  const QString container = top.transport->requests.back().url;
  EXPECT_TRUE(container.contains(QStringLiteral("refresh_token=6101old&sessionkey=6100old")))
      << container.toStdString();
}

}  // namespace
}  // namespace lumora
