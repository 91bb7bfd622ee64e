/*
 * Answers the platform's finance list from the ledger's finance_entries. The query's type, action,
 * days and page are checked first, then a COUNT and a page query with the same conditions run
 * under the ledger's lock. The rows become <l> elements of a success reply that also carries the
 * total, with amounts as yuan text through FenText, times in local time and remarks as CDATA.
 */
#include "sandbox/platform/financelist.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <mutex>

#include "sandbox/base/adminreply.h"
#include "sandbox/base/sqlite.h"
#include "sandbox/base/xmlreply.h"
#include "sandbox/platform/ledger.h"
#include "sandbox/platform/platformservice.h"

namespace lumora::sandbox {

namespace {

// Page n starts at row (n - 1) * 25, so page 3 begins with the 51st record.
constexpr int kPageSize = 25;
// Beyond any real list; a larger page number is refused rather than multiplied.
constexpr int kLargestPage = 1000000;

std::string LocalTimeText(int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds).toString(u"yyyy-MM-dd HH:mm:ss").toStdString();
}

}  // namespace

std::string CDataSections(std::string_view text) {
  std::string out = "<![CDATA[";
  for (size_t i = 0; i < text.size(); ++i) {
    // Example: "a]]>b" becomes <![CDATA[a]]]]><![CDATA[>b]]>, which a reader joins back to
    // "a]]>b".
    if (text.substr(i, 3) == "]]>") {
      // "]]" ends this section, ">" starts the next one.
      out += "]]]]><![CDATA[>";
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out + "]]>";
}

std::optional<int64_t> DayStart(std::string_view day) {
  // Exactly ten characters, so a one-digit month or day, or anything after the day, is refused
  // before Qt parses it.
  if (day.size() != 10) return std::nullopt;
  const QDate date = QDate::fromString(QString::fromLatin1(day.data(), 10), u"yyyy-MM-dd");
  if (!date.isValid()) return std::nullopt;
  return QDateTime(date, QTime(0, 0)).toSecsSinceEpoch();
}

std::string FinanceListReply(TLedger& ledger, std::string_view account, std::string_view type,
                             std::string_view action, std::string_view date1, std::string_view date2,
                             std::string_view orderId, std::string_view page) {
  const int product = ParseCount(std::string(type), kProductShopSoftware);
  const bool search = action == "search";
  const auto first = DayStart(date1);
  const auto last = DayStart(date2);
  const int pageNumber = ParseCount(std::string(page), kLargestPage);
  // A negative type, an action other than "all" or "search", a search without an order number, an
  // unreadable day or a page below 1 all get the same refusal.
  if (product < 0 || (!search && action != "all") || (search && orderId.empty()) || !first || !last ||
      pageNumber < 1)
    return FailureReply(kTipsFinanceBadQuery);
  // Days are whole: the last one runs up to the next midnight.
  const int64_t end = QDateTime::fromSecsSinceEpoch(*last).addDays(1).toSecsSinceEpoch();

  // ?4 = 0 lets type 0 match every product, and ?5 turns the order-number match on only for a
  // search.
  constexpr const char* kWhere =
      " FROM finance_entries WHERE account = ?1 AND created >= ?2 AND created < ?3"
      " AND (?4 = 0 OR product = ?4) AND (?5 = 0 OR orderid = ?6)";
  const auto bindAll = [&](TSqliteStatement& q) {
    q.Bind(1, account).Bind(2, *first).Bind(3, end).Bind(4, product).Bind(5, search ? 1 : 0).Bind(6, orderId);
  };
  // Both statements run under one lock, so the total and the page see the same records.
  std::lock_guard lock(ledger.Mutex());
  TSqliteStatement count(ledger.Db(), (std::string("SELECT COUNT(*)") + kWhere).c_str());
  bindAll(count);
  if (!count.NextRow()) return FailureReply(kTipsLedgerFailed);
  const int64_t total = count.Int(0);

  TSqliteStatement rows(ledger.Db(), (std::string("SELECT orderid, amount, balance_after, created, remark") +
                                      kWhere + " ORDER BY created DESC, id DESC LIMIT ?7 OFFSET ?8")
                                         .c_str());
  bindAll(rows);
  rows.Bind(7, kPageSize).Bind(8, static_cast<int64_t>(pageNumber - 1) * kPageSize);
  std::string list;
  while (rows.NextRow()) {
    list += "<l><o>" + XmlEscape(rows.Text(0)) + "</o><i>" + FenText(rows.Int(1)) + "</i><b>" +
            FenText(rows.Int(2)) + "</b><t>" + LocalTimeText(rows.Int(3)) + "</t><r>" +
            CDataSections(rows.Text(4)) + "</r></l>";
  }
  TXmlReply reply;
  reply.Add("all", static_cast<long long>(total));
  reply.AddRaw(list);
  return reply.Success("");
}

std::string TPlatformService::FinanceList(const TPlatformCall& call) const {
  // Without a ledger the call is refused as not yet available.
  if (ledger_ == nullptr) return FailureReply(kTipsNotYetAvailable);
  const TSignedQuery& q = *call.query;
  return FinanceListReply(*ledger_, call.account->userName, q.Value("type").value_or(""),
                          q.Value("do").value_or(""), q.Value("date1").value_or(""),
                          q.Value("date2").value_or(""), q.Value("param").value_or(""),
                          q.Value("page").value_or(""));
}

}  // namespace lumora::sandbox
