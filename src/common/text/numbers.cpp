/*
 * Parses and prints integers, decimal fractions, booleans and hex byte strings for both UTF-16 and
 * byte texts. Each public overload forwards to a template over the view type, and CodeOf turns a
 * QChar or a byte into the same unsigned code so that one body serves both; only the byte view
 * lets hex integers skip commas. The parsers report the first offending character as a 1-based
 * errorPos and return what they read before it.
 */
#include "common/text/numbers.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <type_traits>

namespace lumora {

namespace {

constexpr char16_t CodeOf(QChar c) { return c.unicode(); }
// Through unsigned char, so bytes 0x80 to 0xFF become codes 128 to 255 and never match a digit or
// a sign.
constexpr char16_t CodeOf(char c) { return static_cast<unsigned char>(c); }

template <class Int, class View>
Int ParseIntIn(View text, qsizetype* errorPos) {
  using UInt = std::make_unsigned_t<Int>;
  constexpr bool kBytes = std::is_same_v<View, QByteArrayView>;
  const qsizetype n = text.size();
  qsizetype i = 0;
  bool negative = false;
  if (i < n && (CodeOf(text[i]) == '+' || CodeOf(text[i]) == '-')) negative = CodeOf(text[i++]) == '-';

  UInt magnitude = 0;
  qsizetype stop = 0;  // 1-based position of the offending character, 0 = none
  bool anyDigit = false;
  if (i < n && CodeOf(text[i]) == '$') {
    ++i;
    for (; i < n; ++i) {
      const char16_t c = CodeOf(text[i]);
      if (kBytes && c == ',') continue;
      const int d = HexDigitValue(c);
      // Stops before a shift would push set bits out: for a 32-bit int the eighth digit of
      // "$FFFFFFFF" still fits (magnitude 0x0FFFFFFF before it), a ninth is refused.
      if (d < 0 || (magnitude >> (std::numeric_limits<UInt>::digits - 4)) != 0) {
        stop = i + 1;
        break;
      }
      magnitude = (magnitude << 4) | UInt(d);
      anyDigit = true;
    }
  } else {
    // The magnitude of the most negative value is one more than the largest positive one.
    const UInt limit = UInt(std::numeric_limits<Int>::max()) + (negative ? 1 : 0);
    for (; i < n; ++i) {
      const char16_t c = CodeOf(text[i]);
      // Overflow test that cannot itself overflow: for int, "2147483648" stops at its tenth digit
      // (214748364 > (2147483647 - 8) / 10) with value 214748364, while "-2147483648" passes
      // because the limit is then 2147483648.
      if (c < '0' || c > '9' || magnitude > (limit - UInt(c - '0')) / 10) {
        stop = i + 1;
        break;
      }
      magnitude = magnitude * 10 + UInt(c - '0');
      anyDigit = true;
    }
  }
  // Only text that ends before any digit, with no bad character, gets n + 1: "" gives 1, "-" and
  // "$" give 2.
  if (stop == 0 && !anyDigit) stop = n + 1;
  if (errorPos) *errorPos = stop;
  // Two's complement wrap: hex may fill the whole width, and -magnitude is exact for decimals.
  return static_cast<Int>(negative ? UInt(0) - magnitude : magnitude);
}

template <class View>
double ParseFloatIn(View text, qsizetype* errorPos) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  bool negative = false;
  if (i < n && (CodeOf(text[i]) == '+' || CodeOf(text[i]) == '-')) negative = CodeOf(text[i++]) == '-';
  const qsizetype first = i;  // where the digits begin
  std::string digits;
  bool dot = false;
  bool anyDigit = false;
  qsizetype stop = 0;
  for (; i < n; ++i) {
    const char16_t c = CodeOf(text[i]);
    if (c >= '0' && c <= '9') {
      anyDigit = true;
    } else if (c == '.' && !dot) {
      dot = true;
    } else {
      stop = i + 1;
      break;
    }
    digits.push_back(static_cast<char>(c));
  }
  if (stop == 0 && !anyDigit) stop = n + 1;
  double value = 0.0;
  if (anyDigit) {
    const auto read = [&digits](qsizetype count, double& out) {
      return std::from_chars(digits.data(), digits.data() + count, out, std::chars_format::fixed).ec;
    };
    if (read(qsizetype(digits.size()), value) == std::errc::result_out_of_range) {
      // Too small to tell from 0 is 0; too large for a double stops, as an integer does, at
      // the digit that makes it overflow, and the value is what was read before it.
      const qsizetype whole = qsizetype(std::min(digits.find('.'), digits.size()));
      value = 0.0;
      // An integer part of at most max_exponent10 (308) digits stays below the largest double, so
      // reading starts there and adds one digit at a time. Example: 400 integer digits all 1 read
      // fine up to 309 digits and fail at 310, so value is the 309-digit number and stop is the
      // position of the 310th digit.
      qsizetype count = std::min<qsizetype>(whole, std::numeric_limits<double>::max_exponent10);
      for (double next = 0.0; count <= whole && read(count, next) != std::errc::result_out_of_range; ++count)
        value = next;
      // A tiny value such as 0.000…1 has the integer part "0", reads 0 without failing, and so
      // leaves stop at 0.
      if (count <= whole) stop = first + count;
    }
  }
  if (errorPos) *errorPos = stop;
  return negative ? -value : value;
}

template <class View>
bool TextToBoolIn(View text, bool def) {
  // Compares the whole text with a lowercase word, folding only ASCII capitals; blanks around the
  // word make it no match.
  const auto is = [&text](const char* word) {
    qsizetype k = 0;
    for (; word[k]; ++k) {
      if (k >= text.size()) return false;
      char16_t c = CodeOf(text[k]);
      if (c >= 'A' && c <= 'Z') c = char16_t(c + 32);
      if (c != char16_t(word[k])) return false;
    }
    return k == text.size();
  };
  if (is("false") || is("0")) return false;
  if (is("true") || is("1")) return true;
  return def;
}

template <class View>
bool HexToBytesIn(View hex, QByteArray& out) {
  out.clear();
  if (hex.size() % 2 != 0) return false;
  // Decoded into a separate buffer so that out stays empty when a bad digit turns up halfway.
  QByteArray bytes(hex.size() / 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const int hi = HexDigitValue(CodeOf(hex[2 * i]));
    const int lo = HexDigitValue(CodeOf(hex[2 * i + 1]));
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<char>(hi << 4 | lo);
  }
  out = std::move(bytes);
  return true;
}

}  // namespace

QString IntToText(int value) { return QString::number(value); }
QString Int64ToText(qint64 value) { return QString::number(value); }
QByteArray IntToBytes(int value) { return QByteArray::number(value); }
QByteArray Int64ToBytes(qint64 value) { return QByteArray::number(value); }

int ParseInt(QStringView text, qsizetype* errorPos) { return ParseIntIn<int>(text, errorPos); }
int ParseInt(QByteArrayView text, qsizetype* errorPos) { return ParseIntIn<int>(text, errorPos); }
qint64 ParseInt64(QStringView text, qsizetype* errorPos) { return ParseIntIn<qint64>(text, errorPos); }
qint64 ParseInt64(QByteArrayView text, qsizetype* errorPos) { return ParseIntIn<qint64>(text, errorPos); }

double ParseFloat(QStringView text, qsizetype* errorPos) { return ParseFloatIn(text, errorPos); }
double ParseFloat(QByteArrayView text, qsizetype* errorPos) { return ParseFloatIn(text, errorPos); }

bool TextToBool(QStringView text, bool def) { return TextToBoolIn(text, def); }
bool TextToBool(QByteArrayView text, bool def) { return TextToBoolIn(text, def); }

QByteArray HexOfBytes(QByteArrayView bytes, bool upper) {
  const char* digits = kHexDigits + (upper ? 16 : 0);
  QByteArray out(bytes.size() * 2, Qt::Uninitialized);
  char* p = out.data();
  // Each byte becomes its high nibble, then its low one: 0xA5 gives "a5".
  for (const char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    *p++ = digits[u >> 4];
    *p++ = digits[u & 0x0F];
  }
  return out;
}

bool HexToBytes(QByteArrayView hex, QByteArray& out) { return HexToBytesIn(hex, out); }
bool HexToBytes(QStringView hex, QByteArray& out) { return HexToBytesIn(hex, out); }

}  // namespace lumora
