/*
 * The installed certificate lives in a function-local static. Both setters wipe its old bytes
 * before it is replaced, and an empty account loads nothing from storage.
 */
#include "common/security/certificate.h"

#include "common/base/files.h"
#include "common/settings/protected.h"

namespace lumora {

QByteArray& InstalledCert() {
  static QByteArray certificate;
  return certificate;
}

void LoadInstalledCert(const QString& account) {
  WipeText(InstalledCert());
  InstalledCert() = account.isEmpty() ? QByteArray() : ReadCertKey(account);
}

void SetInstalledCert(const QString& account, const QByteArray& certificate) {
  WriteCertKey(account, certificate);
  WipeText(InstalledCert());
  InstalledCert() = certificate;
}

}  // namespace lumora
