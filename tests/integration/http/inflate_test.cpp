/*
 * Tests TInflater, which decodes gzip or deflate reply bodies as they are fed in pieces and passes
 * the decoded bytes to a sink callback. TInflater::Inflate decodes a whole buffer in one call.
 * Test input is produced by Compress in gzip, zlib or raw framing. The cases cover piece sizes
 * from one byte up to the whole input, a very highly compressed input, bytes after the end of the
 * stream, damaged or mismatched input that must raise TGzipException, empty input, and a sink that
 * throws.
 */
#include "common/http/inflate.h"

#include <gtest/gtest.h>

#include "common/http/exceptions.h"
#include "testcompress.h"

namespace lumora {
namespace {

using test::Compress;
using test::TFraming;

// Feeds the input in pieces of the given size, as a reply arrives from the network.
QByteArray InflateInPieces(const QByteArray& input, TCompression kind, qsizetype piece) {
  QByteArray out;
  TInflater inflater(kind, [&out](const char* data, qsizetype size) { out.append(data, size); });
  // The last piece may be shorter than the others. std::min keeps it inside the input: 2500 bytes
  // in pieces of 1024 are fed as 1024, 1024 and 452.
  for (qsizetype at = 0; at < input.size(); at += piece) {
    inflater.Feed(input.constData() + at, std::min(piece, input.size() - at));
  }
  // Finish is called once, after every piece has been fed.
  inflater.Finish();
  return out;
}

// Gzip mode must also accept a zlib stream (the second case), and Deflate mode expects zlib
// framing. Each framing is fed one byte at a time, 1024 bytes at a time and all at once, and must
// decode to the same text.
TEST(Inflate, DecodesEachAcceptedFramingWhateverThePieceSize) {
  // Large enough that one input piece expands to many output pieces.
  const QByteArray plain = test::SampleText(300 * 1024);
  struct Case {
    const char* name;
    TFraming framing;
    TCompression kind;
  } cases[] = {
      {"gzip reply", TFraming::Gzip, TCompression::Gzip},
      {"gzip header carrying a zlib stream", TFraming::Zlib, TCompression::Gzip},
      {"deflate reply (zlib stream)", TFraming::Zlib, TCompression::Deflate},
  };
  for (const Case& c : cases) {
    const QByteArray packed = Compress(plain, c.framing);
    for (const qsizetype piece : {qsizetype(1), qsizetype(1024), packed.size()}) {
      SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << piece);
      EXPECT_EQ(InflateInPieces(packed, c.kind, piece), plain);
    }
  }
}

TEST(Inflate, HighlyCompressedInputDrainsCompletely) {
  // 4 MiB of zeros packs into a few KiB: a single piece must yield every output byte.
  const QByteArray zeros(4 * 1024 * 1024, '\0');
  EXPECT_EQ(TInflater::Inflate(Compress(zeros, TFraming::Gzip, 9), TCompression::Gzip), zeros);
}

// Both trailers are dropped: text that is not gzip, and a complete second gzip member. Only the
// first member's bytes reach the sink, and the inflater reports that it has finished.
TEST(Inflate, IgnoresBytesAfterTheEndOfTheStream) {
  const QByteArray first = "the reply";
  const QByteArray packed = Compress(first, TFraming::Gzip);
  for (const QByteArray& trailer :
       {QByteArray("garbage that is no gzip"), Compress("second member", TFraming::Gzip)}) {
    QByteArray out;
    TInflater inflater(TCompression::Gzip, [&out](const char* d, qsizetype n) { out.append(d, n); });
    const QByteArray input = packed + trailer;
    inflater.Feed(input.constData(), input.size());
    inflater.Feed(trailer.constData(), trailer.size());  // a later piece is ignored as well
    inflater.Finish();
    EXPECT_TRUE(inflater.Finished());
    EXPECT_EQ(out, first);
  }
}

// The damaged input has two adjacent bytes in the middle flipped. Every bad case must throw a
// TGzipException with the same message, including gzip framing given as Deflate and raw deflate
// without zlib framing.
TEST(Inflate, RejectsBadInputWithTheGzipMessage) {
  const QByteArray packed = Compress(test::SampleText(10000), TFraming::Gzip);
  QByteArray corrupt = packed;
  corrupt[packed.size() / 2] = char(corrupt[packed.size() / 2] ^ 0x55);
  corrupt[packed.size() / 2 + 1] = char(corrupt[packed.size() / 2 + 1] ^ 0xAA);
  struct Case {
    const char* name;
    QByteArray input;
    TCompression kind;
  } cases[] = {
      {"not compressed at all", "plain text, not gzip", TCompression::Gzip},
      {"damaged in the middle", corrupt, TCompression::Gzip},
      {"cut short", packed.left(packed.size() - 20), TCompression::Gzip},
      {"header only", packed.left(10), TCompression::Gzip},
      {"gzip framing sent as deflate", packed, TCompression::Deflate},
      {"raw deflate without zlib framing", Compress("abc", TFraming::Raw), TCompression::Deflate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      TInflater::Inflate(c.input, c.kind);
      ADD_FAILURE() << "no exception";
    } catch (const TGzipException& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("invalid gzip stream."));
      EXPECT_STREQ(e.ClassName(), "TGzipException");
    }
  }
}

// An empty input decodes to an empty result and does not throw.
TEST(Inflate, NothingFedIsAnEmptyReply) {
  EXPECT_EQ(TInflater::Inflate(QByteArray(), TCompression::Gzip), QByteArray());
}

// The sink throws once it has seen more than 20000 bytes. The exception passes out of Feed
// unchanged, and a total below 100000 shows that decoding stopped before all the output was
// produced.
TEST(Inflate, AnExceptionFromTheSinkStopsDecoding) {
  const QByteArray packed = Compress(QByteArray(100000, 'x'), TFraming::Gzip);
  qsizetype seen = 0;
  TInflater inflater(TCompression::Gzip, [&seen](const char*, qsizetype n) {
    seen += n;
    if (seen > 20000) throw std::length_error("limit");
  });
  EXPECT_THROW(inflater.Feed(packed.constData(), packed.size()), std::length_error);
  EXPECT_LT(seen, 100000);
}

}  // namespace
}  // namespace lumora
