#pragma once

// The platform's side of the request envelope: reading a signed query as it arrived and
// checking its fixed parameters and its MD5 signature.
//
// Why its own code and not the client's request builder: the sandbox stands for the real
// platform, which knows nothing of our client. Were it to sign with the builder it checks, a
// fault in the builder (a parameter left out of the signature, a wrong order, an encoding
// slip) would be made on both sides alike, every test would pass, and the real platform would
// refuse the client. Only the primitives (MD5, DES, Base64, the packings) are shared: they
// have published test vectors of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::sandbox {

enum class TSignKind {
  Sign,         // no secret: calls that need no account
  SignPass,     // the account's password digest
  SignPayment,  // the account's payment-password digest
};

// The name of the signature parameter of the kind: "sign", "signpass" or "signpayment".
std::string_view SignKindName(TSignKind kind);

// One name=value pair exactly as sent, nothing decoded.
struct TQueryPair {
  std::string name;
  std::string value;
};

// Splits a query on "&", and each part on its first "="; a part without "=" is a name with
// an empty value. Empty parts are dropped.
std::vector<TQueryPair> SplitQuery(std::string_view raw);

// Form decoding of one value: "+" is a blank, "%" and two hexadecimal digits are that byte.
// nullopt when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> DecodeQueryValue(std::string_view raw);

// The text the platform signs: the path encoded (only letters, digits and "*._-" stay),
// "%3F", the pairs sorted by name as unsigned bytes, each as name "%3D" value, joined by
// "%26", and "%26" + secret when there is a secret.
std::string SignatureBase(std::string_view path, std::vector<TQueryPair> pairs, std::string_view secret);
// Lowercase hex MD5 of the signature base.
std::string ExpectedSignature(std::string_view path, const std::vector<TQueryPair>& pairs,
                              std::string_view secret);

// How far a request's timestamp may be from the platform's clock, either way.
inline constexpr int64_t kTimestampWindowSeconds = 600;

// The refusal texts shown to the user.
inline constexpr const char* kTipsBadSignature = "签名错误";
inline constexpr const char* kTipsExpired = "请求已过期，请校对系统时间！";
inline constexpr const char* kTipsNoSignature = "缺少签名参数";
inline constexpr const char* kTipsWrongSignKind = "签名方式错误";

// A request whose envelope has been checked; the signature is checked separately once the
// secret of the account is known.
class TSignedQuery {
 public:
  // Reads raw (the URL query of a GET, the body of a POST). Refuses, with the tips text in
  // *refusal, unless exactly one signature parameter is present and it is of the expected
  // kind, client is present, format is "xml", ver is "4" and timestamp is within the window
  // around nowSeconds.
  static std::optional<TSignedQuery> Parse(std::string_view path, std::string_view raw, TSignKind expected,
                                           int64_t nowSeconds, std::string* refusal);

  // The decoded value of the first pair of that name; nullopt when absent or undecodable.
  std::optional<std::string> Value(std::string_view name) const;
  // True when the sent signature is the one the platform computes with this secret.
  bool SignatureMatches(std::string_view secret) const;

  const std::vector<TQueryPair>& Pairs() const { return pairs_; }

 private:
  std::string path_;
  std::vector<TQueryPair> pairs_;  // without the signature
  std::string signature_;
};

}  // namespace lumora::sandbox
