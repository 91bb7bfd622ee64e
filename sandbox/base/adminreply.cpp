/*
 * Shared helpers for the admin handlers: a plain-text error reply and a strict integer parse.
 */
#include "sandbox/base/adminreply.h"

#include <httplib.h>

#include <charconv>

namespace lumora::sandbox {

void Refuse(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(message + "\n", "text/plain; charset=utf-8");
}

int ParseCount(const std::string& text, int limit) {
  int value = -1;
  // A value that from_chars rejects leaves -1 in place, and "-3" parses but fails value < 0.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0 || value > limit)
    return -1;
  return value;
}

}  // namespace lumora::sandbox
