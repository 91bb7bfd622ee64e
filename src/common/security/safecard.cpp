#include "common/security/safecard.h"

#include <QRandomGenerator>

#include "common/base/files.h"
#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/text/tags.h"

namespace lumora {

bool HasSafeCard(const QByteArray& safeCard) { return !safeCard.isEmpty() && safeCard != "N"; }

QStringList DrawCardCells() {
  QStringList cells;
  QRandomGenerator* random = QRandomGenerator::system();
  while (cells.size() < 3) {
    const QString cell = QString(QChar(u'A' + random->bounded(10))) + QChar(u'1' + random->bounded(8));
    if (!cells.contains(cell)) cells.append(cell);
  }
  return cells;
}

bool CheckSafeCard(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                   const QStringList& cells, const QStringList& numbers, QString& message) {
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
