#pragma once

// The envelope of the platform's web service: the fixed parameters, the sorted and signed
// query, the password digests and transform that calls carry, the input checks the forms
// apply before calling, and the serial of money requests.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace lumora {

class TServerClock;

// What one request sends and what it was signed over.
struct TPlatformQuery {
  // "name=value&...&<signKind>=<signature>", the values URL-encoded once.
  QByteArray Query;
  // The signed text; it ends with the secret when there is one, so wipe it after use.
  QByteArray SignBase;
  // 32 lowercase hexadecimal digits.
  QByteArray Signature;
};

// Builds the query of one request: client (when not empty), format=xml, timestamp, ver=4 and
// every pair whose value is not empty (values URL-encoded keeping "*._-", names as given),
// sorted by name as unsigned bytes with a prefix first. The signature is the MD5 of the
// encoded path, "%3F", the pairs as name "%3D" value joined by "%26", and "%26" + secret
// when there is a secret. Throws lumora::Exception "number of names does not match number of
// values." when the two lists differ in length.
TPlatformQuery BuildPlatformQuery(const QString& path, const QByteArray& client, const QByteArray& signKind,
                                  const QByteArray& secret, const QByteArrayList& names,
                                  const QByteArrayList& values, qint64 timestamp);

// MD5 (lowercase hex) of the password's bytes followed by the salt the platform agreed on
// (settings [keys] PasswordSalt / PayPasswordSalt). The secret of signed account calls and
// the "pass" of the platform's pages.
QByteArray PasswordDigest(const QByteArray& password);
QByteArray PayPasswordDigest(const QByteArray& payPassword);

// The second copy of a password that some calls carry: "H" and the hex DES encryption of
// Pack6(password) under the key shared with the platform ([keys] TransformKey). The platform
// can reverse it, so it is as secret as the password. Empty for an empty password.
QByteArray PasswordTransform(const QByteArray& password);

// Input checks of the forms. The message is set only when the check fails. Password lengths
// are counted in system code page bytes: a Chinese character counts two.
bool CheckAccount(const QString& account, QString& message);
bool CheckLoginPassword(const QByteArray& password, const QString& label, QString& message);
bool CheckLoginPassword(const QString& password, const QString& label, QString& message);
bool CheckLoginPassword(const QString& password, QString& message);  // label "登录密码"
bool CheckPayPassword(const QByteArray& password, const QString& label, QString& message);
bool CheckPayPassword(const QString& password, const QString& label, QString& message);
bool CheckPayPassword(const QString& password, QString& message);  // label "交易密码"

// The serial of a money request: the clock's local time as yyyyMMddhhmmsszzz, "v" and the
// user's id.
QByteArray RequestSerial(const TServerClock& clock, const QByteArray& userId);
// The same with the server clock of the program's platform client.
QByteArray RequestSerial(const QByteArray& userId);

}  // namespace lumora
