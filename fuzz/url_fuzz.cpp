// URL encoding: what UrlEncode and TOPUrlEncode write, UrlDecode reads back (a blank comes back
// as the "+" it was written as), and UrlDecode of any text either decodes it or names the "%"
// it stopped at.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "common/text/url.h"
#include "common/top/topcall.h"
#include "fuzzcheck.h"

using namespace lumora;
using lumora::fuzz::Require;

namespace {

bool Unreserved(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

void CheckDecodesAny(const QByteArray& text) {
  qsizetype errorPos = -1;
  const QByteArray decoded = UrlDecode(text, &errorPos);
  Require(errorPos >= 0 && errorPos <= text.size(), "the error position lies in the text");
  if (errorPos > 0) {
    Require(decoded.isEmpty(), "a bad escape empties the result");
    Require(text[errorPos - 1] == '%', "the error position names a \"%\"");
  } else {
    Require(decoded.size() <= text.size(), "decoding never lengthens a text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  QByteArray keep = fuzz::Bytes(in.ConsumeRandomLengthString(6));
  keep.replace('%', "");  // a kept "%" would start an escape of its own
  const QByteArray bytes = fuzz::Bytes(in.ConsumeRemainingBytesAsString());

  CheckDecodesAny(bytes);

  const QByteArray encoded = UrlEncode(bytes, keep);
  for (const char c : encoded)
    Require(Unreserved(c) || keep.contains(c) || c == '%' || c == '+', "only unreserved bytes are written");
  QByteArray expected = bytes;
  if (!keep.contains(' ')) expected.replace(' ', '+');
  qsizetype errorPos = -1;
  Require(UrlDecode(encoded, &errorPos) == expected && errorPos == 0, "UrlDecode reads UrlEncode back");

  const QByteArray top = TOPUrlEncode(bytes);
  for (const char c : top)
    Require(Unreserved(c) || QByteArrayView("@*.,_-%+").contains(c), "TOP's encoding keeps only its set");
  Require(UrlDecode(top) == QByteArray(bytes).replace(' ', '+'), "UrlDecode reads TOPUrlEncode back");
  return 0;
}
