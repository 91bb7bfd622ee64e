/*
 * One-shot zlib compression of test payloads in gzip, zlib or raw deflate framing, plus repetitive
 * HTML-like text to feed it. Compress runs a single deflate call with Z_FINISH into a buffer sized
 * from deflateBound.
 */
#pragma once

// Compressed test payloads made with zlib's deflate.

#include <zlib.h>

#include <QByteArray>
#include <stdexcept>

namespace lumora::test {

enum class TFraming { Gzip, Zlib, Raw };

inline QByteArray Compress(const QByteArray& data, TFraming framing, int level = Z_DEFAULT_COMPRESSION) {
  // zlib's windowBits selects the framing: 15 + 16 adds a gzip header and trailer, 15 a zlib
  // header, and -15 writes bare deflate data.
  const int windowBits = framing == TFraming::Gzip ? 15 + 16 : framing == TFraming::Zlib ? 15 : -15;
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // deflateBound gives an upper bound for the whole input, so one Z_FINISH call can finish; 32
  // extra bytes add margin.
  QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))) + 32, Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const int result = deflate(&z, Z_FINISH);
  // The output is trimmed to the bytes written before deflateEnd, and an unfinished stream throws.
  out.resize(qsizetype(z.total_out));
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// Text that compresses about as well as a web page does.
inline QByteArray SampleText(qsizetype size) {
  QByteArray text;
  text.reserve(size + 64);
  // Whole rows are appended until the size is reached, then the text is cut to exactly size bytes,
  // possibly mid-row.
  for (int i = 0; text.size() < size; ++i) {
    text += "<tr><td class=\"item\">" + QByteArray::number(i * 7919 % 100003) + "</td><td>商品 " +
            QByteArray::number(i) + "</td></tr>\n";
  }
  text.truncate(size);
  return text;
}

}  // namespace lumora::test
