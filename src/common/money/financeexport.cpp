/*
 * Turns a list of finance records into a GBK text export or an .xlsx spreadsheet and writes either
 * to disk. FinanceTextExport builds fixed-width lines from Padded and Line, and WriteWholeFile
 * saves the bytes through QSaveFile. WriteFinanceSpreadsheet writes with libxlsxwriter to a
 * ".part" file and moves it onto the chosen path only after every cell was written and the
 * workbook closed without error.
 */
#include "common/money/financeexport.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QSaveFile>

#include "common/text/codepage.h"

namespace lumora {

namespace {

const QByteArray kRule(117, '-');
constexpr const char16_t* kHeading =
    u"订单号                       收支       余额          备注                                           "
    u"交易时间";

// text in GBK, padded with blanks to width bytes (never cut), as "%-Ns" pads a byte string.
QByteArray Padded(const QString& text, int width) {
  // The width counts GBK bytes, and a Chinese character takes two. "余额" is 4 bytes, so width 8
  // adds 4 blanks.
  QByteArray bytes = FromWide(text, CP_GBK);
  // Longer text stays whole and pushes the later columns to the right.
  if (bytes.size() < width) bytes.append(width - bytes.size(), ' ');
  return bytes;
}

QByteArray Line(const QByteArray& bytes) { return bytes + "\r\n"; }

}  // namespace

QStringList FinanceColumnCaptions() {
  return {QStringLiteral("订单编号"), QStringLiteral("收支"), QStringLiteral("余额"), QStringLiteral("备注"),
          QStringLiteral("交易时间")};
}

QString FinanceExportName(const QDate& day, const QString& pageText, const QString& suffix) {
  return QStringLiteral("财务记录_") + day.toString(u"yyyyMMdd") + QStringLiteral("_第") + pageText +
         QStringLiteral("页.") + suffix;
}

QByteArray FinanceTextExport(const QList<TFinanceRecord>& records, const QString& pageText,
                             const QDateTime& now) {
  QByteArray text;
  text += Line(kRule);
  text += Line(FromWide(QString::fromUtf16(kHeading), CP_GBK));
  text += Line(kRule);
  for (const TFinanceRecord& r : records) {
    // The separators after each padded field follow the heading's spacing; the time comes last and
    // is not padded.
    text += Line(Padded(r.OrderId, 27) + "  " + Padded(r.Amount, 8) + "   " + Padded(r.Balance, 13) + " " +
                 Padded(r.Remark, 46) + " " + FromWide(r.Time, CP_GBK));
  }
  text += Line(kRule);
  text += Line(FromWide(
      QStringLiteral("当前导出数据: ") + QString::number(records.size()) +
          QStringLiteral("条                      导出日期: ") + now.toString(u"yyyy-MM-dd HH:mm:ss") +
          QStringLiteral("                                           第") + pageText + QStringLiteral("页"),
      CP_GBK));
  return text;
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString& error) {
  QSaveFile file(path);
  // QSaveFile replaces path only on commit. A short write returns before commit, so the new bytes
  // are discarded.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}

bool WriteFinanceSpreadsheet(const QString& path, const QList<TFinanceRecord>& records, QString& error) {
  // Written beside the chosen name first: a failure leaves an existing file as it was.
  const QString part = path + QStringLiteral(".part");
  const QByteArray partName = QFile::encodeName(part);
  lxw_workbook* book = workbook_new(partName.constData());
  if (book == nullptr) {
    error = QStringLiteral("无法创建文件 ") + part;
    return false;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  // written holds the first error; a missing sheet counts as an allocation failure, so no cell is
  // tried.
  lxw_error written = sheet != nullptr ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
  // Every cell is a string: nothing a remark holds becomes a formula or a number.
  const auto put = [&](lxw_row_t row, lxw_col_t column, const QString& value) {
    // After the first failed write, later cells are skipped, so the error reported is the first
    // one.
    if (written != LXW_NO_ERROR) return;
    written = worksheet_write_string(sheet, row, column, value.toUtf8().constData(), nullptr);
  };
  const QStringList captions = FinanceColumnCaptions();
  for (int c = 0; c < captions.size(); ++c) put(0, static_cast<lxw_col_t>(c), captions[c]);
  lxw_row_t row = 1;
  for (const TFinanceRecord& r : records) {
    const QString cells[] = {r.OrderId, r.Amount, r.Balance, r.Remark, r.Time};
    for (lxw_col_t c = 0; c < 5; ++c) put(row, c, cells[c]);
    ++row;
  }
  // The workbook is closed even after a write error, so it is always released.
  const lxw_error closed = workbook_close(book);
  if (written != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
    // A write error is reported in preference to a close error.
    error = QString::fromUtf8(lxw_strerror(written != LXW_NO_ERROR ? written : closed));
    QFile::remove(part);
    return false;
  }
  // QFile::rename does not overwrite an existing file, so the target is removed first.
  QFile::remove(path);
  if (!QFile::rename(part, path)) {
    error = QStringLiteral("无法写入文件 ") + path;
    QFile::remove(part);
    return false;
  }
  return true;
}

}  // namespace lumora
