#pragma once

// URL encoding of byte texts. The caller decides the character encoding of the bytes (the
// platform client encodes UTF-8 for texts that may hold non-ASCII characters).

#include <QByteArray>
#include <QByteArrayView>

namespace lumora {

// Per byte: A-Z, a-z and 0-9 stay, a byte found in keep stays, a blank becomes "+", every
// other byte becomes "%" and two uppercase hexadecimal digits.
QByteArray UrlEncode(QByteArrayView bytes, QByteArrayView keep);

// "%" and two hexadecimal digits become that byte, "%%" becomes "%", everything else (also
// "+") stays. A "%" followed by neither makes the whole result empty; *errorPos then gets the
// 1-based position of that "%", and 0 on success.
QByteArray UrlDecode(QByteArrayView bytes, qsizetype* errorPos = nullptr);

}  // namespace lumora
