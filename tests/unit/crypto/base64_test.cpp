/*
 * Checks Base64Encode and Base64Decode against known vectors, against Qt's toBase64 for random
 * data of every length up to 100, and on odd or truncated text, where decoding keeps only what
 * whole groups and fill characters agree on.
 */
#include "common/crypto/base64.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace lumora {
namespace {

TEST(Base64, Rfc4648Vectors) {
  const struct {
    QByteArray bytes, text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.constData());
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.bytes);
  }
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
  // A fixed seed makes a failing length reproducible.
  QRandomGenerator random(4648);
  for (int length = 0; length <= 100; ++length) {
    QByteArray bytes(length, Qt::Uninitialized);
    for (char& c : bytes) c = char(random.bounded(256));
    SCOPED_TRACE(length);
    const QByteArray text = Base64Encode(bytes);
    // Every started group of three bytes becomes four characters: length 4 gives (4 + 2) / 3 * 4 =
    // 8.
    EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
    EXPECT_EQ(text, bytes.toBase64());
    EXPECT_EQ(Base64Decode(text), bytes);
  }
}

// One trailing zero character is dropped, a last group shorter than four characters yields
// nothing, fill in the third place ends a group early, and each fill after a whole group takes one
// byte back off it: "Zm9v==" decodes "foo" and keeps only "f".
TEST(Base64, DecodeOfOddOrTruncatedText) {
  const struct {
    const char* name;
    QByteArray text;
    QByteArray bytes;
  } cases[] = {
      {"trailing zero character", QByteArray("Zm8=\0", 5), "fo"},
      {"only one zero character is dropped", QByteArray("Zm8=\0\0", 6), "f"},
      {"characters after the last group", "Zm9vYm", "foo"},
      {"single character", "Z", ""},
      {"three characters with fill", "Zg=", ""},
      {"fill in third place ends the group", "Zg=AZm9v", QByteArray("ffoo")},
      // Fill that contradicts the groups: the result is what both agree on.
      {"fill inside the text", "Zg==Zm9v", "ffoo"},
      {"one fill after a whole group", "Zm9v=", "fo"},
      {"two fill after a whole group", "Zm9v==", "f"},
      {"fill only", "=", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Base64Decode(c.text), c.bytes);
  }
}

}  // namespace
}  // namespace lumora
