#pragma once

// The order counts that need the user's attention (/kd/notify): a supplier hears of new orders
// and of refund and return requests to handle, a dealer of shipped orders and of refund and
// return requests that failed. The program-wide record belongs to the main thread and is
// replaced as a whole by every successful refresh.

#include <QByteArray>
#include <QString>

namespace lumora {

class TPlatformClient;

struct TTradeCounts {
  qint32 NewOrders = 0;       // <s0>, supplier
  qint32 RefundsPending = 0;  // <s3>, supplier
  qint32 ReturnsPending = 0;  // <s4>, supplier
  qint32 Shipped = 0;         // <b5>, dealer
  qint32 RefundsFailed = 0;   // <b6>, dealer
  qint32 ReturnsFailed = 0;   // <b7>, dealer
  bool operator==(const TTradeCounts&) const = default;
};

TTradeCounts& OrderCounts();

// Each field from its tag; an absent tag reads as 0. False (counts untouched) when a tag holds
// something that is not a whole number of 0 or more: such a reply changes nothing.
bool ReadTradeCounts(const QString& reply, TTradeCounts& counts);

// /kd/notify for the user; counts is written only on success. message gets the reply's tips
// (or says that the counts were unreadable).
bool LoadTradeCounts(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                     TTradeCounts& counts, QString& message);
bool LoadTradeCounts(const QByteArray& userName, const QByteArray& passDigest, TTradeCounts& counts,
                     QString& message);

}  // namespace lumora
