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

}  // namespace

bool KeepPendingShopSession(const QString& nick, const QByteArray& sessionString) {
  TSettings settings = UserSettings();
  if (!settings.IsOpen() || sessionString.isEmpty()) return false;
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

void DropPendingShopSession(const QString& nick) {
  TSettings settings = UserSettings();
  if (settings.IsOpen() && settings.ValueExists(kSection, KeyName(nick)))
    settings.WriteString(kSection, KeyName(nick), QString());
}

}  // namespace lumora
