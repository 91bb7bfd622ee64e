/*
 * Sends password changes and payment-password checks to the platform. ChangePassword derives the
 * signing secret from the old password, and derives the sent values from the new one through
 * DigestOf and PasswordTransform. CheckPayment is handed a digest already made. Both read success
 * from the status tag only.
 */
#include "common/security/passwordchange.h"

#include "common/base/files.h"
#include "common/platform/envelope.h"
#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/text/tags.h"

namespace lumora {

// Login passwords go through PasswordDigest and payment passwords through PayPasswordDigest, while
// the transform sent as "new2" is made the same way for both kinds.
QByteArray DigestOf(TPasswordKind kind, const QByteArray& password) {
  return kind == TPasswordKind::Login ? PasswordDigest(password) : PayPasswordDigest(password);
}

bool ChangePassword(TPlatformClient& platform, TPasswordKind kind, const QByteArray& userName,
                    const QByteArray& oldPassword, const QByteArray& newPassword, QString& message) {
  const bool login = kind == TPasswordKind::Login;
  QByteArray secret = DigestOf(kind, oldPassword);
  QByteArray digest = DigestOf(kind, newPassword);
  QByteArray transform = PasswordTransform(newPassword);
  // All three derived texts are wiped after the reply and on the exception path before rethrowing.
  const auto wipe = [&] {
    WipeText(secret);
    WipeText(digest);
    WipeText(transform);
  };
  QString reply;
  try {
    // The address and the signing key name are both chosen by kind, so a login change is always
    // signed as "signpass" and a payment change as "signpayment".
    reply = platform.CallPlatform(
        login ? QStringLiteral("/es/pass_edit") : QStringLiteral("/es/payment_edit"), QByteArray(ClientId),
        login ? QByteArrayLiteral("signpass") : QByteArrayLiteral("signpayment"), secret,
        {"username", "new", "new2"}, {userName, digest, transform});
  } catch (...) {
    wipe();
    throw;
  }
  wipe();
  message = TagText(reply, "<tips>", "</tips>");
  return reply.contains(QLatin1String("<status>1</status>"));
}

bool ChangePassword(TPasswordKind kind, const QByteArray& userName, const QByteArray& oldPassword,
                    const QByteArray& newPassword, QString& message) {
  return ChangePassword(Platform(), kind, userName, oldPassword, newPassword, message);
}

bool CheckPayment(TPlatformClient& platform, const QByteArray& userName, const QByteArray& payPassDigest,
                  QString& message) {
  // The digest belongs to the caller and is not wiped here.
  const QString reply = platform.CallPlatform(QStringLiteral("/exe/payment_check"), QByteArray(ClientId),
                                              QByteArrayLiteral("signpayment"), payPassDigest,
                                              {"username", "payment2"}, {userName, QByteArray()});
  message = TagText(reply, "<tips>", "</tips>");
  return reply.contains(QLatin1String("<status>1</status>"));
}

bool CheckPayment(const QByteArray& userName, const QByteArray& payPassDigest, QString& message) {
  return CheckPayment(Platform(), userName, payPassDigest, message);
}

}  // namespace lumora
