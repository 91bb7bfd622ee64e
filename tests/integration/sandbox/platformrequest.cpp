/*
 * Builds signed platform requests and reads replies for the tests. Envelope and WithParams give
 * the wire pairs, Signature hashes them sorted with the path and an optional secret, and Query
 * joins the same sorted pairs with the signature last. SignedQuery and LoginQuery chain these
 * steps, using the password helpers for the secret and for password2. Tips and IsSuccess read the
 * reply body.
 */
#include "platformrequest.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>

#include "common/crypto/des.h"
#include "common/crypto/md5.h"
#include "common/crypto/pack6.h"
#include "common/text/tags.h"

namespace lumora::test {

namespace {

// ASCII letters, digits and the bytes in keep stay as they are, a blank becomes "+", and any other
// byte becomes uppercase "%XX". For example, "@" becomes "%40" and byte 0xBA becomes "%BA". The
// '\0' test is needed because strchr also finds the terminator of keep.
QByteArray Encode(const QByteArray& bytes, const char* keep) {
  static const char kHex[] = "0123456789ABCDEF";
  QByteArray out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
        (c != '\0' && std::strchr(keep, c))) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// Compares names as unsigned bytes: "Zed" before "a" (0x5A < 0x61), "a" before "ab" as its prefix,
// and bytes from 0x80 up after all ASCII. std::sort is not stable, so pairs with the same name may
// come in either order.
void SortByName(WirePairs& pairs) {
  std::sort(pairs.begin(), pairs.end(), [](const WirePair& a, const WirePair& b) {
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](char x, char y) { return uchar(x) < uchar(y); });
  });
}

}  // namespace

qint64 NowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

WirePairs Envelope(qint64 timestamp) {
  return {{"client", "40"}, {"format", "xml"}, {"timestamp", QByteArray::number(timestamp)}, {"ver", "4"}};
}

WirePairs WithParams(WirePairs pairs, const PlainParams& params) {
  for (const auto& [name, value] : params) pairs.push_back({name, Encode(value, "*._-")});
  return pairs;
}

QByteArray Signature(const QByteArray& path, WirePairs pairs, const QByteArray& secret) {
  SortByName(pairs);
  // The path is encoded with "/" as "%2F", followed by the encoded "?".
  QByteArray base = Encode(path, "*._-") + "%3F";
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) base += "%26";
    base += pairs[i].name + "%3D" + pairs[i].value;
  }
  // With an empty secret, as for the "sign" kind, the base ends at the last pair.
  if (!secret.isEmpty()) base += "%26" + secret;
  return Md5Hex(base);
}

QByteArray Query(WirePairs pairs, const QByteArray& kind, const QByteArray& signature) {
  SortByName(pairs);
  QByteArray query;
  for (const WirePair& pair : pairs) query += pair.name + '=' + pair.value + '&';
  // The signature pair always comes last, which lets a caller strip it at the last "&".
  return query + kind + '=' + signature;
}

QByteArray SignedQuery(const QByteArray& path, const QByteArray& kind, const QByteArray& secret,
                       const PlainParams& params, qint64 timestamp) {
  const WirePairs pairs = WithParams(Envelope(timestamp), params);
  return Query(pairs, kind, Signature(path, pairs, secret));
}

QByteArray PasswordDigest(const QByteArray& password) { return Md5Hex(password + kPasswordSalt); }

QByteArray PayPasswordDigest(const QByteArray& password) { return Md5Hex(password + kPayPasswordSalt); }

QByteArray PasswordTransform(const QByteArray& password) {
  return 'H' + DesEncryptHex(Pack6(password), kTransformKey);
}

QByteArray LoginQuery(const QByteArray& account, const QByteArray& password, qint64 timestamp) {
  return SignedQuery(
      "/es/login", "signpass", PasswordDigest(password),
      {{"username", account}, {"password2", PasswordTransform(password)}, {"clientver", "1.09"}}, timestamp);
}

QByteArray Tips(const LoopbackReply& reply) { return TagText(reply.body, "<tips>", "</tips>"); }

bool IsSuccess(const LoopbackReply& reply) { return reply.body.contains("<status>1</status>"); }

}  // namespace lumora::test
