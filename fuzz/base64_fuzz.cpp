// Base64: decoding any text stays within the length its fill promises, a text Qt's strict
// decoder accepts decodes to the same bytes, and Base64Decode reads Base64Encode back.

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "common/crypto/base64.h"
#include "fuzzcheck.h"

using namespace lumora;
using lumora::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray input = fuzz::Bytes(data, size);

  const QByteArray decoded = Base64Decode(input);
  Require(decoded.size() <= input.size() / 4 * 3, "at most three bytes per group of four");
  if (input.size() % 4 == 0 && !input.contains('\0')) {
    const QByteArray::FromBase64Result strict =
        QByteArray::fromBase64Encoding(input, QByteArray::AbortOnBase64DecodingErrors);
    if (strict) Require(decoded == strict.decoded, "a well-formed text decodes as Qt decodes it");
  }

  const QByteArray encoded = Base64Encode(input);
  Require(encoded == input.toBase64(), "the encoding is the standard one");
  Require(Base64Decode(encoded) == input, "Base64Decode reads Base64Encode back");
  return 0;
}
