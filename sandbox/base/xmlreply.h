#pragma once

// Replies of the platform's web service: UTF-8 XML under the root <lumora>, with <status>
// ("1" on success) and <tips> always present, then the endpoint's own elements.

#include <string>
#include <string_view>

namespace lumora::sandbox {

inline constexpr const char* kXmlContentType = "text/xml; charset=utf-8";

// The text with "&", "<" and ">" written as entities, and the double quote too when quotes is
// set (TOP writes it so).
std::string XmlEscape(std::string_view text, bool quotes = false);

class TXmlReply {
 public:
  // Appends <tag>value</tag>, the value escaped.
  TXmlReply& Add(std::string_view tag, std::string_view value);
  TXmlReply& Add(std::string_view tag, long long value);
  // Appends XML that the caller has built (a list of records).
  TXmlReply& AddRaw(std::string_view xml);

  std::string Success(std::string_view tips) const;
  std::string Failure(std::string_view tips) const;

 private:
  std::string Build(bool ok, std::string_view tips) const;
  std::string elements_;
};

// A refusal: status 0 and the tips alone.
std::string FailureReply(std::string_view tips);

}  // namespace lumora::sandbox
