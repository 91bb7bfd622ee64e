/*
 * Search, split, replace, trim and list-splitting helpers for UTF-16 and byte texts. UTF-16 entry
 * points accept any QAnyStringView as the needle, turn it into a QStringView through
 * detail::Utf16Needle, and then share templates with the byte overloads. Searches inside a range
 * go through ClampRange and the Find or FindCI helpers, and the positions returned to callers are
 * 1-based, with 0 for not found. The last two functions split comma lists with double-quoted
 * items, in which a doubled quote stands for one quote.
 */
#include "common/text/strings.h"

#include <algorithm>

namespace lumora {

namespace detail {

// Gives a UTF-16 view of any needle, without allocating where it can: UTF-16 is used in place,
// short Latin-1 text and short all-ASCII UTF-8 are widened byte by byte into buf_, and anything
// else is converted into owned_. view_ may point into buf_ or owned_, so it is valid only while
// this object lives.
Utf16Needle::Utf16Needle(QAnyStringView s) {
  s.visit([this](auto v) {
    using V = decltype(v);
    if constexpr (std::is_same_v<V, QStringView>) {
      view_ = v;
    } else {
      const qsizetype n = v.size();
      const char* p = reinterpret_cast<const char*>(v.data());
      bool ascii = n <= qsizetype(std::size(buf_));
      // Latin-1 bytes are the code points U+0000 to U+00FF, so they widen as they are; UTF-8 does
      // so only when every byte is ASCII.
      if constexpr (!std::is_same_v<V, QLatin1StringView>) {
        for (qsizetype i = 0; ascii && i < n; ++i)
          if (static_cast<unsigned char>(p[i]) >= 0x80) ascii = false;
      }
      if (ascii) {
        for (qsizetype i = 0; i < n; ++i) buf_[i] = static_cast<unsigned char>(p[i]);
        view_ = QStringView(buf_, n);
      } else {
        owned_ = v.toString();
        view_ = owned_;
      }
    }
  });
}

}  // namespace detail

namespace {

constexpr char16_t LowerAscii(char16_t c) { return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c; }
constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

constexpr unsigned CodeOf(QChar c) { return c.unicode(); }
// Unsigned for bytes too, so bytes of 0x80 and above never count as blanks in TrimIn.
constexpr unsigned CodeOf(char c) { return static_cast<unsigned char>(c); }

QString ToOwned(QStringView v) { return v.toString(); }
QByteArray ToOwned(QByteArrayView v) { return v.toByteArray(); }

template <class Char>
bool EqualCI(const Char* a, const Char* b, qsizetype n) {
  for (qsizetype i = 0; i < n; ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// 0-based index of needle inside text[b, e), or -1.
qsizetype Find(QStringView text, QStringView needle, qsizetype b, qsizetype e) {
  // An empty needle never matches, so PosEx returns 0, ReplaceText copies the text unchanged and
  // SplitAt does not split.
  if (needle.isEmpty() || needle.size() > e - b) return -1;
  // first(e) cuts the text at the range end, so a match cannot reach past e.
  return text.first(e).indexOf(needle, b);
}
qsizetype Find(QByteArrayView text, QByteArrayView needle, qsizetype b, qsizetype e) {
  if (needle.isEmpty() || needle.size() > e - b) return -1;
  return text.first(e).indexOf(needle, b);
}

template <class Char>
qsizetype FindCI(const Char* text, const Char* needle, qsizetype n, qsizetype b, qsizetype e) {
  // Plain scan: compares the lowered first character, then the rest with EqualCI; i stops at e - n
  // so that a match stays inside the range.
  if (n == 0 || n > e - b) return -1;
  const Char first = LowerAscii(needle[0]);
  for (qsizetype i = b, last = e - n; i <= last; ++i)
    if (LowerAscii(text[i]) == first && EqualCI(text + i + 1, needle + 1, n - 1)) return i;
  return -1;
}
qsizetype FindCI(QStringView text, QStringView needle, qsizetype b, qsizetype e) {
  return FindCI(text.utf16(), needle.utf16(), needle.size(), b, e);
}
qsizetype FindCI(QByteArrayView text, QByteArrayView needle, qsizetype b, qsizetype e) {
  return FindCI(text.data(), needle.data(), needle.size(), b, e);
}

template <class View>
qsizetype PosOf(View needle, View text, qsizetype from, qsizetype upTo, bool ci) {
  const TextRange r = ClampRange(text.size(), from, upTo);
  const qsizetype i = ci ? FindCI(text, needle, r.begin, r.end) : Find(text, needle, r.begin, r.end);
  // Turns the 0-based index into a 1-based position: "lo" in "hello" is found at 3 and reported as
  // 4.
  return i < 0 ? 0 : i + 1;
}

template <class Result, class View>
std::pair<Result, Result> SplitIn(View text, View sep, qsizetype from, qsizetype upTo) {
  const TextRange r = ClampRange(text.size(), from, upTo);
  const qsizetype i = Find(text, sep, r.begin, r.end);
  // Without a separator the whole clamped range is the first part and the second is empty; text
  // outside the range is in neither part. Example: "key=value" split at "=" gives "key" and
  // "value".
  if (i < 0) return {ToOwned(text.sliced(r.begin, r.end - r.begin)), Result()};
  const qsizetype after = i + sep.size();
  return {ToOwned(text.sliced(r.begin, i - r.begin)), ToOwned(text.sliced(after, r.end - after))};
}

template <class Result, class View>
Result Replace(View text, View oldText, View newText, unsigned flags) {
  const bool ci = flags & kReplaceIgnoreCase;
  const bool all = flags & kReplaceAll;
  Result out;
  qsizetype pos = 0;
  const qsizetype n = text.size();
  while (pos <= n) {
    const qsizetype i = ci ? FindCI(text, oldText, pos, n) : Find(text, oldText, pos, n);
    if (i < 0) break;
    out.append(text.sliced(pos, i - pos));
    out.append(newText);
    // The search resumes after the replaced occurrence, so inserted text is never searched again:
    // replacing every "aa" in "aaa" with "b" gives "ba".
    pos = i + oldText.size();
    if (!all) break;
  }
  out.append(text.sliced(pos));
  return out;
}

template <class View>
View TrimIn(View text) {
  // Drops codes 0 to 32 (controls and space) from both ends; other Unicode spaces are kept.
  qsizetype b = 0, e = text.size();
  while (b < e && CodeOf(text[b]) <= 32) ++b;
  while (e > b && CodeOf(text[e - 1]) <= 32) --e;
  return text.sliced(b, e - b);
}

}  // namespace

qsizetype PosEx(QAnyStringView needle, QStringView text, qsizetype from, qsizetype upTo) {
  const detail::Utf16Needle n(needle);
  return PosOf(n.view(), text, from, upTo, false);
}
qsizetype PosEx(QByteArrayView needle, QByteArrayView text, qsizetype from, qsizetype upTo) {
  return PosOf(needle, text, from, upTo, false);
}
qsizetype PosExBytes(QByteArrayView needle, QByteArrayView text, qsizetype from, qsizetype upTo) {
  return PosOf(needle, text, from, upTo, false);
}
qsizetype PosExCI(QAnyStringView needle, QStringView text, qsizetype from, qsizetype upTo) {
  const detail::Utf16Needle n(needle);
  return PosOf(n.view(), text, from, upTo, true);
}
qsizetype PosExCI(QByteArrayView needle, QByteArrayView text, qsizetype from, qsizetype upTo) {
  return PosOf(needle, text, from, upTo, true);
}

bool StartsWith(QStringView text, QAnyStringView prefix) {
  const detail::Utf16Needle p(prefix);
  return text.startsWith(p.view());
}
bool StartsWith(QByteArrayView text, QByteArrayView prefix) { return text.startsWith(prefix); }
bool StartsWithCI(QStringView text, QAnyStringView prefix) {
  const detail::Utf16Needle p(prefix);
  const QStringView v = p.view();
  return v.size() <= text.size() && EqualCI(text.utf16(), v.utf16(), v.size());
}
bool StartsWithCI(QByteArrayView text, QByteArrayView prefix) {
  return prefix.size() <= text.size() && EqualCI(text.data(), prefix.data(), prefix.size());
}
bool EndsWith(QStringView text, QAnyStringView suffix) {
  const detail::Utf16Needle s(suffix);
  return text.endsWith(s.view());
}
bool EndsWith(QByteArrayView text, QByteArrayView suffix) { return text.endsWith(suffix); }

std::pair<QString, QString> SplitAt(QStringView text, QAnyStringView separator, qsizetype from,
                                    qsizetype upTo) {
  const detail::Utf16Needle s(separator);
  return SplitIn<QString>(text, s.view(), from, upTo);
}
std::pair<QByteArray, QByteArray> SplitAt(QByteArrayView text, QByteArrayView separator, qsizetype from,
                                          qsizetype upTo) {
  return SplitIn<QByteArray>(text, separator, from, upTo);
}

QString ReplaceText(QStringView text, QAnyStringView oldText, QAnyStringView newText, unsigned flags) {
  const detail::Utf16Needle o(oldText);
  const detail::Utf16Needle n(newText);
  return Replace<QString>(text, o.view(), n.view(), flags);
}
QByteArray ReplaceText(QByteArrayView text, QByteArrayView oldText, QByteArrayView newText, unsigned flags) {
  return Replace<QByteArray>(text, oldText, newText, flags);
}

void WideLowerAscii(QString& text) {
  // Only touch (and so detach) the text when it holds an uppercase letter.
  const auto isUpper = [](QChar c) { return c.unicode() >= 'A' && c.unicode() <= 'Z'; };
  const auto it = std::find_if(text.cbegin(), text.cend(), isUpper);
  if (it == text.cend()) return;
  // Starts at the first capital found, since nothing before it needs a change.
  for (qsizetype i = it - text.cbegin(); i < text.size(); ++i)
    if (isUpper(text.at(i))) text[i] = QChar(text.at(i).unicode() + 32);
}

QStringView TrimView(QStringView text) noexcept { return TrimIn(text); }
QByteArrayView TrimView(QByteArrayView text) noexcept { return TrimIn(text); }
QString Trim(QStringView text) { return TrimIn(text).toString(); }
QByteArray Trim(QByteArrayView text) { return TrimIn(text).toByteArray(); }

namespace {

// The quoted item that starts at text[i] (a double quote), "" inside standing for one quote;
// i ends behind the closing quote, or at the end of an unclosed item.
QString QuotedItem(QStringView text, qsizetype& i) {
  QString item;
  const qsizetype n = text.size();
  // Skips the opening quote. Example: for "a""b",c the item is a"b and i ends on the comma.
  ++i;
  while (i < n) {
    if (text[i] == u'"') {
      if (i + 1 < n && text[i + 1] == u'"') {
        item += u'"';
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    item += text[i++];
  }
  return item;
}

// A comma or any code up to space, NUL included.
bool IsEntrySeparator(QChar c) { return c == u',' || c.unicode() <= u' '; }

}  // namespace

QStringList SplitCommaText(QStringView text) {
  // A NUL ends the text, as it would end a C string.
  if (const qsizetype nul = text.indexOf(QChar(u'\0')); nul >= 0) text = text.first(nul);
  const auto blank = [](QChar c) { return c.unicode() >= 1 && c.unicode() <= u' '; };
  QStringList items;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && blank(text[i])) ++i;
  // Blanks end an unquoted item as commas do, so "a b" gives two items; commas with nothing
  // between them give empty items: "a,,b" gives a, an empty item and b.
  while (i < n) {
    QString item;
    if (text[i] == u'"') {
      item = QuotedItem(text, i);
    } else {
      const qsizetype start = i;
      while (i < n && text[i].unicode() > u' ' && text[i] != u',') ++i;
      item = text.sliced(start, i - start).toString();
    }
    items << item;
    while (i < n && blank(text[i])) ++i;
    if (i < n && text[i] == u',') {
      // A comma as the very last character adds an empty last item; one followed only by blanks,
      // as in "a, ", adds none.
      if (i + 1 == n) items << QString();
      do ++i;
      while (i < n && blank(text[i]));
    }
  }
  return items;
}

// Every run of commas and blanks is one separator, so unlike SplitCommaText this gives no empty
// entry except a quoted "": a,,b "c d" gives a, b and c d.
QStringList SplitCommaEntries(QStringView text) {
  QStringList entries;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    while (i < n && IsEntrySeparator(text[i])) ++i;
    // Trailing separators end the loop without adding an entry.
    if (i >= n) break;
    QString entry;
    if (text[i] == u'"') {
      entry = QuotedItem(text, i);
    } else {
      const qsizetype start = i;
      while (i < n && !IsEntrySeparator(text[i])) ++i;
      entry = text.sliced(start, i - start).toString();
    }
    entries.append(entry);
  }
  return entries;
}

}  // namespace lumora
