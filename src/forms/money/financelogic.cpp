/*
 * Carries out the rules of the finance query window. QueryClick stores the days, the trimmed order
 * number and the filter code in query_ at page 1, and PageChosen changes only the page; both then
 * go through Run. Run copies the query, the user name and the password digest into a shared
 * TFinanceCall for the worker. On success the result step replaces the records, total, count text,
 * page count and selected page, then emits ListChanged; on failure it shows an error and keeps the
 * old list. Copying and exporting read only records_, so they act on the page last shown, and the
 * clipboard, the save dialog and the clock are replaceable members set in the constructor.
 */
#include "forms/money/financelogic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <exception>
#include <iterator>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/report.h"
#include "common/money/financeexport.h"
#include "common/platform/accountstate.h"
#include "common/platform/platformclient.h"
#include "forms/controls/savefiledialog.h"
#include "forms/security/securitycall.h"

namespace lumora {

namespace {

struct TFilterEntry {
  const char16_t* caption;
  int code;
};
// The order here is the order of the filter list's entries, so an entry's index selects its code.
constexpr TFilterEntry kFilters[] = {
    {u"全部", kFinanceTypeAll},
    {u"开店软件", kFinanceTypeShopSoftware},
    {u"Corvex", kFinanceTypeCorvex},
};

// One page as its worker carries it.
struct TFinanceCall {
  QByteArray userName;
  QByteArray passDigest;
  TFinanceQuery query;
  TFinancePage page;
  bool success = false;
  QString message;
};

}  // namespace

TFinanceLogic::TFinanceLogic(QObject* parent) : QObject(parent) {
  RunWorker = [this](std::function<void()> work, std::function<void()> result) {
    TMyApplication::RunWorker(this, std::move(work), std::move(result));
  };
  AskSaveFile = [](const QString& proposed, const QString& filter, const QString& suffix) {
    return SaveFileDialog()(nullptr, proposed, filter, suffix);
  };
  SetClipboardText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  Now = [] { return QDateTime::currentDateTime(); };
}

TFinanceLogic::~TFinanceLogic() = default;

QStringList TFinanceLogic::FilterEntries() {
  QStringList entries;
  for (const TFilterEntry& f : kFilters) entries.append(QString::fromUtf16(f.caption));
  return entries;
}

int TFinanceLogic::FilterCode(int index) {
  // An index outside the list falls back to the shop software code, the same code as the default
  // entry.
  if (index < 0 || index >= static_cast<int>(std::size(kFilters))) return kFinanceTypeShopSoftware;
  return kFilters[index].code;
}

std::pair<QDate, QDate> TFinanceLogic::DefaultDays(const QDate& today) { return {today.addDays(-30), today}; }

QString TFinanceLogic::PageText() const {
  // Index 0 shows "1"; -1, meaning no pages, gives empty text.
  return pageIndex_ < 0 ? QString() : QString::number(pageIndex_ + 1);
}

void TFinanceLogic::QueryClick(const QDate& first, const QDate& last, const QString& orderId,
                               int filterIndex) {
  if (Busy()) return;
  query_.First = first;
  query_.Last = last;
  query_.OrderId = orderId.trimmed();
  query_.Type = FilterCode(filterIndex);
  // Every new query starts at page 1; only PageChosen asks for later pages.
  query_.Page = 1;
  Run();
}

void TFinanceLogic::PageChosen(int index) {
  if (Busy() || index < 0 || index >= pageCount_) return;
  // The list is 0-based and the platform's pages are 1-based: entry 2 asks for page 3.
  query_.Page = index + 1;
  Run();
}

void TFinanceLogic::Run() {
  auto call = std::make_shared<TFinanceCall>();
  call->userName = ProgramUser().UserName;
  call->passDigest = ProgramUser().PassDigest;
  // The worker gets its own copy, so edits to query_ after this point do not change the request
  // already sent.
  call->query = query_;
  RunGuarded(
      RunWorker, busy_, [this](bool) { emit Changed(); },
      [call] {
        try {
          call->success = LoadFinancePage(Platform(), call->userName, call->passDigest, call->query,
                                          call->page, call->message);
        } catch (const std::exception& e) {
          // Exceptions are prefixed so the error box still says that the query failed.
          call->message = QStringLiteral("查询失败：") + ExceptionMessage(e);
        }
      },
      [this, call] {
        // A refusal leaves the list as it was.
        if (!call->success) {
          // A failure without a message is shown as a network timeout.
          ErrorBox(call->message.isEmpty() ? QStringLiteral("连接网络超时，请重新查询！") : call->message);
          return;
        }
        records_ = std::move(call->page.Records);
        total_ = call->page.Total;
        countText_ = QStringLiteral("共有") + QString::number(total_) + QStringLiteral("条记录");
        pageCount_ = FinancePageCount(total_);
        // With 4 pages and page 3 asked, index 2 is selected; a page outside 1..4 (say 7) selects
        // index 0; with no pages, -1.
        pageIndex_ =
            pageCount_ == 0 ? -1 : (query_.Page < 1 || query_.Page > pageCount_ ? 0 : query_.Page - 1);
        emit ListChanged();
      });
}

void TFinanceLogic::CopyOrderId(int row) {
  // A row outside the current records (for example a stale menu row) is ignored.
  if (row < 0 || row >= records_.size()) return;
  SetClipboardText(records_[row].OrderId);
}

void TFinanceLogic::CopyRow(int row) {
  if (row < 0 || row >= records_.size()) return;
  const TFinanceRecord& r = records_[row];
  const QString crlf = QStringLiteral("\r\n");
  // Five labelled lines, each ending in CRLF, the last one included.
  SetClipboardText(QStringLiteral("订单：") + r.OrderId + crlf + QStringLiteral("收支：") + r.Amount + crlf +
                   QStringLiteral("余额：") + r.Balance + crlf + QStringLiteral("备注：") + r.Remark + crlf +
                   QStringLiteral("时间：") + r.Time + crlf);
}

void TFinanceLogic::Export(const QString& suffix, const QString& filter,
                           const std::function<bool(const QString& file, QString& error)>& write) {
  if (records_.isEmpty()) return;
  // The proposed name is built from today's local date, the selected page's text and the suffix.
  const QString file = AskSaveFile(FinanceExportName(Now().date(), PageText(), suffix), filter, suffix);
  // An empty name means the dialog was cancelled; nothing is written and no box is shown.
  if (file.isEmpty()) return;
  QString error;
  if (!write(file, error)) {
    ErrorBox(QStringLiteral("保存文件失败：") + error);
    return;
  }
  InfoBox(QStringLiteral("数据成功导出，路径为： ") + file);
}

void TFinanceLogic::ExportText() {
  Export(QStringLiteral("txt"), QStringLiteral("*.txt (*.txt)"), [this](const QString& file, QString& error) {
    // The text export is also given the page text and the current time.
    return WriteWholeFile(file, FinanceTextExport(records_, PageText(), Now()), error);
  });
}

void TFinanceLogic::ExportSpreadsheet() {
  Export(
      QStringLiteral("xlsx"), QStringLiteral("*.xlsx (*.xlsx)"),
      [this](const QString& file, QString& error) { return WriteFinanceSpreadsheet(file, records_, error); });
}

}  // namespace lumora
