#pragma once

// RFC 1321 MD5, written out here so that request signatures, password digests and the
// key names of protected values do not depend on an outside library.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace lumora {

struct TMd5Context {
  uint32_t state[4];
  uint32_t count[2];  // message length in bits, low word first
  unsigned char buffer[64];
};

void Md5Init(TMd5Context& context);
void Md5Update(TMd5Context& context, const void* data, size_t n);
// Writes the digest and wipes the context: it may have held a password's bytes.
void Md5Final(TMd5Context& context, unsigned char out[16]);

// The 16 digest bytes.
QByteArray Md5Raw(const QByteArray& bytes);
// 32 hexadecimal digits, lowercase unless upper.
QByteArray Md5Hex(const QByteArray& bytes, bool upper = false);
// The digest of the text's UTF-16LE code units (two bytes each, no terminator).
QByteArray Md5HexWide(const QString& text, bool upper = false);

}  // namespace lumora
