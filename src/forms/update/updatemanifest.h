#pragma once

// The manifest of an update: what the platform vouches for with its signature. The download
// of a program is only installed when the manifest's signature verifies, the manifest names
// the version offered and the program's file, that version is newer than the running one, and
// the file has the manifest's size and SHA-256. The program bytes themselves carry no
// signature: the manifest binds them.

#include <QByteArray>
#include <QString>

namespace lumora {

struct TUpdateManifest {
  QString Version;
  QString File;  // the program's file name in its download address
  qint64 Size = -1;
  QByteArray Sha256;  // 32 bytes
};

// The manifest beside a download address: "<address>.manifest", and its signature
// "<address>.manifest.sig" (Base64), both before the address's query.
QString ManifestAddress(const QString& downloadAddress);
QString ManifestSignatureAddress(const QString& downloadAddress);

// Reads the lines "version=", "file=", "size=" and "sha256=" (hex); each exactly once, other
// names are not allowed. False with reason for anything else.
bool ParseUpdateManifest(const QByteArray& text, TUpdateManifest& manifest, QString& reason);

// What the manifest must say for the offer: the version offered, newer than the running one,
// the file name of the download address, and a size the update accepts.
bool CheckUpdateManifest(const TUpdateManifest& manifest, const QString& downloadAddress,
                         const QString& offeredVersion, const QString& runningVersion, QString& reason);

}  // namespace lumora
