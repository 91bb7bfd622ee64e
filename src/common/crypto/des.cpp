/*
 * Implements single DES in ECB mode over whole 8-byte blocks. A key text is cut to 8 bytes and
 * expanded into sixteen round keys, each held as eight 6-bit groups. Each block passes through the
 * initial permutation, sixteen Feistel rounds and the final permutation; the rounds use S-box and
 * P tables merged at compile time. Decryption runs the same rounds with the round keys in reverse
 * order. The public functions zero-fill on encryption, strip trailing zeros on decryption, and
 * convert to and from hexadecimal text.
 */
#include "common/crypto/des.h"

#include <QtEndian>
#include <array>
#include <cstdint>

#include "common/base/exception.h"

namespace lumora {

namespace {

// The FIPS 46 tables, bit positions counted from 1 at the most significant bit.
constexpr uint8_t kInitialPermutation[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// The inverse of the initial permutation, applied after the sixteen rounds.
constexpr uint8_t kFinalPermutation[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                           38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                           36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                           34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
// Permutes the 32 S-box output bits. It is folded into kSp, so no round makes a separate pass over
// it.
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Selects 56 of the 64 key bits. Positions 8, 16, ..., 64 never appear, so the lowest bit of each
// key byte is dropped. The result splits into the two 28-bit halves C and D.
constexpr uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                              35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                              46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// Picks 48 of the 56 rotated C and D bits as one round key.
constexpr uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// Left rotation applied to each 28-bit half per round. The shifts sum to 28, so both halves are
// back at their start after round 16.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// S-boxes in their printed form: row = outer bits, column = inner four bits.
constexpr uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Builds the result from its most significant end. Output bit i takes input bit table[i], counted
// from 1 at the top of an inBits-wide value. Example: with inBits 64, entry 58 reads (in >> 6) &
// 1.
constexpr uint64_t Permute(uint64_t in, int inBits, const uint8_t* table, int n) {
  uint64_t out = 0;
  for (int i = 0; i < n; ++i) out = (out << 1) | ((in >> (inBits - table[i])) & 1);
  return out;
}

// S-box j with the P permutation applied to its output, indexed by the 6 input bits.
using TSpTable = std::array<std::array<uint32_t, 64>, 8>;
// Each entry merges an S-box lookup with P, so a round is eight lookups ORed together. The row
// comes from the outer bits (5 and 0) of the 6-bit input, the column from bits 4..1: x = 0b100001
// gives row 3, column 0. The 4-bit output is placed where S-box j sits in the 32-bit word (bits
// 31..28 for j = 0) before P moves it.
constexpr TSpTable MakeSpTable() {
  TSpTable sp{};
  for (int j = 0; j < 8; ++j) {
    for (int x = 0; x < 64; ++x) {
      const int row = ((x >> 4) & 2) | (x & 1);
      const int column = (x >> 1) & 15;
      const uint32_t s = uint32_t(kSBoxes[j][row * 16 + column]) << (28 - 4 * j);
      sp[j][x] = uint32_t(Permute(s, 32, kP, 32));
    }
  }
  return sp;
}
constexpr TSpTable kSp = MakeSpTable();

// Sixteen 48-bit round keys, each as eight 6-bit groups that meet the S-box inputs.
struct TKeySchedule {
  // Indexed round first: groups[round][j] is XORed with S-box j's input in that round.
  uint8_t groups[16][8];
  // Clears the round keys through a volatile pointer, so the stores are kept even though the
  // object is about to end.
  ~TKeySchedule() {
    volatile uint8_t* p = &groups[0][0];
    for (size_t i = 0; i < sizeof groups; ++i) p[i] = 0;
  }
};

void BuildKeySchedule(const QByteArray& keyText, TKeySchedule& schedule) {
  unsigned char key[8] = {};
  // Key text beyond 8 bytes is ignored; a shorter text leaves the rest of the key zero.
  for (int i = 0; i < 8 && i < keyText.size(); ++i) key[i] = static_cast<unsigned char>(keyText[i]);
  const uint64_t cd = Permute(qFromBigEndian<uint64_t>(key), 64, kPc1, 56);
  // C is the upper 28 bits of the PC-1 result, D the lower 28.
  uint32_t c = uint32_t(cd >> 28), d = uint32_t(cd & 0x0fffffff);
  for (int round = 0; round < 16; ++round) {
    const int s = kShifts[round];
    // Rotation within 28 bits by 1 or 2. The mask clears bits pushed past bit 27.
    c = ((c << s) | (c >> (28 - s))) & 0x0fffffff;
    d = ((d << s) | (d >> (28 - s))) & 0x0fffffff;
    const uint64_t k = Permute(uint64_t(c) << 28 | d, 56, kPc2, 48);
    // Splits the 48-bit round key into eight 6-bit groups, highest first: group 0 is bits 47..42.
    for (int j = 0; j < 8; ++j) schedule.groups[round][j] = uint8_t((k >> (42 - 6 * j)) & 63);
  }
  // Clears the local key copy through volatile, for the same reason as the schedule destructor.
  volatile unsigned char* wipe = key;
  for (int i = 0; i < 8; ++i) wipe[i] = 0;
}

uint32_t Feistel(uint32_t r, const uint8_t* key) {
  // The expansion E takes overlapping 6-bit windows of R with wrap-around; on the
  // 34-bit value r32 r1..r32 r1 window j starts at bit 4j.
  const uint64_t wide = (uint64_t(r & 1) << 33) | (uint64_t(r) << 1) | (r >> 31);
  uint32_t f = 0;
  // Shifting by 28 - 4j and masking 63 takes window j (j = 7 is the lowest six bits). The window
  // is XORed with its round-key group and looked up in the merged S/P table.
  for (int j = 0; j < 8; ++j) f |= kSp[j][((wide >> (28 - 4 * j)) & 63) ^ key[j]];
  return f;
}

void CryptBlock(const TKeySchedule& schedule, bool decrypt, const char* in, char* out) {
  // The bytes are read big-endian, so the first byte supplies the most significant bits, matching
  // the FIPS bit numbering.
  const uint64_t block = Permute(qFromBigEndian<uint64_t>(in), 64, kInitialPermutation, 64);
  uint32_t l = uint32_t(block >> 32), r = uint32_t(block);
  for (int round = 0; round < 16; ++round) {
    // Decryption is the same network with the round keys reversed: round 0 uses key 15.
    const uint32_t next = l ^ Feistel(r, schedule.groups[decrypt ? 15 - round : round]);
    l = r;
    r = next;
  }
  // The halves are not swapped after the last round.
  qToBigEndian<uint64_t>(Permute(uint64_t(r) << 32 | l, 64, kFinalPermutation, 64), out);
}

// Only whole 8-byte blocks within length are processed. Both callers pass a multiple of 8, so
// every byte of the result is written.
QByteArray CryptBlocks(const QByteArray& data, qsizetype length, const QByteArray& key, bool decrypt) {
  TKeySchedule schedule;
  BuildKeySchedule(key, schedule);
  QByteArray result(length, Qt::Uninitialized);
  for (qsizetype i = 0; i + 8 <= length; i += 8)
    CryptBlock(schedule, decrypt, data.constData() + i, result.data() + i);
  return result;
}

// Returns -1 for a non-hex character so that the caller can reject it.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

QByteArray DesEncrypt(const QByteArray& data, const QByteArray& key) {
  // DesDecrypt strips trailing zeros, so a trailing zero byte could not be told from fill; such
  // data is refused.
  if (!data.isEmpty() && data.back() == '\0')
    throw Exception(QStringLiteral("Error: the last char is NULL char."));
  QByteArray padded = data;
  // Zero fill up to the next multiple of 8: 13 bytes get 3 zeros, giving 16.
  if (padded.size() % 8 != 0) padded.append(8 - padded.size() % 8, '\0');
  return CryptBlocks(padded, padded.size(), key, false);
}

QByteArray DesDecrypt(const QByteArray& data, const QByteArray& key) {
  // Bytes after the last whole block are dropped: 20 input bytes decrypt as 16.
  QByteArray plain = CryptBlocks(data, data.size() / 8 * 8, key, true);
  qsizetype end = plain.size();
  while (end > 0 && plain[end - 1] == '\0') --end;
  plain.truncate(end);
  return plain;
}

QByteArray DesEncryptHex(const QByteArray& data, const QByteArray& key) {
  return DesEncrypt(data, key).toHex();
}

QByteArray DesDecryptHex(const QByteArray& hex, const QByteArray& key) {
  // Halving rounds down, so with odd-length text the last digit is never read.
  QByteArray bytes(hex.size() / 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) throw Exception(QStringLiteral("Error: not a Hex RawByteString"));
    // The first digit gives the high four bits: "4a" gives 0x4a.
    bytes[i] = char(high << 4 | low);
  }
  return DesDecrypt(bytes, key);
}

}  // namespace lumora
