#pragma once

// Streaming inflate of gzip- and deflate-encoded replies.

#include <QByteArray>
#include <functional>
#include <memory>

struct z_stream_s;

namespace lumora {

enum class TCompression {
  Gzip,     // "Content-Encoding: gzip": gzip framing, zlib framing accepted as well
  Deflate,  // "Content-Encoding: deflate": a zlib stream
};

// Owns one zlib inflate stream; deleted copy, noexcept move.
class TZStream {
 public:
  explicit TZStream(int windowBits);  // throws TGzipException when zlib cannot start
  ~TZStream();
  TZStream(TZStream&& other) noexcept;
  TZStream& operator=(TZStream&& other) noexcept;
  TZStream(const TZStream&) = delete;
  TZStream& operator=(const TZStream&) = delete;

  ::z_stream_s* get() const noexcept { return stream_.get(); }

 private:
  // On the heap: zlib's state points back at its z_stream, so the struct must not move.
  std::unique_ptr<::z_stream_s> stream_;
};

// Decodes a compressed body piece by piece as it arrives. Decoded bytes go to the sink,
// which may throw to stop the transfer (the size limit does). Bytes that follow the end of
// the compressed stream are ignored: the first complete stream is the reply, whatever
// trails it (padding, a second gzip member).
class TInflater {
 public:
  using TSink = std::function<void(const char* data, qsizetype size)>;

  TInflater(TCompression kind, TSink sink);

  // Throws TGzipException on corrupt input.
  void Feed(const char* data, qsizetype size);
  // Call after the last piece. A stream that was begun but never reached its end was cut
  // short: that throws TGzipException rather than handing back a truncated reply.
  void Finish();

  bool Finished() const noexcept { return finished_; }

  // The whole of one compressed buffer.
  static QByteArray Inflate(const QByteArray& compressed, TCompression kind);

 private:
  TZStream stream_;
  TSink sink_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace lumora
