/*
 * Converts bytes to and from URL form one byte at a time, with no knowledge of their character
 * encoding.
 */
#include "common/text/url.h"

#include "common/text/numbers.h"

namespace lumora {

QByteArray UrlEncode(QByteArrayView bytes, QByteArrayView keep) {
  QByteArray out;
  // Reserves the worst case, three output bytes per input byte.
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || keep.contains(c)) {
      out.append(c);
    } else if (u == ' ') {
      out.append('+');
    } else {
      out.append('%');
      out.append(kHexDigits[16 + (u >> 4)]);
      out.append(kHexDigits[16 + (u & 0x0F)]);
    }
  }
  return out;
}

QByteArray UrlDecode(QByteArrayView bytes, qsizetype* errorPos) {
  if (errorPos) *errorPos = 0;
  QByteArray out;
  out.reserve(bytes.size());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (c != '%') {
      out.append(c);
      continue;
    }
    // A doubled "%" is checked before the hex digits, so "%%41" decodes to "%41".
    if (i + 1 < n && bytes[i + 1] == '%') {
      out.append('%');
      ++i;
      continue;
    }
    const int hi = i + 1 < n ? HexDigitValue(static_cast<unsigned char>(bytes[i + 1])) : -1;
    const int lo = i + 2 < n ? HexDigitValue(static_cast<unsigned char>(bytes[i + 2])) : -1;
    if (hi < 0 || lo < 0) {
      // The position is 1-based: for "a%4" the "%" is at index 1, lo is missing, and *errorPos
      // becomes 2.
      if (errorPos) *errorPos = i + 1;
      return {};
    }
    out.append(static_cast<char>(hi << 4 | lo));
    i += 2;
  }
  return out;
}

}  // namespace lumora
