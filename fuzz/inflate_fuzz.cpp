// The inflate of gzip- and deflate-encoded replies. Any input: fed in pieces it gives what it
// gives whole, and a sink that throws at a size cap (as the transport's reply limit does)
// stops it with no more than the cap delivered before. The input compressed here, with bytes
// behind the stream, inflates back to itself.

#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/http/exceptions.h"
#include "common/http/inflate.h"
#include "fuzzcheck.h"

using namespace lumora;
using lumora::fuzz::Require;

namespace {

struct TCapReached : std::runtime_error {
  TCapReached() : std::runtime_error("cap") {}
};

// The whole output, or nullopt when the inflater refused the input (or it was cut short).
std::optional<QByteArray> InflatePieces(const QByteArray& input, TCompression kind,
                                        const std::vector<qsizetype>& pieces) {
  QByteArray out;
  try {
    TInflater inflater(kind, [&out](const char* data, qsizetype size) { out.append(data, size); });
    qsizetype at = 0;
    for (const qsizetype piece : pieces) {
      if (at >= input.size()) break;
      const qsizetype n = qMin(piece, input.size() - at);
      inflater.Feed(input.constData() + at, n);
      at += n;
    }
    if (at < input.size()) inflater.Feed(input.constData() + at, input.size() - at);
    inflater.Finish();
  } catch (const TGzipException&) {
    return std::nullopt;
  }
  return out;
}

std::optional<QByteArray> InflateWhole(const QByteArray& input, TCompression kind) {
  try {
    return TInflater::Inflate(input, kind);
  } catch (const TGzipException&) {
    return std::nullopt;
  }
}

QByteArray Compress(const QByteArray& bytes, int windowBits, int level) {
  z_stream z{};
  Require(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) == Z_OK, "deflateInit2");
  QByteArray out(qsizetype(deflateBound(&z, uLong(bytes.size()))), Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  Require(deflate(&z, Z_FINISH) == Z_STREAM_END, "deflate");
  out.truncate(qsizetype(z.total_out));
  deflateEnd(&z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const TCompression kind = in.ConsumeBool() ? TCompression::Gzip : TCompression::Deflate;
  const qsizetype cap = in.ConsumeIntegralInRange<qsizetype>(0, 1 << 20);
  const int level = in.ConsumeIntegralInRange<int>(0, 9);
  std::vector<qsizetype> pieces(in.ConsumeIntegralInRange<std::size_t>(0, 8));
  for (qsizetype& piece : pieces) piece = in.ConsumeIntegralInRange<qsizetype>(1, 64);
  const QByteArray input = fuzz::Bytes(in.ConsumeRemainingBytesAsString());

  const std::optional<QByteArray> whole = InflateWhole(input, kind);
  const std::optional<QByteArray> split = InflatePieces(input, kind, pieces);
  Require(whole.has_value() == split.has_value(), "pieces are refused exactly when the whole is");
  if (whole) Require(*whole == *split, "pieces inflate to what the whole does");

  qsizetype delivered = 0;
  bool capped = false;
  try {
    TInflater inflater(kind, [&delivered, cap](const char*, qsizetype n) {
      if (delivered + n > cap) throw TCapReached();
      delivered += n;
    });
    inflater.Feed(input.constData(), input.size());
    inflater.Finish();
  } catch (const TCapReached&) {
    capped = true;
  } catch (const TGzipException&) {
  }
  Require(delivered <= cap, "nothing is delivered past the cap");
  if (whole) Require(capped == (whole->size() > cap), "the cap stops exactly the replies larger than it");

  // gzip (windowBits 31) for Gzip, a zlib stream (15) for Deflate.
  const QByteArray compressed = Compress(input, kind == TCompression::Gzip ? 31 : 15, level);
  Require(InflateWhole(compressed, kind) == input, "the compressed input inflates back");
  Require(InflatePieces(compressed + input.left(16), kind, pieces) == input,
          "bytes behind the stream are ignored");
  return 0;
}
