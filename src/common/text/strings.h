#pragma once

// Searching and cutting text. Positions are 1-based: a "from" of 0 or less means the first
// character, an "upTo" of 0 or less (or beyond the text) means the end of the text, and a
// search result of 0 means "not found". Byte texts are QByteArray(View), UTF-16 texts are
// QString(View); a needle given to a UTF-16 search may be a QString, a u"" literal or a plain
// "" literal (taken as UTF-8).

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <utility>

namespace lumora {

// 0-based half-open range [begin, end) of a text of `size` characters for the 1-based
// (from, upTo) pair of the helpers here; never outside the text, whatever the arguments.
struct TextRange {
  qsizetype begin;
  qsizetype end;
};
constexpr TextRange ClampRange(qsizetype size, qsizetype from, qsizetype upTo) noexcept {
  qsizetype b = from <= 0 ? 0 : from - 1;
  if (b > size) b = size;
  qsizetype e = (upTo <= 0 || upTo > size) ? size : upTo;
  if (e < b) e = b;
  return {b, e};
}

// First occurrence of needle lying wholly inside text[from .. upTo]; 0 when there is none
// (also for an empty needle).
qsizetype PosEx(QAnyStringView needle, QStringView text, qsizetype from = 1, qsizetype upTo = 0);
qsizetype PosEx(QByteArrayView needle, QByteArrayView text, qsizetype from = 1, qsizetype upTo = 0);
qsizetype PosExBytes(QByteArrayView needle, QByteArrayView text, qsizetype from = 1, qsizetype upTo = 0);
// The same, with A-Z and a-z compared as equal (no other case folding).
qsizetype PosExCI(QAnyStringView needle, QStringView text, qsizetype from = 1, qsizetype upTo = 0);
qsizetype PosExCI(QByteArrayView needle, QByteArrayView text, qsizetype from = 1, qsizetype upTo = 0);

bool StartsWith(QStringView text, QAnyStringView prefix);
bool StartsWith(QByteArrayView text, QByteArrayView prefix);
bool StartsWithCI(QStringView text, QAnyStringView prefix);
bool StartsWithCI(QByteArrayView text, QByteArrayView prefix);
bool EndsWith(QStringView text, QAnyStringView suffix);
bool EndsWith(QByteArrayView text, QByteArrayView suffix);

// Searches separator inside text[from .. upTo]. Found: (the range before it, the rest of the
// range behind it). Not found (or an empty separator): (the whole range, empty).
std::pair<QString, QString> SplitAt(QStringView text, QAnyStringView separator, qsizetype from = 1,
                                    qsizetype upTo = 0);
std::pair<QByteArray, QByteArray> SplitAt(QByteArrayView text, QByteArrayView separator, qsizetype from = 1,
                                          qsizetype upTo = 0);

enum ReplaceFlag : unsigned {
  kReplaceAll = 1,         // every occurrence, otherwise the first only
  kReplaceIgnoreCase = 2,  // find the old text with A-Z and a-z compared as equal
};
QString ReplaceText(QStringView text, QAnyStringView oldText, QAnyStringView newText, unsigned flags);
QByteArray ReplaceText(QByteArrayView text, QByteArrayView oldText, QByteArrayView newText, unsigned flags);

// Changes A-Z to a-z in place and nothing else.
void WideLowerAscii(QString& text);

// Removes the characters of code 32 and below at both ends. The View forms return a part of
// their argument, so the argument must outlive the result.
QStringView TrimView(QStringView text) noexcept;
QByteArrayView TrimView(QByteArrayView text) noexcept;
QString Trim(QStringView text);
QByteArray Trim(QByteArrayView text);

// Splits a line into items separated by commas or blanks (any character up to the space); a
// NUL ends the line.
// An item in double quotes keeps its blanks and commas, two quotes inside stand for one;
// blanks around commas do not count; an empty item between two commas, or after a comma
// that ends the line, is kept.
QStringList SplitCommaText(QStringView text);

// The entries of a list such as the server list or the platform's account lists: commas,
// blanks and NULs separate and runs of them count as one, so no entry is empty unless quoted;
// an entry may be quoted with double quotes ("" inside quotes is one quote character).
QStringList SplitCommaEntries(QStringView text);

namespace detail {
// A UTF-16 view of a needle given as UTF-16, Latin-1 or UTF-8; short needles are widened on
// the stack so that a literal tag costs no allocation.
class Utf16Needle {
 public:
  explicit Utf16Needle(QAnyStringView s);
  Utf16Needle(const Utf16Needle&) = delete;
  Utf16Needle& operator=(const Utf16Needle&) = delete;
  QStringView view() const noexcept { return view_; }

 private:
  char16_t buf_[64];
  QString owned_;
  QStringView view_;
};
}  // namespace detail

}  // namespace lumora
