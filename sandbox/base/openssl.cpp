/*
 * Turns the thread's oldest OpenSSL error into text after the caller's message, then empties the
 * error queue.
 */
#include "sandbox/base/openssl.h"

#include <openssl/err.h>

namespace lumora::sandbox {

std::string OpenSslError(std::string_view what) {
  std::string text(what);
  if (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  ERR_clear_error();
  return text;
}

}  // namespace lumora::sandbox
