#pragma once

// The platform's six-bit packing: Base64's grouping with its own alphabet, the characters
// ":" (0) to "y" (63), and no fill characters. The platform uses it for the password
// transform and for a few values it hands back to the client.

#include <QByteArray>

namespace lumora {

// Longest text Pack6 writes; input beyond it is ignored.
inline constexpr int kPack6MaxChars = 10000;

// Each group of three bytes becomes four characters of code 58 + v (v a 6-bit value, high
// bits first); a last group of one byte gives two characters, of two bytes three.
QByteArray Pack6(const QByteArray& bytes);

// The reverse. A character of code 57 or below (digits, punctuation) is copied unchanged
// and starts a new group; bits of an unfinished group are dropped. Never yields more bytes
// than the text has characters.
QByteArray Unpack6(const QByteArray& text);

}  // namespace lumora
