/*
 * Turns a TOP XML reply into its JSON form. TReader walks the text once with a cursor and builds a
 * tree of TElement; then Value and Members map that tree onto Qt JSON values, choosing object,
 * array, number or string for each element. Parsing covers a prolog, nested elements, the
 * list="true" attribute and the five predefined entities. Any parse failure hands the input back
 * unchanged.
 */
#include "sandbox/top/topjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace lumora::sandbox {

namespace {

// One parsed element. Its text is every text run between its children joined together, and list
// records whether the start tag carried list="true".
struct TElement {
  std::string name;
  bool list = false;
  std::string text;
  std::vector<TElement> children;
};

// Replaces the five predefined XML entities. An ampersand that starts anything else, or has no ';'
// after it, is copied as it is, and the scan goes on from the next character. Example:
// "a&amp;b&copy;" becomes "a&b&copy;".
std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const size_t end = text.find(';', i);
    const std::string_view entity =
        end == std::string_view::npos ? std::string_view() : text.substr(i, end - i + 1);
    if (entity == "&amp;")
      out += '&';
    else if (entity == "&lt;")
      out += '<';
    else if (entity == "&gt;")
      out += '>';
    else if (entity == "&quot;")
      out += '"';
    else if (entity == "&apos;")
      out += '\'';
    else {
      out += '&';
      continue;
    }
    // Jumps to the ';' so that the loop's increment resumes just past the entity.
    i = end;
  }
  return out;
}

class TReader {
 public:
  explicit TReader(std::string_view xml) : xml_(xml) {}

  std::optional<TElement> Root() {
    SkipProlog();
    return Element();
  }

 private:
  // Skips blanks, XML declarations and comments before the root; each is taken to end at the next
  // '>'. Without a '>', the cursor stays on the '<'.
  void SkipProlog() {
    for (;;) {
      SkipBlanks();
      if (xml_.substr(at_, 2) == "<?" || xml_.substr(at_, 4) == "<!--") {
        const size_t end = xml_.find('>', at_);
        if (end == std::string_view::npos) return;
        at_ = end + 1;
      } else {
        return;
      }
    }
  }
  void SkipBlanks() {
    while (at_ < xml_.size() &&
           (xml_[at_] == ' ' || xml_[at_] == '\n' || xml_[at_] == '\r' || xml_[at_] == '\t'))
      ++at_;
  }

  // Reads the start tag up to the first '>' and takes the name up to the first space. It then
  // alternates: text up to the next '<' is unescaped and appended, and that '<' either opens the
  // literal closing tag "</name>" or a child read recursively. Example: "<a>x<b/>y</a>" gives text
  // "xy" and one child b. A missing '>' or '<', or a failed child, makes the whole read nullopt.
  std::optional<TElement> Element() {
    if (at_ >= xml_.size() || xml_[at_] != '<') return std::nullopt;
    const size_t close = xml_.find('>', at_);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view tag = xml_.substr(at_ + 1, close - at_ - 1);
    at_ = close + 1;
    const bool empty = !tag.empty() && tag.back() == '/';
    if (empty) tag.remove_suffix(1);
    TElement element;
    const size_t space = tag.find(' ');
    element.name = std::string(tag.substr(0, space));
    element.list =
        space != std::string_view::npos && tag.find("list=\"true\"", space) != std::string_view::npos;
    if (empty) return element;
    const std::string end = "</" + element.name + ">";
    for (;;) {
      const size_t next = xml_.find('<', at_);
      if (next == std::string_view::npos) return std::nullopt;
      if (xml_.substr(next, end.size()) == end) {
        element.text += Unescape(xml_.substr(at_, next - at_));
        at_ = next + end.size();
        return element;
      }
      element.text += Unescape(xml_.substr(at_, next - at_));
      at_ = next;
      std::optional<TElement> child = Element();
      if (!child) return std::nullopt;
      element.children.push_back(std::move(*child));
    }
  }

  std::string_view xml_;
  size_t at_ = 0;
};

// Only the listed names with 1 to 15 ASCII digits become numbers. Fifteen digits stay below 10^15,
// under 2^53, so the double holds the value exactly. A sign, a blank or empty text keeps the
// string.
bool WrittenAsNumber(const TElement& element) {
  static const std::set<std::string> kNumbers = {"code",    "num_iid",       "iid",         "cid",
                                                 "num",     "total_results", "sku_id",      "quantity",
                                                 "user_id", "picture_id",    "sub_code_num"};
  if (!kNumbers.contains(element.name) || element.text.empty() || element.text.size() > 15) return false;
  for (const char c : element.text)
    if (c < '0' || c > '9') return false;
  return true;
}

QJsonValue Value(const TElement& element);

// For a list element, children of the same name gather into one array under that name: two item
// children with text 1 and 2 give {"item":["1","2"]}. Otherwise each child is one key, and a
// repeated name keeps the last child.
QJsonObject Members(const TElement& element) {
  QJsonObject object;
  if (element.list) {
    for (const TElement& child : element.children) {
      const QString key = QString::fromStdString(child.name);
      QJsonArray array = object.value(key).toArray();
      array.append(Value(child));
      object.insert(key, array);
    }
    return object;
  }
  for (const TElement& child : element.children)
    object.insert(QString::fromStdString(child.name), Value(child));
  return object;
}

QJsonValue Value(const TElement& element) {
  // A list element is an object even with no children ({}). Text that sits next to child elements
  // is dropped.
  if (!element.children.empty() || element.list) return Members(element);
  if (WrittenAsNumber(element)) return QJsonValue(static_cast<double>(std::stoll(element.text)));
  return QString::fromStdString(element.text);
}

}  // namespace

// The root name becomes the single key of the output, which is written as compact JSON.
std::string TopXmlToJson(std::string_view xml) {
  TReader reader(xml);
  const std::optional<TElement> root = reader.Root();
  if (!root) return std::string(xml);
  QJsonObject object;
  object.insert(QString::fromStdString(root->name), Value(*root));
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace lumora::sandbox
