#pragma once

// The account's finance records as the platform lists them (/es/finance_list): every credit
// and debit of the balance with the balance after it, 25 to a page, for a range of days,
// narrowed by product and optionally to one order number.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>

namespace lumora {

class TPlatformClient;

// One finance record; every field is text exactly as the platform sends it.
struct TFinanceRecord {
  QString OrderId;  // <o>
  QString Amount;   // <i>, income or expense ("-1.60")
  QString Balance;  // <b>, the balance after the movement
  QString Time;     // <t>
  QString Remark;   // <r>, the content of its CDATA section when it is wrapped in one
  bool operator==(const TFinanceRecord&) const = default;
};

// The platform's page size; it is not sent, the client's page count assumes it.
inline constexpr int kFinancePageSize = 25;
// The most pages the page list offers, whatever total a reply claims.
inline constexpr int kMaxFinancePages = 4000;

// The product filter codes sent as "type".
inline constexpr int kFinanceTypeAll = 0;
inline constexpr int kFinanceTypeCorvex = 1;
inline constexpr int kFinanceTypeShopSoftware = 2;

// What one page is asked for.
struct TFinanceQuery {
  QDate First;
  QDate Last;
  QString OrderId;  // trimmed; empty lists all
  int Type = kFinanceTypeShopSoftware;
  int Page = 1;  // from 1
};

// One answered page.
struct TFinancePage {
  qint64 Total = 0;  // <all>: the matching records on every page
  QList<TFinanceRecord> Records;
};

// The text inside a CDATA section that makes up the whole (blank-trimmed) value; any other
// value as it is.
QString UnwrapCData(QStringView value);

// The records of a reply in reply order: each search for the next <l> starts behind the
// previous </l>, and each field is looked up only between its record's own <l> and </l>; a
// missing field is empty text. A <l> without its </l> ends the list.
QList<TFinanceRecord> ReadFinanceRecords(QStringView reply);

// <all> of a reply: 0 when missing, malformed or negative.
qint64 ReadFinanceTotal(QStringView reply);

// The page list's length for a total: (total + 24) / 25, at most kMaxFinancePages.
int FinancePageCount(qint64 total);

// The parameters of /es/finance_list in the platform's order: username, type, do ("search"
// with an order number, else "all"), date1, date2 ("yyyy-MM-dd"), param, page.
QByteArrayList FinanceListNames();
QByteArrayList FinanceListValues(const QByteArray& userName, const TFinanceQuery& query);

// Calls /es/finance_list (signed with the password digest). True with page filled on
// "<status>1</status>"; otherwise false with message the reply's tips. A network error is
// raised as the platform client raises it.
bool LoadFinancePage(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                     const TFinanceQuery& query, TFinancePage& page, QString& message);

}  // namespace lumora
