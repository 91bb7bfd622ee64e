/*
 * Builds multipart/form-data bodies in memory: the text fields first, then the file parts read
 * from rewindable streams, and finally the closing boundary. BuildMultipartBody checks that the
 * parallel lists match, sums the exact body size from the measured stream sizes and reserves it.
 * It then appends every part, so each file's bytes are read straight into the reserved buffer.
 */
#include "common/http/multipart.h"

#include "common/base/exception.h"
#include "common/text/random.h"

namespace lumora {

namespace {

constexpr char kCrLf[] = "\r\n";

// A sequential stream is refused because AppendStream must seek it back to its start.
qint64 StreamSize(QIODevice* stream) {
  if (stream == nullptr) throw Exception(QStringLiteral("multipart file stream is missing"));
  if (stream->isSequential()) throw Exception(QStringLiteral("multipart file stream cannot be rewound"));
  return stream->size();
}

void AppendStream(QByteArray& body, QIODevice* stream, qint64 size) {
  // Reads from position 0 whatever the stream's current position. The body grows by the size
  // measured earlier and is filled in place.
  if (!stream->seek(0)) throw Exception(QStringLiteral("multipart file stream cannot be rewound"));
  const qsizetype start = body.size();
  body.resize(start + size);
  qint64 done = 0;
  while (done < size) {
    const qint64 got = stream->read(body.data() + start + done, size - done);
    // A read of 0 or -1 before all measured bytes arrive throws, rather than leaving the resized
    // tail zero-filled.
    if (got <= 0) throw Exception(QStringLiteral("multipart file stream ended early"));
    done += got;
  }
}

}  // namespace

QByteArray NewMultipartBoundary() { return RandomText(QByteArrayView(kLowerAlnum), 38); }

QByteArray MultipartContentType(const QByteArray& charset, const QByteArray& boundary) {
  if (charset.isEmpty()) return "multipart/form-data; boundary=" + boundary;
  return "multipart/form-data; charset=" + charset + "; boundary=" + boundary;
}

QByteArray BuildMultipartBody(const QByteArray& boundary, const TMultipartForm& form) {
  const qsizetype fields = form.FieldNames.size();
  const qsizetype files = form.FileFieldNames.size();
  // Every field list must match FieldNames in length, and every file list must match
  // FileFieldNames. This is checked before any stream is touched.
  if (form.FieldValues.size() != fields || form.FileNames.size() != files ||
      form.FileContentTypes.size() != files || form.FileStreams.size() != files) {
    throw Exception(QStringLiteral("multipart form lists differ in length"));
  }

  const QByteArray fieldHead =
      QByteArray(kCrLf) + "--" + boundary + kCrLf + "Content-Disposition: form-data; name=\"";
  static constexpr char kFieldTail[] = "\"\r\nContent-Type: text/plain\r\n\r\n";
  static constexpr char kFileNameLead[] = "\"; filename=\"";
  static constexpr char kFileTypeLead[] = "\"\r\nContent-Type: ";
  const QByteArray end = QByteArray(kCrLf) + "--" + boundary + "--" + kCrLf;

  // Size first, so that a large picture is copied once.
  QList<qint64> streamSizes;
  qsizetype total = end.size();
  for (qsizetype i = 0; i < fields; ++i) {
    // For example, with a 38-character boundary the field head is 82 bytes and the tail 31. Field
    // "a" with value "1" then adds 115 bytes, and the closing boundary of 46 brings the body to
    // 161.
    total += fieldHead.size() + form.FieldNames[i].size() + qsizetype(sizeof(kFieldTail) - 1) +
             form.FieldValues[i].size();
  }
  for (qsizetype i = 0; i < files; ++i) {
    streamSizes.append(StreamSize(form.FileStreams[i]));
    // The 4 counts the "\r\n\r\n" written after the content type.
    total += fieldHead.size() + form.FileFieldNames[i].size() + qsizetype(sizeof(kFileNameLead) - 1) +
             form.FileNames[i].size() + qsizetype(sizeof(kFileTypeLead) - 1) +
             form.FileContentTypes[i].size() + 4 + streamSizes[i];
  }

  QByteArray body;
  // Because the reserve matches the sum, the appends and the resize in AppendStream need no
  // further reallocation.
  body.reserve(total);
  for (qsizetype i = 0; i < fields; ++i) {
    body += fieldHead;
    body += form.FieldNames[i];
    body += kFieldTail;
    body += form.FieldValues[i];
  }
  for (qsizetype i = 0; i < files; ++i) {
    body += fieldHead;
    body += form.FileFieldNames[i];
    body += kFileNameLead;
    body += form.FileNames[i];
    body += kFileTypeLead;
    body += form.FileContentTypes[i];
    body += "\r\n\r\n";
    // Passes the size measured while summing, so the part holds exactly the bytes counted in
    // total.
    AppendStream(body, form.FileStreams[i], streamSizes[i]);
  }
  body += end;
  return body;
}

}  // namespace lumora
