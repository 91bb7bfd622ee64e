/*
 * Builds the platform's XML replies as plain strings. Each Add escapes its value and appends the
 * element to one buffer in call order. Success or Failure then wraps that buffer under the lumora
 * root, after the status and tips elements. Build leaves elements_ untouched, so the same builder
 * can be finished more than once.
 */
#include "sandbox/base/xmlreply.h"

namespace lumora::sandbox {

std::string XmlEscape(std::string_view text, bool quotes) {
  std::string out;
  // Reserving the input's size covers text without entities; each entity only grows the string
  // beyond that.
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        if (quotes)
          out += "&quot;";
        else
          out.push_back(c);
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

TXmlReply& TXmlReply::Add(std::string_view tag, std::string_view value) {
  elements_ += '<';
  elements_ += tag;
  elements_ += '>';
  // Only the value is escaped; the tag name is written exactly as given.
  elements_ += XmlEscape(value);
  elements_ += "</";
  elements_ += tag;
  elements_ += '>';
  return *this;
}

TXmlReply& TXmlReply::Add(std::string_view tag, long long value) { return Add(tag, std::to_string(value)); }

TXmlReply& TXmlReply::AddRaw(std::string_view xml) {
  elements_ += xml;
  return *this;
}

std::string TXmlReply::Success(std::string_view tips) const { return Build(true, tips); }

std::string TXmlReply::Failure(std::string_view tips) const { return Build(false, tips); }

std::string TXmlReply::Build(bool ok, std::string_view tips) const {
  // Status and tips always come before any added element, whatever order the Add calls were made
  // in.
  std::string xml = "<lumora><status>";
  xml += ok ? '1' : '0';
  xml += "</status><tips>";
  xml += XmlEscape(tips);
  xml += "</tips>";
  xml += elements_;
  xml += "</lumora>";
  return xml;
}

std::string FailureReply(std::string_view tips) { return TXmlReply().Failure(tips); }

}  // namespace lumora::sandbox
