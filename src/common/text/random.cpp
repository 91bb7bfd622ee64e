/*
 * Builds random texts by drawing each character independently from an alphabet with Qt's shared
 * global generator; the flag overload first picks one of the fixed alphabets through
 * RandomAlphabet.
 */
#include "common/text/random.h"

#include <QRandomGenerator>

namespace lumora {

namespace {

template <class Result, class View>
Result Pick(View alphabet, qsizetype n) {
  if (alphabet.isEmpty() || n <= 0) return {};
  Result out;
  out.resize(n);
  QRandomGenerator* gen = QRandomGenerator::global();
  const auto size = static_cast<quint32>(alphabet.size());
  // bounded(size) is uniform over 0 to size - 1, so every alphabet position is equally likely.
  for (qsizetype i = 0; i < n; ++i) out[i] = alphabet[gen->bounded(size)];
  return out;
}

}  // namespace

QByteArrayView RandomAlphabet(unsigned flags) {
  const bool digits = flags & kRandomDigits;
  // Without kRandomUppercase the result is lowercase, whatever kRandomBothCases says.
  if (!(flags & kRandomUppercase)) return digits ? kLowerAlnum : kLowerAlpha;
  if (flags & kRandomBothCases) return digits ? kMixedAlnum : kMixedAlpha;
  return digits ? kUpperAlnum : kUpperAlpha;
}

QByteArray RandomText(QByteArrayView alphabet, qsizetype n) { return Pick<QByteArray>(alphabet, n); }
QString RandomText(QStringView alphabet, qsizetype n) { return Pick<QString>(alphabet, n); }
QByteArray RandomText(unsigned flags, qsizetype n) { return RandomText(RandomAlphabet(flags), n); }

}  // namespace lumora
