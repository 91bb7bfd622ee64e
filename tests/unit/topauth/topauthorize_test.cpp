// The container exchange of the TOP authorisation with scripted replies: reading the redirect,
// the agreement signature in both quotings, the verification link, and every failure the user
// is shown.

#include "common/web/topauthorize.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <deque>

#include "common/base/exception.h"
#include "common/crypto/base64.h"

namespace lumora {
namespace {

const QString kContainer = QStringLiteral("https://container.test:8443");
const QString kVerifyHost = QStringLiteral("aq.taobao.test:4443");

QString Parameters(const QByteArray& text) { return QString::fromLatin1(Base64Encode(text)); }

const QByteArray kGoodParameters =
    "w1_expires_in=1800&r1_expires_in=1800&expires_in=86400&re_expires_in=2592000&refresh_token=6101rt&ts=1";

QString Redirect(const QString& session = QStringLiteral("6100abc"),
                 const QByteArray& parameters = kGoodParameters) {
  return kContainer + QStringLiteral("/callback?top_appkey=21436587&top_parameters=") +
         Parameters(parameters) + QStringLiteral("&top_session=") + session + QStringLiteral("&top_sign=x");
}

// --- ReadTopRedirect ------------------------------------------------------------------------

struct TRedirectCase {
  const char* name;
  QString text;
  bool readable;
  QByteArray session;
  QByteArray refreshToken;
  qint64 expiresIn;
  qint64 reExpiresIn;
};

TEST(ReadTopRedirect, ReadsFieldsByTheirExactNames) {
  const TRedirectCase cases[] = {
      {"a callback address", Redirect(), true, "6100abc", "6101rt", 86400, 2592000},
      {"the session last, to the end",
       kContainer + "/cb?top_parameters=" + Parameters(kGoodParameters) + "&top_session=6100end", true,
       "6100end", "6101rt", 86400, 2592000},
      {"a page carrying the address: the session ends at the quote",
       "<a href='" + Redirect(QStringLiteral("6100abc'>go</a>")) + "'>", true, "6100abc", "6101rt", 86400,
       2592000},
      {"a fragment after the session",
       kContainer + "/cb?top_parameters=" + Parameters(kGoodParameters) + "&top_session=6100frag#top", true,
       "6100frag", "6101rt", 86400, 2592000},
      {"lifetimes of other kinds after the real ones",
       Redirect(QStringLiteral("6100x"),
                "expires_in=7200&re_expires_in=7300&r1_expires_in=1&w1_expires_in=2&r2_expires_in=3&"
                "refresh_token=6101b"),
       true, "6100x", "6101b", 7200, 7300},
      {"top_parameters URL-encoded",
       kContainer + "/cb?top_parameters=" + Parameters(kGoodParameters).replace(u'=', QStringLiteral("%3D")) +
           "&top_session=6100enc",
       true, "6100enc", "6101rt", 86400, 2592000},
      {"the smallest and largest lifetimes",
       Redirect(QStringLiteral("6100m"), "expires_in=1&re_expires_in=2147483647&refresh_token=r"), true,
       "6100m", "r", 1, 2147483647},
      {"no session", kContainer + "/cb?top_parameters=" + Parameters(kGoodParameters), false, "", "", 0, 0},
      {"an empty session", Redirect(QString()), false, "", "", 0, 0},
      {"a session of nothing but a quote", Redirect(QStringLiteral("'x")), false, "", "", 0, 0},
      {"another field that ends in top_session",
       kContainer + "/cb?xtop_session=6100no&top_parameters=" + Parameters(kGoodParameters), false, "", "", 0,
       0},
      {"the login page", QStringLiteral("https://login.test/member/login.jhtml?redirectURL=x"), false, "", "",
       0, 0},
  };
  for (const TRedirectCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTaobaoAPIParam param;
    ASSERT_EQ(ReadTopRedirect(c.text, param), c.readable);
    if (!c.readable) continue;
    EXPECT_EQ(param.Session, c.session);
    EXPECT_EQ(param.RefreshToken, c.refreshToken);
    EXPECT_EQ(param.ExpiresIn, c.expiresIn);
    EXPECT_EQ(param.ReExpiresIn, c.reExpiresIn);
  }
}

TEST(ReadTopRedirect, RaisesForLifetimesThatAreNoneOrOutOfRange) {
  const struct {
    QByteArray parameters;
    const char* message;
  } cases[] = {
      {"expires_in=86400&refresh_token=r", "'' is not a valid integer value"},
      {"re_expires_in=86400&refresh_token=r", "'' is not a valid integer value"},
      {"r1_expires_in=5&re_expires_in=86400&refresh_token=r", "'' is not a valid integer value"},
      {"expires_in=12ab&re_expires_in=86400", "'12ab' is not a valid integer value"},
      {"expires_in=0&re_expires_in=86400", "API授权失败：expires_in超出范围：0"},
      {"expires_in=-5&re_expires_in=86400", "API授权失败：expires_in超出范围：-5"},
      {"expires_in=5&re_expires_in=2147483648", "API授权失败：re_expires_in超出范围：2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameters.toStdString());
    TTaobaoAPIParam param;
    try {
      ReadTopRedirect(Redirect(QStringLiteral("6100s"), c.parameters), param);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
    }
    EXPECT_TRUE(param.Session.isEmpty());
  }
}

// --- FindAgreementSign ------------------------------------------------------------------------

TEST(FindAgreementSign, SingleQuotesFirstThenDoubleQuotes) {
  const struct {
    const char* page;
    const char* sign;
  } cases[] = {
      {"<input type='hidden' name='agreementsign' value='ab+c/d=='>", "ab+c/d=="},
      {"<input type=\"hidden\" name=\"agreementsign\" value=\"ab+c/d==\">", "ab+c/d=="},
      {"<input name=\"agreementsign\" value=\"dq\"><input name='agreementsign' value='sq'>", "sq"},
      {"<input name='agreementsign' value=''>", ""},
      {"<input name='agreementsign' value='unterminated", ""},
      {"<input name='agreementsign' value=\"mixed\">", ""},
      {"<input name='other' value='x'>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(FindAgreementSign(QString::fromUtf8(c.page)), QString::fromUtf8(c.sign));
  }
}

// --- FindSecondVerifyUrl ------------------------------------------------------------------------

TEST(FindSecondVerifyUrl, TakesOnlyLinksWhoseParsedHostIsTheVerificationHost) {
  const struct {
    const char* page;
    const char* url;
  } cases[] = {
      {"<a href='http://aq.taobao.test:4443/verify?id=1'>", "http://aq.taobao.test:4443/verify?id=1"},
      {"<a href=\"http://aq.taobao.test:4443/verify?id=2\">", "http://aq.taobao.test:4443/verify?id=2"},
      {"<a href='https://aq.taobao.test:4443/verify?id=3'>", "https://aq.taobao.test:4443/verify?id=3"},
      {"<a href=\"https://aq.taobao.test:4443/verify?id=4\">", "https://aq.taobao.test:4443/verify?id=4"},
      // http links come before https ones, single quotes before double quotes.
      {"<a href=\"https://aq.taobao.test:4443/s\"><a href='http://aq.taobao.test:4443/p'>",
       "http://aq.taobao.test:4443/p"},
      // A longer port or host that only begins with the verification host is no link of it.
      {"<a href='https://aq.taobao.test:44431/verify'>", ""},
      {"<a href='https://aq.taobao.test:4443.evil.test/verify'>", ""},
      {"<a href='https://aq.taobao.test:4443@evil.test/verify'>", ""},
      // A false one first, then the real one.
      {"<a href='https://aq.taobao.test:44431/x'><a href='https://aq.taobao.test:4443/ok'>",
       "https://aq.taobao.test:4443/ok"},
      {"<a href='https://other.test:4443/verify'>", ""},
      {"<a href=https://aq.taobao.test:4443/unquoted>", ""},
      {"<a href='https://aq.taobao.test:4443/unterminated", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(FindSecondVerifyUrl(QString::fromUtf8(c.page), kVerifyHost), QString::fromUtf8(c.url));
  }
  EXPECT_EQ(FindSecondVerifyUrl(QStringLiteral("<a href='https://aq.taobao.test/v'>"),
                                QStringLiteral("aq.taobao.test")),
            QStringLiteral("https://aq.taobao.test/v"));
  EXPECT_EQ(FindSecondVerifyUrl(QStringLiteral("<a href='https://aq.taobao.test:444/v'>"),
                                QStringLiteral("aq.taobao.test")),
            QString());
}

// --- the exchange ------------------------------------------------------------------------------

struct TReply {
  QString body;
  QString location;
};

// Answers the exchange's requests from a script, one reply per request, and writes them down.
class TScriptedContainer : public TContainerTransport {
 public:
  QString GetNoRedirect(const QString& url, const QString& referrer, QString& location) override {
    return Answer(QStringLiteral("GET ") + url + QStringLiteral(" <") + referrer + u'>', &location);
  }
  QString Get(const QString& url, const QString& referrer) override {
    return Answer(QStringLiteral("GET ") + url + QStringLiteral(" <") + referrer + u'>', nullptr);
  }
  QString PostFormNoRedirect(const QString& url, const QString& referrer, QString& location,
                             const QByteArray& body) override {
    return Answer(QStringLiteral("POST ") + url + QStringLiteral(" <") + referrer + QStringLiteral("> ") +
                      QString::fromLatin1(body),
                  &location);
  }

  std::deque<TReply> replies;
  QStringList requests;
  bool fail = false;

 private:
  QString Answer(const QString& request, QString* location) {
    requests << request;
    if (fail || replies.empty()) throw Exception(QStringLiteral("WinHttpSendRequest: 连接失败"));
    const TReply reply = replies.front();
    replies.pop_front();
    if (location) *location = reply.location;
    return reply.body;
  }
};

const QString kAgreementPage =
    QStringLiteral("<form><input name='agreementsign' value='s+g/n=='><input name='agreement'></form>");
const QString kFirstGet =
    QStringLiteral("GET ") + kContainer + QStringLiteral("/container?appkey=21436587 <>");
const QString kAgreementPost = QStringLiteral("POST ") + kContainer + QStringLiteral("/container <") +
                               kContainer + QStringLiteral("/container?appkey=21436587> ") +
                               QStringLiteral("appkey=21436587&agreement=true&agreementsign=s%2Bg%2Fn%3D%3D");

class TopAuthorizer : public ::testing::Test {
 protected:
  bool Run(TTopAuthorizeState& state, const QByteArray& secret = "secret") {
    TTopAuthorizer authorizer(container_, TTopAuthorizeHosts{kContainer, kVerifyHost}, "21436587", secret,
                              [this](const QByteArray& key, const QByteArray& secretUsed,
                                     const QByteArray& session, QString& nick) {
                                checks_ << QString::fromLatin1(key + ' ' + secretUsed + ' ' + session);
                                nick = sellerNick_;
                                return sellerOk_;
                              });
    return authorizer.Authorize(state);
  }
  bool After(TTopAuthorizeState& state) {
    TTopAuthorizer authorizer(container_, TTopAuthorizeHosts{kContainer, kVerifyHost}, "21436587", "secret",
                              [this](const QByteArray&, const QByteArray&, const QByteArray&, QString& nick) {
                                nick = sellerNick_;
                                return sellerOk_;
                              });
    return authorizer.AfterVerification(state);
  }

  TScriptedContainer container_;
  QStringList checks_;
  QString sellerNick_ = QStringLiteral("lumora_new_shop");
  bool sellerOk_ = true;
};

TEST_F(TopAuthorizer, AnAuthorisedApplicationGetsItsSessionWithoutAgreement) {
  container_.replies = {{QString(), Redirect()}};
  TTopAuthorizeState state;
  ASSERT_TRUE(Run(state)) << state.Message.toStdString();
  EXPECT_EQ(container_.requests, QStringList{kFirstGet});
  EXPECT_EQ(state.Param.Session, "6100abc");
  EXPECT_EQ(state.SellerNick, QStringLiteral("lumora_new_shop"));
  EXPECT_EQ(checks_, QStringList{QStringLiteral("21436587 secret 6100abc")});
}

TEST_F(TopAuthorizer, AFirstReplyCarryingTheSessionIsReadAsTheRedirect) {
  container_.replies = {
      {QStringLiteral("<script>location='") + Redirect() + QStringLiteral("'</script>"), {}}};
  TTopAuthorizeState state;
  ASSERT_TRUE(Run(state)) << state.Message.toStdString();
  EXPECT_EQ(state.Param.Session, "6100abc");
  EXPECT_EQ(container_.requests.size(), 1);
}

TEST_F(TopAuthorizer, TheAgreementIsPostedWithTheSignatureEncoded) {
  container_.replies = {{kAgreementPage, {}}, {QString(), Redirect(QStringLiteral("6100new"))}};
  TTopAuthorizeState state;
  ASSERT_TRUE(Run(state)) << state.Message.toStdString();
  EXPECT_EQ(container_.requests, (QStringList{kFirstGet, kAgreementPost}));
  EXPECT_EQ(state.Param.Session, "6100new");
  EXPECT_EQ(state.AgreementSign, QStringLiteral("s+g/n=="));
}

TEST_F(TopAuthorizer, WithoutSecretNoSellerCheckIsMade) {
  container_.replies = {{QString(), Redirect()}};
  TTopAuthorizeState state;
  ASSERT_TRUE(Run(state, QByteArray()));
  EXPECT_TRUE(checks_.isEmpty());
  EXPECT_TRUE(state.SellerNick.isEmpty());
}

TEST_F(TopAuthorizer, EveryFailureOfTheTableEndsWithItsMessage) {
  const QString unexpected = QStringLiteral("https://login.test/member/login.jhtml?redirectURL=x");
  const struct {
    const char* name;
    std::deque<TReply> replies;
    bool sellerOk;
    QString sellerNick;
    bool transportFails;
    QString message;
  } cases[] = {
      {"agreement page without signature",
       {{QStringLiteral("<form><input name='agreement'></form>"), {}}},
       true,
       QStringLiteral("n"),
       false,
       TopAuthNoAgreementSign},
      {"no redirect and no verification link",
       {{kAgreementPage, {}}, {QStringLiteral("<p>授权失败</p>"), {}}},
       true,
       QStringLiteral("n"),
       false,
       TopAuthFailed},
      {"a link to another host is no verification link",
       {{kAgreementPage, {}}, {QStringLiteral("<a href='https://aq.taobao.test:44430/v'>"), {}}},
       true,
       QStringLiteral("n"),
       false,
       TopAuthFailed},
      {"an empty first reply", {{QString(), {}}}, true, QStringLiteral("n"), false, TopAuthFailed},
      {"a redirect without session",
       {{QString(), unexpected}},
       true,
       QStringLiteral("n"),
       false,
       TopAuthUnexpectedPrefix + unexpected},
      {"the agreement's redirect without session",
       {{kAgreementPage, {}}, {QString(), unexpected}},
       true,
       QStringLiteral("n"),
       false,
       TopAuthUnexpectedPrefix + unexpected},
      {"the seller query fails", {{QString(), Redirect()}}, false, QString(), false, TopAuthNoShop},
      {"the seller query gives no nick", {{QString(), Redirect()}}, true, QString(), false, TopAuthNoShop},
      {"a lifetime that is no number",
       {{QString(), Redirect(QStringLiteral("6100"), "expires_in=x&re_expires_in=1")}},
       true,
       QStringLiteral("n"),
       false,
       QStringLiteral("'x' is not a valid integer value")},
      {"a network error",
       {},
       true,
       QStringLiteral("n"),
       true,
       QStringLiteral("WinHttpSendRequest: 连接失败")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    container_.replies = c.replies;
    container_.fail = c.transportFails;
    sellerOk_ = c.sellerOk;
    sellerNick_ = c.sellerNick;
    TTopAuthorizeState state;
    state.VerifyUrl = QStringLiteral("https://stale.test/");
    EXPECT_FALSE(Run(state));
    EXPECT_EQ(state.Message, c.message);
    EXPECT_TRUE(state.VerifyUrl.isEmpty());
    EXPECT_TRUE(state.Param.Session.isEmpty());
  }
}

TEST_F(TopAuthorizer, ASecondVerificationIsHandedBackThenTheAgreementPostedAgain) {
  const QString link = QStringLiteral("https://aq.taobao.test:4443/verify/second.htm?id=7");
  container_.replies = {{kAgreementPage, {}},
                        {QStringLiteral("<a href='") + link + QStringLiteral("'>验证</a>"), {}}};
  TTopAuthorizeState state;
  ASSERT_FALSE(Run(state));
  EXPECT_EQ(state.VerifyUrl, link);
  EXPECT_TRUE(state.Message.isEmpty());

  container_.requests.clear();
  container_.replies = {{QStringLiteral("<p>ok</p>"), {}}, {QString(), Redirect(QStringLiteral("6100v"))}};
  ASSERT_TRUE(After(state)) << state.Message.toStdString();
  EXPECT_EQ(container_.requests,
            (QStringList{QStringLiteral("GET ") + kContainer +
                             QStringLiteral("/second_verify_mid.html?type=success <") + link + u'>',
                         kAgreementPost}));
  EXPECT_EQ(state.Param.Session, "6100v");
}

TEST_F(TopAuthorizer, AfterVerificationFailuresKeepTheirMessages) {
  const struct {
    const char* name;
    std::deque<TReply> replies;
    bool sellerOk;
    QString message;
  } cases[] = {
      {"still no redirect", {{QString(), {}}, {QStringLiteral("<p>again</p>"), {}}}, true, TopAuthFailed},
      {"no shop", {{QString(), {}}, {QString(), Redirect()}}, false, TopAuthNoShop},
      {"network", {}, true, QStringLiteral("WinHttpSendRequest: 连接失败")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    container_.replies = c.replies;
    sellerOk_ = c.sellerOk;
    TTopAuthorizeState state;
    state.AgreementSign = QStringLiteral("s+g/n==");
    state.VerifyUrl = QStringLiteral("https://aq.taobao.test:4443/verify/second.htm?id=7");
    EXPECT_FALSE(After(state));
    EXPECT_EQ(state.Message, c.message);
  }
}

}  // namespace
}  // namespace lumora
