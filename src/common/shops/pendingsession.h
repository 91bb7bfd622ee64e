#pragma once

// Renewed TOP sessions that the platform has not stored yet. Once the container has renewed
// a session, the old session and refresh token are spent: a renewal that the platform refused
// to store must be kept here, used instead of the platform's stale copy and sent to the
// platform again later. Kept in the account's settings file (UserSettings) as protected
// values, enciphered with this machine's key, the file owner-only; never in the clear.

#include <QByteArray>
#include <QString>
#include <optional>

namespace lumora {

// Keeps the shop session string (EncodeShopSession) of the shop; replaces an older one.
// renewedFrom is the session the renewal replaced. The record remembers (as a digest) the
// platform's session it goes back to: renewedFrom, or, when it replaces a record not stored
// yet, that record's. False when the account file is not open or could not be written.
bool KeepPendingShopSession(const QString& nick, const QByteArray& sessionString,
                            const QByteArray& renewedFrom = {});
// The kept session string, or empty (none kept, or one that no longer deciphers here).
QByteArray PendingShopSession(const QString& nick);
// Whether the kept session is newer than the platform's copy: true when the platform still
// holds the session the kept one goes back to, false when it holds another (stored since by
// another program); nullopt when the record does not say (kept by an older version).
// Lifetimes cannot tell: the platform's copy of a fresh authorisation may outlive a renewal.
std::optional<bool> PendingShopSessionNewerThan(const QString& nick, const QByteArray& platformSession);
// Forgets it (once the platform holds the session, or a newer one).
void DropPendingShopSession(const QString& nick);

}  // namespace lumora
