/*
 * Emulates the TOP REST gateway and its session refresh over HTTP. POST /router/rest decodes form
 * or multipart parameters. Answer then checks them in a fixed order (required arguments, app key,
 * version, sign method, timestamp, MD5 signature, method, session) and applies faults from
 * TTopFaults before running the handler found in methods_. Replies are XML, turned into JSON on
 * format=json. GET /container/refresh checks an MD5 signature over its parameters and replaces the
 * stored session with new tokens. TTopStore supplies app secrets and sessions; TTopFaults is
 * shared with the admin side and read on every request.
 */
#include "sandbox/top/topgateway.h"

#include <httplib.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>

#include "common/crypto/md5.h"
#include "sandbox/base/xmlreply.h"
#include "sandbox/top/topjson.h"

namespace lumora::sandbox {

namespace {

constexpr int kCallLimited = 7;
constexpr int kInvalidMethod = 22;
constexpr int kInvalidSignature = 25;
constexpr int kMissingSession = 26;
constexpr int kInvalidSession = 27;
constexpr int kInvalidAppKey = 29;
constexpr int kMissingArguments = 40;
constexpr int kInvalidArguments = 41;
constexpr int kRemoteServiceError = 15;

constexpr int64_t kTimestampWindowSeconds = 600;

std::string Md5Upper(const std::string& text) {
  return Md5Hex(QByteArray(text.data(), static_cast<qsizetype>(text.size())), true).toStdString();
}

// The generator and its mutex are shared by all calls, and the lock keeps concurrent requests from
// using the engine at once. A token is the prefix followed by 24 lowercase hex digits.
std::string NewToken(const char* prefix) {
  static std::mutex mutex;
  static std::mt19937_64 random(std::random_device{}());
  std::lock_guard lock(mutex);
  static const char kHex[] = "0123456789abcdef";
  std::string token = prefix;
  for (int i = 0; i < 24; ++i) token += kHex[random() % 16];
  return token;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding: '+' becomes a space, and a '%' followed by two hex digits becomes that byte. A
// '%' that fails the check is kept as it stands.
std::string Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string MissingArguments(const std::string& name) {
  return TopErrorReply(kMissingArguments, "Missing required arguments:" + name);
}

std::string InvalidArguments(const std::string& name) {
  return TopErrorReply(kInvalidArguments, "Invalid arguments:" + name);
}

// "yyyy-mm-dd hh:nn:ss" in local time, within the window of now.
bool TimestampAcceptable(const std::string& text) {
  const QDateTime stamp =
      QDateTime::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!stamp.isValid()) return false;
  // secsTo counts from the stamp to now. A stamp 660 seconds old is refused, while one up to 600
  // seconds off in either direction passes. The parse uses local time, so a stamp in another zone
  // falls outside the window.
  const qint64 difference = stamp.secsTo(QDateTime::currentDateTime());
  return difference <= kTimestampWindowSeconds && difference >= -kTimestampWindowSeconds;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string SellerGet(const TTopCall& call) {
  const std::string fields = call.Param("fields");
  // fields is checked before the seller flag, so a member session sent without fields still gets
  // error 40 rather than 15.
  if (fields.empty()) return MissingArguments("fields");
  // A member without a shop is no seller.
  if (!call.session->seller)
    return TopErrorReply(kRemoteServiceError, "Remote service error", "isv.user-not-exist:invalid-seller",
                         "该用户不是卖家");
  std::string user;
  size_t start = 0;
  // Fields are split on commas, and only user_id and nick are emitted, in the order asked. For
  // example, "nick,user_id,title" gives nick, then user_id, and ignores title. An empty piece from
  // ",," or a trailing comma matches nothing.
  while (start <= fields.size()) {
    size_t end = fields.find(',', start);
    if (end == std::string::npos) end = fields.size();
    const std::string field = fields.substr(start, end - start);
    if (field == "user_id") user += "<user_id>" + call.session->userId + "</user_id>";
    if (field == "nick") user += "<nick>" + XmlEscape(call.session->nick) + "</nick>";
    start = end + 1;
  }
  return TopSuccessReply(call.method, "<user>" + user + "</user>");
}

// The gateway on its own knows no items, so every item number is unknown (TTopItems puts the
// real delete in its place). The session check of the client relies on exactly this answer for
// an unknown item ("not 27 = valid").
std::string ItemDelete(const TTopCall& call) {
  const std::string numIid = call.Param("num_iid");
  if (numIid.empty()) return MissingArguments("num_iid");
  if (!AllDigits(numIid)) return InvalidArguments("num_iid");
  return TopErrorReply(kRemoteServiceError, "Remote service error", "isv.item-not-exist:invalid-numIid",
                       "商品不存在或已被删除");
}

// Keeps the first half of the bytes, so a 100-byte reply becomes 50 and ends without its closing
// tag.
std::string TruncatedText(const std::string& reply) { return reply.substr(0, reply.size() / 2); }

}  // namespace

std::string TTopCall::Param(const std::string& name) const {
  const auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

// The sub_code and sub_msg elements are left out when their text is empty. msg and both sub texts
// pass through XmlEscape.
std::string TopErrorReply(int code, std::string_view msg, std::string_view subCode, std::string_view subMsg) {
  std::string reply = kTopXmlDeclaration;
  reply += "<error_response><code>" + std::to_string(code) + "</code><msg>" + XmlEscape(msg) + "</msg>";
  if (!subCode.empty()) reply += "<sub_code>" + XmlEscape(subCode) + "</sub_code>";
  if (!subMsg.empty()) reply += "<sub_msg>" + XmlEscape(subMsg) + "</sub_msg>";
  reply += "</error_response>";
  return reply;
}

std::string TopSuccessReply(std::string_view method, std::string_view inner) {
  // "taobao.user.seller.get" becomes "user_seller_get_response". A method without the "taobao."
  // prefix keeps its whole name, with dots replaced.
  std::string name(method.starts_with("taobao.") ? method.substr(7) : method);
  std::replace(name.begin(), name.end(), '.', '_');
  name += "_response";
  return std::string(kTopXmlDeclaration) + "<" + name + ">" + std::string(inner) + "</" + name + ">";
}

// Pairs keep their order and duplicates. An empty piece from "&&" or a trailing '&' is skipped,
// and a piece without '=' gets an empty value. Names and values are decoded separately, so an
// encoded '=' or '&' stays inside them.
std::vector<std::pair<std::string, std::string>> DecodeTopForm(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view pair = body.substr(start, end - start);
    if (!pair.empty()) {
      const size_t equals = pair.find('=');
      if (equals == std::string_view::npos)
        pairs.emplace_back(Decode(pair), std::string());
      else
        pairs.emplace_back(Decode(pair.substr(0, equals)), Decode(pair.substr(equals + 1)));
    }
    start = end + 1;
  }
  return pairs;
}

// pairs arrives by value, so sorting leaves the caller's list untouched. The stable sort keeps
// repeated names in arrival order.
std::string TopSignature(const std::string& secret, std::vector<std::pair<std::string, std::string>> pairs) {
  // std::string compares its bytes as unsigned characters, a prefix before the longer name.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Secret, then each name and value, then the secret again. For example, secret S with b=2 and
  // a=1 hashes "Sa1b2S".
  std::string text = secret;
  for (const auto& [name, value] : pairs) text += name + value;
  text += secret;
  return Md5Upper(text);
}

TTopGateway::TTopGateway(TTopStore& store, TTopFaults& faults) : store_(store), faults_(faults) {
  AddMethod("taobao.user.seller.get", {true, SellerGet});
  AddMethod("taobao.item.delete", {true, ItemDelete});
}

void TTopGateway::AddMethod(const std::string& name, TTopMethod method) {
  methods_[name] = std::move(method);
}

std::string TTopGateway::Answer(const std::vector<std::pair<std::string, std::string>>& params,
                                const std::vector<TTopFile>& files, bool* lostReply) {
  // Every call is counted, including those refused by the checks below.
  faults_.CountCall();
  TTopCall call;
  std::vector<std::pair<std::string, std::string>> signedPairs;
  std::string sign;
  // sign is the only parameter left out of the signed list. A repeated name keeps its last value
  // in call.params, but every copy is signed.
  for (const auto& [name, value] : params) {
    if (name == "sign") {
      sign = value;
      continue;
    }
    call.params[name] = value;
    signedPairs.emplace_back(name, value);
  }
  call.files = files;
  call.method = call.Param("method");

  // Each name is checked for an empty value in this order, so a request missing both app_key and
  // sign reports app_key.
  for (const char* name : {"app_key", "method", "timestamp", "v", "sign_method", "sign"}) {
    if ((name == std::string_view("sign") ? sign : call.Param(name)).empty()) return MissingArguments(name);
  }
  const std::optional<std::string> secret = store_.AppSecret(call.Param("app_key"));
  if (!secret) return TopErrorReply(kInvalidAppKey, "Invalid app Key");
  if (call.Param("v") != "2.0") return InvalidArguments("v");
  if (call.Param("sign_method") != "md5") return InvalidArguments("sign_method");
  if (!TimestampAcceptable(call.Param("timestamp"))) return InvalidArguments("timestamp");
  // The sign text is compared exactly with the hash TopSignature builds from every other
  // parameter.
  if (TopSignature(*secret, signedPairs) != sign)
    return TopErrorReply(kInvalidSignature, "Invalid signature");

  const auto method = methods_.find(call.method);
  if (method == methods_.end()) return TopErrorReply(kInvalidMethod, "Invalid method");

  const std::string session = call.Param("session");
  // Only methods marked needsSession look up the session, which must exist, belong to the calling
  // app_key and not have expired; otherwise the answer is 27. For other methods call.session stays
  // null and nick empty, so nick-forced codes and rate limits skip them. A code forced on the sent
  // session parameter still applies.
  if (method->second.needsSession) {
    if (session.empty()) return TopErrorReply(kMissingSession, "Missing session");
    call.session = store_.FindSession(session);
    if (!call.session || call.session->appKey != call.Param("app_key") ||
        call.session->expires <= TopUnixNow())
      return TopErrorReply(kInvalidSession, "Invalid session", "invalid-sessionkey", "SessionKey非法");
  }
  const std::string nick = call.session ? call.session->nick : std::string();
  // Forced codes come before rate limiting, so a forced answer is not counted against the shop's
  // rate.
  if (const std::optional<int> forced = faults_.TakeForcedCode(session, nick)) {
    if (*forced == kInvalidSession)
      return TopErrorReply(kInvalidSession, "Invalid session", "invalid-sessionkey", "SessionKey非法");
    if (*forced == kCallLimited)
      return TopErrorReply(kCallLimited, "App Call Limited", "accesscontrol.limited-by-app-access-count",
                           "This ban will last for 1 more seconds");
    return TopErrorReply(*forced, "Forced error");
  }
  // The rate window uses a steady clock, so changes to the wall clock do not move it.
  const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
  if (!nick.empty() && faults_.OverRate(nick, nowMs))
    return TopErrorReply(kCallLimited, "App Call Limited", "accesscontrol.limited-by-api-access-count",
                         "This ban will last for 60 more seconds");
  // The per-method delay runs before the method fault is taken, so a faulted call waits too.
  faults_.DelayMethod(call.method);
  if (const std::optional<TTopMethodFault> fault = faults_.TakeMethodFault(call.method)) {
    if (fault->lostReply) {
      // Carried out, but the client never hears of it.
      if (lostReply) *lostReply = true;
      // The handler still runs, so its effects on the store happen although the client sees no
      // reply.
      return method->second.handler(call);
    }
    // Code 7 gets the app-access sub code when the fault sets none.
    if (fault->code == kCallLimited)
      return TopErrorReply(
          kCallLimited, "App Call Limited",
          fault->subCode.empty() ? "accesscontrol.limited-by-app-access-count" : fault->subCode,
          fault->subMsg);
    return TopErrorReply(fault->code, "Forced error", fault->subCode, fault->subMsg);
  }
  return method->second.handler(call);
}

std::string TTopGateway::Refresh(const std::string& appKey, const std::string& refreshToken,
                                 const std::string& sessionKey, const std::string& sign) {
  faults_.CountRefresh();
  const auto refuse = [](std::string_view error, std::string_view description) {
    return "{\"error\": \"" + std::string(error) + "\", \"error_description\": \"" +
           std::string(description) + "\"}";
  };
  if (appKey.empty() || refreshToken.empty() || sessionKey.empty() || sign.empty())
    return refuse("invalid_request", "appkey, refresh_token, sessionkey and sign are required");
  const std::optional<std::string> secret = store_.AppSecret(appKey);
  if (!secret) return refuse("invalid_client", "unknown appkey");
  // The signed text is "appkey", appKey, "refresh_token", refreshToken, "sessionkey", sessionKey
  // and the secret, concatenated and hashed by Md5Upper.
  if (Md5Upper("appkey" + appKey + "refresh_token" + refreshToken + "sessionkey" + sessionKey + *secret) !=
      sign)
    return refuse("invalid_request", "sign error");
  // A forced refresh failure is consumed only by requests that passed the parameter and sign
  // checks.
  if (faults_.TakeRefreshFailure()) return refuse("invalid_grant", "refresh refused");
  std::optional<TTopSession> old = store_.FindByRefreshToken(refreshToken);
  // The refresh token must belong to the very session key and app given; otherwise the grant is
  // refused.
  if (!old || old->session != sessionKey || old->appKey != appKey)
    return refuse("invalid_grant", "refresh token and session key do not match");
  const int64_t now = TopUnixNow();
  if (old->reExpires <= now) return refuse("invalid_grant", "refresh token expired");

  // The renewed session copies nick, user and app from the old one and gets new tokens and full
  // lifetimes counted from now. Renew stores it under the old refresh token's entry, and a failed
  // store gives server_error.
  TTopSession renewed = *old;
  renewed.session = NewToken("6100");
  renewed.refreshToken = NewToken("6101");
  renewed.expires = now + kTopSessionLifetime;
  renewed.reExpires = now + kTopRefreshLifetime;
  if (!store_.Renew(refreshToken, renewed)) return refuse("server_error", "cannot store the new session");

  const std::string lifetime = std::to_string(kTopSessionLifetime);
  const std::string reLifetime = std::to_string(kTopRefreshLifetime);
  // All values are JSON strings. w2_expires_in is fixed at 1800, while the other lifetimes repeat
  // kTopSessionLifetime and kTopRefreshLifetime.
  return "{\"w1_expires_in\": \"" + lifetime + "\", \"re_expires_in\": \"" + reLifetime +
         "\", \"r2_expires_in\": \"" + lifetime + "\", \"expires_in\": \"" + lifetime +
         "\", \"taobao_user_nick\": \"" + renewed.nick + "\", \"taobao_user_id\": \"" + renewed.userId +
         "\", \"top_session\": \"" + renewed.session + "\", \"refresh_token\": \"" + renewed.refreshToken +
         "\", \"w2_expires_in\": \"1800\", \"r1_expires_in\": \"" + lifetime + "\"}";
}

void TTopGateway::Register(httplib::Server& server) {
  server.Post("/router/rest", [this](const httplib::Request& req, httplib::Response& res) {
    // The global delay runs before any fault is taken, so every request waits, including requests
    // that are refused later.
    faults_.Delay();
    const TTopReplyFault fault = faults_.TakeReplyFault();
    // A Text fault answers 502 with plain text before parsing, so the call is neither counted nor
    // carried out.
    if (fault == TTopReplyFault::Text) {
      res.status = 502;
      res.set_content("Bad Gateway: the service is not available", "text/plain; charset=utf-8");
      return;
    }
    std::vector<std::pair<std::string, std::string>> params;
    std::vector<TTopFile> files;
    if (req.is_multipart_form_data()) {
      // The library splits the parts; names and values are taken as they came.
      for (const auto& [name, part] : req.files) {
        if (part.filename.empty())
          params.emplace_back(name, part.content);
        else
          files.push_back({name, part.filename, part.content_type, part.content});
      }
    } else {
      params = DecodeTopForm(req.body);
    }
    bool lostReply = false;
    std::string reply = Answer(params, files, &lostReply);
    // format=json is read from the raw parameters, so even refusals for a bad signature come back
    // as JSON.
    const bool json = std::any_of(params.begin(), params.end(), [](const auto& pair) {
      return pair.first == "format" && pair.second == "json";
    });
    if (json) reply = TopXmlToJson(reply);
    // lostReply is set only by a method fault with lostReply, after the handler has already run.
    if (lostReply) {
      // The headers promise a body that never comes: the connection ends without the reply.
      res.set_content_provider(reply.size(),
                               json ? "application/json;charset=UTF-8" : "text/xml;charset=UTF-8",
                               [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    // Truncation follows the JSON conversion, so a format=json caller gets half a JSON text.
    if (fault == TTopReplyFault::Truncated) reply = TruncatedText(reply);
    res.set_content(reply, json ? "application/json;charset=UTF-8" : "text/xml;charset=UTF-8");
  });

  // The refresh reply is JSON text sent as text/html, after the same global delay as the REST
  // route.
  server.Get("/container/refresh", [this](const httplib::Request& req, httplib::Response& res) {
    faults_.Delay();
    res.set_content(Refresh(req.get_param_value("appkey"), req.get_param_value("refresh_token"),
                            req.get_param_value("sessionkey"), req.get_param_value("sign")),
                    "text/html;charset=UTF-8");
  });
}

}  // namespace lumora::sandbox
