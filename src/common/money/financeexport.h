#pragma once

// The finance records of the list written to a file: the fixed-layout text the platform's
// users know (GBK, columns padded in bytes) and a spreadsheet (.xlsx) in which every cell is
// text, so that a remark such as "=1+1" stays what the platform wrote.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "common/money/financelist.h"

namespace lumora {

// The list's column captions, left to right.
QStringList FinanceColumnCaptions();

// The name a save dialog proposes: "财务记录_" + day as "yyyyMMdd" + "_第" + page + "页." + suffix.
QString FinanceExportName(const QDate& day, const QString& pageText, const QString& suffix);

// The text export in GBK, each line ended by CR LF: a rule of 117 "-", the heading, the rule,
// one line per record ("%-27s  %-8s   %-13s %-46s %s" of order number, amount, balance, remark
// and time, the widths counted in GBK bytes), the rule and the footer with the record count,
// the export time and the page.
QByteArray FinanceTextExport(const QList<TFinanceRecord>& records, const QString& pageText,
                             const QDateTime& now);

// Writes bytes to path in one piece (a file of that name is replaced); false with error.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString& error);

// Writes the spreadsheet: row 1 the captions, row n + 1 the n-th record, every cell a string.
// A file of that name is replaced only once the new one is complete; false with error.
bool WriteFinanceSpreadsheet(const QString& path, const QList<TFinanceRecord>& records, QString& error);

}  // namespace lumora
