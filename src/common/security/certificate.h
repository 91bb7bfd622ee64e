#pragma once

// The digital certificate that ties the account's large money operations to this computer:
// the platform issues it for a code sent to the bound phone; the client keeps it for the
// account only as the protected registry value (owner-only) and sends it with withdrawals and
// transfers.

#include <QByteArray>
#include <QString>

namespace lumora {

// The certificate of the signed-in account on this computer, empty when none is installed.
// Main thread only: money workers take a copy when they are created.
QByteArray& InstalledCert();

// Right after sign-in: the account's stored certificate becomes the installed one.
void LoadInstalledCert(const QString& account);
// Stores the certificate for the account and makes it the installed one; an empty one removes
// it.
void SetInstalledCert(const QString& account, const QByteArray& certificate);

}  // namespace lumora
