#pragma once

// The tests' own small request builder for the platform service, written from the
// platform's signing rules and kept apart from the client's builder, plus a fixture that
// runs a fresh sandbox for each test.

#include <gtest/gtest.h>

#include <QByteArray>
#include <ostream>
#include <utility>
#include <vector>

#include "support/sandboxprocess.h"

// Replies are UTF-8: show them as text when a check fails.
inline void PrintTo(const QByteArray& bytes, std::ostream* out) { *out << '"' << bytes.toStdString() << '"'; }

namespace lumora::test {

// The platform's agreed values as the sandbox seeds them.
inline const QByteArray kPasswordSalt = "Lm#7q2x";
inline const QByteArray kPayPasswordSalt = "p9$Kv1";
inline const QByteArray kTransformKey = "Hk3z!";
inline const QByteArray kDealer = "dealer@example.com";
inline const QByteArray kSupplier = "supplier@example.com";
inline const QByteArray kMobileAccount = "13800138000";
inline const QByteArray kDemoPassword = "demo1234";
inline const QByteArray kDemoPayPassword = "demo5678";

// The tips of a request that passed every check of an endpoint that answers nothing yet.
inline const QByteArray kTipsNotYetAvailable = "该接口暂未开放，敬请期待";

// A name and its value as they go on the wire (the value already encoded).
struct WirePair {
  QByteArray name;
  QByteArray value;
};
using WirePairs = std::vector<WirePair>;
using PlainParams = std::vector<std::pair<QByteArray, QByteArray>>;

qint64 NowSeconds();

// client=40, format=xml, timestamp, ver=4.
WirePairs Envelope(qint64 timestamp);
// The pairs followed by the params, each value encoded (letters, digits and "*._-" stay,
// a blank becomes "+", every other byte "%XX").
WirePairs WithParams(WirePairs pairs, const PlainParams& params);
// Lowercase hex MD5 over: the path encoded, "%3F", the pairs sorted by name as unsigned
// bytes, each name "%3D" value, joined by "%26", then "%26" secret when there is one.
QByteArray Signature(const QByteArray& path, WirePairs pairs, const QByteArray& secret);
// The pairs in sorted order joined by "&", then "&kind=signature".
QByteArray Query(WirePairs pairs, const QByteArray& kind, const QByteArray& signature);
// Envelope (now) + params, signed.
QByteArray SignedQuery(const QByteArray& path, const QByteArray& kind, const QByteArray& secret,
                       const PlainParams& params, qint64 timestamp = NowSeconds());

QByteArray PasswordDigest(const QByteArray& password);
QByteArray PayPasswordDigest(const QByteArray& password);
// "H" + hex DES (transform key) of the six-bit packing of the password.
QByteArray PasswordTransform(const QByteArray& password);

// The sign-in request of an account with a password: username, password2, clientver.
QByteArray LoginQuery(const QByteArray& account, const QByteArray& password, qint64 timestamp = NowSeconds());

QByteArray Tips(const LoopbackReply& reply);
bool IsSuccess(const LoopbackReply& reply);

// Each test gets a sandbox of its own.
class SandboxTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sandbox.start()) << sandbox.errorText().toStdString(); }

  LoopbackReply Get(const QByteArray& path, const QByteArray& query, char host = 'a') const {
    return LoopbackRequest(sandbox.platformPort(host), "GET", query.isEmpty() ? path : path + '?' + query);
  }
  LoopbackReply Post(const QByteArray& path, const QByteArray& body, char host = 'a') const {
    return LoopbackRequest(sandbox.platformPort(host), "POST", path, body);
  }

  SandboxProcess sandbox;
};

}  // namespace lumora::test
