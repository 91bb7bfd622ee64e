/*
 * Tests the MD5 helpers against known digests, against OpenSSL for every length up to 300 bytes
 * and for a large input, and when fed in chunks through Md5Init, Md5Update and Md5Final in that
 * order. It also checks that finishing wipes the context and that wide text is hashed as its
 * UTF-16 little-endian bytes rather than as UTF-8.
 */
#include "common/crypto/md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QRandomGenerator>
#include <cstring>

namespace lumora {
namespace {

// EXPECT_EQ rather than ASSERT_EQ, since ASSERT cannot be used in a function that returns a value.
QByteArray OpenSslMd5(const QByteArray& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_md5(), nullptr), 1);
  return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

// Feeds the message in pieces of chunk bytes with a shorter last piece: 10 bytes with chunk 3 go
// in as 3, 3, 3 and 1.
QByteArray Incremental(const QByteArray& bytes, qsizetype chunk) {
  TMd5Context context;
  Md5Init(context);
  for (qsizetype i = 0; i < bytes.size(); i += chunk)
    Md5Update(context, bytes.constData() + i, size_t(std::min(chunk, bytes.size() - i)));
  unsigned char digest[16];
  Md5Final(context, digest);
  return QByteArray(reinterpret_cast<const char*>(digest), 16);
}

struct TDigestCase {
  const char* name;
  QByteArray message;
  QByteArray hex;
};

TEST(Md5, Rfc1321TestSuite) {
  const TDigestCase cases[] = {
      {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"eight times 1234567890",
       "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Md5Hex(c.message), c.hex);
    // The second argument asks for upper-case hexadecimal.
    EXPECT_EQ(Md5Hex(c.message, true), c.hex.toUpper());
    EXPECT_EQ(Md5Raw(c.message), QByteArray::fromHex(c.hex));
  }
}

// Every length around the padding boundaries (55/56/64 bytes) and several feeding patterns
// that exercise the partial-block buffer, checked against OpenSSL.
TEST(Md5, MatchesReferenceForAllLengthsAndChunkings) {
  QRandomGenerator random(1321);
  for (int length = 0; length <= 300; ++length) {
    QByteArray message(length, Qt::Uninitialized);
    for (char& c : message) c = char(random.bounded(256));
    const QByteArray expected = OpenSslMd5(message);
    SCOPED_TRACE(length);
    ASSERT_EQ(Md5Raw(message), expected);
    // Chunks of 55, 63, 64 and 65 bytes straddle the 64-byte block, so the buffered partial block
    // is split and refilled at many offsets.
    for (qsizetype chunk : {1, 3, 55, 63, 64, 65, 130}) {
      SCOPED_TRACE(chunk);
      ASSERT_EQ(Incremental(message, chunk), expected);
    }
  }
}

TEST(Md5, LargeInputInOneCallMatchesReference) {
  // The 17 bytes past a whole number of megabytes leave a partial last block.
  QByteArray message(3 * 1024 * 1024 + 17, Qt::Uninitialized);
  QRandomGenerator random(7);
  for (char& c : message) c = char(random.bounded(256));
  EXPECT_EQ(Md5Raw(message), OpenSslMd5(message));
  EXPECT_EQ(Incremental(message, 1000), OpenSslMd5(message));
}

TEST(Md5, FinalWipesTheContext) {
  TMd5Context context;
  Md5Init(context);
  Md5Update(context, "secret password", 15);
  unsigned char digest[16];
  Md5Final(context, digest);
  TMd5Context zero;
  std::memset(&zero, 0, sizeof zero);
  // The whole context must be zero afterwards, not just its buffer, so nothing of the input stays
  // in it; the digest is still right.
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(digest), 16), Md5Raw("secret password"));
}

TEST(Md5, WideTextIsHashedAsUtf16LittleEndian) {
  struct TWideCase {
    const char* name;
    QString text;
    QByteArray hex;  // MD5 of the UTF-16LE bytes, computed independently
  };
  const TWideCase cases[] = {
      {"empty", QString(), "d41d8cd98f00b204e9800998ecf8427e"},
      {"ascii", QStringLiteral("abc"), "ce1473cf80c6b3fda8e3dfc006adc315"},
      {"chinese", QStringLiteral("中文"), "73c6c8cd2f94355ef015e5265d5e65b1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Md5HexWide(c.text), c.hex);
    EXPECT_EQ(Md5HexWide(c.text, true), c.hex.toUpper());
  }
  const QString text = QStringLiteral("密码abc");
  // The bytes are written out by hand so the expectation does not rest on a conversion under test;
  // the UTF-8 comparison below shows the encoding changes the digest.
  const QByteArray le = QByteArray::fromHex("c65b0178610062006300");
  EXPECT_EQ(Md5HexWide(text), Md5Hex(le));
  EXPECT_NE(Md5HexWide(text), Md5Hex(text.toUtf8()));
}

}  // namespace
}  // namespace lumora
