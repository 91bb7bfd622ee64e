/*
 * Handles the security card: making a serial, fetching the card's picture, binding the card, and
 * checking the numbers typed for randomly drawn cells. FetchCardPicture and BindSafeCard each take
 * a serial such as NewCardSerial makes. CheckSafeCard sends the cells DrawCardCells picks along
 * with their answers.
 */
#include "common/security/safecard.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include "common/base/files.h"
#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/text/tags.h"

namespace lumora {

bool HasSafeCard(const QByteArray& safeCard) { return !safeCard.isEmpty() && safeCard != "N"; }

QByteArray CardSerialFrom(const QString& guidText, const QDateTime& serverNow) {
  // The GUID text is upper-cased and stripped of dashes, braces and whitespace. Its first
  // kCardSerialLength characters become the serial only when the original text also parses as a
  // non-null GUID.
  QString text = guidText.toUpper();
  text.remove(QRegularExpression(QStringLiteral("[-{}\\s]")));
  if (text.size() >= kCardSerialLength && !QUuid::fromString(guidText).isNull())
    return text.left(kCardSerialLength).toLatin1();
  // Otherwise the given time's day, hour and minute give six characters, and random capitals from
  // A to Z pad the serial to its length.
  QByteArray serial = serverNow.toString(QStringLiteral("ddHHmm")).toLatin1();
  QRandomGenerator* random = QRandomGenerator::system();
  while (serial.size() < kCardSerialLength) serial += static_cast<char>('A' + random->bounded(26));
  return serial;
}

QByteArray NewCardSerial() {
  // The server's time, not the local clock, dates the fallback serial.
  return CardSerialFrom(QUuid::createUuid().toString(QUuid::WithBraces), ServerNow());
}

QByteArray FetchCardPicture(TPlatformClient& platform, const QByteArray& userName,
                            const QByteArray& passDigest, const QByteArray& serial) {
  QByteArray picture;
  // The streamed reply is collected in memory through the buffer, so the result is the bytes as
  // sent, and empty if nothing arrived.
  QBuffer buffer(&picture);
  buffer.open(QIODevice::WriteOnly);
  platform.CallPlatformToStream(QStringLiteral("/es/safecard_marker"), QByteArray(ClientId),
                                QByteArrayLiteral("signpass"), passDigest, {"username", "serial"},
                                {userName, serial}, false, &buffer);
  return picture;
}

QByteArray FetchCardPicture(const QByteArray& userName, const QByteArray& passDigest,
                            const QByteArray& serial) {
  return FetchCardPicture(Platform(), userName, passDigest, serial);
}

bool BindSafeCard(TPlatformClient& platform, const QByteArray& userName, const QByteArray& payPassDigest,
                  const QByteArray& serial, const QByteArray& orderId, QString& message, double& balance) {
  // -1 marks a balance the reply did not give as a number of 0 or more. Success does not depend on
  // it.
  balance = -1;
  const QString reply = platform.CallPlatform(QStringLiteral("/es/safecard_bind"), QByteArray(ClientId),
                                              QByteArrayLiteral("signpayment"), payPassDigest,
                                              {"username", "serial", "orderid"}, {userName, serial, orderId});
  // The timeout reply leaves message empty rather than filling it with its tips.
  if (reply == PlatformTimeoutReply) {
    message.clear();
    return false;
  }
  message = TagText(reply, "<tips>", "</tips>");
  if (!reply.contains(QLatin1String("<status>1</status>"))) return false;
  bool ok = false;
  const double value = TagText(reply, "<balance>", "</balance>").toDouble(&ok);
  if (ok && value >= 0) balance = value;
  return true;
}

bool BindSafeCard(const QByteArray& userName, const QByteArray& payPassDigest, const QByteArray& serial,
                  const QByteArray& orderId, QString& message, double& balance) {
  return BindSafeCard(Platform(), userName, payPassDigest, serial, orderId, message, balance);
}

QStringList DrawCardCells() {
  QStringList cells;
  QRandomGenerator* random = QRandomGenerator::system();
  while (cells.size() < 3) {
    // Each cell is a letter from A to J and a digit from 1 to 8, so 80 cells exist. A duplicate is
    // redrawn until three cells differ.
    const QString cell = QString(QChar(u'A' + random->bounded(10))) + QChar(u'1' + random->bounded(8));
    if (!cells.contains(cell)) cells.append(cell);
  }
  return cells;
}

bool CheckSafeCard(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                   const QStringList& cells, const QStringList& numbers, QString& message) {
  // The answers and the cells are joined with "|" in the same order, so the nth number answers the
  // nth cell. The joined answers are wiped on both paths.
  QByteArray value = numbers.join(u'|').toLatin1();
  QString reply;
  try {
    // "serialmd5" stays empty and so is left out.
    reply = platform.CallPlatform(QStringLiteral("/es/safecard_check"), QByteArray(ClientId),
                                  QByteArrayLiteral("signpass"), passDigest,
                                  {"username", "serialmd5", "xy", "value"},
                                  {userName, QByteArray(), cells.join(u'|').toLatin1(), value});
  } catch (...) {
    WipeText(value);
    throw;
  }
  WipeText(value);
  message = TagText(reply, "<tips>", "</tips>");
  return reply.contains(QLatin1String("<status>1</status>"));
}

bool CheckSafeCard(const QByteArray& userName, const QByteArray& passDigest, const QStringList& cells,
                   const QStringList& numbers, QString& message) {
  return CheckSafeCard(Platform(), userName, passDigest, cells, numbers, message);
}

}  // namespace lumora
