#pragma once

// The rules of the finance query window "财务查询" without its widgets: the query (days,
// product filter, order number) and its pages of 25 records, the page list, copying a record
// and exporting the page to a text file or a spreadsheet. The window passes what is typed and
// chosen and shows what this class says; tests drive it directly.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

#include "common/money/financelist.h"

namespace lumora {

class TFinanceLogic : public QObject {
  Q_OBJECT
 public:
  explicit TFinanceLogic(QObject* parent = nullptr);
  ~TFinanceLogic() override;

  // Runs work on a worker thread, then result on the main thread unless this is gone.
  std::function<void(std::function<void()> work, std::function<void()> result)> RunWorker;
  // Asks where to save (proposed name, filter, default suffix); empty when cancelled.
  std::function<QString(const QString& proposed, const QString& filter, const QString& suffix)> AskSaveFile;
  // Puts text on the clipboard.
  std::function<void(const QString& text)> SetClipboardText;
  // The local clock, for the export's name and date.
  std::function<QDateTime()> Now;

  // The product filter's entries and the code each sends; "开店软件" is chosen at the start.
  static QStringList FilterEntries();
  static int FilterCode(int index);
  static constexpr int kDefaultFilterIndex = 1;
  // The days a new window shows: the 30 days up to today (by the platform's clock).
  static std::pair<QDate, QDate> DefaultDays(const QDate& today);

  bool Busy() const { return busy_ > 0; }
  bool Enabled() const { return busy_ == 0; }

  // --- what the window shows after a query ---------------------------------------------
  const QList<TFinanceRecord>& Records() const { return records_; }
  qint64 Total() const { return total_; }
  // "共有" + total + "条记录"; empty before the first answer.
  QString CountText() const { return countText_; }
  // The page list's entries "1" .. PageCount() and the one selected (0-based, -1 for none).
  int PageCount() const { return pageCount_; }
  int PageIndex() const { return pageIndex_; }
  // The selected entry's text, as the export names it.
  QString PageText() const;
  // What the last "查询" asked (the page list asks the same again).
  const TFinanceQuery& Query() const { return query_; }

  // --- what the window calls ---------------------------------------------------------------
  // "查询": both days, the order number as typed and the filter's entry; page 1.
  void QueryClick(const QDate& first, const QDate& last, const QString& orderId, int filterIndex);
  // The user chose entry index of the page list: that page of the last query.
  void PageChosen(int index);
  // The popup menu; each does nothing without a record at row.
  void CopyOrderId(int row);
  void CopyRow(int row);
  // "导出*.txt文件" and "导出*.xlsx文件"; both do nothing while the list is empty.
  void ExportText();
  void ExportSpreadsheet();

 signals:
  void Changed();
  // An answer came: the count, the page list and the records are new.
  void ListChanged();

 private:
  void Run();
  void Export(const QString& suffix, const QString& filter,
              const std::function<bool(const QString& file, QString& error)>& write);

  int busy_ = 0;
  TFinanceQuery query_;
  QList<TFinanceRecord> records_;
  qint64 total_ = 0;
  int pageCount_ = 0;
  int pageIndex_ = -1;
  QString countText_;
};

}  // namespace lumora
