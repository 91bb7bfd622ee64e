#pragma once

// The security card's check at a sign-in from a new address: three different cells of the
// card's grid (a column letter A–J and a row digit 1–8), drawn with the system's secure random
// generator, and the platform call that checks the numbers typed for them.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumora {

class TPlatformClient;

// A card is bound: the user record's serial is neither empty nor "N".
bool HasSafeCard(const QByteArray& safeCard);

// Three different cells, such as "C5".
QStringList DrawCardCells();

// "/es/safecard_check", signed with the password's digest: the cells and the numbers, each
// joined with "|" in the same order.
bool CheckSafeCard(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                   const QStringList& cells, const QStringList& numbers, QString& message);
bool CheckSafeCard(const QByteArray& userName, const QByteArray& passDigest, const QStringList& cells,
                   const QStringList& numbers, QString& message);

}  // namespace lumora
