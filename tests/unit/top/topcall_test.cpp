/*
 * Tests the TOP call layer: signing, URL encoding, the query body and form fields, XML and JSON
 * error parsing, and TOPCall's loop of repeats, waits, session refreshes and logs. FakeTop stands
 * in for the network, the clock and the sleeper. A test scripts posts (gateway answers) and gets
 * (container answers), which are used in order, then reads the recorded requests and top.waits in
 * milliseconds. The TOPCallTest fixture points both logs at a scratch folder, switches them on and
 * collects debugger lines. TearDown restores all of it. Code 7 waits and repeats, transport
 * failures wait and repeat up to three attempts, code 27 with a refresh token refreshes and
 * repeats, and other codes end the call.
 */
#include "common/top/topcall.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/base/exception.h"
#include "common/base/quit.h"
#include "common/base/report.h"
#include "common/log/toplog.h"
#include "common/top/sessionstore.h"
#include "faketop.h"
#include "support/tempdir.h"

namespace lumora {
namespace {

using test::ErrorReply;
using test::Failure;
using test::FakeTop;
using test::Reply;

const QByteArray kKey = "12345678";
const QByteArray kSecret = "secretsecret";
const QByteArray kMethod = "taobao.item.add";

// Caller parameters that exercise the body rules: "num" must sign before "num_iid", the
// empty one is neither signed nor sent, the title keeps "@*.,_-", turns the blank into "+"
// and escapes "+" and "/", the description is UTF-8 Chinese.
const QByteArrayList kNames = {"num_iid", "num", "title", "empty", "desc"};
// Paired by index with kNames. The empty value drops "empty" from both body and signature, so the
// built requests carry four caller pairs.
const QByteArrayList kValues = {"100", "5", "a b@*.,_-+/", "", QStringLiteral("中文").toUtf8()};

// What the logs write of a request body: the session's value is left out.
QByteArray Logged(QByteArray body) { return body.replace("&session=old-session&", "&session=&"); }

// Gives an empty array when the file is missing or unreadable, so an absent log compares as empty.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The secret wraps the concatenated name-value pairs on both sides, and the digest is compared in
// upper-case hex.
TEST(TOPSign, SortsNamesByUnsignedBytesWithPrefixFirst) {
  struct Case {
    const char* name;
    QList<TKeyValue> pairs;
    QByteArray expected;
  };
  const Case cases[] = {
      // md5("snum2num_iid1s")
      {"prefix first", {{"num_iid", "1"}, {"num", "2"}}, "BE19DFBF1D0AACB2B0873586C255BE79"},
      // md5("sb2\xC3x1s"): a byte above 127 sorts after ASCII
      {"high byte last", {{"\xC3x", "1"}, {"b", "2"}}, "595B8D61FFD1B61211EAFD1AEB958C27"},
      // md5("ss")
      {"no pairs", {}, "3691308F2A4C2F6983F2880D32E29C84"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TOPSign("s", c.pairs), c.expected);
  }
}

// Each byte is encoded on its own, so a three-byte UTF-8 character becomes three escapes. Tilde is
// escaped like any byte outside the kept set.
TEST(TOPUrlEncode, KeepsTheSafeSetAndEscapesTheRestInUpperCase) {
  struct Case {
    const char* name;
    QByteArray value;
    QByteArray expected;
  };
  const Case cases[] = {
      {"letters and digits", "AZaz09", "AZaz09"},
      {"kept punctuation", "@*.,_-", "@*.,_-"},
      {"blank", "a b", "a+b"},
      {"plus, slash, equals, ampersand", "+/=&", "%2B%2F%3D%26"},
      {"tilde and percent", "~%", "%7E%25"},
      {"UTF-8 Chinese", QStringLiteral("中文").toUtf8(), "%E4%B8%AD%E6%96%87"},
      {"control byte", QByteArray("\n\0", 2), "%0A%00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TOPUrlEncode(c.value), c.expected);
  }
}

// The order is v, sign_method, app_key, then session only when non-empty, then method, format,
// timestamp, the caller pairs in their given order and sign last. The timestamp is the fake
// clock's, with the blank as "+" and the colon as "%3A".
TEST(BuildTOPQuery, BodyByteForByte) {
  // Needed so the timestamp is the fixed one the expected bodies contain.
  FakeTop top;
  struct Case {
    const char* name;
    QByteArray session;
    QByteArray expected;
  };
  const QByteArray params = "&num_iid=100&num=5&title=a+b@*.,_-%2B%2F&desc=%E4%B8%AD%E6%96%87";
  const Case cases[] = {
      {"without session", "",
       "v=2.0&sign_method=md5&app_key=12345678&method=taobao.item.add&format=xml"
       "&timestamp=2014-05-12+10%3A30%3A15" +
           params + "&sign=F86BCC52DBDD002294804EC0288A71D8"},
      {"with session", "sess123",
       "v=2.0&sign_method=md5&app_key=12345678&session=sess123&method=taobao.item.add&format=xml"
       "&timestamp=2014-05-12+10%3A30%3A15" +
           params + "&sign=55DF0783BE38364E1AF7BCDAECBFFE26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildTOPQuery(kKey, kSecret, c.session, kMethod, "xml", kNames, kValues).toStdString(),
              c.expected.toStdString());
  }
}

// Fields come in a different order from the query and without URL encoding, yet the sign matches
// the query's for the same inputs: 55DF... with session and F86B... without. So the signature does
// not depend on sending order.
TEST(BuildTOPFormFields, FieldsInOrderUnencodedAndSignedLikeTheQuery) {
  FakeTop top;
  QByteArrayList names, values;
  BuildTOPFormFields(kKey, kSecret, "sess123", kMethod, "xml", kNames, kValues, names, values);
  EXPECT_EQ(names, (QByteArrayList{"app_key", "method", "timestamp", "v", "format", "sign_method", "session",
                                   "num_iid", "num", "title", "desc", "sign"}));
  EXPECT_EQ(values, (QByteArrayList{"12345678", "taobao.item.add", "2014-05-12 10:30:15", "2.0", "xml", "md5",
                                    "sess123", "100", "5", "a b@*.,_-+/", QStringLiteral("中文").toUtf8(),
                                    "55DF0783BE38364E1AF7BCDAECBFFE26"}));

  // The output lists are reused. The second call replaces their contents, so "session" missing and
  // the new last sign show the earlier values are gone.
  BuildTOPFormFields(kKey, kSecret, "", kMethod, "xml", kNames, kValues, names, values);
  EXPECT_FALSE(names.contains("session"));
  EXPECT_EQ(values.last(), "F86BCC52DBDD002294804EC0288A71D8");
}

// What each of the three builders (the query, the call, the form fields) raises for the lists;
// "no exception" when one takes them.
QStringList RefusalsOf(const QByteArrayList& names, const QByteArrayList& values) {
  // Each builder runs in its own try, so one that raises does not keep the others from being
  // checked.
  QStringList messages;
  for (int variant = 0; variant < 3; ++variant) {
    try {
      if (variant == 0) BuildTOPQuery(kKey, kSecret, "sess", kMethod, "xml", names, values);
      if (variant == 1) TOPCall(kKey, kSecret, "sess", "token", kMethod, "xml", names, values);
      if (variant == 2) {
        QByteArrayList n, v;
        BuildTOPFormFields(kKey, kSecret, "sess", kMethod, "xml", names, values, n, v);
      }
      messages << QStringLiteral("no exception");
    } catch (const Exception& e) {
      messages << e.Message();
    }
  }
  return messages;
}

// The TOPCall variant must raise before any request, which the empty request list confirms.
TEST(BuildTOPQuery, CountMismatchRaisesBeforeAnythingIsSent) {
  FakeTop top;
  EXPECT_EQ(RefusalsOf({"a", "b"}, {"1"}),
            QStringList(3, QStringLiteral("number of names does not match number of values.")));
  EXPECT_TRUE(top.transport->requests.empty());
}

// Only an XML error_response root counts. The code is trimmed, then parsed, and a non-number gives
// 0. The texts keep their blanks. A reply cut inside msg still yields the code 25, with msg empty.
// JSON is left to ParseTOPErrorReply.
TEST(ParseTOPError, Table) {
  struct Case {
    const char* name;
    QString reply;
    int code;
    QString subCode, msg, subMsg;
  };
  const Case cases[] = {
      {"full",
       "<error_response><code>15</code><msg>Remote service error</msg><sub_code>isv.item-not-exist</sub_code>"
       "<sub_msg>商品不存在</sub_msg></error_response>",
       15, "isv.item-not-exist", "Remote service error", QStringLiteral("商品不存在")},
      {"code with white space",
       "<error_response><code> 27\r\n</code><msg>Invalid session</msg></error_response>", 27, "",
       "Invalid session", ""},
      {"code not a number", "<error_response><code>x7</code><msg>m</msg></error_response>", 0, "", "m", ""},
      {"no code", "<error_response><msg>m</msg></error_response>", 0, "", "m", ""},
      {"texts as they stand", "<error_response><code>7</code><msg> App Call Limited </msg></error_response>",
       7, "", " App Call Limited ", ""},
      {"not an error", "<user_seller_get_response><code>7</code></user_seller_get_response>", 0, "", "", ""},
      {"JSON error is not recognised", R"({"error_response":{"code":7,"msg":"App Call Limited"}})", 0, "", "",
       ""},
      {"truncated", "<error_response><code>25</code><msg>Invalid sig", 25, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TTOPError e = ParseTOPError(c.reply);
    EXPECT_EQ(e.Code, c.code);
    EXPECT_EQ(e.SubCode, c.subCode);
    EXPECT_EQ(e.Msg, c.msg);
    EXPECT_EQ(e.SubMsg, c.subMsg);
  }
}

// The sub message is taken whenever it is non-empty; otherwise msg.
TEST(TOPErrorMessage, SubMessageWinsOverMessage) {
  EXPECT_EQ(TOPErrorMessage({7, "s", "msg", "sub"}), "sub");
  EXPECT_EQ(TOPErrorMessage({7, "s", "msg", ""}), "msg");
}

// The call layer with logs in a scratch folder and the debugger output collected.
class TOPCallTest : public ::testing::Test {
 protected:
  // Both logs are switched on here, so each test sees every record unless it turns them off
  // itself.
  void SetUp() override {
    SetTOPRequestLogFile(dir.file("TOPRequest.log"));
    SetTOPErrorLogFile(dir.file("TOPError.log"));
    SetTOPRequestLogEnabled(true);
    SetTOPErrorLogEnabled(true);
    // The earlier sink is kept so TearDown can put it back for later tests.
    previousSink = SetDebugOutputSink([this](const QString& line) { debugLines.append(line); });
  }
  void TearDown() override {
    SetDebugOutputSink(previousSink);
    SetTOPRequestLogEnabled(false);
    SetTOPErrorLogEnabled(false);
    // Closes the files before the folder goes.
    SetTOPRequestLogFile({});
    SetTOPErrorLogFile({});
  }

  // An empty refresh token, the default, means a code 27 reply ends the call without a refresh.
  // The error is written into the fixture's error member.
  QString Call(const QByteArray& secret = kSecret, const QByteArray& refreshToken = {},
               TTOPSessionParam* param = nullptr) {
    return TOPCall(kKey, secret, "old-session", refreshToken, "taobao.user.seller.get", "xml", {"fields"},
                   {"user_id,nick"}, &error, param);
  }
  QByteArray RequestLog() const { return ReadFile(dir.file("TOPRequest.log")); }
  QByteArray ErrorLog() const { return ReadFile(dir.file("TOPError.log")); }

  test::TempDir dir;
  FakeTop top;
  TTOPError error;
  QStringList debugLines;
  TDebugOutputSink previousSink;
};

// The code 25 reply is made locally as XML followed by an XML comment. No request, wait or log
// file comes of it.
TEST_F(TOPCallTest, MissingKeyOrSecretAnswersCode25LocallyAndLogsNothing) {
  for (const bool emptyKey : {false, true}) {
    SCOPED_TRACE(emptyKey ? "empty key" : "empty secret");
    const QString reply = TOPCall(emptyKey ? QByteArray() : kKey, emptyKey ? kSecret : QByteArray(), "s",
                                  "rt", "taobao.user.seller.get", "xml", {}, {}, &error);
    EXPECT_TRUE(
        reply.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" "
                         "?><error_response><code>25</code><msg>Invalid signature</msg>"
                         "</error_response><!--"));
    EXPECT_TRUE(reply.endsWith("-->"));
    EXPECT_EQ(error.Code, 25);
    EXPECT_EQ(error.Msg, "Invalid signature");
    EXPECT_TRUE(error.SubCode.isEmpty());
    EXPECT_TRUE(error.SubMsg.isEmpty());
  }
  EXPECT_TRUE(top.transport->requests.empty());
  EXPECT_TRUE(top.waits.empty());
  EXPECT_FALSE(QFile::exists(dir.file("TOPRequest.log")));
  EXPECT_FALSE(QFile::exists(dir.file("TOPError.log")));
}

// A record is the timestamp, URL, body and reply, each ended by CRLF, plus one empty line. The
// session value is cut from the body.
TEST_F(TOPCallTest, SuccessGoesToTheRequestLogOnly) {
  const QString ok =
      QStringLiteral("<user_seller_get_response><user><nick>店</nick></user></user_seller_get_response>");
  top.transport->posts = {Reply(ok)};
  EXPECT_EQ(Call(), ok);
  EXPECT_EQ(error.Code, 0);
  ASSERT_EQ(top.transport->requests.size(), 1u);
  const auto& request = top.transport->requests[0];
  EXPECT_EQ(request.url, "https://gw.test/router/rest");
  EXPECT_TRUE(request.body.startsWith("v=2.0&sign_method=md5&app_key=12345678&session=old-session&"));
  // System code page text: the nick comes out in GBK.
  EXPECT_EQ(RequestLog(),
            "2014-05-12 10:30:15\r\nhttps://gw.test/router/rest\r\n" + Logged(request.body) + "\r\n" +
                "<user_seller_get_response><user><nick>\xB5\xEA</nick></user></user_seller_get_response>"
                "\r\n\r\n");
  EXPECT_FALSE(QFile::exists(dir.file("TOPError.log")));
  EXPECT_FALSE(RequestLog().contains("old-session"));
}

// The reply is written as Latin-1 to the error log and appended as one line to the debugger
// output. The request log is not created.
TEST_F(TOPCallTest, ErrorReplyGoesToTheErrorLogAndTheDebuggerOutput) {
  const QString reply = ErrorReply(15, "Remote service error");
  top.transport->posts = {Reply(reply)};
  EXPECT_EQ(Call(), reply);
  EXPECT_EQ(error.Code, 15);
  EXPECT_EQ(ErrorLog(), "2014-05-12 10:30:15\r\nhttps://gw.test/router/rest\r\n" +
                            Logged(top.transport->requests[0].body) + "\r\n" + reply.toLatin1() + "\r\n\r\n");
  EXPECT_FALSE(QFile::exists(dir.file("TOPRequest.log")));
  EXPECT_TRUE(debugLines.contains(reply));
}

// Pages call TOP in its JSON format: an error reply there drives the same repeats, waits
// and logs as an XML one.
TEST_F(TOPCallTest, JsonErrorReplyIsAnErrorLikeTheXmlOne) {
  const QString busy = R"({"error_response":{"code":7,"msg":"App Call Limited","sub_msg":"稍后再试"}})";
  const QString ok = R"({"itemcats_get_response":{"item_cats":{"item_cat":[]}}})";
  top.transport->posts = {Reply(busy), Reply(ok)};
  EXPECT_EQ(TOPCall(kKey, kSecret, "s", "rt", "taobao.itemcats.get", "json", {}, {}, &error), ok);
  EXPECT_EQ(error.Code, 0) << "the last reply was good";
  EXPECT_EQ(top.transport->requests.size(), 2u);
  EXPECT_EQ(top.waits, (std::vector<int>{1000}));
  EXPECT_TRUE(ErrorLog().contains("App Call Limited"));
  EXPECT_TRUE(RequestLog().contains("itemcats_get_response"));
}

// A JSON reply counts as an error only when its parsed top level holds error_response. A quoted
// name inside a title or an HTML page does not. The code may be a number or text with a leading
// blank.
TEST(ParseTOPJsonError, Table) {
  struct Case {
    const char* name;
    const char* reply;
    bool isError;
    int code;
    const char* subCode;
    const char* msg;
    const char* subMsg;
  };
  const Case cases[] = {
      {"full", R"({"error_response":{"code":27,"msg":"Invalid session","sub_code":"s","sub_msg":"非法"}})",
       true, 27, "s", "Invalid session", "非法"},
      {"code as text", R"({"error_response":{"code":" 15","msg":"Remote service error"}})", true, 15, "",
       "Remote service error", ""},
      {"success", R"({"item_get_response":{"item":{"num_iid":1}}})", false, 0, "", "", ""},
      {"a title quoting the name",
       R"({"item_get_response":{"item":{"title":""error_response" in a title"}}})", false, 0, "", "", ""},
      {"not json", R"(<html>"error_response"</html>)", false, 0, "", "", ""},
      {"xml", "<error_response><code>7</code><msg>m</msg></error_response>", true, 7, "", "m", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString reply = QString::fromUtf8(c.reply);
    EXPECT_EQ(IsTOPErrorReply(reply), c.isError);
    const TTOPError error = ParseTOPErrorReply(reply);
    EXPECT_EQ(error.Code, c.code);
    EXPECT_EQ(error.SubCode, QString::fromUtf8(c.subCode));
    EXPECT_EQ(error.Msg, QString::fromUtf8(c.msg));
    EXPECT_EQ(error.SubMsg, QString::fromUtf8(c.subMsg));
  }
}

// Six attempts are made and the seventh scripted answer stays unused. Each busy reply is followed
// by a wait twice the last, 1000 up to 32000 ms. The sixth busy reply is returned as it stands.
TEST_F(TOPCallTest, Code7SixTimesWaitsOneToThirtyTwoSecondsThenReturnsTheLastReply) {
  for (int i = 0; i < 6; ++i)
    top.transport->posts.push_back(Reply(ErrorReply(7, QStringLiteral("busy %1").arg(i))));
  top.transport->posts.push_back(Reply("<never_reached/>"));
  const QString reply = Call();
  EXPECT_EQ(reply, ErrorReply(7, "busy 5"));
  EXPECT_EQ(error.Code, 7);
  EXPECT_EQ(top.transport->Count("form"), 6);
  EXPECT_EQ(top.waits, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 32000}));
}

// The error fields are cleared by a good reply after busy ones, and the waits stop at the success.
TEST_F(TOPCallTest, Code7ThenSuccess) {
  top.transport->posts = {Reply(ErrorReply(7)), Reply(ErrorReply(7)), Reply("<ok/>")};
  EXPECT_EQ(Call(), "<ok/>");
  EXPECT_EQ(error.Code, 0);
  EXPECT_EQ(top.waits, (std::vector<int>{1000, 2000}));
}

// 27 without a refresh token, 15 and 25 each return the first reply: one form request, no
// container GET, no wait.
TEST_F(TOPCallTest, OtherCodesEndTheCallAtOnce) {
  struct Case {
    const char* name;
    int code;
    QByteArray refreshToken;
  };
  const Case cases[] = {{"27 without refresh token", 27, ""}, {"15", 15, "rt"}, {"25", 25, "rt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's FakeTop is shared by all cases, so its records are cleared per case.
    top.transport->requests.clear();
    top.waits.clear();
    top.transport->posts = {Reply(ErrorReply(c.code)), Reply("<ok/>")};
    EXPECT_EQ(Call(kSecret, c.refreshToken), ErrorReply(c.code));
    EXPECT_EQ(error.Code, c.code);
    EXPECT_EQ(top.transport->Count("form"), 1);
    EXPECT_EQ(top.transport->Count("get"), 0);
    EXPECT_TRUE(top.waits.empty());
  }
}

// Fields other than top_session, refresh_token, expires_in and re_expires_in are not checked. The
// two expiry strings come out as the integers 86400 and 2592000.
const QString kRefreshReply = QStringLiteral(
    R"({"w2_expires_in": "0", "taobao_user_id": "1", "top_session": "new-session", "re_expires_in": "2592000", )"
    R"("expires_in": "86400", "refresh_token": "new-token", "r1_expires_in": "1800"})");

// Requests run in the order form, container GET, form. The GET carries appkey, refresh_token and
// sessionkey in sorted order, signed with the secret. The repeat is sent at once, with no wait.
TEST_F(TOPCallTest, Code27RefreshesThenRepeatsWithTheNewSession) {
  top.transport->posts = {Reply(ErrorReply(27, "Invalid session")), Reply("<ok/>")};
  top.transport->gets = {Reply(kRefreshReply)};
  TTOPSessionParam param;
  EXPECT_EQ(Call(kSecret, "old-token", &param), "<ok/>");
  EXPECT_EQ(param.Session, "new-session");
  EXPECT_EQ(param.RefreshToken, "new-token");
  EXPECT_EQ(param.ExpiresIn, 86400);
  EXPECT_EQ(param.ReExpiresIn, 2592000);
  ASSERT_EQ(top.transport->requests.size(), 3u);
  // md5("appkey12345678refresh_tokenold-tokensessionkeyold-session" + secret)
  EXPECT_EQ(top.transport->requests[1].url,
            "https://container.test/container/refresh?appkey=12345678&refresh_token=old-token"
            "&sessionkey=old-session&sign=F7D6E20DCAF8AF7F9F69DCE740A5B8EF");
  EXPECT_TRUE(top.transport->requests[2].body.contains("&session=new-session&"));
  EXPECT_TRUE(top.waits.empty());
}

TEST_F(TOPCallTest, JsonCode27RefreshesThenRepeatsWithTheNewSession) {
  const QString expired =
      R"({"error_response":{"code":27,"msg":"Invalid session","sub_code":"invalid-sessionkey"}})";
  top.transport->posts = {Reply(expired), Reply(R"({"ok":1})")};
  top.transport->gets = {Reply(kRefreshReply)};
  TTOPSessionParam param;
  EXPECT_EQ(TOPCall(kKey, kSecret, "old-session", "old-token", "taobao.items.onsale.get", "json", {}, {},
                    &error, &param),
            R"({"ok":1})");
  EXPECT_EQ(param.Session, "new-session");
  ASSERT_EQ(top.transport->requests.size(), 3u);
  EXPECT_TRUE(top.transport->requests[2].body.contains("&session=new-session&"));
}

// A container reply without the blank after each colon counts as a failed refresh, like a refused
// grant. The 27 reply is returned, the scripted <ok/> is never used and param stays empty.
TEST_F(TOPCallTest, FailedRefreshEndsTheLoopWithThe27Reply) {
  struct Case {
    const char* name;
    QString containerReply;
  };
  const Case cases[] = {
      {"refused grant", R"({"error": "invalid_grant", "error_description": "refresh token expired"})"},
      {"no blank after the colon", R"({"top_session":"s", "re_expires_in":"1", "expires_in":"2"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    top.transport->requests.clear();
    top.transport->posts = {Reply(ErrorReply(27)), Reply("<ok/>")};
    top.transport->gets = {Reply(c.containerReply)};
    TTOPSessionParam param;
    EXPECT_EQ(Call(kSecret, "old-token", &param), ErrorReply(27));
    EXPECT_EQ(error.Code, 27);
    EXPECT_TRUE(param.Session.isEmpty());
    EXPECT_EQ(top.transport->Count("form"), 1);
    EXPECT_EQ(top.transport->Count("get"), 1);
  }
}

// Each refresh is followed by one repeat, so TOPMaxRefreshesPerCall refreshes make one more form
// request than GETs. After that the last 27 is returned, with param holding the latest renewal.
TEST_F(TOPCallTest, RefreshesPerCallAreBounded) {
  for (int i = 0; i < 5; ++i) {
    top.transport->posts.push_back(Reply(ErrorReply(27)));
    top.transport->gets.push_back(Reply(kRefreshReply));
  }
  TTOPSessionParam param;
  EXPECT_EQ(Call(kSecret, "old-token", &param), ErrorReply(27));
  EXPECT_EQ(top.transport->Count("get"), TOPMaxRefreshesPerCall);
  EXPECT_EQ(top.transport->Count("form"), TOPMaxRefreshesPerCall + 1);
  EXPECT_EQ(param.Session, "new-session");
  // The second refresh asks with the values of the first.
  EXPECT_TRUE(top.transport->requests[3].url.contains("refresh_token=new-token&sessionkey=new-session&"));
}

// A failed container request raises out of TOPCall without a further gateway attempt.
TEST_F(TOPCallTest, RefreshTransportFailureLeavesTheCall) {
  top.transport->posts = {Reply(ErrorReply(27))};
  top.transport->gets = {Failure()};
  EXPECT_THROW(Call(kSecret, "old-token"), TWinHttpException);
}

// A wait comes only between attempts: 2000 then 4000 ms, none after the third failure. The fourth
// scripted answer stays unused, and the last failure's exception leaves the call.
TEST_F(TOPCallTest, ThreeTransportFailuresWaitTwoAndFourSecondsThenRaise) {
  top.transport->posts = {Failure(), Failure(), Failure(), Reply("<ok/>")};
  try {
    Call();
    ADD_FAILURE() << "no exception";
  } catch (const TWinHttpException& e) {
    EXPECT_EQ(e.ApiName(), "WinHttpSendRequest");
  }
  EXPECT_EQ(top.transport->Count("form"), 3);
  EXPECT_EQ(top.waits, (std::vector<int>{2000, 4000}));
  // One exception record per failed attempt, with the body and an empty line before the class.
  const QByteArray log = ErrorLog();
  EXPECT_EQ(log.count("TWinHttpException(WinHttpSendRequest(12029): refused)\r\n\r\n"), 3);
  const QByteArray head = "2014-05-12 10:30:15\r\nhttps://gw.test/router/rest\r\n" +
                          Logged(top.transport->requests[0].body) + "\r\n\r\nTWinHttpException(";
  EXPECT_TRUE(log.startsWith(head));
}

// The code-7 wait keeps doubling across failures (1000, then 2000). The transport wait starts
// again at 2000 ms after a reply arrives, instead of going on to 4000.
TEST_F(TOPCallTest, TransportFailureThenCode7KeepsTheCode7Waits) {
  top.transport->posts = {Failure(), Reply(ErrorReply(7)), Failure(), Reply(ErrorReply(7)), Reply("<ok/>")};
  EXPECT_EQ(Call(), "<ok/>");
  EXPECT_EQ(top.waits, (std::vector<int>{2000, 1000, 2000, 2000}));
}

// The sign equals the with-session query's 55DF..., since key, secret, session and pairs are the
// same. Each of the three attempts carries the whole picture, so the stream is read from its start
// every time.
TEST_F(TOPCallTest, MultipartSendsFieldsAndFileOnEveryAttemptAndLogsWithTheMethod) {
  QByteArray picture("\x89PNG\r\n\x1a\n-picture-", 18);
  QBuffer stream(&picture);
  ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
  top.transport->posts = {Reply(ErrorReply(7)), Reply(ErrorReply(7)), Reply("<picture_upload_response/>")};
  const QString reply = TOPCallMultipart(kKey, kSecret, "sess123", "", kMethod, "xml", kNames, kValues,
                                         {TTOPFilePart{&stream, "image/png", "a.png", "img"}}, &error);
  EXPECT_EQ(reply, "<picture_upload_response/>");
  ASSERT_EQ(top.transport->Count("multipart"), 3);
  for (const auto& request : top.transport->requests) {
    EXPECT_EQ(request.url, "https://gw.test/router/rest");
    EXPECT_EQ(request.fieldValues.last(), "55DF0783BE38364E1AF7BCDAECBFFE26");
    EXPECT_EQ(request.fileContents, QByteArrayList{picture});
  }
  EXPECT_EQ(top.waits, (std::vector<int>{1000, 2000}));
  // Multipart records log the gateway URL with "/" and the method appended, followed directly by
  // the reply, with no body line.
  EXPECT_TRUE(
      ErrorLog().startsWith("2014-05-12 10:30:15\r\nhttps://gw.test/router/rest/taobao.item.add\r\n"
                            "<?xml"));
  EXPECT_TRUE(
      RequestLog().startsWith("2014-05-12 10:30:15\r\nhttps://gw.test/router/rest/taobao.item.add\r\n"
                              "<picture_upload_response/>\r\n\r\n"));
}

// A success, an error reply and a raising call all go through while both switches are off, and
// neither file is created.
TEST_F(TOPCallTest, SwitchesOffWriteNothing) {
  SetTOPRequestLogEnabled(false);
  SetTOPErrorLogEnabled(false);
  top.transport->posts = {Reply("<ok/>"), Reply(ErrorReply(15)), Failure(), Failure(), Failure()};
  Call();
  Call();
  EXPECT_THROW(Call(), TWinHttpException);
  EXPECT_FALSE(QFile::exists(dir.file("TOPRequest.log")));
  EXPECT_FALSE(QFile::exists(dir.file("TOPError.log")));
}

// A renewal is handed to the shop's sink before the call goes out again with it: the old
// refresh token is spent, so the new values must survive a repeat that fails or raises.
TEST_F(TOPCallTest, ARefreshReachesTheSinkBeforeTheRepeat) {
  struct Case {
    const char* name;
    std::vector<test::FakeAnswer> afterRefresh;
    bool raises;
    bool withNick;
  };
  const Case cases[] = {
      {"the repeat raises", {Failure(), Failure(), Failure()}, true, true},
      {"the repeat is refused", {Reply(ErrorReply(15))}, false, true},
      {"the repeat succeeds", {Reply("<ok/>")}, false, true},
      {"no shop named: nothing goes to the sink", {Reply("<ok/>")}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    top.transport->requests.clear();
    top.transport->posts = {Reply(ErrorReply(27))};
    for (const test::FakeAnswer& answer : c.afterRefresh) top.transport->posts.push_back(answer);
    top.transport->gets = {Reply(kRefreshReply)};
    std::vector<std::pair<QString, QByteArray>> stored;
    // Catches the number of form requests sent when the sink runs, to show whether the repeat had
    // gone out yet.
    int formsWhenStored = -1;
    // The previous sink is restored after each case so the next case and later tests do not see
    // this one.
    const TRefreshedSessionSink previous =
        SetRefreshedSessionSink([&](const QString& nick, const TTOPSessionParam& param) {
          stored.emplace_back(nick, param.Session + '/' + param.RefreshToken);
          formsWhenStored = top.transport->Count(QStringLiteral("form"));
        });
    TTOPSessionParam param;
    if (c.withNick) param.ShopNick = QStringLiteral("小鹿服饰");
    if (c.raises)
      EXPECT_THROW(Call(kSecret, "old-token", &param), TWinHttpException);
    else
      Call(kSecret, "old-token", &param);
    SetRefreshedSessionSink(previous);
    // param takes the renewal even when no shop is named. Only the sink call depends on ShopNick.
    EXPECT_EQ(param.Session, "new-session");
    EXPECT_EQ(param.ShopNick, c.withNick ? QStringLiteral("小鹿服饰") : QString());
    if (!c.withNick) {
      EXPECT_TRUE(stored.empty());
      continue;
    }
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, QStringLiteral("小鹿服饰"));
    EXPECT_EQ(stored[0].second, "new-session/new-token");
    EXPECT_EQ(formsWhenStored, 1) << "stored before the repeat went out";
  }
}

// All eight system names are refused by each of the three builders with the same message, and no
// request is sent.
TEST(BuildTOPQuery, CallerParametersNamedLikeSystemParametersAreRefused) {
  FakeTop top;
  for (const QByteArray& name : TOPSystemParamNames) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(
        RefusalsOf({"fields", name}, {"nick", "forged"}),
        QStringList(3, QString::fromLatin1(name) +
                           QStringLiteral(" is a system parameter of TOP: the client sets it itself.")));
  }
  EXPECT_TRUE(top.transport->requests.empty());
  EXPECT_EQ(TOPSystemParamNames, (QByteArrayList{"app_key", "method", "timestamp", "v", "format",
                                                 "sign_method", "session", "sign"}));
}

// Empty session and format are left out of the body and the signature. The sign is recomputed from
// the remaining six pairs, in their unsorted order, since TOPSign sorts them itself.
TEST(BuildTOPQuery, EmptySystemValuesAreNeitherSentNorSigned) {
  FakeTop top;
  const QByteArray body = BuildTOPQuery(kKey, kSecret, "", kMethod, "", {"num_iid"}, {"7"});
  EXPECT_EQ(body.left(body.indexOf("&sign=")),
            "v=2.0&sign_method=md5&app_key=12345678&method=taobao.item.add&timestamp=2014-05-12+10%3A30%3A15"
            "&num_iid=7");
  const QList<TKeyValue> signedPairs = {
      {"app_key", kKey}, {"method", kMethod},    {"timestamp", "2014-05-12 10:30:15"},
      {"v", "2.0"},      {"sign_method", "md5"}, {"num_iid", "7"}};
  EXPECT_EQ(body.mid(body.indexOf("&sign=") + 6), TOPSign(kSecret, signedPairs));

  QByteArrayList names, values;
  BuildTOPFormFields(kKey, kSecret, "", kMethod, "", {"num_iid"}, {"7"}, names, values);
  EXPECT_EQ(names, (QByteArrayList{"app_key", "method", "timestamp", "v", "sign_method", "num_iid", "sign"}));
  EXPECT_EQ(values.last(), TOPSign(kSecret, signedPairs));
}

// The production wait between repeats ends when the program quits, and the call then makes
// no further attempt. The quit flag stays set for good, so each case runs in a child process.
TEST(TOPRetryWait, EndsAtOnceWhenTheProgramQuits) {
  // With the threadsafe style, each EXPECT_EXIT child starts the test binary afresh, so the
  // child's quit flag never reaches the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Transport failures: the quit comes 0.3 s into the first wait of 2 s. Code 7: 1.3 s in, during
  // the second wait (1 s, then 2 s). Uninterrupted, the call would last 2 s and 3 s at least.
  const auto quitDuring = [](bool transportFailures) {
    FakeTop top;
    SetTOPSleeper({});  // the production wait
    if (transportFailures)
      top.transport->posts = {Failure(), Failure(), Failure()};
    else
      top.transport->posts = std::vector<test::FakeAnswer>(6, Reply(ErrorReply(7)));
    const int quitAtMs = transportFailures ? 300 : 1300;
    std::thread quitter([quitAtMs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(quitAtMs));
      RequestProgramQuit();
    });
    QElapsedTimer timer;
    timer.start();
    bool raised = false;
    try {
      TOPCall(kKey, kSecret, "sess", "", kMethod, "xml", {}, {});
    } catch (const TWinHttpException&) {
      raised = true;
    }
    const qint64 ms = timer.elapsed();
    quitter.join();
    // Transport case: the quit at 300 ms falls in the first 2000 ms wait, giving one attempt and a
    // raise. Code 7 case: the 1000 ms wait ends, a second attempt goes out and the quit at 1300 ms
    // cuts the 2000 ms wait, so the last reply is returned.
    const size_t attempts = transportFailures ? 1 : 2;
    // The bound of quitAtMs + 1200 lies below the uninterrupted 2000 and 3000 ms.
    // WaitUnlessQuitting(60000) must answer false at once once the flag is set.
    const bool ok = ms < quitAtMs + 1200 && raised == transportFailures &&
                    top.transport->requests.size() == attempts && ProgramQuitting() &&
                    !WaitUnlessQuitting(60000);
    // The child reports through its exit code, since a failed expectation there would not reach
    // the parent.
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(quitDuring(true), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(quitDuring(false), ::testing::ExitedWithCode(0), "");
}

TEST(TOPRetryWait, WaitsTheWholeTimeWhileTheProgramRuns) {
  QElapsedTimer timer;
  timer.start();
  // True means the full 50 ms passed. The 45 ms lower bound leaves room for timer granularity.
  EXPECT_TRUE(WaitUnlessQuitting(50));
  EXPECT_GE(timer.elapsed(), 45);
  // The quit tests ran in child processes, so this process never quit.
  EXPECT_FALSE(ProgramQuitting());
}

}  // namespace
}  // namespace lumora
