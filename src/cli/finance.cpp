// lumora-cli finance: one page of the account's finance records, as the window "财务查询" asks
// for it, printed one record a line, or exported to a text file (GBK, the fixed layout) or a
// spreadsheet.
//
//   finance --account A --password-stdin [--from yyyy-MM-dd --to yyyy-MM-dd] [--type 0|1|2]
//           [--order N] [--page P] [--export FILE.txt|FILE.xlsx]
//
// The days default to the last 30 by the platform's clock; type 0 is every product, 1 Corvex,
// 2 the shop software (the default). Printed: "total: N", "page: P/M", then per record
// the order number, amount, balance after, time and remark separated by tabs.

#include <QDate>
#include <QFileInfo>

#include "cli/clicommon.h"
#include "common/money/financeexport.h"
#include "common/money/financelist.h"
#include "common/platform/platformclient.h"

namespace lumora::cli {

namespace {

QDate DayOption(QStringList& args, const char* name) {
  const QString text = TakeOption(args, QString::fromLatin1(name));
  if (text.isEmpty()) return {};
  const QDate day = QDate::fromString(text, u"yyyy-MM-dd");
  if (!day.isValid())
    throw TUsageError{QString::fromLatin1(name) + QStringLiteral(" wants a day as yyyy-MM-dd")};
  return day;
}

}  // namespace

int RunFinance(const QStringList& arguments) {
  QStringList args = arguments;
  TFinanceQuery query;
  query.First = DayOption(args, "--from");
  query.Last = DayOption(args, "--to");
  const QString type = TakeOption(args, QStringLiteral("--type"));
  if (!type.isEmpty()) {
    bool ok = false;
    query.Type = type.toInt(&ok);
    if (!ok || query.Type < kFinanceTypeAll || query.Type > kFinanceTypeShopSoftware)
      throw TUsageError{QStringLiteral("--type is 0 (all), 1 (Corvex) or 2 (shop software)")};
  }
  query.OrderId = TakeOption(args, QStringLiteral("--order")).trimmed();
  const QString page = TakeOption(args, QStringLiteral("--page"));
  if (!page.isEmpty()) {
    bool ok = false;
    query.Page = page.toInt(&ok);
    if (!ok || query.Page < 1) throw TUsageError{QStringLiteral("--page is a page number from 1")};
  }
  const QString exportFile = TakeOption(args, QStringLiteral("--export"));
  const QString suffix = QFileInfo(exportFile).suffix().toLower();
  if (!exportFile.isEmpty() && suffix != QLatin1String("txt") && suffix != QLatin1String("xlsx"))
    throw TUsageError{QStringLiteral("--export writes FILE.txt or FILE.xlsx")};

  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("finance"), args, user); code != kDone) return code;
  const QDate today = ServerNow().date();
  if (!query.Last.isValid()) query.Last = today;
  if (!query.First.isValid()) query.First = query.Last.addDays(-30);

  TFinancePage result;
  QString message;
  if (!LoadFinancePage(Platform(), user.UserName, user.PassDigest, query, result, message)) {
    PrintLine(stderr, message.isEmpty() ? QStringLiteral("the platform did not list the records") : message);
    return kRefused;
  }
  PrintLine(stdout, QStringLiteral("total: ") + QString::number(result.Total));
  PrintLine(stdout, QStringLiteral("page: %1/%2").arg(query.Page).arg(FinancePageCount(result.Total)));
  for (const TFinanceRecord& r : result.Records)
    PrintLine(stdout, QStringList{r.OrderId, r.Amount, r.Balance, r.Time, r.Remark}.join(u'\t'));
  if (exportFile.isEmpty()) return kDone;

  QString error;
  const QString pageText = QString::number(query.Page);
  const bool written =
      suffix == QLatin1String("txt")
          ? WriteWholeFile(exportFile,
                           FinanceTextExport(result.Records, pageText, QDateTime::currentDateTime()), error)
          : WriteFinanceSpreadsheet(exportFile, result.Records, error);
  if (!written)
    return Fail(kRefused, QStringLiteral("cannot write ") + exportFile + QStringLiteral(": ") + error);
  PrintLine(stdout, QStringLiteral("exported to ") + exportFile);
  return kDone;
}

}  // namespace lumora::cli
