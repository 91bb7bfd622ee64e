#include "common/http/inflate.h"

#include <zlib.h>

#include <array>
#include <cstring>

#include "common/http/exceptions.h"

namespace lumora {

namespace {

// 15 = the largest window; +32 lets zlib recognise a gzip or a zlib header by itself.
constexpr int kGzipWindowBits = 15 + 32;
constexpr int kZlibWindowBits = 15;
constexpr qsizetype kOutputPiece = 16 * 1024;

}  // namespace

TZStream::TZStream(int windowBits) : stream_(std::make_unique<z_stream>()) {
  std::memset(stream_.get(), 0, sizeof(z_stream));
  if (inflateInit2(stream_.get(), windowBits) != Z_OK) {
    stream_.reset();
    throw TGzipException();
  }
}

TZStream::~TZStream() {
  if (stream_) inflateEnd(stream_.get());
}

TZStream::TZStream(TZStream&& other) noexcept = default;

TZStream& TZStream::operator=(TZStream&& other) noexcept {
  if (this != &other) {
    if (stream_) inflateEnd(stream_.get());
    stream_ = std::move(other.stream_);
  }
  return *this;
}

TInflater::TInflater(TCompression kind, TSink sink)
    : stream_(kind == TCompression::Gzip ? kGzipWindowBits : kZlibWindowBits), sink_(std::move(sink)) {}

void TInflater::Feed(const char* data, qsizetype size) {
  if (finished_ || size <= 0) return;
  started_ = true;
  z_stream* z = stream_.get();
  std::array<Bytef, kOutputPiece> out;
  z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z->avail_in = 0;
  qsizetype left = size;  // not yet handed to zlib; avail_in is only 32 bits wide
  for (;;) {
    if (z->avail_in == 0 && left > 0) {
      const auto take = static_cast<uInt>(std::min<qsizetype>(left, 1 << 30));
      z->avail_in = take;
      left -= take;
    }
    z->next_out = out.data();
    z->avail_out = static_cast<uInt>(out.size());
    const int result = inflate(z, Z_NO_FLUSH);
    // Z_BUF_ERROR with every input byte taken only means "nothing more to do for now".
    const bool starved = result == Z_BUF_ERROR && z->avail_in == 0 && left == 0;
    if (result != Z_OK && result != Z_STREAM_END && !starved) throw TGzipException();
    const auto produced = static_cast<qsizetype>(out.size() - z->avail_out);
    if (produced > 0) sink_(reinterpret_cast<const char*>(out.data()), produced);
    if (result == Z_STREAM_END) {
      finished_ = true;
      return;
    }
    // A full output piece may leave decoded bytes inside zlib: go round once more.
    if (z->avail_in == 0 && left == 0 && z->avail_out != 0) return;
  }
}

void TInflater::Finish() {
  if (started_ && !finished_) throw TGzipException();
}

QByteArray TInflater::Inflate(const QByteArray& compressed, TCompression kind) {
  QByteArray result;
  TInflater inflater(kind, [&result](const char* data, qsizetype size) { result.append(data, size); });
  inflater.Feed(compressed.constData(), compressed.size());
  inflater.Finish();
  return result;
}

}  // namespace lumora
