// The sandbox's TOP gateway and container on their own: what they accept and refuse.

#include "sandbox/top/topgateway.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "common/crypto/md5.h"
#include "sandbox/platform/store.h"
#include "sandbox/top/topfaults.h"
#include "sandbox/top/topstore.h"
#include "support/tempdir.h"

namespace lumora::sandbox {
namespace {

using TPairs = std::vector<std::pair<std::string, std::string>>;

// Stamp formats the current local time, moved by a number of seconds, in the form the gateway
// expects for timestamps. The tests cover form decoding and the MD5 call signature on their own,
// then run calls through a TTopGateway built over a TTopStore opened in a temporary directory and
// a TTopFaults. The fixture's Call builds a valid seller lookup, applies one change before signing
// and one after, signs with the given secret, and returns the gateway's reply. A table of cases
// breaks one rule each and checks the reply's error code and message. Other tests cover the demo
// sessions, unsigned file parts, forced error codes that run out, and single-use refresh tokens.
std::string Stamp(int secondsFromNow) {
  return QDateTime::currentDateTime()
      .addSecs(secondsFromNow)
      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
      .toStdString();
}

TEST(DecodeTopForm, Table) {
  // Plus becomes a space and hex escapes are read in either letter case. Malformed escapes stay as
  // written, a name without = gets an empty value, the empty piece between && is skipped, only the
  // first = splits, and an empty name is kept.
  const TPairs decoded = DecodeTopForm("a=1&b=x+y&c=%E4%B8%ad&d=%zz%4&e&&f=a=b&=v");
  const TPairs expected = {{"a", "1"},   {"b", "x y"}, {"c", "\xE4\xB8\xAD"}, {"d", "%zz%4"}, {"e", ""},
                           {"f", "a=b"}, {"", "v"}};
  EXPECT_EQ(decoded, expected);
}

TEST(TopSignature, SortsAndWrapsInTheSecret) {
  // md5("Sa1b2c3S"), whatever order the pairs come in
  EXPECT_EQ(TopSignature("S", {{"c", "3"}, {"a", "1"}, {"b", "2"}}), "2527C60B2C4C96F769399A33831DE201");
}

class TopGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(store.Open(dir.path().toStdString(), false, &error)) << error;
  }

  // A call signed as the client would sign it, with one change applied before signing and
  // one after.
  std::string Call(const std::function<void(TPairs&)>& beforeSigning,
                   const std::function<void(TPairs&)>& afterSigning = {},
                   const std::string& secret = kTopDemoAppSecret) {
    // With no changes these values form a call the gateway accepts.
    TPairs pairs = {{"app_key", kTopDemoAppKey},
                    {"method", "taobao.user.seller.get"},
                    {"timestamp", Stamp(0)},
                    {"v", "2.0"},
                    {"format", "xml"},
                    {"sign_method", "md5"},
                    {"session", kTopDemoSession},
                    {"fields", "user_id,nick"}};
    if (beforeSigning) beforeSigning(pairs);
    // The signature covers the pairs as left by beforeSigning, so changes made afterwards are not
    // covered by it.
    pairs.emplace_back("sign", TopSignature(secret, pairs));
    if (afterSigning) afterSigning(pairs);
    // File parts go in separately from the signed pairs.
    return gateway.Answer(pairs, files);
  }

  // Changes every pair with that name and adds nothing when the name is absent.
  static void Set(TPairs& pairs, const std::string& name, const std::string& value) {
    for (auto& pair : pairs)
      if (pair.first == name) pair.second = value;
  }
  static void Drop(TPairs& pairs, const std::string& name) {
    std::erase_if(pairs, [&](const auto& pair) { return pair.first == name; });
  }

  test::TempDir dir;
  TTopStore store;
  TTopFaults faults;
  // Declared after store and faults, so both are constructed before the gateway that is given
  // them.
  TTopGateway gateway{store, faults};
  std::vector<TTopFile> files;
};

TEST_F(TopGatewayTest, ChecksEveryRuleOfASignedCall) {
  struct Case {
    const char* name;
    std::function<void(TPairs&)> before, after;
    std::string secret;
    std::string expected;  // a text the reply must hold
  };
  const std::string secret = kTopDemoAppSecret;
  // The timestamp cases place the accepted window between nine and eleven minutes from the
  // gateway's clock, in either direction.
  const Case cases[] = {
      {"valid",
       {},
       {},
       secret,
       "<user_seller_get_response><user><user_id>2088001</user_id><nick>lumora_demo_shop</nick></user>"
       "</user_seller_get_response>"},
      {"timestamp nine minutes old",
       [](TPairs& p) { Set(p, "timestamp", Stamp(-540)); },
       {},
       secret,
       "<nick>"},
      {"timestamp eleven minutes old",
       [](TPairs& p) { Set(p, "timestamp", Stamp(-660)); },
       {},
       secret,
       "<code>41</code><msg>Invalid arguments:timestamp</msg>"},
      {"timestamp eleven minutes ahead",
       [](TPairs& p) { Set(p, "timestamp", Stamp(660)); },
       {},
       secret,
       "<code>41</code>"},
      {"timestamp in another format",
       [](TPairs& p) { Set(p, "timestamp", "2014/05/12 10:30:15"); },
       {},
       secret,
       "<code>41</code>"},
      {"version", [](TPairs& p) { Set(p, "v", "1.0"); }, {}, secret, "<msg>Invalid arguments:v</msg>"},
      {"sign method",
       [](TPairs& p) { Set(p, "sign_method", "hmac"); },
       {},
       secret,
       "<msg>Invalid arguments:sign_method</msg>"},
      {"missing timestamp",
       [](TPairs& p) { Drop(p, "timestamp"); },
       {},
       secret,
       "<code>40</code><msg>Missing required arguments:timestamp</msg>"},
      {"unknown application",
       [](TPairs& p) { Set(p, "app_key", "11111111"); },
       {},
       secret,
       "<code>29</code>"},
      {"other secret", {}, {}, secret + "x", "<code>25</code><msg>Invalid signature</msg>"},
      {"value changed after signing",
       {},
       [](TPairs& p) { Set(p, "fields", "nick"); },
       secret,
       "<code>25</code>"},
      {"lower-case signature",
       {},
       [](TPairs& p) {
         // A lower-cased signature is refused, so the signature is compared with its letter case.
         for (char& c : p.back().second) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
       },
       secret,
       "<code>25</code>"},
      {"no session", [](TPairs& p) { Drop(p, "session"); }, {}, secret, "<code>26</code>"},
      {"expired session",
       [](TPairs& p) { Set(p, "session", kTopSecondSession); },
       {},
       secret,
       "<code>27</code><msg>Invalid session</msg><sub_code>invalid-sessionkey</sub_code>"},
      {"unknown method",
       [](TPairs& p) { Set(p, "method", "taobao.nothing"); },
       {},
       secret,
       "<code>22</code>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reply = Call(c.before, c.after, c.secret);
    // Every reply, including errors, starts with the XML declaration.
    EXPECT_TRUE(reply.starts_with(kTopXmlDeclaration)) << reply;
    EXPECT_NE(reply.find(c.expected), std::string::npos) << reply;
  }
}

TEST_F(TopGatewayTest, DemoShopsBelongToTheDemoDealer) {
  for (const char* session : {kTopDemoSession, kTopSecondSession}) {
    SCOPED_TRACE(session);
    const std::optional<TTopSession> found = store.FindSession(session);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->owner, kDemoDealer);
    EXPECT_EQ(found->appKey, kTopDemoAppKey);
  }
  // The second session has expired while its refresh term has not, which is what lets the refresh
  // test below use it.
  EXPECT_LT(store.FindSession(kTopSecondSession)->expires, TopUnixNow());
  EXPECT_GT(store.FindSession(kTopSecondSession)->reExpires, TopUnixNow());
}

TEST_F(TopGatewayTest, FilePartsAreNotSigned) {
  // A file part is present but left out of the signature, and the call is still answered normally.
  files.push_back({"img", "a.jpg", "image/jpeg", "bytes"});
  EXPECT_NE(Call({}).find("<nick>lumora_demo_shop</nick>"), std::string::npos);
}

TEST_F(TopGatewayTest, ForcedCodesRunOut) {
  // With a count of 2, the next two calls for the demo shop get code 7 and the third is answered
  // normally.
  faults.ForceCode(kTopDemoShop, 7, 2);
  EXPECT_NE(Call({}).find("<code>7</code><msg>App Call Limited</msg>"), std::string::npos);
  EXPECT_NE(Call({}).find("<code>7</code>"), std::string::npos);
  EXPECT_NE(Call({}).find("<nick>"), std::string::npos);
}

TEST_F(TopGatewayTest, RefreshIssuesNewValuesOnceAndRefusesTheRest) {
  const auto sign = [](const std::string& token, const std::string& session) {
    // The refresh signature is built from the app key, refresh token and session, each after its
    // name, with the secret appended.
    const std::string text = "appkey" + std::string(kTopDemoAppKey) + "refresh_token" + token + "sessionkey" +
                             session + kTopDemoAppSecret;
    return Md5Hex(QByteArray::fromStdString(text), true).toStdString();
  };
  const std::string token = kTopSecondRefreshToken;
  const std::string session = kTopSecondSession;

  // A signature with one extra character is refused with a JSON error.
  EXPECT_NE(gateway.Refresh(kTopDemoAppKey, token, session, sign(token, session) + "0").find("\"error\": "),
            std::string::npos);
  const std::string reply = gateway.Refresh(kTopDemoAppKey, token, session, sign(token, session));
  // The new session starts with 6100 and the new refresh token with 6101; the lifetimes are 86400
  // seconds (one day) and 2592000 seconds (thirty days).
  for (const char* field : {"\"top_session\": \"6100", "\"refresh_token\": \"6101",
                            "\"expires_in\": \"86400\"", "\"re_expires_in\": \"2592000\""}) {
    SCOPED_TRACE(field);
    EXPECT_NE(reply.find(field), std::string::npos) << reply;
  }
  // The old token is used up.
  EXPECT_NE(gateway.Refresh(kTopDemoAppKey, token, session, sign(token, session)).find("invalid_grant"),
            std::string::npos);

  // An expired refresh token is refused.
  const std::string demoToken = kTopDemoRefreshToken;
  const std::string demoSession = kTopDemoSession;
  // The demo session's expiry is moved one second into the past with the flag set, after which a
  // correctly signed refresh is refused.
  ASSERT_TRUE(store.SetExpiry(demoSession, TopUnixNow() - 1, true));
  EXPECT_NE(gateway.Refresh(kTopDemoAppKey, demoToken, demoSession, sign(demoToken, demoSession))
                .find("{\"error\": \"invalid_grant\""),
            std::string::npos);
}

}  // namespace
}  // namespace lumora::sandbox
