#pragma once

// Base64 with the RFC 4648 standard alphabet, as the platform and the Taobao
// authorisation pages exchange it: "=" fill, no line breaks.

#include <QByteArray>

namespace lumora {

// 4 * ceil(n / 3) characters.
QByteArray Base64Encode(const QByteArray& bytes);

// (n div 4) * 3 bytes, 2 fewer when the second-to-last character is "=", else 1 fewer when
// the last one is; one zero character at the end does not count. A "=" in the third or
// fourth place of a group ends that group's bytes, and characters after the last whole
// group are ignored. Characters outside the alphabet count as "A". Inputs whose fill
// does not match their groups give the bytes the groups produce, cut to that length.
QByteArray Base64Decode(const QByteArray& text);

}  // namespace lumora
