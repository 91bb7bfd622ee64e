#pragma once

// The security card: a new card's serial, its picture and its binding, and the check at a
// sign-in from a new address: three different cells of the card's grid (a column letter A–J
// and a row digit 1–8), drawn with the system's secure random generator, and the platform call
// that checks the numbers typed for them.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace lumora {

class TPlatformClient;

// A card is bound: the user record's serial is neither empty nor "N".
bool HasSafeCard(const QByteArray& safeCard);
inline constexpr int kCardSerialLength = 12;

// A new card's serial: a new GUID's text in capital hexadecimal digits without "-", "{", "}"
// and blanks, its first 12 characters; when no GUID can be made, the server's time as "ddhhmm"
// and six random capital letters.
QByteArray NewCardSerial();
// The same from a GUID's text (empty or too short: the fallback with serverNow).
QByteArray CardSerialFrom(const QString& guidText, const QDateTime& serverNow);

// "/es/safecard_marker", signed with the password's digest: the card's picture as the platform
// sent it. A refusal (the platform's XML) raises Exception with its message.
QByteArray FetchCardPicture(TPlatformClient& platform, const QByteArray& userName,
                            const QByteArray& passDigest, const QByteArray& serial);
QByteArray FetchCardPicture(const QByteArray& userName, const QByteArray& passDigest,
                            const QByteArray& serial);

// "/es/safecard_bind", signed with the payment password's digest, orderId a new request serial.
// On success balance receives the reply's <balance> (-1 when it has none or a negative one).
// A reply that is not the platform's leaves message empty: the outcome is unknown.
bool BindSafeCard(TPlatformClient& platform, const QByteArray& userName, const QByteArray& payPassDigest,
                  const QByteArray& serial, const QByteArray& orderId, QString& message, double& balance);
bool BindSafeCard(const QByteArray& userName, const QByteArray& payPassDigest, const QByteArray& serial,
                  const QByteArray& orderId, QString& message, double& balance);

// Three different cells, such as "C5".
QStringList DrawCardCells();

// "/es/safecard_check", signed with the password's digest: the cells and the numbers, each
// joined with "|" in the same order.
bool CheckSafeCard(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                   const QStringList& cells, const QStringList& numbers, QString& message);
bool CheckSafeCard(const QByteArray& userName, const QByteArray& passDigest, const QStringList& cells,
                   const QStringList& numbers, QString& message);

}  // namespace lumora
