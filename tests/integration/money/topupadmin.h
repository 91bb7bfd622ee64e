#pragma once

// What the top-up tests ask the sandbox's admin listener: a new order of the platform's shop,
// and an account's finance records of a top-up order.

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QString>

#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"

namespace lumora::test {

// The account's ledger lines ("id\torder\tamount\tbalance after\tkind\t…") of kind topup for
// the order.
inline QByteArrayList TopUpRecords(quint16 adminPort, const QByteArray& account, const QByteArray& order) {
  const QByteArray ledger =
      LoopbackRequest(adminPort, "GET", "/admin/ledger?account=" + account.toPercentEncoding()).body;
  QByteArrayList found;
  for (const QByteArray& line : ledger.split('\n')) {
    const QByteArrayList cells = line.split('\t');
    if (cells.size() > 4 && cells[1] == order && cells[4] == "topup") found << line;
  }
  return found;
}

// A new order in the shared sandbox, its number unique from run to run: lead, 13 digits of
// the clock and a serial.
inline QString NewTopUpOrder(QChar lead, const QString& amount, const QString& mode,
                             const TAdminParams& more = {}) {
  static int serial = 0;
  const QString number = QString(lead) + QStringLiteral("%1%2")
                                             .arg(QDateTime::currentMSecsSinceEpoch() % 10000000000000LL, 13,
                                                  10, QLatin1Char('0'))
                                             .arg(++serial, 2, 10, QLatin1Char('0'));
  TAdminParams params{{"number", number}, {"amount", amount}, {"mode", mode}};
  params += more;
  SharedSandbox::Admin("/admin/topup/order", params);
  return number;
}

}  // namespace lumora::test
