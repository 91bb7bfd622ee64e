/*
 * Fetches one page of finance records from the platform and reads the reply by plain text search.
 * LoadFinancePage signs and sends the parameters from FinanceListNames and FinanceListValues. On
 * status 1 it fills the page with ReadFinanceTotal and ReadFinanceRecords. Every tag search goes
 * through FindOutsideCData, so a tag written inside a remark's CDATA section is never taken for
 * markup. UnwrapCData then strips the sections from the remark.
 */
#include "common/money/financelist.h"

#include <QLatin1StringView>
#include <utility>

#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/text/tags.h"

namespace lumora {

namespace {

constexpr QLatin1StringView kCDataOpen("<![CDATA[");
constexpr QLatin1StringView kCDataClose("]]>");

// The first needle in text[from, end) that is not inside a CDATA section, or -1: a remark may
// hold "</l>" or "</r>" as plain text inside its section.
qsizetype FindOutsideCData(QStringView text, QLatin1StringView needle, qsizetype from, qsizetype end) {
  // Cutting the view at end keeps every hit before end, while positions stay in text's own
  // coordinates.
  const QStringView range = text.first(end);
  qsizetype pos = from;
  while (pos <= end) {
    const qsizetype hit = range.indexOf(needle, pos);
    if (hit < 0) return -1;
    const qsizetype section = range.indexOf(kCDataOpen, pos);
    // A section that opens before the hit may contain it, so the search resumes after that
    // section's "]]>". In "<![CDATA[</r>]]></r>", the "</r>" at 9 is skipped and the one at 16 is
    // found.
    if (section < 0 || section >= hit) return hit;
    const qsizetype sectionEnd = range.indexOf(kCDataClose, section + kCDataOpen.size());
    // An unclosed section swallows the rest of the range, so no needle is found.
    if (sectionEnd < 0) return -1;
    pos = sectionEnd + kCDataClose.size();
  }
  return -1;
}

// The value of <tag> inside text[from, end), or empty text.
QStringView FieldIn(QStringView text, const char* open, const char* close, qsizetype from, qsizetype end) {
  const QLatin1StringView openTag(open);
  const qsizetype at = FindOutsideCData(text, openTag, from, end);
  // A missing opening or closing tag gives empty text.
  if (at < 0) return {};
  const qsizetype start = at + openTag.size();
  const qsizetype stop = FindOutsideCData(text, QLatin1StringView(close), start, end);
  if (stop < 0) return {};
  return text.sliced(start, stop - start);
}

}  // namespace

QString UnwrapCData(QStringView value) {
  const QStringView trimmed = value.trimmed();
  // A value that does not start with a section is returned untrimmed and unchanged.
  if (!trimmed.startsWith(kCDataOpen)) return value.toString();
  // One section or several in a row: a "]]>" in the text is written as the end of one
  // section and the start of the next ("]]]]><![CDATA[>").
  QString text;
  qsizetype pos = 0;
  while (pos < trimmed.size()) {
    // Text before, between or after the sections means the value is not only CDATA, so it is
    // returned as it is. "<![CDATA[a]]]]><![CDATA[>b]]>" gives "a]]" + ">b" = "a]]>b".
    if (!trimmed.sliced(pos).startsWith(kCDataOpen)) return value.toString();
    const qsizetype start = pos + kCDataOpen.size();
    const qsizetype end = trimmed.indexOf(kCDataClose, start);
    if (end < 0) return value.toString();
    text += trimmed.sliced(start, end - start);
    pos = end + kCDataClose.size();
  }
  return text;
}

QList<TFinanceRecord> ReadFinanceRecords(QStringView reply) {
  QList<TFinanceRecord> records;
  const QLatin1StringView open("<l>");
  const QLatin1StringView close("</l>");
  qsizetype pos = 0;
  for (;;) {
    // Each search starts behind the previous record's </l>.
    const qsizetype at = FindOutsideCData(reply, open, pos, reply.size());
    if (at < 0) break;
    const qsizetype begin = at + open.size();
    const qsizetype end = FindOutsideCData(reply, close, begin, reply.size());
    // Records read before an unclosed <l> are kept.
    if (end < 0) break;
    TFinanceRecord record;
    record.OrderId = FieldIn(reply, "<o>", "</o>", begin, end).toString();
    record.Amount = FieldIn(reply, "<i>", "</i>", begin, end).toString();
    record.Balance = FieldIn(reply, "<b>", "</b>", begin, end).toString();
    record.Time = FieldIn(reply, "<t>", "</t>", begin, end).toString();
    record.Remark = UnwrapCData(FieldIn(reply, "<r>", "</r>", begin, end));
    records.append(std::move(record));
    pos = end + close.size();
  }
  return records;
}

qint64 ReadFinanceTotal(QStringView reply) {
  qint64 total = 0;
  if (!TagInt64(reply, "<all>", "</all>", total) || total < 0) return 0;
  return total;
}

int FinancePageCount(qint64 total) {
  if (total <= 0) return 0;
  // Rounds up: a total of 26 gives 2 pages. Any total above 100000 gives kMaxFinancePages.
  const qint64 pages = (total + kFinancePageSize - 1) / kFinancePageSize;
  return pages > kMaxFinancePages ? kMaxFinancePages : static_cast<int>(pages);
}

QByteArrayList FinanceListNames() { return {"username", "type", "do", "date1", "date2", "param", "page"}; }

QByteArrayList FinanceListValues(const QByteArray& userName, const TFinanceQuery& query) {
  // The trimmed order id alone chooses between "search" and "all".
  const QByteArray orderId = query.OrderId.trimmed().toUtf8();
  return {userName,
          QByteArray::number(query.Type),
          orderId.isEmpty() ? QByteArrayLiteral("all") : QByteArrayLiteral("search"),
          query.First.toString(u"yyyy-MM-dd").toLatin1(),
          query.Last.toString(u"yyyy-MM-dd").toLatin1(),
          orderId,
          QByteArray::number(query.Page)};
}

bool LoadFinancePage(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                     const TFinanceQuery& query, TFinancePage& page, QString& message) {
  const QString reply = platform.CallPlatform(QStringLiteral("/es/finance_list"), QByteArray(ClientId),
                                              QByteArrayLiteral("signpass"), passDigest, FinanceListNames(),
                                              FinanceListValues(userName, query));
  // The tips are read before the status check, so message holds them on both outcomes; page is
  // untouched on failure.
  message = TagText(reply, "<tips>", "</tips>");
  if (!reply.contains(QLatin1StringView("<status>1</status>"))) return false;
  page.Total = ReadFinanceTotal(reply);
  page.Records = ReadFinanceRecords(reply);
  return true;
}

}  // namespace lumora
