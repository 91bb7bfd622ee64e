// Inflating a compressed reply: the session's streaming inflater (fed in network-sized
// pieces, output handed on in pieces) against zlib's one-shot uncompress() of the same data.

#include "common/http/inflate.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QByteArray>
#include <QStringBuilder>
#include <cstring>
#include <stdexcept>

namespace {

using lumora::TCompression;
using lumora::TInflater;

// About as compressible as the item and list pages the client downloads.
QByteArray PageLikeText(qsizetype size) {
  QByteArray text;
  text.reserve(size + 128);
  for (int i = 0; text.size() < size; ++i) {
    text += QByteArray("<tr><td class=\"item\">") + QByteArray::number(i * 7919 % 100003) +
            "</td><td>\xc9\xcc\xc6\xb7 " + QByteArray::number(i) + "</td><td>" +
            QByteArray::number((i * 31) % 997) + ".00</td></tr>\n";
  }
  text.truncate(size);
  return text;
}

QByteArray Deflate(const QByteArray& data, int windowBits) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))) + 32, Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(qsizetype(z.total_out));
  deflateEnd(&z);
  return out;
}

struct TData {
  QByteArray plain = PageLikeText(4 * 1024 * 1024);
  QByteArray gzip = Deflate(plain, 15 + 16);
  QByteArray zlib = Deflate(plain, 15);
};

const TData& Data() {
  static const TData data;
  return data;
}

// The session's path: a gzip reply arriving in pieces of the given size, collected into a
// fresh buffer as Execute() does (the buffer grows as the decoded bytes come).
void BM_InflaterGzipFreshBuffer(benchmark::State& state) {
  const TData& data = Data();
  const qsizetype piece = state.range(0);
  for (auto _ : state) {
    QByteArray out;
    TInflater inflater(TCompression::Gzip, [&out](const char* d, qsizetype n) { out.append(d, n); });
    for (qsizetype at = 0; at < data.gzip.size(); at += piece) {
      inflater.Feed(data.gzip.constData() + at, std::min(piece, data.gzip.size() - at));
    }
    inflater.Finish();
    if (out.size() != data.plain.size()) state.SkipWithError("wrong size");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * data.plain.size());
}
BENCHMARK(BM_InflaterGzipFreshBuffer)->Arg(1024)->Arg(16 * 1024)->Unit(benchmark::kMillisecond);

// The decoding alone: the same inflater writing into a buffer that is reused, so that the
// figure compares with uncompress() into its reused buffer below.
void BM_InflaterGzipReusedBuffer(benchmark::State& state) {
  const TData& data = Data();
  const qsizetype piece = state.range(0);
  QByteArray out(data.plain.size(), Qt::Uninitialized);
  for (auto _ : state) {
    qsizetype filled = 0;
    TInflater inflater(TCompression::Gzip, [&](const char* d, qsizetype n) {
      if (filled + n > out.size()) throw std::length_error("too long");
      std::memcpy(out.data() + filled, d, size_t(n));
      filled += n;
    });
    for (qsizetype at = 0; at < data.gzip.size(); at += piece) {
      inflater.Feed(data.gzip.constData() + at, std::min(piece, data.gzip.size() - at));
    }
    inflater.Finish();
    if (filled != data.plain.size()) state.SkipWithError("wrong size");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * data.plain.size());
}
BENCHMARK(BM_InflaterGzipReusedBuffer)->Arg(1024)->Arg(16 * 1024)->Unit(benchmark::kMillisecond);

// zlib's own one-shot call on the zlib framing of the same text, into a buffer of the known
// final size; reused, and fresh in every round.
void BM_ZlibUncompress(benchmark::State& state) {
  const TData& data = Data();
  const bool fresh = state.range(0) != 0;
  QByteArray reused(data.plain.size(), Qt::Uninitialized);
  for (auto _ : state) {
    QByteArray freshBuffer;
    if (fresh) freshBuffer = QByteArray(data.plain.size(), Qt::Uninitialized);
    QByteArray& out = fresh ? freshBuffer : reused;
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(data.zlib.constData()), uLong(data.zlib.size())) != Z_OK ||
        size != uLongf(data.plain.size())) {
      state.SkipWithError("uncompress failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * data.plain.size());
}
BENCHMARK(BM_ZlibUncompress)->ArgName("fresh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
