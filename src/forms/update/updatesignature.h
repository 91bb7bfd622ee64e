#pragma once

// The check that a downloaded update comes from the platform: a detached signature of the
// whole file, Ed25519 or RSA with SHA-256, under the public key of the settings
// ([update] UpdatePublicKey).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace lumora {

// True when the key setting holds a public key of a kind updates are signed with. The setting
// is the Base64 of the key's DER form, or its PEM text (the BEGIN and END lines may stand on
// the same line as the Base64). reason says what is wrong otherwise.
bool IsUsableUpdateKey(const QString& keySetting, QString& reason);

// True when signature (the raw bytes) is a valid signature of data under the key.
bool VerifyUpdateSignature(const QString& keySetting, QByteArrayView data, const QByteArray& signature,
                           QString& reason);

}  // namespace lumora
