// Tag reading over a large platform-like reply against a plain substring scan of the same tags.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <string_view>

#include "common/text/tags.h"

namespace {

// About 4 MiB of a TOP item list, the wanted element at its very end.
const QString& LargeReply() {
  // The text is built once, on first use. The loop appends whole item elements until the size
  // reaches 4 Mi QChars (UTF-16 units, not bytes), so it ends at most one item past that, which
  // the extra 4096 in the reserve covers.
  static const QString reply = [] {
    QString s;
    s.reserve(4 * 1024 * 1024 + 4096);
    s += QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><items_onsale_get_response><items>");
    for (int i = 0; s.size() < 4 * 1024 * 1024; ++i) {
      s += QStringLiteral("<item><num_iid>") + QString::number(1000000000LL + i) +
           QStringLiteral("</num_iid><title>铺货商品 ") + QString::number(i) +
           QStringLiteral(" 夏季新款</title><price>") + QString::number(10 + i % 90) +
           QStringLiteral(".50</price><num>") + QString::number(i % 500) +
           QStringLiteral("</num><outer_id>LMR") + QString::number(100000 + i) +
           QStringLiteral("</outer_id><pic_url>https://img.example.com/bao/uploaded/i1/") +
           QString::number(i) +
           QStringLiteral(".jpg</pic_url><modified>2024-05-01 10:20:30</modified></item>");
    }
    // The one total_results element comes after every item, so each large search scans nearly the
    // whole text before it finds its tags.
    s += QStringLiteral("</items><total_results>123456</total_results></items_onsale_get_response>");
    return s;
  }();
  return reply;
}

const QString kSmallReply = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><lumora><status>1</status><tips>操作成功</tips>"
    "<data><balance>1024.50</balance><frozen>0.00</frozen><nick>小店</nick></data></lumora>");

// Counts two bytes per QChar, the UTF-16 size in memory; this is not the UTF-8 byte count that the
// QByteArray benchmarks below report for the same text.
void SetThroughput(benchmark::State& state, const QString& text) {
  state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}

void BM_TagText_Large(benchmark::State& state) {
  const QString& reply = LargeReply();
  for (auto _ : state) {
    // These two benchmarks differ only in the literal type of the tags (narrow here, u"" below),
    // so any gap between their figures comes from how TagText takes each form of tag.
    QString v = lumora::TagText(reply, "<total_results>", "</total_results>");
    benchmark::DoNotOptimize(v);
  }
  SetThroughput(state, reply);
}

void BM_TagTextUtf16Tags_Large(benchmark::State& state) {
  const QString& reply = LargeReply();
  for (auto _ : state) {
    QString v = lumora::TagText(reply, u"<total_results>", u"</total_results>");
    benchmark::DoNotOptimize(v);
  }
  SetThroughput(state, reply);
}

// The baseline: two indexOf calls and no copy of the value.
void BM_PlainIndexOf_Large(benchmark::State& state) {
  const QStringView reply = LargeReply();
  const QStringView open = u"<total_results>";
  const QStringView close = u"</total_results>";
  for (auto _ : state) {
    QStringView v;
    const qsizetype i = reply.indexOf(open);
    if (i >= 0) {
      // The close tag is searched from just past the open tag, so a close tag earlier in the text
      // cannot match. For example, with the open tag at 10 and 15 long and the close tag found at
      // 31, the value starts at 25 and is 6 long.
      const qsizetype j = reply.indexOf(close, i + open.size());
      if (j >= 0) v = reply.sliced(i + open.size(), j - i - open.size());
    }
    benchmark::DoNotOptimize(v);
  }
  SetThroughput(state, LargeReply());
}

void BM_TagTextBytes_Large(benchmark::State& state) {
  // The UTF-8 copy is made once as a static. Here the throughput counts UTF-8 bytes: the Chinese
  // characters take three bytes each instead of two, and ASCII takes one instead of two.
  static const QByteArray reply = LargeReply().toUtf8();
  for (auto _ : state) {
    QByteArray v = lumora::TagText(reply, "<total_results>", "</total_results>");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(state.iterations() * reply.size());
}

void BM_PlainStringViewFind_Large(benchmark::State& state) {
  static const QByteArray bytes = LargeReply().toUtf8();
  // The view holds no copy, so it relies on the static QByteArray outliving the benchmark.
  const std::string_view reply(bytes.constData(), size_t(bytes.size()));
  constexpr std::string_view open = "<total_results>";
  constexpr std::string_view close = "</total_results>";
  for (auto _ : state) {
    std::string_view v;
    const size_t i = reply.find(open);
    if (i != std::string_view::npos) {
      const size_t j = reply.find(close, i + open.size());
      if (j != std::string_view::npos) v = reply.substr(i + open.size(), j - i - open.size());
    }
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

// A typical short platform reply: the fixed cost of a call matters here.
void BM_TagText_Small(benchmark::State& state) {
  // kSmallReply is built once at namespace scope, so each round times only the search for the
  // balance value and its copy into a new QString.
  for (auto _ : state) {
    QString v = lumora::TagText(kSmallReply, "<balance>", "</balance>");
    benchmark::DoNotOptimize(v);
  }
  SetThroughput(state, kSmallReply);
}

void BM_PlainIndexOf_Small(benchmark::State& state) {
  const QStringView reply = kSmallReply;
  const QStringView open = u"<balance>";
  const QStringView close = u"</balance>";
  for (auto _ : state) {
    QStringView v;
    const qsizetype i = reply.indexOf(open);
    if (i >= 0) {
      const qsizetype j = reply.indexOf(close, i + open.size());
      if (j >= 0) v = reply.sliced(i + open.size(), j - i - open.size());
    }
    benchmark::DoNotOptimize(v);
  }
  SetThroughput(state, kSmallReply);
}

}  // namespace

BENCHMARK(BM_TagText_Large);
BENCHMARK(BM_TagTextUtf16Tags_Large);
BENCHMARK(BM_PlainIndexOf_Large);
BENCHMARK(BM_TagTextBytes_Large);
BENCHMARK(BM_PlainStringViewFind_Large);
BENCHMARK(BM_TagText_Small);
BENCHMARK(BM_PlainIndexOf_Small);

BENCHMARK_MAIN();
