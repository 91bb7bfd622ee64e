// The readers of the money replies: the finance list and its total, the balance a reply
// carries, and the amounts a user types. Any text reads without fault; a list written from
// records whose fields hold no markup reads back equal, remarks in CDATA included; an amount
// written as the platform writes it reads back as the same fen.

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>
#include <cstddef>
#include <cstdint>

#include "common/money/financelist.h"
#include "common/money/moneycall.h"
#include "fuzzcheck.h"

using namespace lumora;
using lumora::fuzz::Require;

namespace {

QString Field(FuzzedDataProvider& in) {
  QString text = fuzz::Text(in.ConsumeRandomLengthString(24));
  text.removeIf([](QChar c) { return c == u'<' || c == u'>' || c == u'&'; });
  return text.trimmed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const qint64 fen = in.ConsumeIntegralInRange<qint64>(0, 99999999999999);
  const int count = in.ConsumeIntegralInRange<int>(0, 4);
  QList<TFinanceRecord> records;
  QString list;
  for (int i = 0; i < count; ++i) {
    TFinanceRecord r{Field(in), Field(in), Field(in), Field(in), Field(in)};
    const bool cdata = in.ConsumeBool();
    list += QStringLiteral("<l><o>%1</o><i>%2</i><b>%3</b><t>%4</t><r>%5</r></l>")
                .arg(r.OrderId, r.Amount, r.Balance, r.Time,
                     cdata ? QStringLiteral("<![CDATA[") + r.Remark + QStringLiteral("]]>") : r.Remark);
    records << r;
  }
  const QString any = fuzz::Text(in.ConsumeRemainingBytesAsString());

  // Anything at all.
  const QList<TFinanceRecord> read = ReadFinanceRecords(any);
  Require(read.size() <= any.size(), "no more records than characters");
  const qint64 total = ReadFinanceTotal(any);
  Require(total >= 0, "a total is never negative");
  const int pages = FinancePageCount(total);
  Require(pages >= 0 && pages <= kMaxFinancePages, "the page list stays within its cap");
  if (const auto balance = ReplyMoney(any, "balance"))
    Require(*balance >= 0, "a balance read is never negative");
  (void)ParseYuan(any);

  // The round trips.
  const QString reply = QStringLiteral("<lumora><status>1</status><all>%1</all>").arg(count) + list +
                        QStringLiteral("</lumora>");
  Require(ReadFinanceRecords(reply) == records, "a list of plain records reads back equal");
  Require(ReadFinanceTotal(reply) == count, "the total reads back");
  Require(ParseYuan(YuanText(fen)) == fen, "an amount as the platform writes it reads back");
  return 0;
}
