/*
 * Converts between bytes and standard Base64 text with "=" fill. Encoding packs each three-byte
 * group into a 24-bit value and writes four alphabet characters, then writes a padded tail.
 * Decoding maps characters back through a table built at compile time, writes up to three bytes
 * per four-character group, and trims the result to the length the fill characters imply.
 */
#include "common/crypto/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace lumora {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built at compile time. Any byte outside the alphabet, "=" included, maps to 0, so such
// characters add zero bits instead of failing.
constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> table{};  // characters outside the alphabet decode as 0
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = uint8_t(i);
  return table;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

QByteArray Base64Encode(const QByteArray& bytes) {
  const qsizetype n = bytes.size();
  // 4 * ceil(n / 3) characters: for n = 4, (4 + 2) / 3 * 4 = 8.
  QByteArray text((n + 2) / 3 * 4, Qt::Uninitialized);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
  char* out = text.data();
  qsizetype i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[v & 63];
  }
  // One or two bytes remain. With one byte (n = 4, i = 3) two characters carry bits and two "="
  // follow; with two bytes three carry bits and one "=" follows.
  if (i < n) {
    const bool two = i + 1 < n;
    const uint32_t v = uint32_t(in[i]) << 16 | (two ? uint32_t(in[i + 1]) << 8 : 0);
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = two ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  return text;
}

QByteArray Base64Decode(const QByteArray& text) {
  qsizetype n = text.size();
  // A single trailing zero character is dropped before any counting, so a zero-terminated buffer
  // decodes like the text without it.
  if (n > 0 && text[n - 1] == '\0') --n;

  // The length promised by the fill: "QUI=" (n = 4) gives 3 - 1 = 2 bytes, "QQ==" gives 3 - 2 = 1.
  qsizetype length = n / 4 * 3;
  if (n >= 2 && text[n - 2] == '=')
    length -= 2;
  else if (n >= 1 && text[n - 1] == '=')
    length -= 1;
  // Keeps the count from going negative, e.g. for "==" where n / 4 * 3 is 0 and 2 is subtracted.
  length = std::max<qsizetype>(length, 0);

  // The groups may yield fewer bytes than the fill rule promises (a "=" inside the text),
  // or more (a "=" after the last group); the result holds what both agree on.
  QByteArray bytes(n / 4 * 3, Qt::Uninitialized);
  const auto* in = reinterpret_cast<const unsigned char*>(text.constData());
  char* out = bytes.data();
  for (qsizetype i = 0; i + 4 <= n; i += 4) {
    const uint32_t v = uint32_t(kDecode[in[i]]) << 18 | uint32_t(kDecode[in[i + 1]]) << 12 |
                       uint32_t(kDecode[in[i + 2]]) << 6 | kDecode[in[i + 3]];
    *out++ = char(v >> 16);
    // A "=" in third place means the group held one byte, in fourth place two; the remaining bits
    // are fill and are not written.
    if (in[i + 2] == '=') continue;
    *out++ = char(v >> 8);
    if (in[i + 3] == '=') continue;
    *out++ = char(v);
  }
  // The smaller count wins: the bytes the groups actually wrote, or the bytes the fill promised.
  bytes.truncate(std::min<qsizetype>(out - bytes.data(), length));
  return bytes;
}

}  // namespace lumora
