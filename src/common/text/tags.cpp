/*
 * Pulls a value out of a reply by literal search and hands it back as a view, a copy, a trimmed
 * copy or a number. Every public form funnels into one of two templates shared by UTF-16 and byte
 * texts: TagIn, which ends the value at a closing tag, and UntilIn, which ends it at the first of
 * a set of stop characters. Both turn the 1-based from/upTo into a 0-based range with ClampRange
 * and search only inside it. The UTF-16 forms first widen their QAnyStringView tags through
 * Utf16Needle; the number forms trim and parse through ToInt and ToFloat, which store 0 on any
 * failure.
 */
#include "common/text/tags.h"

#include "common/text/numbers.h"
#include "common/text/strings.h"

namespace lumora {

namespace {

using detail::Utf16Needle;

// Every reply is read through here, so it only scans: one search for each tag, no copies.
template <class View>
View TagIn(View text, View open, View close, qsizetype from, qsizetype upTo) {
  // An empty text yields a null view, which callers read as "not found".
  if (text.isEmpty()) return {};
  const TextRange r = ClampRange(text.size(), from, upTo);
  qsizetype start = r.begin;
  if (!open.isEmpty()) {
    // An open tag longer than the whole range cannot fit, so the search is skipped.
    if (open.size() > r.end - r.begin) return {};
    // first(r.end) cuts the text at upTo, so a match must end inside the range; for "<a>12</a>"
    // and the defaults the range is [0, 9), "<a>" is at 0 and start becomes 3.
    const qsizetype i = text.first(r.end).indexOf(open, r.begin);
    if (i < 0) return {};
    start = i + open.size();
  }
  qsizetype end = r.end;
  if (!close.isEmpty()) {
    // The close tag is searched from start, again cut at upTo; continuing the example, "</a>" is
    // found at 5 and the value is the two characters "12". A close tag missing from the range
    // gives a null view, not the rest of the text.
    if (close.size() > r.end - start) return {};
    end = text.first(r.end).indexOf(close, start);
    if (end < 0) return {};
  }
  return text.sliced(start, end - start);
}

// The needles o and c only have to live through the search: the returned view points into text,
// never into them.
QStringView TagIn(QStringView text, QAnyStringView open, QAnyStringView close, qsizetype from,
                  qsizetype upTo) {
  const Utf16Needle o(open);
  const Utf16Needle c(close);
  return TagIn(text, o.view(), c.view(), from, upTo);
}

template <class Int, class View>
bool ToInt(View value, Int& out) {
  qsizetype err = 0;
  const View v = TrimView(value);
  Int n;
  // The parser is picked by the size of Int, so only 32-bit int and qint64 fit this template.
  if constexpr (sizeof(Int) == 4)
    n = ParseInt(v, &err);
  else
    n = ParseInt64(v, &err);
  // A null view means the tag or open text was not found, and that fails whatever the parser
  // reports. Any failure stores 0, which is what the Def forms return.
  const bool ok = !value.isNull() && err == 0;
  out = ok ? n : 0;
  return ok;
}

template <class View>
bool ToFloat(View value, double& out) {
  qsizetype err = 0;
  const double d = ParseFloat(TrimView(value), &err);
  const bool ok = !value.isNull() && err == 0;
  out = ok ? d : 0.0;
  return ok;
}

// Finds the open text exactly as TagIn does, then scans character by character for the first
// character contained in stopChars.
template <class View>
View UntilIn(View text, View open, View stopChars, bool toEndIfMissing, qsizetype from, qsizetype upTo) {
  if (text.isEmpty()) return {};
  const TextRange r = ClampRange(text.size(), from, upTo);
  qsizetype start = r.begin;
  if (!open.isEmpty()) {
    if (open.size() > r.end - r.begin) return {};
    const qsizetype i = text.first(r.end).indexOf(open, r.begin);
    if (i < 0) return {};
    start = i + open.size();
  }
  // With text "id=42;x", open "id=" and stop ";", start is 3, the scan stops at 5 and the value is
  // "42".
  for (qsizetype i = start; i < r.end; ++i)
    if (stopChars.contains(text[i])) return text.sliced(start, i - start);
  // Without a stop character the value runs to the end only when the range itself reaches the end:
  // for "id=42" with toEndIfMissing set the result is "42", but with upTo 4 the range is [0, 4)
  // and the result is null.
  if (toEndIfMissing && r.end == text.size()) return text.sliced(start);
  return {};
}

QStringView UntilIn(QStringView text, QAnyStringView open, QAnyStringView stopChars, bool toEndIfMissing,
                    qsizetype from, qsizetype upTo) {
  const Utf16Needle o(open);
  const Utf16Needle s(stopChars);
  return UntilIn(text, o.view(), s.view(), toEndIfMissing, from, upTo);
}

}  // namespace

QStringView TagTextView(QStringView text, QAnyStringView open, QAnyStringView close, qsizetype from,
                        qsizetype upTo) {
  return TagIn(text, open, close, from, upTo);
}
QByteArrayView TagTextView(QByteArrayView text, QByteArrayView open, QByteArrayView close, qsizetype from,
                           qsizetype upTo) {
  return TagIn(text, open, close, from, upTo);
}

QString TagText(QStringView text, QAnyStringView open, QAnyStringView close, qsizetype from, qsizetype upTo) {
  // A null view converts to an empty QString, so "not found" and an empty value look alike here.
  return TagIn(text, open, close, from, upTo).toString();
}
QByteArray TagText(QByteArrayView text, QByteArrayView open, QByteArrayView close, qsizetype from,
                   qsizetype upTo) {
  return TagIn(text, open, close, from, upTo).toByteArray();
}

QString TagTextTrim(QStringView text, QAnyStringView open, QAnyStringView close, qsizetype from,
                    qsizetype upTo) {
  // Trimming is done on the view before the copy, so only the trimmed part is copied.
  return TrimView(TagIn(text, open, close, from, upTo)).toString();
}
QByteArray TagTextTrim(QByteArrayView text, QByteArrayView open, QByteArrayView close, qsizetype from,
                       qsizetype upTo) {
  return TrimView(TagIn(text, open, close, from, upTo)).toByteArray();
}

bool TagInt(QStringView text, QAnyStringView open, QAnyStringView close, int& value, qsizetype from,
            qsizetype upTo) {
  return ToInt(TagIn(text, open, close, from, upTo), value);
}
bool TagInt(QByteArrayView text, QByteArrayView open, QByteArrayView close, int& value, qsizetype from,
            qsizetype upTo) {
  return ToInt(TagIn(text, open, close, from, upTo), value);
}
bool TagInt64(QStringView text, QAnyStringView open, QAnyStringView close, qint64& value, qsizetype from,
              qsizetype upTo) {
  return ToInt(TagIn(text, open, close, from, upTo), value);
}
bool TagInt64(QByteArrayView text, QByteArrayView open, QByteArrayView close, qint64& value, qsizetype from,
              qsizetype upTo) {
  return ToInt(TagIn(text, open, close, from, upTo), value);
}
bool TagFloat(QStringView text, QAnyStringView open, QAnyStringView close, double& value, qsizetype from,
              qsizetype upTo) {
  return ToFloat(TagIn(text, open, close, from, upTo), value);
}
bool TagFloat(QByteArrayView text, QByteArrayView open, QByteArrayView close, double& value, qsizetype from,
              qsizetype upTo) {
  return ToFloat(TagIn(text, open, close, from, upTo), value);
}

// The success flag is dropped; v ends as 0 on failure because ToInt writes 0 then.
int TagIntDef(QStringView text, QAnyStringView open, QAnyStringView close, qsizetype from, qsizetype upTo) {
  int v = 0;
  TagInt(text, open, close, v, from, upTo);
  return v;
}
int TagIntDef(QByteArrayView text, QByteArrayView open, QByteArrayView close, qsizetype from,
              qsizetype upTo) {
  int v = 0;
  TagInt(text, open, close, v, from, upTo);
  return v;
}
qint64 TagInt64Def(QStringView text, QAnyStringView open, QAnyStringView close, qsizetype from,
                   qsizetype upTo) {
  qint64 v = 0;
  TagInt64(text, open, close, v, from, upTo);
  return v;
}
qint64 TagInt64Def(QByteArrayView text, QByteArrayView open, QByteArrayView close, qsizetype from,
                   qsizetype upTo) {
  qint64 v = 0;
  TagInt64(text, open, close, v, from, upTo);
  return v;
}
double TagFloatDef(QStringView text, QAnyStringView open, QAnyStringView close, qsizetype from,
                   qsizetype upTo) {
  double v = 0;
  TagFloat(text, open, close, v, from, upTo);
  return v;
}
double TagFloatDef(QByteArrayView text, QByteArrayView open, QByteArrayView close, qsizetype from,
                   qsizetype upTo) {
  double v = 0;
  TagFloat(text, open, close, v, from, upTo);
  return v;
}

QString TextUntil(QStringView text, QAnyStringView open, QAnyStringView stopChars, bool toEndIfMissing,
                  qsizetype from, qsizetype upTo) {
  return UntilIn(text, open, stopChars, toEndIfMissing, from, upTo).toString();
}
QByteArray TextUntil(QByteArrayView text, QByteArrayView open, QByteArrayView stopChars, bool toEndIfMissing,
                     qsizetype from, qsizetype upTo) {
  return UntilIn(text, open, stopChars, toEndIfMissing, from, upTo).toByteArray();
}
QString TextUntilTrim(QStringView text, QAnyStringView open, QAnyStringView stopChars, bool toEndIfMissing,
                      qsizetype from, qsizetype upTo) {
  return TrimView(UntilIn(text, open, stopChars, toEndIfMissing, from, upTo)).toString();
}
QByteArray TextUntilTrim(QByteArrayView text, QByteArrayView open, QByteArrayView stopChars,
                         bool toEndIfMissing, qsizetype from, qsizetype upTo) {
  return TrimView(UntilIn(text, open, stopChars, toEndIfMissing, from, upTo)).toByteArray();
}
// ToInt is instantiated with int here, so the 32-bit parser is used.
bool TextUntilInt(QStringView text, QAnyStringView open, QAnyStringView stopChars, bool toEndIfMissing,
                  int& value, qsizetype from, qsizetype upTo) {
  return ToInt(UntilIn(text, open, stopChars, toEndIfMissing, from, upTo), value);
}
bool TextUntilInt(QByteArrayView text, QByteArrayView open, QByteArrayView stopChars, bool toEndIfMissing,
                  int& value, qsizetype from, qsizetype upTo) {
  return ToInt(UntilIn(text, open, stopChars, toEndIfMissing, from, upTo), value);
}

}  // namespace lumora
