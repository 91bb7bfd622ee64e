/*
 * Computes MD5 digests. Md5Init sets the standard starting state. Md5Update collects bytes in a
 * 64-byte buffer and hands whole blocks to Transform, taking them straight from the caller's
 * memory where it can. Md5Final appends the padding and the bit length, writes the state
 * little-endian as the digest and wipes the context. The three calls must run in that order on one
 * context, and the context needs Md5Init again after Md5Final. The QByteArray and QString helpers
 * run all three in one call and return raw bytes or hexadecimal text.
 */
#include "common/crypto/md5.h"

#include <QtEndian>
#include <cstring>

namespace lumora {

namespace {

// Used with shifts from 4 to 23 here; a shift of 0 would shift by 32.
inline uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// The four round functions in forms that need fewest operations. G adds instead of ORs:
// the two terms never share a bit, and the addition lets the compiler fold it into the sum.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// The third round function: the parity of the three words.
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
// The fourth round function.
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// Adds message word x, constant t and the round function to a, rotates by s and adds b. The steps
// pass the registers in rotated order, so each register is updated once in every four steps.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  a += (x) + (t) + f(b, c, d);           \
  a = Rotl(a, s) + (b);

// G(b,c,d) = (b & d) | (c & ~d)
#define MD5_STEP_G(a, b, c, d, x, t, s)        \
  a += (x) + (t) + ((c) & ~(d)) + ((b) & (d)); \
  a = Rotl(a, s) + (b);

// Processes whole 64-byte blocks straight from the caller's memory.
void Transform(uint32_t state[4], const unsigned char* data, size_t blocks) {
  // The registers stay in locals across all blocks and are stored back once after the loop.
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  while (blocks-- > 0) {
    uint32_t x[16];
    // Message words are read little-endian whatever the host byte order, as RFC 1321 requires.
    for (int i = 0; i < 16; ++i) x[i] = qFromLittleEndian<uint32_t>(data + 4 * i);
    // Saved so that they can be added back after the 64 steps.
    const uint32_t aa = a, bb = b, cc = c, dd = d;

    // Round 1 takes message words in order 0..15 with shifts 7, 12, 17 and 22.
    MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7)
    MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17)
    MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22)
    MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7)
    MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17)
    MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22)
    MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7)
    MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17)
    MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22)
    MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7)
    MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17)
    MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22)

    MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562, 5)
    MD5_STEP_G(d, a, b, c, x[6], 0xc040b340, 9)
    MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51, 14)
    MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20)
    MD5_STEP_G(a, b, c, d, x[5], 0xd62f105d, 5)
    MD5_STEP_G(d, a, b, c, x[10], 0x02441453, 9)
    MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14)
    MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20)
    MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5)
    MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6, 9)
    MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14)
    MD5_STEP_G(b, c, d, a, x[8], 0x455a14ed, 20)
    MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5)
    MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9)
    MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9, 14)
    MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20)

    MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4)
    MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16)
    MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23)
    MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4)
    MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16)
    MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23)
    MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4)
    MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16)
    MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23)
    MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4)
    MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16)
    MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23)

    MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6)
    MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15)
    MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21)
    MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6)
    MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15)
    MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21)
    MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6)
    MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15)
    MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21)
    MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6)
    MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15)
    MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21)

    a += aa;
    b += bb;
    c += cc;
    d += dd;
    // Moves on to the next 64-byte block of the caller's data.
    data += 64;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef MD5_F
#undef MD5_H
#undef MD5_I
#undef MD5_STEP
#undef MD5_STEP_G

// A plain memset before the object goes out of use may be dropped by the optimiser.
void Wipe(void* p, size_t n) {
  // Each store goes through the volatile pointer and so cannot be removed.
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(p);
  while (n-- > 0) *bytes++ = 0;
}

QByteArray ToHex(const unsigned char* bytes, int n, bool upper) {
  // Two digit sets side by side; upper selects the second set at offset 16.
  static const char kDigits[] = "0123456789abcdef0123456789ABCDEF";
  const char* digits = upper ? kDigits + 16 : kDigits;
  QByteArray hex(2 * n, Qt::Uninitialized);
  char* out = hex.data();
  for (int i = 0; i < n; ++i) {
    *out++ = digits[bytes[i] >> 4];
    *out++ = digits[bytes[i] & 15];
  }
  return hex;
}

// Runs Init, Update and Final on a local context; Final wipes it.
void Digest(const void* data, size_t n, unsigned char out[16]) {
  TMd5Context context;
  Md5Init(context);
  Md5Update(context, data, n);
  Md5Final(context, out);
}

}  // namespace

void Md5Init(TMd5Context& context) {
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
  // count holds the message length in bits as a 64-bit number split into two words.
  context.count[0] = 0;
  context.count[1] = 0;
}

void Md5Update(TMd5Context& context, const void* data, size_t n) {
  if (n == 0) return;
  const unsigned char* input = static_cast<const unsigned char*>(data);
  // Bytes left in the buffer by earlier calls, taken as the bit count / 8 modulo 64: after 70
  // bytes the count is 560 bits, so used is 6.
  size_t used = (context.count[0] >> 3) & 63;

  // A 64-bit addition, so a carry out of the low word reaches the high word. n << 3 turns bytes
  // into bits.
  const uint64_t bits = (uint64_t(context.count[1]) << 32 | context.count[0]) + (uint64_t(n) << 3);
  context.count[0] = uint32_t(bits);
  context.count[1] = uint32_t(bits >> 32);

  if (used > 0) {
    const size_t take = 64 - used;
    // Too few bytes to complete the buffer: they are stored until more input arrives.
    if (n < take) {
      std::memcpy(context.buffer + used, input, n);
      return;
    }
    std::memcpy(context.buffer + used, input, take);
    // The completed buffer is hashed before any of the caller's later bytes, which keeps the block
    // order.
    Transform(context.state, context.buffer, 1);
    input += take;
    n -= take;
  }
  if (n >= 64) {
    // Whole blocks are hashed in place: n = 200 hashes 3 blocks (192 bytes) and leaves 8.
    Transform(context.state, input, n / 64);
    input += n & ~size_t(63);
    n &= 63;
  }
  // The remainder goes to the start of the buffer; used equals n at the next call.
  if (n > 0) std::memcpy(context.buffer, input, n);
}

void Md5Final(TMd5Context& context, unsigned char out[16]) {
  // The length is captured first because the padding calls below add to count.
  unsigned char length[8];
  qToLittleEndian<uint32_t>(context.count[0], length);
  qToLittleEndian<uint32_t>(context.count[1], length + 4);

  // Pad with 0x80 and zeros up to 56 bytes modulo 64, then the bit length.
  static const unsigned char kPadding[64] = {0x80};
  const size_t used = (context.count[0] >> 3) & 63;
  // The padding makes used + pad equal 56 modulo 64. used = 10 takes 46 bytes. used = 60 takes 60
  // bytes, reaching 120 = 56 + 64, which spills into an extra block.
  Md5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
  // The 8 length bytes complete the last block, so the buffer is empty afterwards.
  Md5Update(context, length, 8);

  // The digest is the four state words, each written little-endian.
  for (int i = 0; i < 4; ++i) qToLittleEndian<uint32_t>(context.state[i], out + 4 * i);
  Wipe(&context, sizeof context);
}

QByteArray Md5Raw(const QByteArray& bytes) {
  QByteArray digest(16, Qt::Uninitialized);
  Digest(bytes.constData(), size_t(bytes.size()), reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

QByteArray Md5Hex(const QByteArray& bytes, bool upper) {
  unsigned char digest[16];
  Digest(bytes.constData(), size_t(bytes.size()), digest);
  return ToHex(digest, 16, upper);
}

QByteArray Md5HexWide(const QString& text, bool upper) {
  unsigned char digest[16];
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  // On a little-endian host QString's UTF-16 storage is already UTF-16LE, so it is hashed in place
  // as size() * 2 bytes.
  Digest(text.utf16(), size_t(text.size()) * 2, digest);
#else
  QByteArray bytes(text.size() * 2, Qt::Uninitialized);
  // On a big-endian host each code unit is first byte-swapped into a buffer.
  qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
  Digest(bytes.constData(), size_t(bytes.size()), digest);
#endif
  return ToHex(digest, 16, upper);
}

}  // namespace lumora
