#pragma once

// DES (FIPS 46) in ECB mode with the text conventions the protected values, the
// certificate store and the login password transform rely on: the key is the first
// 8 bytes of the key text (zero-filled when shorter), the data is zero-filled to whole
// blocks, and decryption drops every zero byte at the end.
//
// Each call builds its own key schedule, so the functions may run on any thread.

#include <QByteArray>

namespace lumora {

// Throws lumora::Exception "Error: the last char is NULL char." when data ends in a zero
// byte: the fill bytes of the last block could not be told from it on decryption.
QByteArray DesEncrypt(const QByteArray& data, const QByteArray& key);
// Bytes after the last whole block are ignored.
QByteArray DesDecrypt(const QByteArray& data, const QByteArray& key);

// DesEncrypt, each result byte as two lowercase hexadecimal digits.
QByteArray DesEncryptHex(const QByteArray& data, const QByteArray& key);
// Reads the text two digits at a time (an odd last character is ignored) and decrypts.
// Throws lumora::Exception "Error: not a Hex RawByteString" on a character that is not a
// hexadecimal digit.
QByteArray DesDecryptHex(const QByteArray& hex, const QByteArray& key);

}  // namespace lumora
