// The tag readers over text and bytes. The byte readers and the text readers must agree on
// Latin-1 input (one character per byte, the same positions), every view must lie inside the
// text it was read from, and the typed readers must agree with the plain one.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "common/text/numbers.h"
#include "common/text/tags.h"
#include "fuzzcheck.h"

using namespace lumora;
using lumora::fuzz::Require;

namespace {

// A null view stands for a tag that was not found and counts as inside; any other view must start
// and end within the storage of the text it was read from, so a view into a copy or one running
// past the end fails.
template <class View, class Text>
bool Inside(View part, const Text& text) {
  if (part.isNull()) return true;
  return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
}

}  // namespace

// Small pieces are taken first (open and close tags, stop characters, the two limits, the end
// flag) and the rest is the text; Latin-1 turns each byte into one character, so byte offsets and
// character offsets match one for one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const QByteArray open = fuzz::Bytes(in.ConsumeRandomLengthString(12));
  const QByteArray close = fuzz::Bytes(in.ConsumeRandomLengthString(12));
  const QByteArray stops = fuzz::Bytes(in.ConsumeRandomLengthString(4));
  // The limits range from -2 to 300, so values below zero and values past the end of a short text
  // are tried as well as ones inside it.
  const qsizetype from = in.ConsumeIntegralInRange<qsizetype>(-2, 300);
  const qsizetype upTo = in.ConsumeIntegralInRange<qsizetype>(-2, 300);
  const bool toEnd = in.ConsumeBool();
  const QByteArray bytes = fuzz::Bytes(in.ConsumeRemainingBytesAsString());
  const QString text = QString::fromLatin1(bytes);
  const QString openText = QString::fromLatin1(open);
  const QString closeText = QString::fromLatin1(close);
  const QString stopText = QString::fromLatin1(stops);

  // The same tag is looked for twice, once in the bytes and once in their Latin-1 text, with the
  // same limits, so every difference comes from the readers alone.
  const QByteArrayView byteView = TagTextView(bytes, open, close, from, upTo);
  const QStringView textView = TagTextView(text, openText, closeText, from, upTo);
  Require(Inside(byteView, bytes), "a byte tag value lies inside the text");
  Require(Inside(textView, text), "a text tag value lies inside the text");
  Require(byteView.isNull() == textView.isNull(), "bytes and Latin-1 text find the same tag");
  Require(QString::fromLatin1(byteView) == textView, "bytes and Latin-1 text read the same value");
  // Offsets are compared as distances from each text's start: a value found at byte 5 must start
  // at character 5.
  if (!byteView.isNull())
    Require(byteView.data() - bytes.data() == textView.data() - text.data(), "same position");

  // TagText returns an owned copy and must equal the view it is built from, for bytes and for text
  // alike.
  Require(TagText(bytes, open, close, from, upTo) == byteView, "TagText copies the view");
  Require(TagText(text, openText, closeText, from, upTo) == textView, "TagText copies the text view");
  // The trimmed byte value is widened through Latin-1 before it is compared with the trimmed text
  // value.
  Require(TagTextTrim(text, openText, closeText, from, upTo) ==
              QString::fromLatin1(TagTextTrim(bytes, open, close, from, upTo)),
          "trimmed values agree");

  // Byte texts skip "," between hexadecimal digits, UTF-16 texts do not: numbers are compared
  // only where that cannot matter.
  const bool comma = byteView.contains(',');
  // The byte and text readers get separate outputs (i and j, l and m, f and g), each starting at
  // 0, so their results can be compared afterwards.
  int i = 0, j = 0;
  qint64 l = 0, m = 0;
  double f = 0, g = 0;
  const bool intOk = TagInt(bytes, open, close, i, from, upTo);
  // A value holding a comma may read differently as bytes and as text, so there the agreement
  // check is skipped.
  Require(comma || (intOk == TagInt(text, openText, closeText, j, from, upTo) && i == j), "TagInt agrees");
  Require(intOk || i == 0, "a failed TagInt gives 0");
  // TagIntDef must give the very value TagInt stored in i, which is 0 when TagInt failed.
  Require(TagIntDef(bytes, open, close, from, upTo) == i, "TagIntDef is TagInt's value");
  const bool int64Ok = TagInt64(bytes, open, close, l, from, upTo);
  Require(comma || (int64Ok == TagInt64(text, openText, closeText, m, from, upTo) && l == m),
          "TagInt64 agrees");
  Require(TagInt64Def(bytes, open, close, from, upTo) == l, "TagInt64Def is TagInt64's value");
  // Hexadecimal wraps at each type's width: only a decimal int is the same int64.
  if (intOk && !byteView.contains('$')) Require(int64Ok && l == i, "a decimal int is an int64 as well");
  // Unlike the integer readers, TagFloat gets no comma exception: bytes and text must agree on
  // success and on the value.
  const bool floatOk = TagFloat(bytes, open, close, f, from, upTo);
  const bool floatTextOk = TagFloat(text, openText, closeText, g, from, upTo);
  Require(floatOk == floatTextOk, "TagFloat agrees");
  // f != f holds only for NaN, and two NaNs never compare equal, so a NaN on both sides counts as
  // agreement.
  Require(f == g || (f != f && g != g), "TagFloat reads the same value");
  Require(floatOk || f == 0.0, "a failed TagFloat gives 0");

  // TextUntil starts after the open text and stops at any of the stop characters; the byte result
  // is widened through Latin-1 and compared with the text reader's result.
  const QByteArray until = TextUntil(bytes, open, stops, toEnd, from, upTo);
  Require(QString::fromLatin1(until) == TextUntil(text, openText, stopText, toEnd, from, upTo),
          "TextUntil agrees");
  // None of the stop bytes may appear in the result; with stops "<>", for example, the value can
  // hold neither "<" nor ">".
  for (const char c : stops) Require(!until.contains(c), "TextUntil stops before a stop character");
  Require(QString::fromLatin1(TextUntilTrim(bytes, open, stops, toEnd, from, upTo)) ==
              TextUntilTrim(text, openText, stopText, toEnd, from, upTo),
          "TextUntilTrim agrees");
  int a = 0, b = 0;
  // As with TagInt, a comma in the value permits byte and text results to differ, so only
  // comma-free values are compared.
  const bool untilOk = TextUntilInt(bytes, open, stops, toEnd, a, from, upTo);
  Require(until.contains(',') ||
              (untilOk == TextUntilInt(text, openText, stopText, toEnd, b, from, upTo) && a == b),
          "TextUntilInt agrees");
  return 0;
}
