#pragma once

// What the fuzz targets share: a property check that stops the run (libFuzzer then keeps the
// input as a crash), and the input as the readers take it.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace lumora::fuzz {

// Aborts with the property's description when it does not hold.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property failed: %s\n", property);
  std::abort();
}

inline QByteArray Bytes(const std::uint8_t* data, std::size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}
inline QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), qsizetype(text.size())); }

// A reply as the transport hands it to the readers: decoded as UTF-8.
inline QString Text(const std::uint8_t* data, std::size_t size) {
  return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}
inline QString Text(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace lumora::fuzz
