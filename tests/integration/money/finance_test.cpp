// /es/finance_list against lumora-sandbox: the ledger's records of the account 25 to a page
// with the total, newest first; the product filter, whole days at both ends and the exact
// order number; remarks in CDATA with "]]>" and tags in them read back as written; queries the
// platform cannot read refused; and lumora-cli finance with both exports.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <optional>

#include "common/money/financelist.h"
#include "common/money/moneycall.h"
#include "common/text/codepage.h"
#include "integration/account/accountsandbox.h"
#include "sandbox/platform/financelist.h"
#include "support/clirunner.h"
#include "support/tempdir.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using namespace test;

// The sandbox account whose ledger every test here writes and reads.
const QByteArray kAccount = "dealer@example.com";

// A time of the platform's clock ("yyyy-MM-dd HH:mm:ss", local) as the ledger writes it.
QString Seconds(const QString& time) {
  // Parses the time as local time and returns epoch seconds, the form the adjust call takes for
  // "created".
  return QString::number(QDateTime::fromString(time, u"yyyy-MM-dd HH:mm:ss").toSecsSinceEpoch());
}

// "-0.50" in fen.
qint64 Fen(const QString& text) {
  // ParseYuan takes unsigned text, so the sign is stripped and put back: "-0.50" gives 50, then
  // −50. Unparsable text records a failure and yields 0.
  const bool negative = text.startsWith(u'-');
  const std::optional<qint64> fen = ParseYuan(negative ? text.mid(1) : text);
  EXPECT_TRUE(fen) << text.toStdString();
  return fen ? (negative ? -*fen : *fen) : 0;
}

class FinanceList : public AccountSandboxTest {
 protected:
  // A movement of the dealer's balance with its record, at a time of the platform's clock.
  static void Record(const QString& amount, const QString& time, const QString& remark, int product = 2,
                     const QString& orderId = {}) {
    // Writes one adjust record. The product defaults to 2, the product these tests count under
    // kFinanceTypeShopSoftware, and the order id is sent only when one is given.
    TAdminParams params{{"account", QString::fromLatin1(kAccount)},
                        {"amount", amount},
                        {"created", Seconds(time)},
                        {"remark", remark},
                        {"product", QString::number(product)}};
    if (!orderId.isEmpty()) params.append({"orderid", orderId});
    Admin("/admin/ledger/adjust", params);
  }

  bool Load(const TFinanceQuery& query, TFinancePage& page, QString& message) {
    // The dealer's password digest is read straight from the sandbox database and trimmed of
    // surrounding whitespace, such as a trailing newline.
    const QByteArray digest =
        SharedSandbox::Value("SELECT pass_digest FROM accounts WHERE username = '" + kAccount + "'")
            .trimmed();
    return LoadFinancePage(*client_, kAccount, digest, query, page, message);
  }

  // After the adjusts, every balance must still equal the sum of its records.
  static void ExpectLedgerAddsUp() {
    const LoopbackReply check = LoopbackRequest(SharedSandbox::Process().adminPort(), "GET",
                                                "/admin/ledger/check?account=" + kAccount);
    EXPECT_EQ(check.status, 200) << check.body.toStdString();
  }
};

TEST_F(FinanceList, TwentySixRecordsAreTwoPagesNewestFirst) {
  // March 2020: 26 records of the shop software, one a day (the 1st to the 26th), then two of
  // Corvex.
  for (int day = 1; day <= 26; ++day) {
    // Odd days credit 10.00 and even days debit 0.50. Day 26 is even, so the newest record is
    // −0.50 and the one before it, day 25, is 10.00.
    Record(day % 2 ? QStringLiteral("10.00") : QStringLiteral("-0.50"),
           QStringLiteral("2020-03-%1 12:00:00").arg(day, 2, 10, QLatin1Char('0')),
           QStringLiteral("第%1笔").arg(day));
  }
  Record(QStringLiteral("1.25"), QStringLiteral("2020-03-27 08:00:00"), QStringLiteral("Corvex"), 1);
  Record(QStringLiteral("1.25"), QStringLiteral("2020-03-28 08:00:00"), QStringLiteral("Corvex"), 1);

  // Fields: first day, last day, order number (empty for none), type and page.
  TFinanceQuery query{QDate(2020, 3, 1), QDate(2020, 3, 31), QString(), kFinanceTypeShopSoftware, 1};
  TFinancePage page;
  QString message;
  ASSERT_TRUE(Load(query, page, message)) << message.toStdString();
  EXPECT_EQ(page.Total, 26);
  // 26 matches at 25 per page: page 1 holds 25, page 2 holds 1 and page 3 holds none.
  ASSERT_EQ(page.Records.size(), 25);
  EXPECT_EQ(page.Records.first().Remark, QStringLiteral("第26笔")) << "newest first";
  EXPECT_EQ(page.Records.first().Amount, QStringLiteral("-0.50")) << "an expense has its sign";
  EXPECT_EQ(page.Records.first().Time, QStringLiteral("2020-03-26 12:00:00"));
  EXPECT_EQ(page.Records[1].Amount, QStringLiteral("10.00"));
  // Each balance after is the one before it plus the amount.
  for (qsizetype i = 0; i + 1 < page.Records.size(); ++i) {
    // Records are newest first, so record i + 1 is the earlier one. Its balance plus record i's
    // amount must give record i's balance.
    const qint64 after = Fen(page.Records[i].Balance);
    const qint64 before = Fen(page.Records[i + 1].Balance);
    EXPECT_EQ(after - before, Fen(page.Records[i].Amount)) << i;
  }
  query.Page = 2;
  ASSERT_TRUE(Load(query, page, message)) << message.toStdString();
  EXPECT_EQ(page.Total, 26);
  ASSERT_EQ(page.Records.size(), 1);
  EXPECT_EQ(page.Records.first().Remark, QStringLiteral("第1笔"));
  query.Page = 3;
  ASSERT_TRUE(Load(query, page, message));
  EXPECT_TRUE(page.Records.isEmpty());

  const struct {
    int type;
    qint64 total;
  } filters[] = {{kFinanceTypeAll, 28}, {kFinanceTypeCorvex, 2}, {kFinanceTypeShopSoftware, 26}};
  for (const auto& f : filters) {
    ASSERT_TRUE(Load({QDate(2020, 3, 1), QDate(2020, 3, 31), QString(), f.type, 1}, page, message));
    EXPECT_EQ(page.Total, f.total) << f.type;
  }
  ExpectLedgerAddsUp();
}

// Records sit one second outside each end of 1–3 May, so only the two inside may match, newest
// first.
TEST_F(FinanceList, DaysAreWholeAtBothEndsAndTheOrderNumberIsExact) {
  Record(QStringLiteral("1.00"), QStringLiteral("2020-04-30 23:59:59"), QStringLiteral("before"));
  Record(QStringLiteral("1.00"), QStringLiteral("2020-05-01 00:00:00"), QStringLiteral("first"), 2,
         QStringLiteral("ORD-0501"));
  Record(QStringLiteral("1.00"), QStringLiteral("2020-05-03 23:59:59"), QStringLiteral("last"), 2,
         QStringLiteral("ORD-0503"));
  Record(QStringLiteral("1.00"), QStringLiteral("2020-05-04 00:00:00"), QStringLiteral("after"));

  TFinancePage page;
  QString message;
  ASSERT_TRUE(Load({QDate(2020, 5, 1), QDate(2020, 5, 3), QString(), kFinanceTypeAll, 1}, page, message));
  ASSERT_EQ(page.Total, 2);
  EXPECT_EQ(page.Records[0].Remark, QStringLiteral("last"));
  EXPECT_EQ(page.Records[1].Remark, QStringLiteral("first"));

  const struct {
    const char* orderId;
    qint64 total;
  } searches[] = {{"ORD-0503", 1}, {"  ORD-0501 ", 1}, {"ORD-05", 0}, {"ord-0501", 0}};
  for (const auto& s : searches) {
    ASSERT_TRUE(
        Load({QDate(2020, 5, 1), QDate(2020, 5, 3), QString::fromLatin1(s.orderId), kFinanceTypeAll, 1}, page,
             message));
    EXPECT_EQ(page.Total, s.total) << s.orderId;
  }
  // One day: the same first and last.
  ASSERT_TRUE(Load({QDate(2020, 5, 3), QDate(2020, 5, 3), QString(), kFinanceTypeAll, 1}, page, message));
  EXPECT_EQ(page.Total, 1);
}

TEST_F(FinanceList, RemarksComeBackAsWritten) {
  // The remarks hold the CDATA end marker, closing and opening tags, an ampersand and a formula.
  // Each must come back unchanged, and none may split the reply into extra elements.
  const QString remarks[] = {
      QStringLiteral("a]]>b"),
      QStringLiteral("]]></r></l><l><o>forged</o>"),
      QStringLiteral("=1+1 & <b>粗</b>"),
  };
  int second = 0;
  // Times of 10:00:01, :02 and :03 fix the order, so newest first reverses the array.
  for (const QString& remark : remarks)
    Record(QStringLiteral("0.01"),
           QStringLiteral("2020-06-01 10:00:%1").arg(++second, 2, 10, QLatin1Char('0')), remark);
  TFinancePage page;
  QString message;
  ASSERT_TRUE(Load({QDate(2020, 6, 1), QDate(2020, 6, 1), QString(), kFinanceTypeAll, 1}, page, message));
  ASSERT_EQ(page.Records.size(), 3);
  EXPECT_EQ(page.Records[0].Remark, remarks[2]);
  EXPECT_EQ(page.Records[1].Remark, remarks[1]);
  EXPECT_EQ(page.Records[2].Remark, remarks[0]);
  // The second remark tries to inject an order element; no record may pick it up.
  for (const TFinanceRecord& r : page.Records) EXPECT_NE(r.OrderId, QStringLiteral("forged"));
  ExpectLedgerAddsUp();
}

TEST_F(FinanceList, QueriesThePlatformCannotReadAreRefused) {
  const QByteArray digest =
      SharedSandbox::Value("SELECT pass_digest FROM accounts WHERE username = '" + kAccount + "'").trimmed();
  // Values follow the order of FinanceListNames(): account, type, action, first day, last day,
  // order number, page.
  const struct {
    const char* name;
    QByteArrayList values;
  } cases[] = {
      {"type 3", {kAccount, "3", "all", "2020-05-01", "2020-05-03", "", "1"}},
      {"do other", {kAccount, "0", "list", "2020-05-01", "2020-05-03", "", "1"}},
      {"search without a number", {kAccount, "0", "search", "2020-05-01", "2020-05-03", "", "1"}},
      {"a day that is not one", {kAccount, "0", "all", "2020-02-30", "2020-05-03", "", "1"}},
      {"page 0", {kAccount, "0", "all", "2020-05-01", "2020-05-03", "", "0"}},
      {"page of letters", {kAccount, "0", "all", "2020-05-01", "2020-05-03", "", "x"}},
  };
  for (const auto& c : cases) {
    // The endpoint is called directly with raw values, so each malformed value reaches the sandbox
    // without the library's own checks.
    const QString reply = client_->CallPlatform(QStringLiteral("/es/finance_list"), "40", "signpass", digest,
                                                FinanceListNames(), c.values);
    EXPECT_TRUE(reply.contains(QStringLiteral("<status>0</status>"))) << c.name;
    EXPECT_TRUE(reply.contains(QString::fromUtf8(sb::kTipsFinanceBadQuery))) << c.name;
  }
}

TEST_F(FinanceList, CommandLineListsAndExports) {
  Record(QStringLiteral("2.00"), QStringLiteral("2020-07-01 09:00:00"), QStringLiteral("平台加款"), 2,
         QStringLiteral("CLI-1"));
  Record(QStringLiteral("-0.40"), QStringLiteral("2020-07-02 09:00:00"), QStringLiteral("=SUM(1,2)"), 2,
         QStringLiteral("CLI-2"));
  TempDir dir;
  const QStringList base{"--home",
                         sandbox_->homeDir(),
                         "finance",
                         "--account",
                         QString::fromLatin1(kAccount),
                         "--password-stdin",
                         "--from",
                         "2020-07-01",
                         "--to",
                         "2020-07-31",
                         "--type",
                         "0"};
  CliResult r = RunCli(base, "demo1234\n");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QStringList lines = r.lines();
  // Two header lines, then one tab-separated line per record.
  ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("total: 2"));
  EXPECT_EQ(lines[1], QStringLiteral("page: 1/1"));
  // Newest first: the order id and amount lead the line, and the time and remark end it. The
  // formula remark is printed as written.
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("CLI-2\t-0.40\t"))) << lines[2].toStdString();
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral("\t2020-07-02 09:00:00\t=SUM(1,2)")));

  const QString text = dir.file(QStringLiteral("records.txt"));
  r = RunCli(QStringList(base) << "--export" << text, "demo1234\n");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The text export must contain the GBK bytes, not UTF-8.
  EXPECT_TRUE(bytes.contains(FromWide(QStringLiteral("平台加款"), CP_GBK))) << "written in GBK";
  EXPECT_TRUE(bytes.contains(FromWide(QStringLiteral("当前导出数据: 2条"), CP_GBK)));

  const QString sheet = dir.file(QStringLiteral("records.xlsx"));
  r = RunCli(QStringList(base) << "--export" << sheet, "demo1234\n");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  QFile xlsx(sheet);
  ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
  // An .xlsx file is a ZIP container, and "PK" is the ZIP signature.
  EXPECT_TRUE(xlsx.read(2) == "PK") << "a ZIP";

  // Nothing matches: an empty page, still done.
  r = RunCli(QStringList(base) << "--order"
                               << "NO-SUCH",
             "demo1234\n");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // No match still exits 0, with total 0 and page 1 of 0.
  EXPECT_EQ(r.lines(), (QStringList{QStringLiteral("total: 0"), QStringLiteral("page: 1/0")}));

  const struct {
    QStringList extra;
  } usage[] = {{{"--type", "5"}},
               {{"--from", "2020-13-01"}},
               {{"--export", dir.file(QStringLiteral("x.csv"))}},
               {{"--page", "0"}}};
  // Each usage error exits 2: a type out of range, month 13, an unsupported export extension, and
  // page 0.
  for (const auto& u : usage) EXPECT_EQ(RunCli(QStringList(base) << u.extra, "demo1234\n").exitCode, 2);
  // A wrong sign-in password exits 1, the code for a refusal.
  EXPECT_EQ(RunCli(base, "wrong-password\n").exitCode, 1) << "a refused sign-in";
}

}  // namespace
}  // namespace lumora
