// The sign-in endpoint /es/login: the envelope, the signature keyed with the password
// digest, and the second copy of the password in the platform's transform.

#include <gtest/gtest.h>

#include <QDateTime>

#include "common/text/tags.h"
#include "platformrequest.h"

namespace lumora::test {
namespace {

using LoginTest = SandboxTest;

// Text between "<tag>" and "</tag>" in the reply body, read with TagText.
QByteArray Element(const LoopbackReply& reply, const char* tag) {
  const QByteArray open = QByteArray("<") + tag + '>';
  const QByteArray close = QByteArray("</") + tag + '>';
  return TagText(reply.body, open, close);
}

TEST_F(LoginTest, SignedLoginSucceedsAndReportsThePreviousSignIn) {
  const LoopbackReply first = Get("/es/login", LoginQuery(kDealer, kDemoPassword));
  ASSERT_TRUE(first.received) << first.error.toStdString();
  ASSERT_TRUE(IsSuccess(first)) << first.body.constData();
  // The reply is XML declared as UTF-8, which the Chinese values below rely on.
  EXPECT_EQ(first.header("Content-Type"), "text/xml; charset=utf-8");
  EXPECT_EQ(Element(first, "u"), kDealer);
  // The seeded previous sign-in, and this one counted.
  EXPECT_EQ(Element(first, "lt"), "2013-06-01 09:30:00");
  EXPECT_EQ(Element(first, "lc"), "浙江省杭州市");
  EXPECT_EQ(Element(first, "li"), "115.236.10.8");
  EXPECT_EQ(Element(first, "ip"), "127.0.0.1");
  EXPECT_EQ(Element(first, "sa"), "N");
  // Counts this sign-in: the next one reports "14".
  EXPECT_EQ(Element(first, "co"), "13");

  // The second sign-in (on the other host: one store) sees the first as the previous one.
  const LoopbackReply second = Get("/es/login", LoginQuery(kDealer, kDemoPassword), 'b');
  ASSERT_TRUE(IsSuccess(second)) << second.body.constData();
  // The previous sign-in's address is now that of the first request, the same as its "ip" field.
  EXPECT_EQ(Element(second, "li"), "127.0.0.1");
  EXPECT_EQ(Element(second, "co"), "14");
  // The previous sign-in time is read as local time; since the first sign-in just happened, it
  // must lie within 60 seconds of now.
  const QDateTime previous =
      QDateTime::fromString(QString::fromUtf8(Element(second, "lt")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  ASSERT_TRUE(previous.isValid()) << Element(second, "lt").constData();
  EXPECT_LE(qAbs(previous.secsTo(QDateTime::currentDateTime())), 60);
  EXPECT_FALSE(Element(second, "lc").isEmpty());
}

TEST_F(LoginTest, EveryDemoAccountSignsIn) {
  struct Case {
    const char* name;
    QByteArray account;
    QByteArray expectedName;
  };
  const Case cases[] = {
      {"dealer", kDealer, kDealer},
      {"supplier", kSupplier, kSupplier},
      {"all-digit account", kMobileAccount, kMobileAccount},
      {"account typed in other letter case", "Dealer@Example.COM", kDealer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoopbackReply reply = Get("/es/login", LoginQuery(c.account, kDemoPassword));
    ASSERT_TRUE(reply.received) << reply.error.toStdString();
    EXPECT_TRUE(IsSuccess(reply)) << reply.body.constData();
    EXPECT_EQ(Element(reply, "u"), c.expectedName);
  }
}

TEST_F(LoginTest, LoginAlsoArrivesAsFormBody) {
  const LoopbackReply reply = Post("/es/login", LoginQuery(kSupplier, kDemoPassword));
  ASSERT_TRUE(reply.received) << reply.error.toStdString();
  EXPECT_TRUE(IsSuccess(reply)) << reply.body.constData();
  EXPECT_EQ(Element(reply, "u"), kSupplier);
}

TEST_F(LoginTest, RefusalsCarryTipsAndCountNothing) {
  const QByteArray wrongPassword = "wrong999";
  const QByteArray validQuery = LoginQuery(kDealer, kDemoPassword);
  QByteArray tamperedSignature = validQuery;
  // The signature is the last field of the query, so this changes its last hex digit: "0" becomes
  // "1", anything else becomes "0". Either way it differs from the original.
  tamperedSignature[tamperedSignature.size() - 1] = tamperedSignature.endsWith('0') ? '1' : '0';

  // Builds a query with a correct signature, so any refusal comes from password2 or clientver. The
  // username comes first and the extras follow.
  auto login = [](const QByteArray& account, const QByteArray& digest, const PlainParams& extra,
                  qint64 timestamp) {
    PlainParams params{{"username", account}};
    params.insert(params.end(), extra.begin(), extra.end());
    return SignedQuery("/es/login", "signpass", digest, params, timestamp);
  };
  const QByteArray digest = PasswordDigest(kDemoPassword);
  const QByteArray transform = PasswordTransform(kDemoPassword);
  const qint64 now = NowSeconds();

  struct Case {
    const char* name;
    QByteArray query;
    QByteArray tips;
  };
  // A correct signature keyed with the right digest does not make up for a bad password2. Whether
  // password2 is from another password, missing, lacking its "H" or not hex, the refusal is the
  // same as for a wrong password or an unknown account.
  const Case cases[] = {
      {"wrong password", LoginQuery(kDealer, wrongPassword), "用户名或密码错误！"},
      {"password2 of another password, signature right",
       login(kDealer, digest, {{"password2", PasswordTransform(wrongPassword)}, {"clientver", "1.09"}}, now),
       "用户名或密码错误！"},
      {"password2 missing", login(kDealer, digest, {{"clientver", "1.09"}}, now), "用户名或密码错误！"},
      {"password2 without its H",
       login(kDealer, digest, {{"password2", transform.mid(1)}, {"clientver", "1.09"}}, now),
       "用户名或密码错误！"},
      {"password2 not hexadecimal",
       login(kDealer, digest, {{"password2", "Hxyz0123"}, {"clientver", "1.09"}}, now), "用户名或密码错误！"},
      {"unknown account", LoginQuery("nobody@example.com", kDemoPassword), "用户名或密码错误！"},
      {"tampered signature", tamperedSignature, "签名错误"},
      {"timestamp 11 minutes old", LoginQuery(kDealer, kDemoPassword, now - 660),
       "请求已过期，请校对系统时间！"},
      {"timestamp 11 minutes ahead", LoginQuery(kDealer, kDemoPassword, now + 660),
       "请求已过期，请校对系统时间！"},
  };
  // Every refusal is HTTP 200 with status 0 in the body.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoopbackReply reply = Get("/es/login", c.query);
    ASSERT_TRUE(reply.received) << reply.error.toStdString();
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(IsSuccess(reply)) << reply.body.constData();
    EXPECT_TRUE(reply.body.contains("<status>0</status>")) << reply.body.constData();
    EXPECT_EQ(Tips(reply), c.tips) << reply.body.constData();
  }

  // A request without the client version is refused too, with a tips text of its own.
  const LoopbackReply noVersion = Get("/es/login", login(kDealer, digest, {{"password2", transform}}, now));
  EXPECT_FALSE(IsSuccess(noVersion));
  EXPECT_FALSE(Tips(noVersion).isEmpty());

  // None of the refused attempts counted as a sign-in.
  const LoopbackReply ok = Get("/es/login", validQuery);
  ASSERT_TRUE(IsSuccess(ok)) << ok.body.constData();
  // The first successful sign-in of this test's fresh sandbox still gives "13", as in the first
  // test, so no refusal was counted.
  EXPECT_EQ(Element(ok, "co"), "13");
}

}  // namespace
}  // namespace lumora::test
