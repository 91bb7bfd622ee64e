// The finance query window "财务查询" and the finance page "财务管理" against lumora-sandbox:
// pages of 25 with the page list (filled without asking again), a new query back on page 1,
// an empty answer, blanks as no order number, a refusal that leaves the list, copying a record,
// both exports through the save dialog's seam, and the page's buttons and layout.

#include <gtest/gtest.h>
#include <zip.h>

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "common/money/financeexport.h"
#include "common/platform/platformclient.h"
#include "common/text/codepage.h"
#include "forms/controls/savefiledialog.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/main/frmmain.h"
#include "forms/money/frmfinance.h"
#include "forms/money/frmfinancemanage.h"
#include "gui/security/securityfixture.h"
#include "sandbox/platform/envelope.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using namespace test;

// A time of the platform's clock ("yyyy-MM-dd HH:mm:ss", local) as the ledger writes it.
QString Seconds(const QString& time) {
  // Turns a local time in the given format into seconds since the epoch, as the text the ledger
  // adjust call takes for its created field.
  return QString::number(QDateTime::fromString(time, u"yyyy-MM-dd HH:mm:ss").toSecsSinceEpoch());
}

// Replaces the save-file dialog with a recorder for each test and puts the real one and the
// money-window openers back afterwards.
class Finance : public SecurityFixture {
 protected:
  void SetUp() override {
    SecurityFixture::SetUp();
    if (HasFatalFailure()) return;
    // The current dialog function is kept so TearDown can restore it after the lambda below
    // replaces it.
    savedDialog_ = SaveFileDialog();
    // Each call records "proposed|filter|suffix" in asked_ and returns answer_, which starts
    // empty; the export test treats that empty answer as a cancelled dialog.
    SaveFileDialog() = [this](QWidget*, const QString& proposed, const QString& filter,
                              const QString& suffix) {
      asked_.append(proposed + u'|' + filter + u'|' + suffix);
      return answer_;
    };
  }
  // Taken when the fixture is built, before any test replaces the openers as the page test does.
  TMoneyWindowOpeners savedOpeners_ = MoneyWindowOpeners();

  void TearDown() override {
    SaveFileDialog() = savedDialog_;
    // Restored here because a test swaps in counting openers that capture its own local counters.
    MoneyWindowOpeners() = savedOpeners_;
    SecurityFixture::TearDown();
  }

  // count records of the dealer, one a second from the hour given, with remarks "R1"...
  static void AddRecords(int count, const QString& dayAndHour, const QString& remark = QStringLiteral("R")) {
    // Record i is stamped i seconds after the hour: minutes i/60 and seconds i%60, so i=26 gives
    // 09:00:26 and i=110 gives 01:50.
    for (int i = 1; i <= count; ++i) {
      // Each record adds 0.10 to the account and gets the order id ORD, then the date part of
      // dayAndHour, then -i, as in ORD2021-03-10-26.
      SharedSandbox::Admin("/admin/ledger/adjust",
                           {{"account", QString::fromLatin1(kPhoneAccount)},
                            {"amount", QStringLiteral("0.10")},
                            {"created", Seconds(QStringLiteral("%1:%2:%3")
                                                    .arg(dayAndHour)
                                                    .arg(i / 60, 2, 10, QLatin1Char('0'))
                                                    .arg(i % 60, 2, 10, QLatin1Char('0')))},
                            {"remark", remark + QString::number(i)},
                            {"orderid", QStringLiteral("ORD%1-%2").arg(dayAndHour.left(10)).arg(i)}});
    }
  }

  // The logic's worker runs, counted.
  static void CountRuns(TFinanceLogic& logic, int& runs) {
    // The original RunWorker is copied first, so the wrapper calls it and not itself.
    auto run = logic.RunWorker;
    logic.RunWorker = [run, &runs](std::function<void()> work, std::function<void()> result) {
      ++runs;
      run(std::move(work), std::move(result));
    };
  }

  // filter is the combo index, not the filter code; FilterCode maps one to the other.
  static void Query(TFrmFinance& window, QDate first, QDate last, const QString& orderId = {},
                    int filter = 0) {
    Find<QDateEdit>(window, "sDateEdit1")->setDate(first);
    Find<QDateEdit>(window, "sDateEdit2")->setDate(last);
    Find<QComboBox>(window, "cbbSoft")->setCurrentIndex(filter);
    Find<QLineEdit>(window, "EdOrderID")->setText(orderId);
    // The query is started by the button click, and the test waits for the logic to finish before
    // it reads the list.
    QTest::mouseClick(Find<QPushButton>(window, "BtnQuery_finance"), Qt::LeftButton);
    EXPECT_TRUE(Finish(window.Logic()));
  }

  TSaveFileDialogFn savedDialog_;
  QStringList asked_;
  // Returned by the stub dialog as the chosen file path.
  QString answer_;
};

TEST_F(Finance, WindowStartsWithTheLastThirtyDaysAndTheShopSoftware) {
  TFrmFinance window;
  EXPECT_EQ(window.windowTitle(), QStringLiteral("财务查询"));
  EXPECT_EQ(window.size(), QSize(805, 378));
  // The dates follow the server's clock, not the local one: the range runs from 30 days before
  // that day up to it.
  const QDate today = ServerNow().date();
  EXPECT_EQ(Find<QDateEdit>(window, "sDateEdit2")->date(), today);
  EXPECT_EQ(Find<QDateEdit>(window, "sDateEdit1")->date(), today.addDays(-30));
  auto* soft = Find<QComboBox>(window, "cbbSoft");
  EXPECT_EQ(soft->currentText(), QStringLiteral("开店软件"));
  const struct {
    int index;
    const char16_t* entry;
    int code;
  } filters[] = {{0, u"全部", 0}, {1, u"开店软件", 2}, {2, u"Corvex", 1}};
  for (const auto& f : filters) {
    EXPECT_EQ(soft->itemText(f.index), QString::fromUtf16(f.entry));
    EXPECT_EQ(TFinanceLogic::FilterCode(f.index), f.code);
  }
  auto* list = Find<QTableWidget>(window, "ListView_finance");
  const int widths[] = {170, 65, 65, 330, 130};
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(list->horizontalHeaderItem(c)->text(), FinanceColumnCaptions()[c]);
    EXPECT_EQ(list->columnWidth(c), widths[c]);
  }
  // The column headers don't respond to clicks, so the list cannot be re-sorted from its header.
  EXPECT_FALSE(list->horizontalHeader()->sectionsClickable());
}

TEST_F(Finance, TwentySixRecordsShowTwoPagesAndOnlyTheUsersChoiceAsksForAPage) {
  AddRecords(26, QStringLiteral("2021-03-10 09"));
  TFrmFinance window;
  int runs = 0;
  CountRuns(window.Logic(), runs);
  Query(window, QDate(2021, 3, 1), QDate(2021, 3, 31));
  // Filling the page combo after the reply must not start a second page request.
  EXPECT_EQ(runs, 1) << "filling the page list asks for nothing";
  EXPECT_EQ(Find<QLabel>(window, "LbCount_finance")->text(), QStringLiteral("共有26条记录"));
  auto* pages = Find<QComboBox>(window, "CbPageIndex_finance");
  ASSERT_EQ(pages->count(), 2);
  EXPECT_EQ(pages->itemText(1), QStringLiteral("2"));
  EXPECT_EQ(pages->currentIndex(), 0);
  auto* list = Find<QTableWidget>(window, "ListView_finance");
  ASSERT_EQ(list->rowCount(), 25);
  // Records come newest first, so row 0 holds the 26th record and page 2 holds only R1.
  EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("ORD2021-03-10-26"));
  EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("0.10"));
  EXPECT_EQ(list->item(0, 3)->text(), QStringLiteral("R26"));
  EXPECT_EQ(list->item(0, 4)->text(), QStringLiteral("2021-03-10 09:00:26"));

  // Only this user choice of index 1 asks the platform for page 2.
  emit pages->activated(1);
  EXPECT_TRUE(Finish(window.Logic()));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(window.Logic().Query().Page, 2);
  EXPECT_EQ(pages->currentIndex(), 1);
  ASSERT_EQ(list->rowCount(), 1);
  EXPECT_EQ(list->item(0, 3)->text(), QStringLiteral("R1"));
}

TEST_F(Finance, ANewQueryGoesBackToPageOne) {
  AddRecords(110, QStringLiteral("2021-04-02 10"));
  TFinanceLogic logic;
  logic.QueryClick(QDate(2021, 4, 1), QDate(2021, 4, 30), QString(), 0);
  ASSERT_TRUE(Finish(logic));
  // 110 records at 25 a page make five pages, the last holding 10.
  ASSERT_EQ(logic.PageCount(), 5);
  logic.PageChosen(2);
  ASSERT_TRUE(Finish(logic));
  EXPECT_EQ(logic.Query().Page, 3);
  EXPECT_EQ(logic.PageIndex(), 2);
  EXPECT_EQ(logic.PageText(), QStringLiteral("3"));
  // Index 2 is page 3; newest first, page 1 holds R110 to R86, page 2 R85 to R61, so page 3 starts
  // at R60.
  EXPECT_EQ(logic.Records().first().Remark, QStringLiteral("R60"));
  logic.QueryClick(QDate(2021, 4, 1), QDate(2021, 4, 30), QString(), 0);
  ASSERT_TRUE(Finish(logic));
  EXPECT_EQ(logic.Query().Page, 1);
  EXPECT_EQ(logic.PageIndex(), 0);
  // A new query starts again at page 1 even though page 3 was shown.
  EXPECT_EQ(logic.Records().first().Remark, QStringLiteral("R110"));
}

TEST_F(Finance, NoRecordsGiveAnEmptyPageListAndNothingToCopyOrExport) {
  TFrmFinance window;
  int clipboardWrites = 0;
  window.Logic().SetClipboardText = [&](const QString&) { ++clipboardWrites; };
  Query(window, QDate(2019, 1, 1), QDate(2019, 1, 31));
  EXPECT_EQ(Find<QLabel>(window, "LbCount_finance")->text(), QStringLiteral("共有0条记录"));
  EXPECT_EQ(Find<QComboBox>(window, "CbPageIndex_finance")->count(), 0);
  EXPECT_EQ(Find<QTableWidget>(window, "ListView_finance")->rowCount(), 0);
  // Copying or exporting with nothing listed writes nothing, opens no save dialog and shows no
  // message.
  const int boxes = BoxesShown();
  for (const char* action : {"miCopyOrderId", "miCopyRow", "miExportText", "miExportSheet"})
    Find<QAction>(window, action)->trigger();
  EXPECT_EQ(clipboardWrites, 0);
  EXPECT_TRUE(asked_.isEmpty()) << "no save dialog";
  EXPECT_EQ(BoxesShown(), boxes);
}

TEST_F(Finance, BlanksOnlyAreNoOrderNumber) {
  AddRecords(2, QStringLiteral("2021-06-01 08"));
  TFrmFinance window;
  QByteArray log =
      RequestLogOf([&] { Query(window, QDate(2021, 6, 1), QDate(2021, 6, 1), QStringLiteral("   ")); });
  EXPECT_TRUE(log.contains("do=all")) << log.toStdString();
  EXPECT_FALSE(log.contains("do=search"));
  EXPECT_EQ(window.Logic().Total(), 2);
  log = RequestLogOf(
      [&] { Query(window, QDate(2021, 6, 1), QDate(2021, 6, 1), QStringLiteral(" ORD2021-06-01-2 ")); });
  EXPECT_TRUE(log.contains("do=search")) << log.toStdString();
  EXPECT_EQ(window.Logic().Total(), 1);
  EXPECT_EQ(window.Logic().Records().first().OrderId, QStringLiteral("ORD2021-06-01-2"));
}

TEST_F(Finance, ARefusalLeavesTheListAsItWas) {
  AddRecords(3, QStringLiteral("2021-07-01 08"));
  TFrmFinance window;
  Query(window, QDate(2021, 7, 1), QDate(2021, 7, 1));
  ASSERT_EQ(window.Logic().Total(), 3);
  const QByteArray digest = ProgramUser().PassDigest;
  // A wrong digest makes the platform refuse the signature; the right one is put back straight
  // after.
  ProgramUser().PassDigest = "0123456789abcdef0123456789abcdef";
  Query(window, QDate(2021, 1, 1), QDate(2021, 1, 2));
  ProgramUser().PassDigest = digest;
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsBadSignature));
  // The refused query of another range leaves the earlier three records in place.
  EXPECT_EQ(Find<QTableWidget>(window, "ListView_finance")->rowCount(), 3);
  EXPECT_EQ(window.Logic().Records().size(), 3);
  EXPECT_EQ(Find<QLabel>(window, "LbCount_finance")->text(), QStringLiteral("共有3条记录"));
  // After the refusal, the query button and the page list are usable again.
  EXPECT_TRUE(Find<QPushButton>(window, "BtnQuery_finance")->isEnabled());
  EXPECT_TRUE(Find<QComboBox>(window, "CbPageIndex_finance")->isEnabled());
}

TEST_F(Finance, CopiesARecordAndExportsThePage) {
  // The remark begins with = so the exports must keep it as text and not as a formula.
  SharedSandbox::Admin("/admin/ledger/adjust", {{"account", QString::fromLatin1(kPhoneAccount)},
                                                {"amount", QStringLiteral("5.00")},
                                                {"created", Seconds(QStringLiteral("2021-08-08 08:08:08"))},
                                                {"remark", QStringLiteral("=1+1 加款")},
                                                {"orderid", QStringLiteral("XL-1")}});
  TFrmFinance window;
  QString clipboard;
  window.Logic().SetClipboardText = [&](const QString& text) { clipboard = text; };
  // A fixed clock makes the proposed file name and the export footer predictable.
  const QDateTime now(QDate(2026, 12, 16), QTime(8, 9, 10));
  window.Logic().Now = [now] { return now; };
  Query(window, QDate(2021, 8, 8), QDate(2021, 8, 8));
  ASSERT_EQ(window.Logic().Records().size(), 1);
  const TFinanceRecord record = window.Logic().Records().first();

  Find<QTableWidget>(window, "ListView_finance")->selectRow(0);
  Find<QAction>(window, "miCopyOrderId")->trigger();
  EXPECT_EQ(clipboard, QStringLiteral("XL-1"));
  Find<QAction>(window, "miCopyRow")->trigger();
  // The copied record has one CR LF ended line per column, each with its caption.
  EXPECT_EQ(clipboard, QStringLiteral("订单：XL-1\r\n收支：5.00\r\n余额：") + record.Balance +
                           QStringLiteral("\r\n备注：=1+1 加款\r\n时间：2021-08-08 08:08:08\r\n"));

  // A cancelled dialog writes nothing and says nothing.
  const int boxes = BoxesShown();
  Find<QAction>(window, "miExportText")->trigger();
  ASSERT_EQ(asked_.size(), 1);
  EXPECT_EQ(asked_[0], QStringLiteral("财务记录_20261216_第1页.txt|*.txt (*.txt)|txt"));
  EXPECT_EQ(BoxesShown(), boxes);

  answer_ = dir_.file(QStringLiteral("records.txt"));
  Find<QAction>(window, "miExportText")->trigger();
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("数据成功导出，路径为： ") + answer_);
  QFile text(answer_);
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = text.readAll().split('\n');
  // Splitting on LF leaves an empty piece after the last CR LF, so seven pieces means six lines.
  ASSERT_EQ(lines.size(), 7) << "six lines, each ended by CR LF";
  // The columns are 27, 8, 13 and 46 bytes wide; the remark is 9 bytes in GBK.
  EXPECT_EQ(lines[3], "XL-1" + QByteArray(23 + 2, ' ') + "5.00" + QByteArray(4 + 3, ' ') +
                          record.Balance.toLatin1().leftJustified(13 + 1, ' ') +
                          FromWide(QStringLiteral("=1+1 加款"), CP_GBK) + QByteArray(46 - 9 + 1, ' ') +
                          "2021-08-08 08:08:08\r");
  // The footer line ends with the export time from the fixed clock and the page number.
  EXPECT_TRUE(lines[5].endsWith(FromWide(
      QStringLiteral("2026-12-16 08:09:10                                           第1页\r"), CP_GBK)));

  answer_ = dir_.file(QStringLiteral("records.xlsx"));
  Find<QAction>(window, "miExportSheet")->trigger();
  EXPECT_EQ(asked_.last(), QStringLiteral("财务记录_20261216_第1页.xlsx|*.xlsx (*.xlsx)|xlsx"));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("数据成功导出，路径为： ") + answer_);
  int error = 0;
  // An .xlsx file is a ZIP archive, so libzip opens it to read the shared strings.
  zip_t* archive = zip_open(QFile::encodeName(answer_).constData(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr) << "opens as a ZIP";
  zip_stat_t stat;
  ASSERT_EQ(zip_stat(archive, "xl/sharedStrings.xml", 0, &stat), 0);
  QByteArray strings(static_cast<qsizetype>(stat.size), '\0');
  zip_file_t* entry = zip_fopen(archive, "xl/sharedStrings.xml", 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(zip_fread(entry, strings.data(), stat.size), static_cast<zip_int64_t>(stat.size));
  zip_fclose(entry);
  zip_close(archive);
  // The remark appears among the shared strings, stored as text.
  EXPECT_TRUE(strings.contains("=1+1 加款")) << "the remark is a string";

  // A file that cannot be written: the error, no success.
  answer_ = dir_.file(QStringLiteral("no/such/folder/records.txt"));
  // A path in a folder that doesn't exist cannot be written, so the export reports an error.
  Find<QAction>(window, "miExportText")->trigger();
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
}

TEST_F(Finance, PagePlacesItsButtonsAndOpensTheMoneyWindows) {
  const QSize button = TFrmFinanceManage::kButtonSize;
  const struct {
    QSize page;
    int row, column;
    QPoint at;
  } places[] = {
      {{824, 480}, 1, 3, {529, 40}},   {{824, 480}, 2, 1, {189, 184}}, {{824, 480}, 2, 2, {359, 184}},
      {{1000, 700}, 1, 1, {277, 150}}, {{401, 300}, 1, 1, {-22, -50}}, {{401, 300}, 2, 3, {318, 94}},
  };
  // The pure position function is checked first; a small page such as 401x300 gives negative
  // coordinates.
  for (const auto& p : places)
    EXPECT_EQ(FinanceManageButtonPosition(p.page, button, p.row, p.column), p.at)
        << p.page.width() << "x" << p.page.height() << " " << p.row << "," << p.column;

  TFrmFinanceManage page;
  page.show();
  page.resize(824, 480);
  DrainEvents();
  EXPECT_EQ(page.Button(TFrmFinanceManage::btnFinance)->pos(), QPoint(529, 40));
  EXPECT_EQ(page.Button(TFrmFinanceManage::btnTransfer)->Caption(), QStringLiteral("转帐"));
  page.resize(1000, 700);
  DrainEvents();
  // At 1000x700, row 1 is at y 150, and the add-money button sits 120 plus 24 below it.
  EXPECT_EQ(page.Button(TFrmFinanceManage::btnAddMoney)->pos(), QPoint(277, 150 + 120 + 24));

  int topUps = 0, withdrawals = 0, transfers = 0;
  // The three openers are replaced by counters, in the order top-up, withdrawal, transfer.
  MoneyWindowOpeners() = {[&] { ++topUps; }, [&] { ++withdrawals; }, [&] { ++transfers; }};
  emit page.Button(TFrmFinanceManage::btnAddMoney)->Clicked();
  emit page.Button(TFrmFinanceManage::btnWithdrawal)->Clicked();
  emit page.Button(TFrmFinanceManage::btnWithdrawal)->Clicked();
  emit page.Button(TFrmFinanceManage::btnTransfer)->Clicked();
  EXPECT_EQ(topUps, 1);
  EXPECT_EQ(withdrawals, 2);
  EXPECT_EQ(transfers, 1);
  // The finance button opens the finance window itself, not through the openers.
  emit page.Button(TFrmFinanceManage::btnFinance)->Clicked();
  QPointer<TFrmFinance> finance = OpenWindow<TFrmFinance>();
  ASSERT_TRUE(finance);
  finance->close();
  // Closing only hides the finance window, and OpenFinance then returns that same window.
  EXPECT_FALSE(finance.isNull()) << "closing only hides the one window";
  EXPECT_EQ(OpenFinance(), finance.data());
  finance->close();
}

TEST_F(Finance, MainWindowsTabAndMenuOpenThem) {
  TFrmMain window;
  // This tab shows the finance page inside the main window and stays pressed.
  auto* tab = Find<TUiImageButton>(window, "RzBmpButton3");
  EXPECT_TRUE(tab->isEnabled());
  emit tab->Clicked();
  ASSERT_NE(window.FinanceManage(), nullptr);
  EXPECT_TRUE(window.FinanceManage()->isVisibleTo(&window));
  EXPECT_TRUE(tab->Down());
  // The menu entry opens the finance query window, like the page's button.
  Find<QAction>(window, "miFinance")->trigger();
  QPointer<TFrmFinance> finance = OpenWindow<TFrmFinance>();
  ASSERT_TRUE(finance);
  finance->close();
}

}  // namespace
}  // namespace lumora
