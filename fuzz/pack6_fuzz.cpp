// The platform's six-bit packing: Unpack6 of any text never yields more bytes than the text
// has characters, Pack6 writes only its alphabet, and Unpack6 reads Pack6 back.

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "common/crypto/pack6.h"
#include "fuzzcheck.h"

using namespace lumora;
using lumora::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray input = fuzz::Bytes(data, size);

  Require(Unpack6(input).size() <= input.size(), "never more bytes than characters");

  // Pack6 writes at most kPack6MaxChars characters: longer input is cut, not read back.
  const QByteArray bytes = input.left(kPack6MaxChars / 4 * 3);
  const QByteArray packed = Pack6(bytes);
  for (const char c : packed) Require(c >= ':' && c <= 'y', "only the alphabet \":\" to \"y\"");
  Require(packed.size() == (bytes.size() * 4 + 2) / 3, "four characters per three bytes, no fill");
  Require(Unpack6(packed) == bytes, "Unpack6 reads Pack6 back");
  return 0;
}
