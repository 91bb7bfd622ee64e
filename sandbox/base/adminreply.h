#pragma once

// Small pieces every admin route of the sandbox uses: the plain-text refusal and the reading
// of a whole non-negative number.

#include <string>

namespace httplib {
struct Response;
}  // namespace httplib

namespace lumora::sandbox {

// Answers with status and the message as a line of plain text.
void Refuse(httplib::Response& res, int status, const std::string& message);

// A whole non-negative decimal number up to limit, or -1 (empty, signs, blanks, other
// characters, too large).
int ParseCount(const std::string& text, int limit);

}  // namespace lumora::sandbox
