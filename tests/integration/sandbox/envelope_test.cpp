// The platform's checks of the request envelope and of the three signature kinds: a request
// that passes every check reaches the endpoint, which answers it (or, while it has no body
// yet, refuses with "not yet available"); any other refusal names what was wrong.

#include <gtest/gtest.h>

#include "common/crypto/md5.h"
#include "platformrequest.h"

namespace lumora::test {
namespace {

using EnvelopeTest = SandboxTest;

// Path of the endpoint most cases target. The signature base starts with this path, so a query
// signed for it fails on any other path (see the "path of another endpoint signed" case).
const QByteArray kUserInfo = "/es/login_userinfo";

// One request to send, and the tips text its reply must carry.
struct Case {
  const char* name;
  QByteArray path;
  QByteArray query;
  QByteArray tips;  // kTipsNotYetAvailable when the request must pass
};

// The request got past the checks to the endpoint itself.
bool ReachedTheEndpoint(const LoopbackReply& reply) {
  // Either outcome shows every check was passed, so the test holds both before and after the
  // endpoint gets a body.
  return IsSuccess(reply) || Tips(reply) == kTipsNotYetAvailable;
}

// A refusal is still HTTP 200; what was wrong lies only in the body's status and tips. An ASSERT
// here returns from this helper alone, so a case with no reply fails and the caller's loop moves
// on to the next case.
void ExpectTips(const LoopbackReply& reply, const Case& c) {
  ASSERT_TRUE(reply.received) << reply.error.toStdString();
  EXPECT_EQ(reply.status, 200);
  // For a case that must pass, the tips are not compared exactly, since a success reply carries
  // other tips.
  if (c.tips == kTipsNotYetAvailable) {
    EXPECT_TRUE(ReachedTheEndpoint(reply)) << reply.body.constData();
    return;
  }
  // Checked as well as the tips, so a reply that succeeded can never count as the expected
  // refusal.
  EXPECT_FALSE(IsSuccess(reply));
  EXPECT_EQ(Tips(reply), c.tips) << reply.body.constData();
}

TEST_F(EnvelopeTest, SignatureBaseFollowsThePlatformRules) {
  // Built by hand, to pin the rules themselves: the path encoded, "%3F", names in byte
  // order, values as sent ("@" as %40, "." kept), and the digest after a last "%26".
  const QByteArray timestamp = QByteArray::number(NowSeconds());
  // The login-password digest is the secret that a "signpass" base ends with.
  const QByteArray digest = PasswordDigest(kDemoPassword);
  // Pairs in byte order of their names: client, do, format, timestamp, username, ver. So the
  // timestamp sits between format and username, and "@" stays "%40" as it went on the wire.
  const QByteArray base = "%2Fes%2Flogin_userinfo%3Fclient%3D40%26do%3Dedit%26format%3Dxml%26timestamp%3D" +
                          timestamp + "%26username%3Ddealer%40example.com%26ver%3D4%26" + digest;
  // The query lists the names out of order and puts signpass last, so the platform must sort them
  // itself to rebuild this base.
  const QByteArray query = "username=dealer%40example.com&do=edit&ver=4&timestamp=" + timestamp +
                           "&format=xml&client=40&signpass=" + Md5Hex(base);
  // No helper builds this request, so a mistake shared by Signature and Query cannot hide here.
  const LoopbackReply reply = Get(kUserInfo, query);
  ASSERT_TRUE(reply.received) << reply.error.toStdString();
  EXPECT_TRUE(ReachedTheEndpoint(reply)) << reply.body.constData();
}

TEST_F(EnvelopeTest, ChecksOfASignpassEndpoint) {
  const qint64 now = NowSeconds();
  const QByteArray digest = PasswordDigest(kDemoPassword);
  // WithParams encodes these values, so the "@" of kDealer goes on the wire as "%40".
  const PlainParams user{{"do", "edit"}, {"username", kDealer}};
  // Signs the pairs exactly as given, so a pair edited by without or replaced is still signed
  // correctly. The refusal then comes from the envelope check and not from the signature.
  auto signedWith = [&](const WirePairs& pairs, const QByteArray& kind, const QByteArray& secret) {
    return Query(pairs, kind, Signature(kUserInfo, pairs, secret));
  };
  // The untouched base of every edited case; without and replaced work on copies, so it stays
  // valid for later cases.
  const WirePairs envelope = WithParams(Envelope(now), user);
  // Drops every pair of that name.
  auto without = [&](const QByteArray& name) {
    WirePairs pairs;
    for (const WirePair& p : envelope)
      if (p.name != name) pairs.push_back(p);
    return pairs;
  };
  // Sets the value in place, keeping the pair's position; the value must already be in wire form.
  auto replaced = [&](const QByteArray& name, const QByteArray& value) {
    WirePairs pairs = envelope;
    for (WirePair& p : pairs)
      if (p.name == name) p.value = value;
    return pairs;
  };
  // Query puts the signature last, so this ends in "&signpass=" and the hex digest.
  const QByteArray valid = signedWith(envelope, "signpass", digest);

  // The nine- and eleven-minute cases bound the accepted age between 540 and 660 seconds. "no
  // signature" cuts at the last "&", which only removes the trailing signpass, since hex holds no
  // "&". "two signatures" adds a "sign" pair to a valid query, and "value changed after signing"
  // edits "do" after the digest was taken.
  const Case cases[] = {
      {"valid", kUserInfo, valid, kTipsNotYetAvailable},
      {"blank, ampersand and equals sign in a value", kUserInfo,
       SignedQuery(kUserInfo, "signpass", digest, {{"username", kDealer}, {"memo", "a b&c=d"}}, now),
       kTipsNotYetAvailable},
      {"names sorted as bytes: Z before a, a before ab", kUserInfo,
       SignedQuery(kUserInfo, "signpass", digest,
                   {{"username", kDealer}, {"ab", "2"}, {"Zed", "3"}, {"a", "1"}}, now),
       kTipsNotYetAvailable},
      {"GBK bytes in a value", kUserInfo,
       SignedQuery(kUserInfo, "signpass", digest, {{"username", kDealer}, {"city", "\xba\xbc\xd6\xdd"}}, now),
       kTipsNotYetAvailable},
      {"timestamp nine minutes old", kUserInfo,
       signedWith(replaced("timestamp", QByteArray::number(now - 540)), "signpass", digest),
       kTipsNotYetAvailable},
      {"timestamp eleven minutes old", kUserInfo,
       signedWith(replaced("timestamp", QByteArray::number(now - 660)), "signpass", digest),
       "请求已过期，请校对系统时间！"},
      {"timestamp missing", kUserInfo, signedWith(without("timestamp"), "signpass", digest),
       "请求已过期，请校对系统时间！"},
      {"timestamp not a number", kUserInfo, signedWith(replaced("timestamp", "12x"), "signpass", digest),
       "请求已过期，请校对系统时间！"},
      {"client missing", kUserInfo, signedWith(without("client"), "signpass", digest), "缺少参数：client"},
      {"format json", kUserInfo, signedWith(replaced("format", "json"), "signpass", digest),
       "不支持的数据格式：format"},
      {"ver 3", kUserInfo, signedWith(replaced("ver", "3"), "signpass", digest), "不支持的接口版本：ver"},
      {"no signature", kUserInfo, valid.left(valid.lastIndexOf('&')), "缺少签名参数"},
      {"two signatures", kUserInfo, valid + "&sign=" + Signature(kUserInfo, envelope, {}), "签名方式错误"},
      {"signature of another kind", kUserInfo, signedWith(envelope, "signpayment", digest), "签名方式错误"},
      {"signed without the secret", kUserInfo, signedWith(envelope, "signpass", {}), "签名错误"},
      {"signed with the payment-password digest", kUserInfo,
       signedWith(envelope, "signpass", PayPasswordDigest(kDemoPayPassword)), "签名错误"},
      {"value changed after signing", kUserInfo, QByteArray(valid).replace("do=edit", "do=view"), "签名错误"},
      {"path of another endpoint signed", "/es/config", valid, "签名错误"},
      {"unknown account", kUserInfo,
       SignedQuery(kUserInfo, "signpass", digest, {{"username", "nobody@example.com"}}, now), "用户不存在！"},
      {"account missing", kUserInfo, SignedQuery(kUserInfo, "signpass", digest, {{"do", "edit"}}, now),
       "用户不存在！"},
  };
  // All cases go to the one sandbox of this test, one request each; SCOPED_TRACE names the failing
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTips(Get(c.path, c.query), c);
  }
}

TEST_F(EnvelopeTest, SignatureKindsOfOtherEndpoints) {
  const qint64 now = NowSeconds();
  const QByteArray digest = PasswordDigest(kDemoPassword);
  const QByteArray payDigest = PayPasswordDigest(kDemoPayPassword);
  // Pairs for /kd/product_type, which takes the secretless "sign" kind.
  const PlainParams types{{"username", kDealer}, {"do", "all"}};
  // Pairs for /exe/payment_check, whose "signpayment" kind is keyed with the payment-password
  // digest.
  const PlainParams check{{"username", kSupplier}, {"orderid", "20130610120000123v10002"}};
  // Each endpoint takes one signature kind. Another kind is refused as the wrong kind, while the
  // right kind with the wrong secret is refused as a wrong signature.
  const Case cases[] = {
      // "sign": no account needed, nothing after the last parameter.
      {"sign endpoint without secret", "/kd/product_type",
       SignedQuery("/kd/product_type", "sign", {}, types, now), kTipsNotYetAvailable},
      // Past the signature the sign-up itself answers: the request carries no password.
      {"sign endpoint for an account it does not know", "/es/reg",
       SignedQuery("/es/reg", "sign", {}, {{"username", "new@example.com"}}, now), "密码格式不正确！"},
      {"sign endpoint signed with a secret", "/kd/product_type",
       SignedQuery("/kd/product_type", "sign", digest, types, now), "签名错误"},
      {"sign endpoint with signpass", "/kd/product_type",
       SignedQuery("/kd/product_type", "signpass", digest, types, now), "签名方式错误"},
      // "signpayment": the payment-password digest of the account.
      {"signpayment with the payment digest", "/exe/payment_check",
       SignedQuery("/exe/payment_check", "signpayment", payDigest, check, now), kTipsNotYetAvailable},
      {"signpayment with the login digest", "/exe/payment_check",
       SignedQuery("/exe/payment_check", "signpayment", digest, check, now), "签名错误"},
      {"signpayment endpoint with signpass", "/exe/payment_check",
       SignedQuery("/exe/payment_check", "signpass", digest, check, now), "签名方式错误"},
      {"signpayment for an unknown account", "/exe/payment_check",
       SignedQuery("/exe/payment_check", "signpayment", payDigest, {{"username", "nobody@example.com"}}, now),
       "用户不存在！"},
      // "signpass" on an account endpoint of another area.
      {"signpass endpoint for the all-digit account", "/kd/notify",
       SignedQuery("/kd/notify", "signpass", digest, {{"username", kMobileAccount}}, now),
       kTipsNotYetAvailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTips(Get(c.path, c.query), c);
  }
}

TEST_F(EnvelopeTest, FormBodyIsCheckedLikeAQuery) {
  const qint64 now = NowSeconds();
  const QByteArray digest = PasswordDigest(kDemoPassword);
  // The value's "&" goes out as "%26", its blanks as "+" and its UTF-8 bytes as "%XX", so the body
  // splits into exactly the pairs the signature covered.
  const QByteArray body = SignedQuery("/kd/product_edit", "signpass", digest,
                                      {{"username", kSupplier}, {"title", "长款 羽绒服 & 围巾"}}, now);
  // Past the signature the endpoint itself answers: the body asks for no listing.
  const Case passes{"signed body", "/kd/product_edit", body, "不支持的操作！"};
  // The body is sent as is, with nothing in the URL after the path.
  ExpectTips(Post(passes.path, passes.query), passes);

  // Inserts a byte into the signed title value, so the digest no longer matches.
  const Case tampered{"body changed after signing", "/kd/product_edit",
                      QByteArray(body).replace("title=", "title=x"), "签名错误"};
  ExpectTips(Post(tampered.path, tampered.query), tampered);

  // The body is what counts: a signed query in the URL of a POST does not stand in for it.
  const LoopbackReply urlOnly =
      LoopbackRequest(sandbox.platformPort('a'), "POST", "/kd/product_edit?" + body, "");
  ASSERT_TRUE(urlOnly.received) << urlOnly.error.toStdString();
  EXPECT_EQ(Tips(urlOnly), "缺少签名参数") << urlOnly.body.constData();
}

}  // namespace
}  // namespace lumora::test
