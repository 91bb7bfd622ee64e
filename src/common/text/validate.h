#pragma once

// Plain format checks of user input.

#include <QByteArrayView>
#include <QStringView>

namespace lumora {

// Every character is "-", "_", ".", "@", a digit or an ASCII letter; exactly one "@"; at least
// one "." behind the "@". Nothing else is checked (an empty name before the "@" passes).
bool IsEmailFormat(QByteArrayView text);
bool IsEmailFormat(QStringView text);

// Non-empty and every character is 0-9.
bool IsAllDigits(QByteArrayView text);
bool IsAllDigits(QStringView text);

// length + round(sqrt(highest byte - lowest byte)) + round(sqrt(min(A, B))), A being the sum
// of the squared differences of neighbouring bytes and B that of bytes two apart. Two ASCII
// letters differ by their plain difference; in any other pair a lowercase letter counts as its
// uppercase form. The caller decides what score is strong enough.
int PasswordStrength(QByteArrayView password);

}  // namespace lumora
