// The finance list's reader (records in reply order, each field only inside its own record,
// CDATA remarks unwrapped), the query's parameters, the page count, and both exports: the
// fixed-layout GBK text byte for byte against a fixture written independently, and the
// spreadsheet read back from its ZIP with nothing in it but strings.

#include "common/money/financelist.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "common/money/financeexport.h"
#include "sandbox/platform/financelist.h"
#include "support/tempdir.h"
#include "support/testmain.h"

namespace lumora {
namespace {

using test::TempDir;

// Builds a record from UTF-8 literals in the order of the reply's tags o, i, b, t, r. The tests
// read the first field as OrderId and the last as Remark.
TFinanceRecord Record(const char* o, const char* i, const char* b, const char* t, const char* r) {
  return {QString::fromUtf8(o), QString::fromUtf8(i), QString::fromUtf8(b), QString::fromUtf8(t),
          QString::fromUtf8(r)};
}

// The reply's tags may come in any order inside an <l> element and still land in their own fields.
// A field left out stays empty instead of taking the next record's value.
TEST(FinanceReader, ReadsRecordsInReplyOrderEachFieldInsideItsOwnRecord) {
  const struct {
    const char* name;
    const char* reply;
    QList<TFinanceRecord> records;
  } cases[] = {
      {"two records, fields in any order",
       "<lumora><status>1</status><tips></tips><all>2</all>"
       "<l><o>A1</o><i>-1.60</i><b>98.40</b><t>2026-12-16 10:00:00</t><r>手续费</r></l>"
       "<l><r>加款</r><t>2026-12-15 09:00:00</t><b>100.00</b><i>100.00</i><o>A0</o></l></lumora>",
       {Record("A1", "-1.60", "98.40", "2026-12-16 10:00:00", "手续费"),
        Record("A0", "100.00", "100.00", "2026-12-15 09:00:00", "加款")}},
      {"a missing field is empty, not the next record's",
       "<l><o>A1</o><i>1.00</i></l><l><o>A2</o><b>5.00</b><t>T</t><r>R</r></l>",
       {Record("A1", "1.00", "", "", ""), Record("A2", "", "5.00", "T", "R")}},
      {"CDATA remark unwrapped, plain one as sent",
       "<l><o>1</o><r><![CDATA[<b>粗</b> & 细]]></r></l><l><o>2</o><r>a &amp; b</r></l>",
       {Record("1", "", "", "", "<b>粗</b> & 细"), Record("2", "", "", "", "a &amp; b")}},
      {"\"]]>\" split over two sections, and tags inside a section stay text",
       "<l><o>X</o><r><![CDATA[a]]]]><![CDATA[>b</r></l><l><o>evil</o>]]></r><b>1.00</b></l>"
       "<l><o>Y</o></l>",
       {Record("X", "", "1.00", "", "a]]>b</r></l><l><o>evil</o>"), Record("Y", "", "", "", "")}},
      {"a record without its end is not read", "<l><o>A</o></l><l><o>B</o>", {Record("A", "", "", "", "")}},
      {"the reply's own tags are not a record's",
       "<status>1</status><tips>t</tips><b>9</b><l><o>A</o></l>",
       {Record("A", "", "", "", "")}},
      {"no records", "<lumora><status>1</status><all>0</all></lumora>", {}},
  };
  // In the split-section row, "a]]" and ">b</r></l><l><o>evil</o>" join into a single remark. The
  // </l> inside the section must not end the record, so "evil" never becomes a record and the <b>
  // after the section still belongs to X.
  for (const auto& c : cases) EXPECT_EQ(ReadFinanceRecords(QString::fromUtf8(c.reply)), c.records) << c.name;
}

// Every prefix of the reply is read, from empty to whole. A section cut part way may not leak text
// into another record, and no order id other than A or B may appear.
TEST(FinanceReader, AnyTextReadsWithoutHarm) {
  // Cut anywhere, a reply gives at most its whole records and never a field of another.
  const QString reply = QStringLiteral(
      "<all>2</all><l><o>A</o><r><![CDATA[x]]]]><![CDATA[>y]]></r></l><l><o>B</o><i>1</i></l>");
  // The cut runs up to and including reply.size(), so the full reply is among the inputs.
  for (qsizetype cut = 0; cut <= reply.size(); ++cut) {
    const QList<TFinanceRecord> records = ReadFinanceRecords(QStringView(reply).first(cut));
    ASSERT_LE(records.size(), 2);
    for (const TFinanceRecord& r : records) EXPECT_TRUE(r.OrderId == u"A" || r.OrderId == u"B") << cut;
  }
  // Read whole, the first remark joins the two sections "x]]" and ">y" into x]]>y.
  EXPECT_EQ(ReadFinanceRecords(reply).first().Remark, QStringLiteral("x]]>y"));
}

// The sandbox writes a remark with CDataSections and the reader must give back the same text. This
// includes empty text, repeated "]]>", text that looks like a CDATA opener, and a trailing "]]".
TEST(FinanceReader, SandboxCDataSectionsRoundTrip) {
  for (const char* remark : {"", "plain", "]]>", "a]]>b]]>c", "]]]]>", "<![CDATA[x]]>", "尾]]"}) {
    const std::string xml = "<l><r>" + sandbox::CDataSections(remark) + "</r></l>";
    const QList<TFinanceRecord> records = ReadFinanceRecords(QString::fromStdString(xml));
    ASSERT_EQ(records.size(), 1) << remark;
    EXPECT_EQ(records[0].Remark, QString::fromUtf8(remark)) << xml;
  }
}

// ReadFinanceTotal gives 0 when <all> is missing, negative or not a number. FinancePageCount
// rounds up in pages of 25, so 25 gives 1, 26 gives 2 and 125 gives 5. A huge total is capped at
// kMaxFinancePages.
TEST(FinanceReader, TotalAndPageCount) {
  const struct {
    const char* reply;
    qint64 total;
    int pages;
  } cases[] = {
      {"<all>0</all>", 0, 0},
      {"<all>1</all>", 1, 1},
      {"<all>25</all>", 25, 1},
      {"<all>26</all>", 26, 2},
      {"<all>125</all>", 125, 5},
      {"", 0, 0},
      {"<all>-5</all>", 0, 0},
      {"<all>abc</all>", 0, 0},
      {"<all>99999999999999</all>", 99999999999999, kMaxFinancePages},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadFinanceTotal(QString::fromUtf8(c.reply)), c.total) << c.reply;
    EXPECT_EQ(FinancePageCount(ReadFinanceTotal(QString::fromUtf8(c.reply))), c.pages) << c.reply;
  }
}

// FinanceListValues fills the same positions that FinanceListNames lists, so index n of one
// belongs to index n of the other.
TEST(FinanceQuery, ParametersInThePlatformsOrder) {
  EXPECT_EQ(FinanceListNames(),
            (QByteArrayList{"username", "type", "do", "date1", "date2", "param", "page"}));
  // An order id of blanks only leaves param empty and sends do=all, and kFinanceTypeAll goes out
  // as "0". Dates are sent as yyyy-MM-dd and the page as a decimal number.
  TFinanceQuery query{QDate(2026, 11, 16), QDate(2026, 12, 16), QStringLiteral("   "), kFinanceTypeAll, 3};
  EXPECT_EQ(FinanceListValues("dealer@example.com", query),
            (QByteArrayList{"dealer@example.com", "0", "all", "2026-11-16", "2026-12-16", "", "3"}))
      << "blanks only are no order number";
  // With a real order id, the value is trimmed to "TOP88" and do switches to "search", while
  // kFinanceTypeCorvex goes out as "1".
  query.OrderId = QStringLiteral(" TOP88 ");
  query.Type = kFinanceTypeCorvex;
  EXPECT_EQ(FinanceListValues("u", query),
            (QByteArrayList{"u", "1", "search", "2026-11-16", "2026-12-16", "TOP88", "3"}));
}

// Shared by both exports: a remark holding an address, an amount of eight integer digits, a long
// remark and a record with every field empty.
QList<TFinanceRecord> ExportRecords() {
  return {Record("FIN202612160001", "-1.60", "998.40", "2026-12-16 10:20:30",
                 "转账给supplier@example.com 手续费"),
          Record("TOP8812345", "1000.00", "1000.00", "2026-12-15 09:00:00", "平台加款"),
          Record("W1", "-12345678.90", "0.00", "2026-12-14 23:59:59",
                 "一个很长很长的备注，超过了四十六个字节的宽度，不会被截断"),
          Record("", "", "", "", "")};
}

TEST(FinanceExport, TextIsTheFixedLayoutInGbkByteForByte) {
  QFile fixture(test::SourceDir() + QStringLiteral("/tests/unit/finance/data/finance_export.txt"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly)) << fixture.fileName().toStdString();
  const QByteArray expected = fixture.readAll();
  // A fixed time is passed in, so the output can be compared byte for byte with the fixture.
  const QByteArray text = FinanceTextExport(ExportRecords(), QStringLiteral("2"),
                                            QDateTime(QDate(2026, 12, 16), QTime(8, 9, 10)));
  EXPECT_EQ(text, expected);

  // Writing through WriteWholeFile to a file with a non-ASCII name must store exactly the bytes
  // produced, with no encoding applied.
  TempDir dir;
  QString error;
  const QString file = dir.file(QStringLiteral("财务记录.txt"));
  ASSERT_TRUE(WriteWholeFile(file, text, error)) << error.toStdString();
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), expected);
}

// The name is 财务记录_, then the date as yyyyMMdd with zero padding (2026-12-06 gives 20261206), then
// _第N页 and the extension.
TEST(FinanceExport, ProposedNames) {
  EXPECT_EQ(FinanceExportName(QDate(2026, 12, 6), QStringLiteral("3"), QStringLiteral("txt")),
            QStringLiteral("财务记录_20261206_第3页.txt"));
  EXPECT_EQ(FinanceExportName(QDate(2026, 1, 31), QStringLiteral("12"), QStringLiteral("xlsx")),
            QStringLiteral("财务记录_20260131_第12页.xlsx"));
}

// An entry of the ZIP, or a null array.
QByteArray ZipEntry(const QString& file, const char* name) {
  // On a failed open, error receives libzip's code. Only the null archive is checked here.
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
  if (archive == nullptr) return {};
  QByteArray data;
  zip_stat_t stat;
  if (zip_stat(archive, name, 0, &stat) == 0) {
    if (zip_file_t* entry = zip_fopen(archive, name, 0)) {
      // The buffer is sized from the entry's stat so that one zip_fread can fill it.
      data.resize(static_cast<qsizetype>(stat.size));
      // A short read clears the data, so the caller gets an empty array rather than a partial
      // entry.
      if (zip_fread(entry, data.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) data.clear();
      zip_fclose(entry);
    }
  }
  zip_close(archive);
  return data;
}

// The added records hold texts that a spreadsheet would take as formulas or numbers if typed in: a
// leading =, @ or +, a leading zero in "007", "1e5" and a leading apostrophe.
TEST(FinanceExport, SpreadsheetHoldsOnlyStringsAndNoFormula) {
  QList<TFinanceRecord> records = ExportRecords();
  records.append(Record("=HYPERLINK(\"http://x\")", "12.50", "1e5", "2026-12-16 00:00:00", "=1+1"));
  records.append(Record("007", "-0.01", "+3", "'quoted", "@SUM(A1:A2)"));
  TempDir dir;
  const QString file = dir.file(QStringLiteral("财务记录.xlsx"));
  // A file of the same name is written first, so the export must replace it.
  QFile old(file);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("an older file of that name");
  old.close();
  QString error;
  ASSERT_TRUE(WriteFinanceSpreadsheet(file, records, error)) << error.toStdString();
  // The writer's ".part" file must be gone after a successful write.
  EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));

  const QString sheet = QString::fromUtf8(ZipEntry(file, "xl/worksheets/sheet1.xml"));
  const QString strings = QString::fromUtf8(ZipEntry(file, "xl/sharedStrings.xml"));
  ASSERT_FALSE(sheet.isEmpty()) << "a readable ZIP with its sheet";
  EXPECT_FALSE(sheet.contains(QStringLiteral("<f>")) || sheet.contains(QStringLiteral("<f ")))
      << "no formula";
  // Every cell of the 1 + 6 rows x 5 columns is a shared string, but for the last record of
  // ExportRecords: an empty text leaves its cell empty.
  const QRegularExpression cell(QStringLiteral("<c r=\"[A-Z]+\\d+\"([^>]*)>"));
  int cells = 0;
  for (auto it = cell.globalMatch(sheet); it.hasNext(); ++cells)
    EXPECT_TRUE(it.next().captured(1).contains(QStringLiteral("t=\"s\"")));
  // records holds 4 + 2 = 6 records, so (1 + 6 - 1) x 5 = 30 cells. The all-empty record therefore
  // writes no <c> element at all.
  EXPECT_EQ(cells, (1 + static_cast<int>(records.size()) - 1) * 5);
  // The header texts and the formula-looking texts must appear verbatim among the shared strings.
  for (const char* text : {"订单编号", "交易时间", "=1+1", "@SUM(A1:A2)", "007", "1e5", "一个很长很长的备注",
                           "=HYPERLINK(\"http://x\")"})
    EXPECT_TRUE(strings.contains(QString::fromUtf8(text))) << text;

  // A folder that cannot take the file: an error, nothing left behind.
  EXPECT_FALSE(WriteFinanceSpreadsheet(dir.file(QStringLiteral("missing/x.xlsx")), records, error));
  // A failed write must leave a message in error.
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace lumora
