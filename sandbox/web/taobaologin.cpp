/*
 * Emulates the Taobao password sign-in across the login, passport, account and verify hosts, using
 * one TTaobaoLoginRoutes whose TLoginState sits under one mutex. The login page issues a umto, and
 * the form POST checks it, the captcha and the password, then returns a token. mini_apply_st.js
 * trades the token for an st, and vst.htm trades the st for a session cookie. A protected account
 * gets a pending cookie instead, which must be confirmed on login_protect.htm before
 * login_by_safe.htm sets the session. Admin routes read a captcha code or reset the state.
 */
#include "sandbox/web/taobaologin.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "sandbox/web/websandbox.h"

namespace lumora::sandbox {

namespace {

using TClock = std::chrono::steady_clock;

// Binds the browser to its pending protected login from vst.htm until login_by_safe.htm.
constexpr const char* kPendingCookie = "login_pending";
// A umto stays good for 1800 seconds, half an hour from its login page.
constexpr int kUmtoSeconds = 1800;

// The sign-in's moving parts, shared by the routes of the four hosts.
struct TLoginState {
  // Captcha state of one name; failures counts wrong passwords since the last successful login.
  struct TCaptcha {
    int failures = 0;
    bool required = false;  // the next login must carry the code of a picture
    std::string code;       // the code of the current picture; empty when none is valid
    std::string sid;        // the address of the current picture
  };
  // A single-use value's nick and its expiry; both tokens and sts use it.
  struct TTicket {
    std::string nick;
    TClock::time_point expires;
  };
  struct TPending {
    std::string nick;
    std::string userNumId;
    // Set by VerifyPost; LoginBySafe accepts only a verified pending login.
    bool verified = false;
    TClock::time_point expires;
  };

  std::mutex mutex;
  std::map<std::string, TCaptcha> captchas;  // by account nick (or the typed name, lower case)
  // umto -> its expiry; expired entries are pruned whenever a login page is served.
  std::map<std::string, TClock::time_point> umtos;
  // Issued by LoginPost and taken by ApplySt.
  std::map<std::string, TTicket> tokens;
  // Issued by ApplySt and taken by Vst.
  std::map<std::string, TTicket> sts;
  std::map<std::string, TPending> pendings;  // by the value of kPendingCookie

  // The caller must hold mutex, as the admin reset does.
  void Clear() {
    captchas.clear();
    umtos.clear();
    tokens.clear();
    sts.clear();
    pendings.clear();
  }
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

// Random Base64 text that always holds "+", "/" and "=": a value the client must encode.
std::string RandomToken() {
  unsigned char raw[16];
  // Throws when OpenSSL cannot supply random bytes, so no predictable token is issued.
  if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("RAND_bytes failed");
  // 16 bytes give 24 Base64 characters ending in "==".
  std::string token = QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toBase64().toStdString();
  // Overwriting positions 3 and 7 puts "+" and "/" in every token, next to the "=" padding.
  token[3] = '+';
  token[7] = '/';
  return token;
}

std::string RandomDigits(int count) {
  const std::string hex = RandomHex(count);
  std::string digits;
  for (int i = 0; i < count; ++i)
    digits += static_cast<char>('0' + std::stoi(hex.substr(static_cast<size_t>(2 * i), 2), nullptr, 16) % 10);
  return digits;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

bool IsCallbackName(const std::string& name) {
  // Allows 1 to 64 letters, digits and underscores, so a callback name cannot carry script.
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// JSON, or JSONP when the request names a callback.
void SetJson(const httplib::Request& req, httplib::Response& res, const std::string& json) {
  const std::string callback = req.get_param_value("callback");
  // A callback of "1" counts as none and gets plain JSON.
  if (IsCallbackName(callback) && callback != "1") {
    res.set_content(callback + "(" + json + ");", "application/javascript; charset=utf-8");
  } else {
    res.set_content(json, "application/json; charset=utf-8");
  }
}

// data holds raw JSON members without braces: "\"code\":3501" gives
// {"state":false,"message":"...","data":{"code":3501}}.
std::string LoginReply(bool state, const std::string& message, const std::string& data) {
  return "{\"state\":" + std::string(state ? "true" : "false") + ",\"message\":" + JsonString(message) +
         ",\"data\":{" + data + "}}";
}

void SetPage(httplib::Response& res, const std::string& title, const std::string& body) {
  res.set_content(WebPage(title, body), "text/html; charset=utf-8");
}

void BadRequest(httplib::Response& res, const std::string& why) {
  res.status = 400;
  res.set_content(WebPage("400 Bad Request", "<h1>400 Bad Request</h1><p>" + HtmlEscape(why) + "</p>"),
                  "text/html; charset=utf-8");
}

// A getUA() value: "121#" + Base64(umto + "|" + digits), made by the login page's script in
// whichever page the client's browser holds. umto receives the umto it names.
bool ReadUa(const std::string& ua, std::string& umto) {
  // rfind at position 0 is a prefix test for "121#".
  if (ua.rfind("121#", 0) != 0) return false;
  // AbortOnBase64DecodingErrors turns any invalid Base64 into a failure instead of a partial
  // decode.
  const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(ua.substr(4)),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return false;
  const std::string text = decoded.decoded.toStdString();
  // The last "|" splits the text; both sides must be non-empty. The page's script produces, for
  // example, "umto|113" for a user agent 113 characters long.
  const size_t bar = text.rfind('|');
  if (bar == std::string::npos || bar == 0 || bar + 1 == text.size()) return false;
  umto = text.substr(0, bar);
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(bar) + 1, text.end(),
                     [](unsigned char c) { return std::isdigit(c); });
}

// A 3x5 pixel font of the digits, one row of three bits a line.
constexpr unsigned char kDigitFont[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// The code drawn as a 24-bit BMP, dark digits on a light ground.
std::string CaptchaPicture(const std::string& code) {
  // Each digit takes 4 grid columns (3 of ink and 1 gap) and 5 rows, with a one-cell margin, all
  // scaled by 4. Four digits give a width of 4*4*4+8 = 72 and a height of 20+8 = 28.
  constexpr int kScale = 4;
  const int width = static_cast<int>(code.size()) * 4 * kScale + kScale * 2;
  const int height = 5 * kScale + kScale * 2;
  // BMP rows are padded to a multiple of 4 bytes: width 72 gives 216 bytes, already aligned, while
  // width 5 would give 15, padded to 16.
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const int imageBytes = rowBytes * height;
  // 54 bytes of header: the 14-byte file header and the 40-byte info header, followed by the
  // pixels.
  std::string bmp(static_cast<size_t>(54 + imageBytes), '\0');
  auto put32 = [&bmp](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
      bmp[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  // Header fields by offset: file size, pixel offset 54, info header size 40, width, height, 1
  // plane and 24 bits per pixel, then the image size. The fields left at zero mean no compression.
  put32(2, static_cast<uint32_t>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  // A positive height makes the rows bottom-up, as the pixel loop writes them.
  put32(22, static_cast<uint32_t>(height));
  bmp[26] = 1;
  bmp[28] = 24;
  put32(34, static_cast<uint32_t>(imageBytes));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool ink = false;
      // Grid coordinates with the one-cell margin taken off, so margin pixels get negative values
      // and no ink.
      const int gx = x / kScale - 1;
      const int gy = y / kScale - 1;
      // gx % 4 == 3 is the gap column between digits.
      if (gx >= 0 && gy >= 0 && gy < 5 && gx / 4 < static_cast<int>(code.size()) && gx % 4 < 3) {
        const int digit = code[static_cast<size_t>(gx / 4)] - '0';
        // A character that is not a digit draws nothing. Bit 2 of a font row is the left column,
        // so column gx % 4 reads bit 2 - gx % 4.
        ink = digit >= 0 && digit <= 9 && ((kDigitFont[digit][gy] >> (2 - gx % 4)) & 1);
      }
      // Rows go bottom up.
      const size_t at = 54 + static_cast<size_t>((height - 1 - y) * rowBytes + x * 3);
      const char shade = static_cast<char>(ink ? 0x30 : 0xf0);
      // Pixels are stored blue, green, red: ink is 0x30 in all three, and the ground is 0xf0 blue
      // and red with 0xe8 green.
      bmp[at] = shade;
      bmp[at + 1] = ink ? static_cast<char>(0x30) : static_cast<char>(0xe8);
      bmp[at + 2] = shade;
    }
  }
  return bmp;
}

// Every route handler of the sign-in calls into one instance, so all hosts share its state_; web_
// must outlive it.
class TTaobaoLoginRoutes {
 public:
  explicit TTaobaoLoginRoutes(TWebSandbox& web) : web_(web) {}

  // The listeners hold the routes (self) as long as they keep them.
  static void Register(const std::shared_ptr<TTaobaoLoginRoutes>& self, httplib::Server& admin);

 private:
  std::string CaptchaKey(const std::string& name) const {
    const auto account = web_.Accounts().FindTaobao(name);
    // A known account keys by its nick, and any other name by its lower case. "Alice" and "alice"
    // therefore share one captcha entry when no account matches, and every name that finds the
    // same account shares that account's entry.
    return account ? account->nick : Lower(name);
  }

  void LoginPage(const httplib::Request& req, httplib::Response& res);
  void NickCheck(const httplib::Request& req, httplib::Response& res);
  void CaptchaImage(const httplib::Request& req, httplib::Response& res);
  void LoginPost(const httplib::Request& req, httplib::Response& res);
  void ApplySt(const httplib::Request& req, httplib::Response& res);
  void Vst(const httplib::Request& req, httplib::Response& res);
  void Unusual(const httplib::Request& req, httplib::Response& res);
  void LoginBySafe(const httplib::Request& req, httplib::Response& res);
  void AccountPage(const httplib::Request& req, httplib::Response& res);
  void VerifyPage(const httplib::Request& req, httplib::Response& res);
  void VerifyPost(const httplib::Request& req, httplib::Response& res);
  void SetSessionCookie(httplib::Response& res, const std::string& nick);

  TWebSandbox& web_;
  TLoginState state_;
};

void TTaobaoLoginRoutes::LoginPage(const httplib::Request&, httplib::Response& res) {
  // Each page load issues a new umto and prunes the expired ones under the lock.
  const std::string umto = RandomToken();
  {
    std::lock_guard lock(state_.mutex);
    const auto now = TClock::now();
    std::erase_if(state_.umtos, [now](const auto& entry) { return entry.second < now; });
    state_.umtos[umto] = now + std::chrono::seconds(kUmtoSeconds);
  }
  SetPage(res, "淘宝网 - 淘！我喜欢",
          "<form id=\"J_Form\" method=\"post\" action=\"/member/login.jhtml\">\n"
          "<input type=\"hidden\" name=\"action\" value=\"Authenticator\">\n"
          "<input type=\"hidden\" name=\"event_submit_do_login\" value=\"anything\">\n"
          "<input type=\"hidden\" name=\"loginsite\" value=\"0\">\n"
          "<input type=\"hidden\" name=\"umto\" value=\"" +
              HtmlEscape(umto) +
              "\">\n"
              "<label>账户名 <input type=\"text\" name=\"TPL_username\"></label>\n"
              "<label>密码 <input type=\"password\" name=\"TPL_password\"></label>\n"
              "<button type=\"submit\">登 录</button>\n</form>\n"
              "<script>\nfunction getUA() {\n"
              "  var umto = document.getElementsByName(\"umto\")[0].value;\n"
              "  return \"121#\" + btoa(umto + \"|\" + navigator.userAgent.length);\n}\n</script>");
}

void TTaobaoLoginRoutes::NickCheck(const httplib::Request& req, httplib::Response& res) {
  // Only an XHR with a non-empty username is answered; anything else gets a 400 page.
  if (req.get_header_value("X-Requested-With") != "XMLHttpRequest") return BadRequest(res, "not an XHR");
  const std::string name = req.get_param_value("username");
  if (name.empty()) return BadRequest(res, "username missing");
  const std::string key = CaptchaKey(name);
  // The captcha switch is taken before the lock; while it lasts, every name checked is marked as
  // needing a code.
  const bool forced = web_.Faults().TakeSwitch(TWebHost::TaobaoLogin, "captcha");
  std::lock_guard lock(state_.mutex);
  // operator[] creates an empty entry for a name seen for the first time.
  TLoginState::TCaptcha& captcha = state_.captchas[key];
  if (forced) captcha.required = true;
  // Below kCaptchaAfterFailures and not yet marked, no code is asked for.
  if (captcha.failures < kCaptchaAfterFailures && !captcha.required) {
    SetJson(req, res, "{\"needcode\":false}");
    return;
  }
  // Each check that needs a code draws a new code and sid, so the picture linked by an earlier
  // check turns 404.
  captcha.required = true;
  captcha.code = RandomDigits(4);
  captcha.sid = RandomHex(12);
  SetJson(
      req, res,
      "{\"needcode\":true,\"url\":" +
          JsonString(web_.Url(TWebHost::TaobaoLogin) + "/member/checkcode.htm?sid=" + captcha.sid + "&t=1") +
          "}");
}

void TTaobaoLoginRoutes::CaptchaImage(const httplib::Request& req, httplib::Response& res) {
  const std::string sid = req.get_param_value("sid");
  std::lock_guard lock(state_.mutex);
  for (const auto& [key, captcha] : state_.captchas) {
    // An empty sid never matches, and neither does a sid whose code a login attempt has already
    // cleared.
    if (!sid.empty() && captcha.sid == sid && !captcha.code.empty()) {
      res.set_content(CaptchaPicture(captcha.code), "image/bmp");
      return;
    }
  }
  res.status = 404;
  SetPage(res, "404", "<h1>404 Not Found</h1>");
}

void TTaobaoLoginRoutes::LoginPost(const httplib::Request& req, httplib::Response& res) {
  auto fail = [&](const std::string& message) {
    // Every soft failure answers state false with code 3501 and HTTP status 200.
    SetJson(req, res, LoginReply(false, message, "\"code\":3501"));
  };
  const std::string name = req.get_param_value("TPL_username");
  const std::string password = req.get_param_value("TPL_password");
  const std::string umto = req.get_param_value("umto");
  const std::string ua = req.get_param_value("ua");
  const std::string code = req.get_param_value("TPL_checkcode");
  // The hidden fields must match the form, tid must be non-empty, and TPL_checkcode must be
  // present even when empty. need_check_code=="true" must agree with a non-empty code: a true flag
  // with an empty code is a 400, and so is a code without the flag.
  if (req.get_param_value("action") != "Authenticator" ||
      req.get_param_value("event_submit_do_login") != "anything" || req.get_param_value("loginType") != "3" ||
      req.get_param_value("tid").empty() || !req.has_param("TPL_checkcode") ||
      (req.get_param_value("need_check_code") == "true") != !code.empty())
    return BadRequest(res, "not the login form");
  if (name.empty()) return fail("请输入账户名");
  if (password.empty()) return fail("请输入密码");
  {
    // The form's umto, and the one the UA token was made in, are pages this host served.
    std::lock_guard lock(state_.mutex);
    // A umto must exist and be unexpired; it is not consumed, so one page can post many times
    // within its half hour.
    auto known = [this](const std::string& value) {
      const auto it = state_.umtos.find(value);
      return it != state_.umtos.end() && it->second >= TClock::now();
    };
    if (!known(umto)) return fail("页面已失效，请刷新页面后重新登录");
    std::string uaUmto;
    // ua is optional; when present it must decode and name a known umto, which need not be the
    // form's own.
    if (!ua.empty() && (!ReadUa(ua, uaUmto) || !known(uaUmto))) return fail("非法请求，请刷新页面后重新登录");
  }

  // The account lookup happens before the state mutex is taken, so the two locks never nest.
  const std::string key = CaptchaKey(name);
  const auto account = web_.Accounts().FindTaobao(name);
  std::lock_guard lock(state_.mutex);
  TLoginState::TCaptcha& captcha = state_.captchas[key];
  // A code is demanded once NickCheck has marked the name or the failures have reached the limit,
  // even if no check preceded this post.
  if (captcha.required || captcha.failures >= kCaptchaAfterFailures) {
    captcha.required = true;
    if (code.empty()) return fail(kTaobaoCaptchaMissing);
    // With no picture fetched since the last attempt, the stored code is empty and any typed code
    // is wrong; otherwise case is ignored.
    const bool right = !captcha.code.empty() && Lower(code) == Lower(captcha.code);
    // A code serves one attempt: after it the next picture is needed.
    captcha.code.clear();
    captcha.sid.clear();
    if (!right) return fail(kTaobaoCaptchaWrong);
  }
  if (!account || account->password != password) {
    // An unknown name counts too, under its lower-cased key; the attempt that reaches
    // kCaptchaAfterFailures makes the next one need a code.
    if (++captcha.failures >= kCaptchaAfterFailures) captcha.required = true;
    return fail(kTaobaoWrongPassword);
  }
  // Success drops the name's captcha state, counts included.
  state_.captchas.erase(key);
  const std::string token = RandomToken();
  // The token is good once, for kLoginTokenSeconds.
  state_.tokens[token] = {account->nick, TClock::now() + std::chrono::seconds(kLoginTokenSeconds)};
  SetJson(req, res, LoginReply(true, "", "\"token\":" + JsonString(token) + ",\"redirect\":false"));
}

// Takes a single-use ticket; the nick it was made for, or "" when unknown, used or expired.
std::string TakeTicket(std::map<std::string, TLoginState::TTicket>& tickets, const std::string& value) {
  // The ticket is erased even when expired, so a late use both fails and leaves nothing to retry
  // with.
  const auto it = tickets.find(value);
  if (it == tickets.end()) return {};
  const TLoginState::TTicket ticket = it->second;
  tickets.erase(it);
  return ticket.expires < TClock::now() ? std::string() : ticket.nick;
}

void TTaobaoLoginRoutes::ApplySt(const httplib::Request& req, httplib::Response& res) {
  // ApplySt requires a callback name. A callback of "1" passes this check, but SetJson then
  // answers plain JSON.
  if (!IsCallbackName(req.get_param_value("callback"))) return BadRequest(res, "callback missing");
  std::lock_guard lock(state_.mutex);
  // The token is consumed whether or not a valid st follows.
  const std::string nick = TakeTicket(state_.tokens, req.get_param_value("token"));
  if (nick.empty()) return SetJson(req, res, "{\"code\":500,\"message\":\"token已失效\"}");
  const std::string st = RandomToken();
  state_.sts[st] = {nick, TClock::now() + std::chrono::seconds(kLoginTokenSeconds)};
  SetJson(req, res, "{\"code\":200,\"data\":{\"st\":" + JsonString(st) + "}}");
}

void TTaobaoLoginRoutes::SetSessionCookie(httplib::Response& res, const std::string& nick) {
  const std::string value = web_.Accounts().IssueSession(kTaobaoRealm, nick);
  // The session cookie is Secure and HttpOnly, and its path is the whole host.
  res.set_header("Set-Cookie", std::string(kTaobaoCookie) + "=" + value + "; Path=/; Secure; HttpOnly");
}

void TTaobaoLoginRoutes::Vst(const httplib::Request& req, httplib::Response& res) {
  // _ksTS only has to be present; its value is not read.
  if (req.get_param_value("_ksTS").empty()) return BadRequest(res, "_ksTS missing");
  httplib::Params params;
  // params is itself a query string, for example "TPL_username=buyer1&x=1"; only its TPL_username
  // is used.
  httplib::detail::parse_query_text(req.get_param_value("params"), params);
  const auto named = params.find("TPL_username");
  std::string nick;
  {
    std::lock_guard lock(state_.mutex);
    // The st is consumed before the name check, so a mismatched name still uses it up.
    nick = TakeTicket(state_.sts, req.get_param_value("st"));
  }
  if (nick.empty()) return SetJson(req, res, LoginReply(false, "登录信息已失效，请重新登录", ""));
  const auto account = web_.Accounts().FindTaobao(named == params.end() ? std::string() : named->second);
  // The account named in params must be the one the st was issued for.
  if (!account || account->nick != nick)
    return SetJson(req, res, LoginReply(false, "登录信息不一致，请重新登录", ""));

  if (account->loginProtection) {
    // A protected account gets no session yet: a pending entry, its cookie, and a reply of state
    // false whose url leads to login_unusual.htm.
    const std::string pending = RandomHex(16);
    {
      std::lock_guard lock(state_.mutex);
      state_.pendings[pending] = {nick, account->userNumId, false,
                                  TClock::now() + std::chrono::seconds(kLoginPendingSeconds)};
    }
    res.set_header("Set-Cookie", std::string(kPendingCookie) + "=" + pending + "; Path=/; Secure; HttpOnly");
    return SetJson(req, res,
                   LoginReply(false, "",
                              "\"url\":" + JsonString(web_.Url(TWebHost::TaobaoLogin) +
                                                      "/member/login_unusual.htm?user_num_id=" +
                                                      account->userNumId + "&from=tb")));
  }
  // The cookie step failing: the reply says success, yet no session comes with it.
  if (!web_.Faults().TakeSwitch(TWebHost::TaobaoLogin, "cookie_fail")) SetSessionCookie(res, nick);
  SetJson(req, res, LoginReply(true, "", "\"url\":" + JsonString(web_.Url(TWebHost::TaobaoAccount) + "/")));
}

void TTaobaoLoginRoutes::Unusual(const httplib::Request& req, httplib::Response& res) {
  const std::string pending = RequestCookie(req, kPendingCookie);
  std::lock_guard lock(state_.mutex);
  const auto it = state_.pendings.find(pending);
  // The page needs the pending cookie, an unexpired entry and the matching user_num_id; it does
  // not consume the entry.
  if (pending.empty() || it == state_.pendings.end() || it->second.expires < TClock::now() ||
      it->second.userNumId != req.get_param_value("user_num_id"))
    return SetPage(res, "登录异常", "<p>登录已失效，请重新登录。</p>");
  SetPage(res, "登录保护",
          "<p>您的账户开启了登录保护，请先完成身份验证。</p>\n<p><a href=\"" +
              HtmlEscape(web_.Url(TWebHost::TaobaoVerify) + "/login_protect.htm?pid=" + pending) +
              "\" target=\"_blank\">立即验证</a></p>\n<p><a href=\"" +
              HtmlEscape(web_.Url(TWebHost::TaobaoLogin) + "/member/login.jhtml") + "\">返回登录</a></p>");
}

void TTaobaoLoginRoutes::LoginBySafe(const httplib::Request& req, httplib::Response& res) {
  // Only the safe-login form (c_is_scure=false, type=1) is accepted.
  if (req.get_param_value("c_is_scure") != "false" || req.get_param_value("type") != "1")
    return BadRequest(res, "not the safe login");
  const std::string pending = RequestCookie(req, kPendingCookie);
  std::string nick;
  {
    std::lock_guard lock(state_.mutex);
    const auto it = state_.pendings.find(pending);
    // The pending login must be verified, unexpired and for the same user_num_id; it is erased on
    // success, so the session is issued once.
    if (!pending.empty() && it != state_.pendings.end() && it->second.verified &&
        it->second.expires >= TClock::now() && it->second.userNumId == req.get_param_value("user_num_id")) {
      nick = it->second.nick;
      state_.pendings.erase(it);
    }
  }
  if (nick.empty()) return SetPage(res, "登录保护", "<p>身份验证未完成，请重新登录。</p>");
  SetSessionCookie(res, nick);
  // A second Set-Cookie header expires the pending cookie alongside the new session cookie.
  res.set_header("Set-Cookie", std::string(kPendingCookie) + "=; Path=/; Max-Age=0");
  SetPage(res, "登录成功", "<p>登录成功。</p>");
}

void TTaobaoLoginRoutes::AccountPage(const httplib::Request& req, httplib::Response& res) {
  const auto nick = web_.Accounts().SignedInAccount(req, kTaobaoRealm);
  if (!nick) {
    res.status = 302;
    // Only the path goes into redirectURL; the query is dropped. QUrl::toPercentEncoding also
    // encodes "/" and ":", so the whole URL travels as a single parameter value.
    const std::string selfUrl = web_.Url(TWebHost::TaobaoAccount) + req.path;
    res.set_header("Location", web_.Url(TWebHost::TaobaoLogin) + "/member/login.jhtml?redirectURL=" +
                                   QUrl::toPercentEncoding(QString::fromStdString(selfUrl)).toStdString());
    return;
  }
  SetPage(res, "账号管理",
          std::string("<div id=\"") + kTaobaoAccountPageMarker + "\" data-nick=\"" + HtmlEscape(*nick) +
              "\">\n<h2>基本信息</h2>\n<p>会员名：" + HtmlEscape(*nick) + "</p>\n</div>");
}

void TTaobaoLoginRoutes::VerifyPage(const httplib::Request& req, httplib::Response& res) {
  // type=success shows the success page whatever pid holds.
  if (req.get_param_value("type") == "success")
    return SetPage(res, "验证成功", "<p>验证成功，请返回登录。</p>");
  const std::string pending = req.get_param_value("pid");
  {
    std::lock_guard lock(state_.mutex);
    const auto it = state_.pendings.find(pending);
    // Only existence and expiry are checked, so a pending login that is already verified shows the
    // form again.
    if (it == state_.pendings.end() || it->second.expires < TClock::now())
      return SetPage(res, "身份验证", "<p>验证已失效，请重新登录。</p>");
  }
  SetPage(res, "身份验证",
          "<p>为了您的账户安全，请确认这是您本人的登录。</p>\n"
          "<form id=\"J_VerifyForm\" method=\"post\" action=\"/login_protect.htm\">\n"
          "<input type=\"hidden\" name=\"pid\" value=\"" +
              HtmlEscape(pending) +
              "\">\n<button id=\"J_Confirm\" type=\"submit\">确认是本人登录</button>\n</form>");
}

void TTaobaoLoginRoutes::VerifyPost(const httplib::Request& req, httplib::Response& res) {
  const std::string pending = req.get_param_value("pid");
  std::lock_guard lock(state_.mutex);
  const auto it = state_.pendings.find(pending);
  // pid alone identifies the pending login; repeating the POST leaves it verified and redirects
  // again.
  if (it == state_.pendings.end() || it->second.expires < TClock::now())
    return SetPage(res, "身份验证", "<p>验证已失效，请重新登录。</p>");
  it->second.verified = true;
  res.status = 302;
  res.set_header("Location", "/login_protect.htm?type=success&pid=" + pending);
}

void TTaobaoLoginRoutes::Register(const std::shared_ptr<TTaobaoLoginRoutes>& self, httplib::Server& admin) {
  // Each lambda copies self, so the routes and their state live as long as any server keeps a
  // handler.
  httplib::SSLServer& login = self->web_.Server(TWebHost::TaobaoLogin);
  login.Get("/member/login.jhtml", [self](const auto& req, auto& res) { self->LoginPage(req, res); });
  login.Post("/member/login.jhtml", [self](const auto& req, auto& res) { self->LoginPost(req, res); });
  login.Post("/member/request_nick_check.do",
             [self](const auto& req, auto& res) { self->NickCheck(req, res); });
  login.Get("/member/checkcode.htm", [self](const auto& req, auto& res) { self->CaptchaImage(req, res); });
  login.Get("/member/vst.htm", [self](const auto& req, auto& res) { self->Vst(req, res); });
  login.Get("/member/login_unusual.htm", [self](const auto& req, auto& res) { self->Unusual(req, res); });
  login.Get("/member/login_by_safe.htm", [self](const auto& req, auto& res) { self->LoginBySafe(req, res); });
  self->web_.Server(TWebHost::AlipayPassport).Get("/mini_apply_st.js", [self](const auto& req, auto& res) {
    self->ApplySt(req, res);
  });
  self->web_.Server(TWebHost::TaobaoAccount).Get("/user/baseInfoSet.htm", [self](const auto& req, auto& res) {
    self->AccountPage(req, res);
  });
  httplib::SSLServer& verify = self->web_.Server(TWebHost::TaobaoVerify);
  verify.Get("/login_protect.htm", [self](const auto& req, auto& res) { self->VerifyPage(req, res); });
  verify.Post("/login_protect.htm", [self](const auto& req, auto& res) { self->VerifyPost(req, res); });

  admin.Get("/admin/web/captcha", [self](const httplib::Request& req, httplib::Response& res) {
    // The admin routes answer only callers whose address starts with "127."; any other caller gets
    // a bare 403.
    if (!req.remote_addr.starts_with("127.")) {
      res.status = 403;
      return;
    }
    // The nick goes through CaptchaKey, so a typed name finds the same entry the login uses.
    const std::string key = self->CaptchaKey(req.get_param_value("nick"));
    std::lock_guard lock(self->state_.mutex);
    const auto it = self->state_.captchas.find(key);
    // A 404 also covers an entry whose code a login attempt has cleared.
    if (it == self->state_.captchas.end() || it->second.code.empty()) {
      res.status = 404;
      res.set_content("no captcha\n", "text/plain; charset=utf-8");
      return;
    }
    res.set_content(it->second.code, "text/plain; charset=utf-8");
  });
  admin.Post("/admin/web/captcha", [self](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.") || req.get_param_value("reset") != "1") {
      // A local caller without reset=1 gets 400, and any other caller gets 403.
      res.status = req.remote_addr.starts_with("127.") ? 400 : 403;
      return;
    }
    std::lock_guard lock(self->state_.mutex);
    self->state_.Clear();
    res.set_content("taobao login state reset\n", "text/plain; charset=utf-8");
  });
}

}  // namespace

void RegisterTaobaoLogin(TWebSandbox& web, httplib::Server& admin) {
  // The shared_ptr created here survives only through the handler copies that Register stores.
  TTaobaoLoginRoutes::Register(std::make_shared<TTaobaoLoginRoutes>(web), admin);
}

}  // namespace lumora::sandbox
