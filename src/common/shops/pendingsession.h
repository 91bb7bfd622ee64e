#pragma once

// Renewed TOP sessions that the platform has not stored yet. Once the container has renewed
// a session, the old session and refresh token are spent: a renewal that the platform refused
// to store must be kept here, used instead of the platform's stale copy and sent to the
// platform again later. Kept in the account's settings file (UserSettings) as protected
// values, enciphered with this machine's key, the file owner-only; never in the clear.

#include <QByteArray>
#include <QString>

namespace lumora {

// Keeps the shop session string (EncodeShopSession) of the shop; replaces an older one.
// False when the account file is not open or could not be written.
bool KeepPendingShopSession(const QString& nick, const QByteArray& sessionString);
// The kept session string, or empty (none kept, or one that no longer deciphers here).
QByteArray PendingShopSession(const QString& nick);
// Forgets it (once the platform holds the session, or a newer one).
void DropPendingShopSession(const QString& nick);

}  // namespace lumora
