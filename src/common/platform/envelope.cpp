/*
 * Builds the signed query of platform requests and the secrets that calls carry.
 * BuildPlatformQuery adds the fixed parameters, drops empty values, sorts by name and takes the
 * MD5 of the encoded path and pairs plus the secret. The digests and the transform read their salt
 * and key from ProgramSettings. Buffers that held a password or its transform are wiped with
 * WipeText once used. The form checks test only the account's e-mail format and the password's
 * length in bytes.
 */
#include "common/platform/envelope.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/base/exception.h"
#include "common/base/files.h"
#include "common/crypto/des.h"
#include "common/crypto/md5.h"
#include "common/crypto/pack6.h"
#include "common/platform/platformclient.h"
#include "common/platform/serverclock.h"
#include "common/settings/settings.h"
#include "common/text/codepage.h"
#include "common/text/url.h"
#include "common/text/validate.h"

namespace lumora {

namespace {

// The characters UrlEncode keeps as they are, for both the values and the path.
constexpr char kKeepInUrl[] = "*._-";

struct TPair {
  QByteArray name;
  QByteArray value;  // encoded
};

// The salt goes after the password; the salted copy is wiped and only the hex digest leaves.
QByteArray SaltedDigest(const QByteArray& password, TSetting saltSetting) {
  QByteArray salted = password;
  salted += WideToSys(ProgramSettings().ReadString(saltSetting));
  const QByteArray digest = Md5Hex(salted);
  WipeText(salted);
  return digest;
}

QString LengthMessage(const QString& label, const char* range) {
  return QStringLiteral("您输入的【") + label + QStringLiteral("】长度不符合规定（") +
         QString::fromUtf8(range) + QStringLiteral("），请重新输入！");
}

bool CheckLength(const QByteArray& password, qsizetype low, qsizetype high, const QString& label,
                 const char* range, QString& message) {
  // Both bounds are inclusive: for the login password 6 and 16 bytes pass, 5 and 17 fail.
  if (password.size() >= low && password.size() <= high) return true;
  message = LengthMessage(label, range);
  return false;
}

// Converting to the system code page makes the check count bytes. The converted copy is wiped
// after the check, whether it passed or not.
template <typename F>
bool WithSysBytes(const QString& password, F check) {
  QByteArray bytes = WideToSys(password);
  const bool ok = check(bytes);
  WipeText(bytes);
  return ok;
}

}  // namespace

TPlatformQuery BuildPlatformQuery(const QString& path, const QByteArray& client, const QByteArray& signKind,
                                  const QByteArray& secret, const QByteArrayList& names,
                                  const QByteArrayList& values, qint64 timestamp) {
  // Thrown before anything is built, so a mismatch never sends a partial query.
  if (names.size() != values.size())
    throw Exception(QStringLiteral("number of names does not match number of values."));

  std::vector<TPair> pairs;
  // Four extra places for client, format, timestamp and ver.
  pairs.reserve(static_cast<std::size_t>(names.size()) + 4);
  if (!client.isEmpty()) pairs.push_back({QByteArrayLiteral("client"), client});
  pairs.push_back({QByteArrayLiteral("format"), QByteArrayLiteral("xml")});
  pairs.push_back({QByteArrayLiteral("timestamp"), QByteArray::number(timestamp)});
  pairs.push_back({QByteArrayLiteral("ver"), QByteArrayLiteral("4")});
  for (qsizetype i = 0; i < names.size(); ++i) {
    // An empty value leaves the parameter out altogether: the platform reads a missing
    // parameter and an empty one alike, and the signature must match what is sent.
    if (values[i].isEmpty()) continue;
    pairs.push_back({names[i], UrlEncode(values[i], kKeepInUrl)});
  }
  // QByteArray compares as unsigned bytes with a prefix first, which is the platform's order.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const TPair& a, const TPair& b) { return a.name < b.name; });

  TPlatformQuery result;
  // The path appears only in SignBase: Query holds the parameters alone.
  result.SignBase = UrlEncode(WideToUtf8(path), kKeepInUrl);
  result.SignBase += "%3F";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // SignBase joins with the encoded "%26" and "%3D", Query with literal "&" and "="; each value
    // appears in both exactly as it was encoded.
    if (i > 0) {
      result.SignBase += "%26";
      result.Query += '&';
    }
    result.SignBase += pairs[i].name;
    result.SignBase += "%3D";
    result.SignBase += pairs[i].value;
    result.Query += pairs[i].name;
    result.Query += '=';
    result.Query += pairs[i].value;
  }
  // The secret goes only into SignBase, never into Query.
  if (!secret.isEmpty()) {
    result.SignBase += "%26";
    result.SignBase += secret;
  }
  result.Signature = Md5Hex(result.SignBase);
  // The signature parameter is appended after sorting, so it always comes last, e.g. "&signpass="
  // and 32 hex digits.
  result.Query += '&';
  result.Query += signKind;
  result.Query += '=';
  result.Query += result.Signature;
  // The encoded values may carry the password transform.
  for (TPair& pair : pairs) WipeText(pair.value);
  return result;
}

QByteArray PasswordDigest(const QByteArray& password) {
  return SaltedDigest(password, TSetting::PasswordSalt);
}

QByteArray PayPasswordDigest(const QByteArray& payPassword) {
  return SaltedDigest(payPassword, TSetting::PayPasswordSalt);
}

QByteArray PasswordTransform(const QByteArray& password) {
  // An empty result is then left out of the query by BuildPlatformQuery, as for any empty value.
  if (password.isEmpty()) return {};
  QByteArray packed = Pack6(password);
  const QByteArray key = WideToSys(ProgramSettings().ReadString(TSetting::TransformKey));
  QByteArray result = QByteArrayLiteral("H") + DesEncryptHex(packed, key);
  WipeText(packed);
  return result;
}

bool CheckAccount(const QString& account, QString& message) {
  // Any text in e-mail format passes; there is no length check.
  if (IsEmailFormat(QStringView(account))) return true;
  message = QStringLiteral("您输入的账号不正确，请重新输入，格式如: zhangsan@example.com！");
  return false;
}

bool CheckLoginPassword(const QByteArray& password, const QString& label, QString& message) {
  // Login passwords take 6 to 16 bytes, pay passwords 8 to 16; a Chinese character counts two.
  return CheckLength(password, 6, 16, label, "6～16位", message);
}

bool CheckLoginPassword(const QString& password, const QString& label, QString& message) {
  return WithSysBytes(password,
                      [&](const QByteArray& bytes) { return CheckLoginPassword(bytes, label, message); });
}

bool CheckLoginPassword(const QString& password, QString& message) {
  return CheckLoginPassword(password, QStringLiteral("登录密码"), message);
}

bool CheckPayPassword(const QByteArray& password, const QString& label, QString& message) {
  return CheckLength(password, 8, 16, label, "8～16位", message);
}

bool CheckPayPassword(const QString& password, const QString& label, QString& message) {
  return WithSysBytes(password,
                      [&](const QByteArray& bytes) { return CheckPayPassword(bytes, label, message); });
}

bool CheckPayPassword(const QString& password, QString& message) {
  return CheckPayPassword(password, QStringLiteral("交易密码"), message);
}

QByteArray RequestSerial(const TServerClock& clock, const QByteArray& userId) {
  // 17 digits of local time in 24-hour form down to milliseconds, then "v" and the user id
  // unchanged; two requests in the same millisecond by the same user get the same serial.
  return clock.Now().toString(QStringLiteral("yyyyMMddHHmmsszzz")).toLatin1() + 'v' + userId;
}

QByteArray RequestSerial(const QByteArray& userId) { return RequestSerial(Platform().Clock(), userId); }

}  // namespace lumora
