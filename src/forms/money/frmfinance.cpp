/*
 * Builds the finance query window and draws TFinanceLogic's state. Query reads the two dates, the
 * order number and the filter index into QueryClick; the logic answers with Changed, which sets
 * the query button and the page box, and with ListChanged, which redraws the count, the page list
 * and the rows. A page choice, copying and export go straight to the logic, with the copy actions
 * given the selected row or -1. OpenFinance keeps one window through a static QPointer, and as no
 * delete-on-close is set, closing only hides the window for reuse.
 */
#include "forms/money/frmfinance.h"

#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include "common/money/financeexport.h"
#include "common/platform/platformclient.h"
#include "forms/controls/savefiledialog.h"
#include "forms/controls/uifont.h"
#include "forms/security/securitycall.h"
#include "forms/small/frmwebbrowser.h"

namespace lumora {

namespace {

// Widths of the five columns in the order of ShowList's cells (order, amount, balance, remark,
// time); they add up to 760, inside the list's 785-pixel width.
constexpr int kColumnWidths[] = {170, 65, 65, 330, 130};

// A date box with a calendar popup at fixed y 10, 105 pixels wide, showing year-month-day with
// zero-padded month and day.
QDateEdit* DateBox(QWidget* parent, const char* name, int x, const QDate& day) {
  auto* box = new QDateEdit(day, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setCalendarPopup(true);
  box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  box->setGeometry(x, 10, 105, 22);
  return box;
}

}  // namespace

TFrmFinance::TFrmFinance(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmFinance"));
  setWindowTitle(QStringLiteral("财务查询"));
  // Owned by the main window: kept above it.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFont(WindowFont());
  setFixedSize(805, 378);

  // The default range is worked out from the server's clock rather than the local one.
  const auto [first, last] = TFinanceLogic::DefaultDays(ServerNow().date());
  PlainLabel(this, "Label1", QStringLiteral("从"), 10, 14);
  sDateEdit1_ = DateBox(this, "sDateEdit1", 28, first);
  PlainLabel(this, "Label2", QStringLiteral("至"), 140, 14);
  sDateEdit2_ = DateBox(this, "sDateEdit2", 158, last);
  cbbSoft_ = new QComboBox(this);
  cbbSoft_->setObjectName(QStringLiteral("cbbSoft"));
  cbbSoft_->addItems(TFinanceLogic::FilterEntries());
  cbbSoft_->setCurrentIndex(TFinanceLogic::kDefaultFilterIndex);
  cbbSoft_->setGeometry(275, 10, 95, 22);
  PlainLabel(this, "Label3", QStringLiteral("订单编号："), 385, 14);
  EdOrderID_ = PlainEdit(this, "EdOrderID", 40, 450, 10);
  EdOrderID_->resize(200, 22);
  BtnQuery_ = PlainButton(this, "BtnQuery_finance", QStringLiteral("查询"), 665, 8);

  // Starts with no rows and five columns; ShowList sets the row count each time.
  ListView_ = new QTableWidget(0, 5, this);
  ListView_->setObjectName(QStringLiteral("ListView_finance"));
  ListView_->setGeometry(10, 42, 785, 298);
  ListView_->setHorizontalHeaderLabels(FinanceColumnCaptions());
  ListView_->verticalHeader()->hide();
  ListView_->horizontalHeader()->setSectionsClickable(false);
  ListView_->horizontalHeader()->setHighlightSections(false);
  for (int c = 0; c < 5; ++c) ListView_->setColumnWidth(c, kColumnWidths[c]);
  ListView_->setShowGrid(true);
  // Cells can't be edited and only one whole row can be selected, so SelectedRow sees at most one
  // range.
  ListView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView_->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView_->verticalHeader()->setDefaultSectionSize(20);
  ListView_->setContextMenuPolicy(Qt::CustomContextMenu);

  LbCount_ = new QLabel(this);
  LbCount_->setObjectName(QStringLiteral("LbCount_finance"));
  LbCount_->setTextFormat(Qt::PlainText);
  LbCount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  LbCount_->setGeometry(10, 348, 690, 20);
  SetTextColour(LbCount_, QColor(0x00, 0x80, 0x00));
  CbPageIndex_ = new QComboBox(this);
  CbPageIndex_->setObjectName(QStringLiteral("CbPageIndex_finance"));
  CbPageIndex_->setGeometry(710, 347, 85, 22);

  listMenu_ = new QMenu(this);
  listMenu_->setObjectName(QStringLiteral("PopupMenu_finance"));
  QAction* copyOrder = listMenu_->addAction(QStringLiteral("复制订单编号"));
  copyOrder->setObjectName(QStringLiteral("miCopyOrderId"));
  QAction* copyRow = listMenu_->addAction(QStringLiteral("复制整行数据"));
  copyRow->setObjectName(QStringLiteral("miCopyRow"));
  QMenu* exportMenu = listMenu_->addMenu(QStringLiteral("导出数据"));
  QAction* exportText = exportMenu->addAction(QStringLiteral("导出*.txt文件"));
  exportText->setObjectName(QStringLiteral("miExportText"));
  QAction* exportSheet = exportMenu->addAction(QStringLiteral("导出*.xlsx文件"));
  exportSheet->setObjectName(QStringLiteral("miExportSheet"));

  // The logic's export asks for the file name through this hook, using the shared save dialog with
  // this window as parent.
  logic_.AskSaveFile = [this](const QString& proposed, const QString& filter, const QString& suffix) {
    return SaveFileDialog()(this, proposed, filter, suffix);
  };
  connect(BtnQuery_, &QPushButton::clicked, this, &TFrmFinance::Query);
  connect(EdOrderID_, &QLineEdit::returnPressed, this, &TFrmFinance::Query);
  // Only the user's choice asks for a page: filling the list in code does not.
  connect(CbPageIndex_, &QComboBox::activated, &logic_, &TFinanceLogic::PageChosen);
  connect(ListView_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { listMenu_->popup(ListView_->viewport()->mapToGlobal(at)); });
  // SelectedRow gives -1 when nothing is selected, and the logic gets that value as it is.
  connect(copyOrder, &QAction::triggered, this, [this] { logic_.CopyOrderId(SelectedRow()); });
  connect(copyRow, &QAction::triggered, this, [this] { logic_.CopyRow(SelectedRow()); });
  connect(exportText, &QAction::triggered, &logic_, &TFinanceLogic::ExportText);
  connect(exportSheet, &QAction::triggered, &logic_, &TFinanceLogic::ExportSpreadsheet);
  connect(&logic_, &TFinanceLogic::Changed, this, &TFrmFinance::ShowEnabled);
  connect(&logic_, &TFinanceLogic::ListChanged, this, &TFrmFinance::ShowList);
}

TFrmFinance::~TFrmFinance() = default;

void TFrmFinance::Query() {
  // Enter in the order box reaches Query without the button, so this keeps a query from starting
  // while the button is disabled.
  if (!BtnQuery_->isEnabled()) return;
  logic_.QueryClick(sDateEdit1_->date(), sDateEdit2_->date(), EdOrderID_->text(), cbbSoft_->currentIndex());
}

void TFrmFinance::ShowEnabled() {
  BtnQuery_->setEnabled(logic_.Enabled());
  // The page box follows the same flag, so no page can be chosen while a query runs.
  CbPageIndex_->setEnabled(logic_.Enabled());
}

void TFrmFinance::ShowList() {
  LbCount_->setText(logic_.CountText());
  {
    // Blocks the combo's signals while it is cleared and refilled, so rebuilding the list emits
    // none of them.
    const QSignalBlocker quiet(CbPageIndex_);
    CbPageIndex_->clear();
    QStringList pages;
    pages.reserve(logic_.PageCount());
    // The entries are the texts 1 to PageCount, and PageIndex selects by position: with 3 pages
    // and PageIndex 1 the box shows "2".
    for (int i = 1; i <= logic_.PageCount(); ++i) pages.append(QString::number(i));
    CbPageIndex_->addItems(pages);
    CbPageIndex_->setCurrentIndex(logic_.PageIndex());
  }
  const QList<TFinanceRecord>& records = logic_.Records();
  // Old items are dropped and the row count set to the new record count before the cells are
  // filled.
  ListView_->clearContents();
  ListView_->setRowCount(static_cast<int>(records.size()));
  for (int row = 0; row < records.size(); ++row) {
    const TFinanceRecord& r = records[row];
    const QString cells[] = {r.OrderId, r.Amount, r.Balance, r.Remark, r.Time};
    // Each cell gets a new item, which the table owns from then on.
    for (int c = 0; c < 5; ++c) ListView_->setItem(row, c, new QTableWidgetItem(cells[c]));
  }
}

int TFrmFinance::SelectedRow() const {
  const QList<QTableWidgetSelectionRange> ranges = ListView_->selectedRanges();
  // The top row of the first selected range, or -1 with no selection.
  return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

TFrmFinance* OpenFinance() {
  static QPointer<TFrmFinance> window;
  return ShowSingleWindow(window);
}

}  // namespace lumora
