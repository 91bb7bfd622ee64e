/*
 * Checks the character make-up of e-mail addresses and digit strings and scores passwords; the
 * templates run over both byte and UTF-16 views, with CodeOf giving each character as an unsigned
 * code.
 */
#include "common/text/validate.h"

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

constexpr char16_t CodeOf(QChar c) { return c.unicode(); }
// Going through unsigned char keeps bytes above 127 from turning negative.
constexpr char16_t CodeOf(char c) { return static_cast<unsigned char>(c); }

template <class View>
bool EmailIn(View text) {
  int ats = 0;
  bool dotAfterAt = false;
  for (const auto ch : text) {
    const char16_t c = CodeOf(ch);
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && c != '-' && c != '_' && c != '.' && c != '@') return false;
    if (c == '@') ++ats;
    // Only a "." after the first "@" counts, so "a.b@c" fails for lack of one.
    if (c == '.' && ats > 0) dotAfterAt = true;
  }
  return ats == 1 && dotAfterAt;
}

template <class View>
bool DigitsIn(View text) {
  if (text.isEmpty()) return false;
  return std::all_of(text.begin(), text.end(),
                     [](auto ch) { return CodeOf(ch) >= '0' && CodeOf(ch) <= '9'; });
}

constexpr bool IsAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr int UpperAscii(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// For example 'a' and 'B' give 97 - 66 = 31, but 'a' and '1' give 65 - 49 = 16.
long long Difference(int a, int b) {
  if (IsAsciiLetter(a) && IsAsciiLetter(b)) return a - b;
  return UpperAscii(a) - UpperAscii(b);
}

}  // namespace

bool IsEmailFormat(QByteArrayView text) { return EmailIn(text); }
bool IsEmailFormat(QStringView text) { return EmailIn(text); }
bool IsAllDigits(QByteArrayView text) { return DigitsIn(text); }
bool IsAllDigits(QStringView text) { return DigitsIn(text); }

int PasswordStrength(QByteArrayView password) {
  const qsizetype n = password.size();
  if (n == 0) return 0;
  const auto at = [&password](qsizetype i) { return int(static_cast<unsigned char>(password[i])); };
  int lowest = 255, highest = 0;
  long long a = 0, b = 0;
  for (qsizetype i = 0; i < n; ++i) {
    lowest = std::min(lowest, at(i));
    highest = std::max(highest, at(i));
    if (i >= 1) {
      const long long d = Difference(at(i), at(i - 1));
      a += d * d;
    }
    // Pairs two apart exist only from three bytes on, so for shorter passwords b stays 0 and
    // min(a, b) adds nothing; "ab" scores 2 + round(sqrt(1)) + 0 = 3.
    if (i >= 2) {
      const long long d = Difference(at(i), at(i - 2));
      b += d * d;
    }
  }
  // A square root of a whole number is never exactly halfway, so rounding needs no tie rule.
  return int(n + std::lround(std::sqrt(double(highest - lowest))) +
             std::lround(std::sqrt(double(std::min(a, b)))));
}

}  // namespace lumora
