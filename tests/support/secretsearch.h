#pragma once

// The secrets audit's search, for every test that ends with "no secret in any file": the
// secrets a session against lumora-sandbox used (the sessions, tokens and certificates the
// sandbox holds, the passwords and the forms the client derives from them), and a search of
// every file under some folders for each of them, raw and URL-encoded, with the owner-only
// check of every file and folder there.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace lumora::test {

class SandboxProcess;

// secret -> what it is (for the failure message).
using TSecrets = QMap<QByteArray, QString>;

// The TOP sessions, refresh tokens, web sessions, certificates and the platform's Base64 shop
// sessions (with their decoded form) that the sandbox holds now.
void CollectSandboxSecrets(const SandboxProcess& sandbox, TSecrets& secrets);

// Each password and the forms the client computes from it (digests, the payment digest, the
// transform) under the sandbox client's settings, and the TOP application secret. Points
// LUMORA_HOME at a scratch folder meanwhile and restores it.
void CollectPasswordSecrets(const SandboxProcess& sandbox, const QList<QByteArray>& passwords,
                            TSecrets& secrets);

// The forms a value may take in a file: as it is, URL-encoded (upper- and lower-case hex) and,
// for hexadecimal digests, in the other letter case.
QList<QByteArray> SecretForms(const QByteArray& value);

struct TSecretScan {
  int files = 0;             // regular files searched
  QStringList notOwnerOnly;  // files or folders others may read
  QStringList findings;      // "path: what \"form\""
};

// Searches every file under the roots. contentFilter, when set, may remove from a file's
// content what is allowed to be there (the installer's own setting of the application secret).
TSecretScan ScanForSecrets(
    const QStringList& roots, const TSecrets& secrets,
    const std::function<void(const QString& path, QByteArray& content)>& contentFilter = {});

// ScanForSecrets over the folders of a client that uses the sandbox's client config, whose own
// setting of the TOP application secret is where that secret belongs.
TSecretScan ScanSandboxClientFiles(const SandboxProcess& sandbox, const QStringList& roots,
                                   const TSecrets& secrets);

}  // namespace lumora::test
