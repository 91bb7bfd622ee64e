/*
 * Parses and checks the update manifest, a text of name=value lines, and derives the addresses of
 * the manifest and its signature from the download address. Parsing accepts exactly four names,
 * each once, with strict forms for size and sha256. The check then ties the manifest to the
 * offered and running versions and to the download's file name.
 */
#include "forms/update/updatemanifest.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include "common/platform/versioncheck.h"
#include "forms/update/autoupdate.h"

namespace lumora {

namespace {

QString BesideAddress(const QString& downloadAddress, const QString& suffix) {
  const qsizetype query = downloadAddress.indexOf(u'?');
  if (query < 0) return downloadAddress + suffix;
  return downloadAddress.left(query) + suffix + downloadAddress.mid(query);
}

// The last segment of the address's path.
QString FileNameOf(const QString& downloadAddress) {
  const QString path = QUrl(downloadAddress).path();
  // With no "/" in the path, lastIndexOf gives -1 and the whole path is returned; any query is not
  // part of the path.
  return path.mid(path.lastIndexOf(u'/') + 1);
}

}  // namespace

QString ManifestAddress(const QString& downloadAddress) {
  return BesideAddress(downloadAddress, QStringLiteral(".manifest"));
}

QString ManifestSignatureAddress(const QString& downloadAddress) {
  return BesideAddress(downloadAddress, QStringLiteral(".manifest.sig"));
}

bool ParseUpdateManifest(const QByteArray& text, TUpdateManifest& manifest, QString& reason) {
  // Only lower-case hex is accepted, 64 digits for the 32 bytes of SHA-256. At most 18 decimal
  // digits are allowed, so toLongLong cannot overflow.
  static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
  static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,18}$"));
  TUpdateManifest read;
  QSet<QString> seen;
  for (QByteArray line : text.split('\n')) {
    // Lines may end in CRLF, and blank lines are skipped.
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;
    const qsizetype equals = line.indexOf('=');
    const QString name = QString::fromUtf8(line.left(equals));
    const QString value = QString::fromUtf8(line.mid(equals + 1));
    // A line without "=" or a name seen before rejects the whole manifest.
    if (equals < 0 || seen.contains(name)) {
      reason = QStringLiteral("the manifest has a malformed or repeated line");
      return false;
    }
    seen.insert(name);
    if (name == QLatin1String("version")) {
      read.Version = value;
    } else if (name == QLatin1String("file")) {
      read.File = value;
    } else if (name == QLatin1String("size") && decimal.match(value).hasMatch()) {
      read.Size = value.toLongLong();
    } else if (name == QLatin1String("sha256") && hex.match(value).hasMatch()) {
      read.Sha256 = QByteArray::fromHex(value.toLatin1());
    } else {
      reason = QStringLiteral("the manifest's line \"%1\" is not understood").arg(name);
      return false;
    }
  }
  // Names are recorded only when accepted, so four of them mean that version, file, size and
  // sha256 each occurred exactly once.
  if (seen.size() != 4) {
    reason = QStringLiteral("the manifest lacks version, file, size or sha256");
    return false;
  }
  // manifest is written only on success.
  manifest = read;
  return true;
}

bool CheckUpdateManifest(const TUpdateManifest& manifest, const QString& downloadAddress,
                         const QString& offeredVersion, const QString& runningVersion, QString& reason) {
  if (!IsSafeVersionText(manifest.Version)) {
    reason = QStringLiteral("the manifest's version \"%1\" is no version").arg(manifest.Version);
  } else if (!IsNewerVersion(manifest.Version, runningVersion)) {
    reason = QStringLiteral("the manifest's version %1 is not newer than the running %2")
                 .arg(manifest.Version, runningVersion);
  } else if (manifest.Version != offeredVersion) {
    reason = QStringLiteral("the manifest is of version %1, the platform offered %2")
                 .arg(manifest.Version, offeredVersion);
  } else if (manifest.File != FileNameOf(downloadAddress)) {
    reason = QStringLiteral("the manifest is of the file \"%1\", not of the download").arg(manifest.File);
  } else if (manifest.Size < kMinUpdateSize || manifest.Size > kMaxUpdateSize) {
    reason = QStringLiteral("the manifest's size %1 is outside what an update may have").arg(manifest.Size);
  } else {
    return true;
  }
  return false;
}

}  // namespace lumora
