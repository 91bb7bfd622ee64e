/*
 * Tests Pack6, which turns each three bytes into four printable characters with codes 58 to 121
 * and a partial last group into a shorter tail, and Unpack6, its inverse, including the cap on
 * packed length and how unpacking treats characters below the packed range.
 */
#include "common/crypto/pack6.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace lumora {
namespace {

struct PackCase {
  const char* name;
  QByteArray bytes;
  QByteArray packed;
};

TEST(Pack6, KnownVectors) {
  const PackCase cases[] = {
      {"empty", QByteArray(), QByteArray()},
      {"three zero bytes", QByteArray(3, '\0'), "::::"},
      {"one byte 255", QByteArray(1, '\xff'), "yj"},
      {"whole group", "Man", "MP?h"},
      {"two-byte tail", "Ma", "MP>"},
      {"one-byte tail", "M", "MJ"},
      {"three 255 bytes", QByteArray(3, '\xff'), "yyyy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Pack6(c.bytes), c.packed);
    EXPECT_EQ(Unpack6(c.packed), c.bytes);
  }
}

TEST(Pack6, RoundTripsEveryLength) {
  auto* random = QRandomGenerator::global();
  for (int length = 0; length < 64; ++length) {
    QByteArray bytes(length, '\0');
    for (auto& b : bytes) b = static_cast<char>(random->bounded(256));
    SCOPED_TRACE(length);
    const QByteArray packed = Pack6(bytes);
    // Whole groups give four characters each and a tail of n bytes gives n + 1: 5 bytes give 4 + 3
    // = 7.
    EXPECT_EQ(packed.size(), length / 3 * 4 + (length % 3 ? length % 3 + 1 : 0));
    for (const char ch : packed) {
      EXPECT_GE(static_cast<unsigned char>(ch), 58u);
      EXPECT_LE(static_cast<unsigned char>(ch), 121u);
    }
    EXPECT_EQ(Unpack6(packed), bytes);
  }
}

TEST(Pack6, StopsAtTenThousandCharacters) {
  // 7500 bytes are 2500 groups of four characters, exactly the 10000 the cap allows; longer input
  // is cut at the same point, so it unpacks to the first 7500 bytes.
  const QByteArray exact(7500, 'x');  // 2500 groups: exactly the cap
  EXPECT_EQ(Pack6(exact).size(), kPack6MaxChars);
  const QByteArray longer(9000, 'x');
  const QByteArray packed = Pack6(longer);
  EXPECT_EQ(packed.size(), kPack6MaxChars);
  EXPECT_EQ(Unpack6(packed), exact);
}

struct UnpackCase {
  const char* name;
  QByteArray text;
  QByteArray bytes;
};

TEST(Unpack6, LowCharactersAreCopiedAndRestartTheGroup) {
  // A character below the packed range is copied as it is and ends the current group, which is
  // decoded like a tail: in "MP1?h" the pair MP still gives M, while a lone ":" gives nothing.
  const UnpackCase cases[] = {
      {"digits only", "2024", "2024"},
      {"digit before a group", "5yj", "5\xff"},
      // Without the restart the ":" would pair with "y" and give another byte.
      {"unfinished group dropped", ":5yj", "5\xff"},
      {"punctuation between groups", "MP?h-MP?h", "Man-Man"},
      {"digit inside a group", "MP1?h", "M1\x16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray out = Unpack6(c.text);
    EXPECT_EQ(out, c.bytes);
    // Unpacking never yields more bytes than it read characters.
    EXPECT_LE(out.size(), c.text.size());
  }
}

}  // namespace
}  // namespace lumora
