#pragma once

// Changing the account's login password ("/es/pass_edit") or payment password
// ("/es/payment_edit"). The call is signed with the digest of the old password as typed, so
// the signature proves it; the new one goes as its digest ("new") and its transform ("new2").
//
// True exactly when the reply carries "<status>1</status>"; message is the reply's <tips>.
// Network errors are raised as the transport raises them.

#include <QByteArray>
#include <QString>

namespace lumora {

class TPlatformClient;

enum class TPasswordKind { Login, Payment };

// The digest the platform keeps of a password of that kind.
QByteArray DigestOf(TPasswordKind kind, const QByteArray& password);

bool ChangePassword(TPlatformClient& platform, TPasswordKind kind, const QByteArray& userName,
                    const QByteArray& oldPassword, const QByteArray& newPassword, QString& message);
bool ChangePassword(TPasswordKind kind, const QByteArray& userName, const QByteArray& oldPassword,
                    const QByteArray& newPassword, QString& message);

// "/exe/payment_check": proves the payment password, whose digest signs the call ("payment2"
// stays empty and so is left out). The same reply rules.
bool CheckPayment(TPlatformClient& platform, const QByteArray& userName, const QByteArray& payPassDigest,
                  QString& message);
bool CheckPayment(const QByteArray& userName, const QByteArray& payPassDigest, QString& message);

}  // namespace lumora
