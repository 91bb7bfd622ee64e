#include "common/shops/pendingsession.h"

#include <QFile>

#include "common/crypto/md5.h"
#include "common/settings/protected.h"
#include "common/settings/settings.h"
#include "common/text/codepage.h"

namespace lumora {

namespace {

const QString kSection = QStringLiteral("PendingTOPSessions");
// Part of the digest the protected value carries: a value copied from another entry kind
// does not read back as a session.
const QByteArray kCheckText = "pending TOP session";

// Nicks compare without letter case, so the key does too; the nick itself is not written.
QString KeyName(const QString& nick) {
  return QString::fromLatin1(Md5Hex("TOP session of " + nick.toLower().toUtf8(), true));
}

// The record of the platform's session a kept one goes back to: a digest, never the session.
QString BaseKeyName(const QString& nick) { return KeyName(nick) + QStringLiteral("Base"); }
QString BaseDigest(const QByteArray& session) {
  return QString::fromLatin1(Md5Hex("pending TOP session renewed from " + session, true));
}

}  // namespace

bool KeepPendingShopSession(const QString& nick, const QByteArray& sessionString,
                            const QByteArray& renewedFrom) {
  TSettings settings = UserSettings();
  if (!settings.IsOpen() || sessionString.isEmpty()) return false;
  // A renewal of a kept session that the platform never stored goes back to the same
  // platform session as the one it replaces.
  const QString base =
      !PendingShopSession(nick).isEmpty() && settings.ValueExists(kSection, BaseKeyName(nick))
          ? settings.ReadString(kSection, BaseKeyName(nick))
          : (renewedFrom.isEmpty() ? QString() : BaseDigest(renewedFrom));
  if (!settings.WriteString(kSection, BaseKeyName(nick), base)) return false;
  const QByteArray stored = Protect(sessionString, kCheckText, MachineKey());
  if (!settings.WriteString(kSection, KeyName(nick), QString::fromLatin1(stored))) return false;
  // The file holds secrets: the owner alone reads it.
  QFile::setPermissions(settings.FilePath(), QFile::ReadOwner | QFile::WriteOwner);
  return PendingShopSession(nick) == sessionString;
}

QByteArray PendingShopSession(const QString& nick) {
  const TSettings settings = UserSettings();
  if (!settings.IsOpen()) return {};
  return Unprotect(WideToSys(settings.ReadString(kSection, KeyName(nick))), kCheckText, MachineKey());
}

std::optional<bool> PendingShopSessionNewerThan(const QString& nick, const QByteArray& platformSession) {
  const TSettings settings = UserSettings();
  const QString base = settings.IsOpen() ? settings.ReadString(kSection, BaseKeyName(nick)) : QString();
  if (base.isEmpty()) return std::nullopt;
  return base == BaseDigest(platformSession);
}

void DropPendingShopSession(const QString& nick) {
  TSettings settings = UserSettings();
  if (settings.IsOpen() && settings.ValueExists(kSection, KeyName(nick)))
    settings.WriteString(kSection, KeyName(nick), QString());
  if (settings.IsOpen() && settings.ValueExists(kSection, BaseKeyName(nick)))
    settings.WriteString(kSection, BaseKeyName(nick), QString());
}

}  // namespace lumora
