#pragma once

// Numbers as text and back, hexadecimal, byte order.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace lumora {

// Lowercase digits, then uppercase digits: the first half serves lowercase output.
inline constexpr char kHexDigits[] = "0123456789abcdef0123456789ABCDEF";

// Decimal, "-" for negatives, no grouping.
QString IntToText(int value);
QString Int64ToText(qint64 value);
QByteArray IntToBytes(int value);
QByteArray Int64ToBytes(qint64 value);

// Optional "+" or "-", then "$" and hexadecimal digits (either case) or decimal digits.
// *errorPos gets 0 when the whole text is a number, otherwise the 1-based position of the
// first character that does not belong (the text's size + 1 when the digits are missing at
// its end, so an empty text gives 1). The result is then the value read before that point.
// A decimal value outside the type's range stops at the digit that would overflow; hex takes
// up to the type's full width and wraps ("$FFFFFFFF" is -1). In byte texts "," characters
// between hex digits are skipped.
int ParseInt(QStringView text, qsizetype* errorPos = nullptr);
int ParseInt(QByteArrayView text, qsizetype* errorPos = nullptr);
qint64 ParseInt64(QStringView text, qsizetype* errorPos = nullptr);
qint64 ParseInt64(QByteArrayView text, qsizetype* errorPos = nullptr);

// Optional sign, decimal digits and at most one "." (no exponent, at least one digit).
// *errorPos as for ParseInt. A value beyond the range of a double stops at the digit that
// makes it too large; one too small to tell from 0 reads as 0.
double ParseFloat(QStringView text, qsizetype* errorPos = nullptr);
double ParseFloat(QByteArrayView text, qsizetype* errorPos = nullptr);

// "false" (any case) or "0" give false, "true" (any case) or "1" give true, anything else def.
bool TextToBool(QStringView text, bool def);
bool TextToBool(QByteArrayView text, bool def);

// Two digits per byte.
QByteArray HexOfBytes(QByteArrayView bytes, bool upper = false);

// The value of a hexadecimal digit, or -1.
constexpr int HexDigitValue(char16_t c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes pairs of hexadecimal digits (either case). False, and an empty out, for an odd
// length or any other character.
bool HexToBytes(QByteArrayView hex, QByteArray& out);
bool HexToBytes(QStringView hex, QByteArray& out);

constexpr quint64 SwapInt64(quint64 value) noexcept {
  quint64 r = 0;
  for (int i = 0; i < 8; ++i) {
    r = (r << 8) | (value & 0xFF);
    value >>= 8;
  }
  return r;
}

}  // namespace lumora
