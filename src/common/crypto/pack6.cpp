#include "common/crypto/pack6.h"

namespace lumora {

namespace {

constexpr unsigned char kFirstCode = 58;  // ':'

}  // namespace

QByteArray Pack6(const QByteArray& bytes) {
  QByteArray out;
  out.reserve(qMin<qsizetype>((bytes.size() + 2) / 3 * 4, kPack6MaxChars));
  const auto put = [&out](unsigned v) {
    if (out.size() >= kPack6MaxChars) return false;
    out.append(static_cast<char>(kFirstCode + (v & 0x3F)));
    return true;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n; i += 3) {
    const unsigned b0 = p[i];
    const bool has1 = i + 1 < n;
    const bool has2 = i + 2 < n;
    const unsigned b1 = has1 ? p[i + 1] : 0;
    const unsigned b2 = has2 ? p[i + 2] : 0;
    if (!put(b0 >> 2)) break;
    if (!put(((b0 & 0x03) << 4) | (b1 >> 4))) break;
    if (!has1) break;
    if (!put(((b1 & 0x0F) << 2) | (b2 >> 6))) break;
    if (!has2) break;
    if (!put(b2)) break;
  }
  return out;
}

QByteArray Unpack6(const QByteArray& text) {
  QByteArray out;
  out.reserve(text.size());
  int position = 0;      // place of the next 6-bit value in its group of four
  unsigned pending = 0;  // high bits of the byte being assembled
  for (const char ch : text) {
    const auto code = static_cast<unsigned char>(ch);
    if (code < kFirstCode) {
      out.append(ch);
      position = 0;
      pending = 0;
      continue;
    }
    // Characters past "y" are not written by Pack6; their value is cut to the byte like
    // any other, so that a damaged text still yields bytes rather than an error.
    const unsigned v = code - kFirstCode;
    switch (position) {
      case 0:
        pending = (v << 2) & 0xFF;
        break;
      case 1:
        out.append(static_cast<char>((pending | (v >> 4)) & 0xFF));
        pending = (v << 4) & 0xFF;
        break;
      case 2:
        out.append(static_cast<char>((pending | (v >> 2)) & 0xFF));
        pending = (v << 6) & 0xFF;
        break;
      default:
        out.append(static_cast<char>((pending | v) & 0xFF));
        pending = 0;
        break;
    }
    position = (position + 1) % 4;
  }
  return out;
}

}  // namespace lumora
