// The character set of a reply: DecodeReplyText with every kind of Content-Type (none, HTML
// and XML naming their encoding in the body, a charset parameter), and the charset names:
// looked up without regard to ASCII case, and a code page's usual name leads back to it.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "common/http/winhttpsession.h"
#include "common/text/charsets.h"
#include "common/text/codepage.h"
#include "fuzzcheck.h"

using namespace lumora;
using lumora::fuzz::Require;

namespace {

QByteArray AsciiCase(QByteArray text, bool upper) {
  for (char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const QByteArray name = fuzz::Bytes(in.ConsumeRandomLengthString(24));
  const int typeKind = in.ConsumeIntegralInRange(0, 6);
  const QByteArray body = fuzz::Bytes(in.ConsumeRemainingBytesAsString());

  const int codePage = CharsetToCodePage(name);
  Require(codePage == CharsetToCodePage(AsciiCase(name, true)) &&
              codePage == CharsetToCodePage(AsciiCase(name, false)),
          "charset names are compared without ASCII case");
  if (codePage != -1) {
    const QByteArray usual = CodePageToCharset(codePage);
    if (!usual.isEmpty())
      Require(CharsetToCodePage(usual) == codePage, "a code page's usual name leads back to it");
  }

  const QByteArray types[] = {QByteArray(),
                              QByteArray(""),
                              QByteArray("text/html"),
                              QByteArray("text/xml"),
                              QByteArray("application/xml; q=1"),
                              "text/html; charset=" + name,
                              name};
  const QString text = DecodeReplyText(body, types[typeKind]);
  Require(!body.isEmpty() || text.isEmpty(), "an empty body is an empty text");
  return 0;
}
