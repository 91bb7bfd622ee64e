#pragma once

// Random texts from a fixed or given alphabet. Safe to call from any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace lumora {

// The lowercase alphabets leave out "i"; the uppercase ones are complete.
inline constexpr char kLowerAlpha[] = "abcdefghjklmnopqrstuvwxyz";
inline constexpr char kLowerAlnum[] = "abcdefghjklmnopqrstuvwxyz0123456789";
inline constexpr char kUpperAlpha[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr char kUpperAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr char kMixedAlpha[] = "abcdefghjklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr char kMixedAlnum[] = "abcdefghjklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

enum RandomTextFlag : unsigned {
  kRandomUppercase = 1,  // uppercase letters instead of lowercase ones
  kRandomBothCases = 2,  // together with kRandomUppercase: both cases; alone: no effect
  kRandomDigits = 4,     // digits as well as letters
};

// The alphabet the flags choose.
QByteArrayView RandomAlphabet(unsigned flags);

// n characters picked uniformly and independently from alphabet; empty for an empty alphabet
// or n <= 0.
QByteArray RandomText(QByteArrayView alphabet, qsizetype n);
QString RandomText(QStringView alphabet, qsizetype n);
// n characters from the alphabet the flags choose.
QByteArray RandomText(unsigned flags, qsizetype n);

}  // namespace lumora
