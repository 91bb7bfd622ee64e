/*
 * Tests the DES helpers: raw and hexadecimal encryption and decryption against known answers,
 * output rounded up to whole eight-byte blocks, how the key is cut or zero-filled to eight bytes,
 * round trips of random data, refusal of text ending in a zero byte, tolerance of bytes after the
 * last whole block, rejection of non-hex digits, and parallel calls with different keys. Errors
 * arrive as Exception, and MessageOf turns one into its message so tests compare it as text.
 */
#include "common/crypto/des.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <thread>
#include <vector>

#include "common/base/exception.h"

namespace lumora {
namespace {

// Decryption cannot tell fill from data, so a known plaintext ending in zero bytes is compared
// without them.
QByteArray WithoutTrailingZeros(QByteArray bytes) {
  while (!bytes.isEmpty() && bytes.back() == '\0') bytes.chop(1);
  return bytes;
}

QString MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  // A call that returns normally gives this marker, so an expected error message still fails.
  return QStringLiteral("<no exception>");
}

struct TKnownAnswer {
  const char* name;
  QByteArray key, plain, cipher;  // hexadecimal
};

// FIPS 46 worked example and rows of the NIST SP 800-17 known-answer tables. A block
// that ends in zero bytes is the zero-filled form of the shorter text before them.
TEST(Des, KnownAnswers) {
  const TKnownAnswer cases[] = {
      {"classic example", "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"variable plaintext 1", "0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
      {"variable plaintext 2", "0101010101010101", "4000000000000000", "DD7F121CA5015619"},
      {"variable plaintext 3", "0101010101010101", "2000000000000000", "2E8653104F3834EA"},
      {"variable key 1", "8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
      {"variable key 2", "4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
      {"variable key 3", "2001010101010101", "0000000000000000", "7AD16FFB79C45926"},
      {"substitution table 1", "7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
      {"substitution table 2", "0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
      {"substitution table 3", "07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray key = QByteArray::fromHex(c.key);
    const QByteArray text = WithoutTrailingZeros(QByteArray::fromHex(c.plain));
    const QByteArray cipher = QByteArray::fromHex(c.cipher);
    EXPECT_EQ(DesDecrypt(cipher, key), text);
    // An all-zero plaintext strips to empty, and encrypting empty yields no blocks, so for those
    // rows only decryption can be checked.
    if (!text.isEmpty()) {
      EXPECT_EQ(DesEncrypt(text, key), cipher);
      // The hexadecimal output is lower case, while decryption accepts either case, as the two
      // lines below check.
      EXPECT_EQ(DesEncryptHex(text, key), c.cipher.toLower());
    }
    EXPECT_EQ(DesDecryptHex(c.cipher, key), text);
    EXPECT_EQ(DesDecryptHex(c.cipher.toLower(), key), text);
  }
}

TEST(Des, OutputIsDataLengthRoundedUpToWholeBlocks) {
  const QByteArray key("lumora12");
  const struct {
    const char* name;
    int length;
    int expected;
  } cases[] = {{"empty", 0, 0},
               {"one byte", 1, 8},
               {"one block", 8, 8},
               {"nine bytes", 9, 16},
               {"two blocks", 16, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray data(c.length, 'x');
    const QByteArray cipher = DesEncrypt(data, key);
    // Data is zero-filled to the next multiple of eight: nine bytes take two blocks, 16 bytes;
    // empty input stays empty.
    EXPECT_EQ(cipher.size(), c.expected);
    EXPECT_EQ(DesEncryptHex(data, key).size(), 2 * c.expected);
    EXPECT_EQ(DesDecrypt(cipher, key), data);
  }
}

TEST(Des, KeyIsFirstEightBytesZeroFilled) {
  const QByteArray data("protected value");
  // Only the first eight key bytes are used, a shorter key is filled with zero bytes, and an empty
  // key acts as eight zeros.
  EXPECT_EQ(DesEncrypt(data, "abcdefghijklmno"), DesEncrypt(data, "abcdefgh"));
  EXPECT_EQ(DesEncrypt(data, "abcde"), DesEncrypt(data, QByteArray("abcde\0\0\0", 8)));
  EXPECT_EQ(DesEncrypt(data, ""), DesEncrypt(data, QByteArray(8, '\0')));
  EXPECT_NE(DesEncrypt(data, "abcdefgh"), DesEncrypt(data, "abcdefgj"));
  // Only the low bit of each key byte is a parity bit.
  EXPECT_EQ(DesEncrypt(data, "abcdefgh"), DesEncrypt(data, "`bbdeffh"));
}

TEST(Des, RoundTripsAnyTextNotEndingInZero) {
  QRandomGenerator random(46);
  for (int length = 1; length <= 40; ++length) {
    QByteArray data(length, Qt::Uninitialized);
    for (char& c : data) c = char(random.bounded(256));
    // A last zero byte would be refused by encryption and could not be told from fill on
    // decryption.
    if (data.back() == '\0') data.back() = '\x01';
    // A decimal number as key, so keys of differing lengths are tried.
    const QByteArray key = QByteArray::number(random.generate());
    SCOPED_TRACE(length);
    EXPECT_EQ(DesDecrypt(DesEncrypt(data, key), key), data);
    EXPECT_EQ(DesDecryptHex(DesEncryptHex(data, key), key), data);
  }
}

TEST(Des, ZeroBytesAtTheEndAreRefusedOrDropped) {
  const QByteArray key("key");
  EXPECT_EQ(MessageOf([&] { DesEncrypt(QByteArray("abc\0", 4), key); }),
            "Error: the last char is NULL char.");
  EXPECT_EQ(MessageOf([&] { DesEncryptHex(QByteArray(1, '\0'), key); }),
            "Error: the last char is NULL char.");
  // Zero bytes inside the text survive; the ones that fill the last block do not.
  const QByteArray inner("a\0b", 3);
  EXPECT_EQ(DesDecrypt(DesEncrypt(inner, key), key), inner);
}

TEST(Des, DecryptIgnoresBytesAfterTheLastWholeBlock) {
  const QByteArray key("key");
  // Eleven bytes fill two blocks, 16 bytes of cipher.
  const QByteArray cipher = DesEncrypt("12345678abc", key);
  EXPECT_EQ(DesDecrypt(cipher + "xyz", key), "12345678abc");
  // Twelve bytes hold one whole block and part of the second; only the whole block is decrypted,
  // giving the first eight characters.
  EXPECT_EQ(DesDecrypt(cipher.left(12), key), "12345678");
  // Five bytes are less than one block, so nothing is decrypted.
  EXPECT_EQ(DesDecrypt("short", key), "");
  // An odd last character of the hexadecimal text is ignored, whatever it is.
  EXPECT_EQ(DesDecryptHex(cipher.toHex() + "g", key), "12345678abc");
}

TEST(Des, DecryptHexRefusesNonHexDigits) {
  const struct {
    const char* name;
    QByteArray hex;
  } cases[] = {{"g in first place", "g0"},
               {"g in second place", "0g"},
               {"blank", "85e8 3540f0ab405a"},
               {"sign", "-1"},
               {"zero byte", QByteArray("a\0", 2)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A non-hex character anywhere, in either place of a pair, throws with this message.
    EXPECT_EQ(MessageOf([&] { DesDecryptHex(c.hex, "key"); }), "Error: not a Hex RawByteString");
  }
}

// Each call keeps its own key schedule: threads with different keys must not disturb
// each other.
TEST(Des, ConcurrentCallsWithDifferentKeys) {
  const QByteArray data("concurrent text 1234567890");
  constexpr int kThreads = 4;
  QByteArray keys[kThreads], expected[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    keys[t] = "key" + QByteArray::number(t);
    expected[t] = DesEncrypt(data, keys[t]);
  }
  // Each thread counts into its own slot, so no counter is shared while the threads run.
  int failures[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3000; ++i) {
        if (DesEncrypt(data, keys[t]) != expected[t] || DesDecrypt(expected[t], keys[t]) != data)
          ++failures[t];
      }
    });
  }
  // Joining before reading failures makes each thread's counts visible to the main thread.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace lumora
