/*
 * Checks a signed platform request as it arrived. SplitQuery cuts the raw query into undecoded
 * pairs, Parse sets the signature pair apart and checks the fixed parameters and the timestamp,
 * and SignatureMatches later rebuilds the signature base from the remaining pairs and compares its
 * MD5 with the one sent. Values are decoded only when Value reads them, while the signature is
 * always computed over the pairs as sent. Parse must come first, since SignatureMatches works on
 * the path, pairs and signature it stored.
 */
#include "sandbox/platform/envelope.h"

#include <QByteArray>
#include <algorithm>
#include <charconv>

#include "common/crypto/md5.h"
#include "common/text/url.h"

namespace lumora::sandbox {

namespace {

// The value of one hexadecimal digit in either case, or -1 for any other character, which
// DecodeQueryValue treats as a malformed escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool NameLess(const TQueryPair& a, const TQueryPair& b) {
  // Byte order with bytes as unsigned numbers; a name that is the start of another sorts first.
  return std::lexicographical_compare(
      a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
      [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
}

bool IsSignatureName(std::string_view name) {
  return name == SignKindName(TSignKind::Sign) || name == SignKindName(TSignKind::SignPass) ||
         name == SignKindName(TSignKind::SignPayment);
}

}  // namespace

std::string_view SignKindName(TSignKind kind) {
  switch (kind) {
    case TSignKind::Sign:
      return "sign";
    case TSignKind::SignPass:
      return "signpass";
    case TSignKind::SignPayment:
      return "signpayment";
  }
  return {};
}

std::vector<TQueryPair> SplitQuery(std::string_view raw) {
  std::vector<TQueryPair> pairs;
  // Example: "a=1&&b&=x" gives (a,1), (b, empty) and (empty name, x); the empty part between the
  // two ampersands is skipped, and a trailing "&" leaves nothing to read, so the loop ends.
  while (!raw.empty()) {
    const size_t amp = raw.find('&');
    const std::string_view part = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    if (part.empty()) continue;
    const size_t eq = part.find('=');
    if (eq == std::string_view::npos)
      pairs.push_back({std::string(part), {}});
    else
      pairs.push_back({std::string(part.substr(0, eq)), std::string(part.substr(eq + 1))});
  }
  return pairs;
}

std::optional<std::string> DecodeQueryValue(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // With i at the "%", i + 2 must still be an index, so a "%4" at the very end is refused.
      if (i + 2 >= raw.size()) return std::nullopt;
      const int hi = HexDigit(raw[i + 1]);
      const int lo = HexDigit(raw[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string SignatureBase(std::string_view path, std::vector<TQueryPair> pairs, std::string_view secret) {
  // stable_sort keeps repeated names in the order sent, so the same query always gives the same
  // base.
  std::stable_sort(pairs.begin(), pairs.end(), NameLess);
  std::string base =
      UrlEncode(QByteArrayView(path.data(), static_cast<qsizetype>(path.size())), "*._-").toStdString();
  // Separators go in already encoded while names and values go in exactly as sent: for pairs b=2
  // and a=1 with secret s, the text after the path is "%3Fa%3D1%26b%3D2%26s".
  base += "%3F";
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) base += "%26";
    base += pairs[i].name;
    base += "%3D";
    base += pairs[i].value;
  }
  // An empty secret, as for the sign kind, adds nothing, not even the "%26".
  if (!secret.empty()) {
    base += "%26";
    base += secret;
  }
  return base;
}

std::string ExpectedSignature(std::string_view path, const std::vector<TQueryPair>& pairs,
                              std::string_view secret) {
  const std::string base = SignatureBase(path, pairs, secret);
  return Md5Hex(QByteArray(base.data(), static_cast<qsizetype>(base.size()))).toStdString();
}

std::optional<TSignedQuery> TSignedQuery::Parse(std::string_view path, std::string_view raw,
                                                TSignKind expected, int64_t nowSeconds,
                                                std::string* refusal) {
  // refusal may be null, and then only the nullopt result tells the caller of the refusal.
  auto refuse = [refusal](std::string tips) -> std::optional<TSignedQuery> {
    if (refusal) *refusal = std::move(tips);
    return std::nullopt;
  };

  TSignedQuery query;
  query.path_ = std::string(path);
  int signatures = 0;
  std::string sentKind;
  // Every signature-named pair is counted and kept out of pairs_, so it never enters the base it
  // is checked against; with several, the request is refused below.
  for (auto& pair : SplitQuery(raw)) {
    if (IsSignatureName(pair.name)) {
      ++signatures;
      sentKind = pair.name;
      query.signature_ = std::move(pair.value);
    } else {
      query.pairs_.push_back(std::move(pair));
    }
  }
  if (signatures == 0) return refuse(kTipsNoSignature);
  if (signatures > 1 || sentKind != SignKindName(expected)) return refuse(kTipsWrongSignKind);

  const auto client = query.Value("client");
  if (!client || client->empty()) return refuse("缺少参数：client");
  // An absent or undecodable format gives nullopt, which compares unequal to "xml" and is refused
  // like a wrong value.
  if (query.Value("format") != "xml") return refuse("不支持的数据格式：format");
  if (query.Value("ver") != "4") return refuse("不支持的接口版本：ver");

  const auto timestamp = query.Value("timestamp");
  if (!timestamp || timestamp->empty()) return refuse(kTipsExpired);
  int64_t seconds = 0;
  const char* end = timestamp->data() + timestamp->size();
  const auto [ptr, ec] = std::from_chars(timestamp->data(), end, seconds);
  // from_chars accepts a leading minus, so it is refused explicitly; trailing characters such as
  // "12x" leave ptr short of end.
  if (ec != std::errc() || ptr != end || (*timestamp)[0] == '-') return refuse(kTipsExpired);
  // With the 600-second window and nowSeconds at 10000, timestamps from 9400 to 10600 inclusive
  // pass.
  if (seconds < nowSeconds - kTimestampWindowSeconds || seconds > nowSeconds + kTimestampWindowSeconds)
    return refuse(kTipsExpired);
  return query;
}

std::optional<std::string> TSignedQuery::Value(std::string_view name) const {
  for (const auto& pair : pairs_) {
    if (pair.name == name) return DecodeQueryValue(pair.value);
  }
  return std::nullopt;
}

bool TSignedQuery::SignatureMatches(std::string_view secret) const {
  // The client sends lowercase hex; anything else is simply a different signature.
  return signature_ == ExpectedSignature(path_, pairs_, secret);
}

}  // namespace lumora::sandbox
