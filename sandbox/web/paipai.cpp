/*
 * Emulates the QQ web login behind the Paipai hosts as a chain of routes that share one
 * TPaipaiState under its mutex. The frame issues a login_sig. /check hands out a single-use verify
 * code or asks for a captcha, whose code /getimage sets. /login compares that code and the
 * enciphered password from PaipaiExpectedP, then answers with a ptuiCB script whose link holds a
 * single-use signature. /check_sig trades the signature for a session cookie and sends the browser
 * back to u1 on the member host.
 */
#include "sandbox/web/paipai.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>

#include "sandbox/top/topitemstore.h"
#include "sandbox/web/websandbox.h"

namespace lumora::sandbox {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kScript = "application/x-javascript; charset=utf-8";

// Returns the raw digest bytes, not hex; EVP_Digest writes the length into size, which is 16 for
// MD5.
std::string Md5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

// Two upper-case digits per byte, high nibble first: byte 0xAB gives "AB", so a 16-byte digest
// gives 32 characters.
std::string UpperHex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Upper(std::string text) {
  // The cast to unsigned char keeps bytes above 0x7f inside the range toupper accepts.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string RandomLetters(int count) {
  static constexpr char kLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
  // One generator per thread, so concurrent handlers draw without a lock.
  thread_local std::mt19937 random{std::random_device{}()};
  // sizeof counts the terminating NUL, so the top index is 25 - 2 = 23, the last of the 24
  // letters.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
  std::string out;
  for (int i = 0; i < count; ++i) out += kLetters[pick(random)];
  return out;
}

bool ParseUin(const std::string& text, unsigned long long& uin) {
  // Only 5 to 12 characters pass the length check; from_chars on an unsigned type rejects a sign,
  // and the end check rejects anything after the digits. "12345" passes, while "1234" and "12345x"
  // fail.
  if (text.size() < 5 || text.size() > 12) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), uin);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string PtuiCB(const std::string& code, const std::string& link, const std::string& message,
                   const std::string& nick) {
  // Puts code, link, message and nick in single quotes, with fixed '0' fields between them; the
  // client reads the first field as the outcome.
  return "ptuiCB('" + code + "','0','" + link + "','0','" + message + "', '" + nick + "');";
}

std::string UrlEncoded(const std::string& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Keeps letters, digits and - _ . * as they are and percent-encodes every other byte in upper
    // hex: a space becomes %20, "/" becomes %2F and ":" becomes %3A.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

// What the QQ login keeps between its steps. Verify codes, captcha codes and signatures are
// good for one use; a login_sig for every login from its page.
struct TPaipaiState {
  // Guards every container below; each route takes it before it reads or changes any of them.
  std::mutex mutex;
  std::set<std::string> loginSigs;                 // issued by the frame, good for its page
  std::map<std::string, std::string> checkCode;    // uin -> verify code of the check
  std::set<std::string> captchaWanted;             // uins whose check asked for a captcha
  std::map<std::string, std::string> captchaCode;  // uin -> code of the last picture
  std::map<std::string, int> failures;             // uin -> wrong passwords in a row
  std::map<std::string, std::string> checkSigs;    // signature -> uin
};

// Wraps body in WebPage as UTF-8 HTML; callers set res.status first when the reply is not 200.
void Page(httplib::Response& res, const std::string& title, const std::string& body) {
  res.set_content(WebPage(title, body), kHtml);
}

}  // namespace

std::string PaipaiExpectedP(const std::string& password, unsigned long long uin,
                            const std::string& verifyCode) {
  // Raw MD5 of the password, then the uin appended as 8 bytes. MD5 of that is written in upper hex
  // and the upper-cased verify code is appended, and a last MD5 is taken in upper hex. The result
  // is therefore always 32 characters, which the login's p.size() == 32 check relies on.
  std::string salted = Md5(password);
  // Shifts from 56 down to 0 write the uin most significant byte first: uin 10000 (0x2710) gives
  // six zero bytes, then 0x27 and 0x10.
  for (int shift = 56; shift >= 0; shift -= 8) salted += static_cast<char>((uin >> shift) & 0xff);
  return UpperHex(Md5(UpperHex(Md5(salted)) + Upper(verifyCode)));
}

void RegisterPaipaiRoutes(TWebSandbox& web) {
  // Every lambda copies this shared_ptr, so the state lives as long as the servers keep their
  // handlers; w is a raw pointer, so web must outlive them.
  auto state = std::make_shared<TPaipaiState>();
  TWebSandbox* w = &web;
  // The frame host URL is read once here and copied into the lambdas that link to it.
  const std::string frameHost = web.Url(TWebHost::PaipaiLoginFrame);

  // --- member host ---
  httplib::SSLServer& member = web.Server(TWebHost::PaipaiMember);
  member.Get("/", [](const httplib::Request&, httplib::Response& res) {
    Page(res, "拍拍网",
         "<h1>拍拍网</h1><p><a href=\"/cgi-bin/login_entry?PTAG=20084.1.3&amp;g_ty=ls\">登录</a></p>");
  });
  member.Get("/cgi-bin/login_entry", [frameHost](const httplib::Request&, httplib::Response& res) {
    Page(res, "拍拍登录",
         "<iframe id=\"login_frame\" src=\"" + HtmlEscape(frameHost) +
             "/cgi-bin/xlogin?appid=" + kPaipaiAppId + "\"></iframe>");
  });
  member.Get("/cgi-bin/login_ok",
             [](const httplib::Request&, httplib::Response& res) { Page(res, "拍拍网", "<p>登录成功</p>"); });
  // Without a kPaipaiRealm session the seller page sends the browser to the login frame with a
  // 302; with one it shows the uin, escaped.
  member.Get("/cgi-bin/trade_deal_list/soldentry", [w, frameHost](const httplib::Request& req,
                                                                  httplib::Response& res) {
    const auto uin = w->Accounts().SignedInAccount(req, kPaipaiRealm);
    if (!uin) {
      res.set_redirect(frameHost + "/cgi-bin/xlogin?appid=" + kPaipaiAppId, 302);
      return;
    }
    Page(res, "已卖出的宝贝", "<h1>已卖出的宝贝</h1><p class=\"uin\">" + HtmlEscape(*uin) + "</p>");
  });

  // --- login frame host ---
  httplib::SSLServer& frame = web.Server(TWebHost::PaipaiLoginFrame);
  frame.Get("/cgi-bin/xlogin", [w, state](const httplib::Request& req, httplib::Response& res) {
    // A missing or different appid gets a 400 error page and no login_sig.
    if (req.get_param_value("appid") != kPaipaiAppId) {
      res.status = 400;
      return Page(res, "错误", "<p>appid 不正确</p>");
    }
    std::string sig;
    // Each served frame takes one use of the no_sig switch. While it lasts, sig stays empty,
    // nothing is stored, and the pt object below leaves out login_sig.
    if (!w->Faults().TakeSwitch(TWebHost::PaipaiLoginFrame, "no_sig")) {
      // Characters that survive only when the client encodes the value.
      sig = RandomHex(12) + "*+/" + RandomLetters(4) + "=";
      std::lock_guard lock(state->mutex);
      // Signatures are only ever added to this set, so every login posted from the same page finds
      // its sig.
      state->loginSigs.insert(sig);
    }
    Page(res, "QQ帐号登录",
         "<form id=\"loginform\" action=\"/cgi-bin/login\"></form>\n<script>var pt={ptui_version:\"10076\"," +
             std::string(sig.empty() ? "" : "login_sig:\"" + sig + "\",") + "appid:\"" + kPaipaiAppId +
             "\"};</script>");
  });
  frame.Get("/cgi-bin/login", [](const httplib::Request&, httplib::Response& res) {
    Page(res, "QQ帐号登录", "<form id=\"loginform\"></form>");
  });
  frame.Get("/cgi-bin/mibao_vry", [](const httplib::Request&, httplib::Response& res) {
    Page(res, "密保验证", "<p>请完成密保验证后再登录。</p>");
  });

  // --- account check ---
  web.Server(TWebHost::PaipaiCheck)
      .Get("/check", [w, state](const httplib::Request& req, httplib::Response& res) {
        unsigned long long number = 0;
        const std::string uin = req.get_param_value("uin");
        // The appid must match, the uin must parse and u1 must be present with any value;
        // otherwise the reply is a 400 with an empty ptui_checkVC('1',...).
        if (req.get_param_value("appid") != kPaipaiAppId || !ParseUin(uin, number) || !req.has_param("u1")) {
          res.status = 400;
          return res.set_content("ptui_checkVC('1','','');", kScript);
        }
        // The fault switch is read before state->mutex is taken.
        const bool forced = w->Faults().TakeSwitch(TWebHost::PaipaiCheck, "captcha");
        std::lock_guard lock(state->mutex);
        // A new check voids the codes of any earlier check and picture of this uin, so only the
        // latest one can be used.
        state->checkCode.erase(uin);
        state->captchaCode.erase(uin);
        // failures[uin] creates a zero entry for a new uin. With kPaipaiCaptchaAfter at 3, the
        // check that follows the third wrong password in a row asks for a captcha.
        if (forced || state->failures[uin] >= kPaipaiCaptchaAfter) {
          // The mark tells /login to compare against captchaCode, which /getimage sets, instead of
          // checkCode.
          state->captchaWanted.insert(uin);
          return res.set_content(
              "ptui_checkVC('1','" + RandomHex(16) + "','\\x00\\x00\\x00\\x00\\x00\\x98\\x96\\x80');",
              kScript);
        }
        state->captchaWanted.erase(uin);
        // The code is "!" and three letters, for example "!KQX"; the client sends it back as
        // verifycode, and it also salts p.
        const std::string code = "!" + RandomLetters(3);
        state->checkCode[uin] = code;
        res.set_content("ptui_checkVC('0','" + code + "','\\x00\\x00\\x00\\x00\\x00\\x98\\x96\\x80');",
                        kScript);
      });

  // --- captcha pictures ---
  web.Server(TWebHost::PaipaiCaptcha)
      .Get("/getimage", [w, state](const httplib::Request& req, httplib::Response& res) {
        const std::string uin = req.get_param_value("uin");
        unsigned long long number = 0;
        // This host names the app parameter aid, not appid; a bad aid or uin gets a 400 page.
        if (req.get_param_value("aid") != kPaipaiAppId || !ParseUin(uin, number)) {
          res.status = 400;
          return Page(res, "错误", "<p>参数错误</p>");
        }
        std::string code = RandomLetters(4);
        // The code switch fixes the code only when its value has 4 to 8 digits (1000 to 99999999).
        // It is reset to 0 after one picture, so it applies to the next picture only: code=4321
        // gives "4321", while code=12 is ignored and the code stays random.
        if (const int fixed = w->Faults().Value(TWebHost::PaipaiCaptcha, "code");
            fixed >= 1000 && fixed <= 99999999) {
          code = std::to_string(fixed);
          w->Faults().Set(TWebHost::PaipaiCaptcha, "code", 0);
        }
        {
          std::lock_guard lock(state->mutex);
          // Each picture replaces the uin's captcha code, so only the last picture fetched counts.
          state->captchaCode[uin] = code;
        }
        // The picture's colour says nothing of the code: only the test switch or the eye knows it.
        res.set_content(SolidPng(130, 53, 200, 220, 240), "image/png");
      });

  // --- login ---
  web.Server(TWebHost::PaipaiLogin)
      .Get("/login", [w, state](const httplib::Request& req, httplib::Response& res) {
        const std::string uin = req.get_param_value("u");
        const std::string p = req.get_param_value("p");
        const std::string verifyCode = req.get_param_value("verifycode");
        const std::string u1 = req.get_param_value("u1");
        // With login_sig present, js_ver is not checked; without it, js_ver must be "10014".
        const bool sigForm = req.has_param("login_sig");
        unsigned long long number = 0;
        const auto reply = [&res](const std::string& text) { res.set_content(text, kScript); };
        // Any malformed parameter gives code 7 with status 400. The check on p only tests its
        // length, 32, which is the length PaipaiExpectedP produces.
        if (req.get_param_value("aid") != kPaipaiAppId || !ParseUin(uin, number) || p.size() != 32 ||
            u1.empty() || req.get_param_value("daid") != "126" ||
            (!sigForm && req.get_param_value("js_ver") != "10014")) {
          res.status = 400;
          return reply(PtuiCB("7", "", "参数错误，请重新登录。", ""));
        }
        std::lock_guard lock(state->mutex);
        // An unknown login_sig also gives code 7, but with status 200.
        if (sigForm && state->loginSigs.count(req.get_param_value("login_sig")) == 0)
          return reply(PtuiCB("7", "", "登录页面已过期，请刷新后重试。", ""));
        // The codes of the check and of the picture are good for one login, whatever its end.
        const bool captcha = state->captchaWanted.erase(uin) > 0;
        std::string expected;
        // The code comes from captchaCode when the check asked for a captcha, and from checkCode
        // otherwise. A missing entry, for example a login sent before any check, leaves expected
        // empty, and that fails below.
        if (auto it = (captcha ? state->captchaCode : state->checkCode).find(uin);
            it != (captcha ? state->captchaCode : state->checkCode).end())
          expected = it->second;
        state->checkCode.erase(uin);
        state->captchaCode.erase(uin);
        // The comparison ignores case: check code "!KQX" matches verifycode "!kqx".
        if (expected.empty() || Upper(expected) != Upper(verifyCode))
          return reply(PtuiCB("4", "", "您输入的验证码不正确，请重新输入。", ""));
        const auto account = w->Accounts().FindPaipai(uin);
        // p is recomputed from the stored password and the verifyCode as sent. An unknown uin and
        // a wrong password both count a failure and give code 3.
        if (!account || PaipaiExpectedP(account->password, number, verifyCode) != p) {
          ++state->failures[uin];
          return reply(PtuiCB("3", "", "您输入的帐号或密码不正确，请重新输入。", ""));
        }
        // A right password resets the count, so the next check no longer forces a captcha unless
        // the switch is on.
        state->failures.erase(uin);
        // A protected account gets code 10 with a link to mibao_vry, and no signature is issued.
        if (account->protection) {
          return reply(PtuiCB("10", w->Url(TWebHost::PaipaiLoginFrame) + "/cgi-bin/mibao_vry?uin=" + uin,
                              "您的帐号开启了密保，请先完成验证。", ""));
        }
        const std::string sig = RandomHex(16);
        // The signature stays mapped to the uin until /check_sig takes it. u1 is URL-encoded so
        // that its own query survives inside the link.
        state->checkSigs[sig] = uin;
        const std::string link = w->Url(TWebHost::PaipaiLogin2) + "/check_sig?uin=" + uin + "&ptsig=" + sig +
                                 "&u1=" + UrlEncoded(u1);
        reply(PtuiCB("0", link, "登录成功！", "拍拍用户" + uin));
      });

  // --- signature check ---
  web.Server(TWebHost::PaipaiLogin2)
      .Get("/check_sig", [w, state](const httplib::Request& req, httplib::Response& res) {
        const std::string uin = req.get_param_value("uin");
        {
          std::lock_guard lock(state->mutex);
          const auto it = state->checkSigs.find(req.get_param_value("ptsig"));
          // The ptsig must be known and issued for this very uin; otherwise the reply is 403.
          if (it == state->checkSigs.end() || it->second != uin) {
            res.status = 403;
            return Page(res, "登录失败", "<p>签名已失效，请重新登录。</p>");
          }
          // Erasing it on first use makes a second visit with the same link get 403.
          state->checkSigs.erase(it);
        }
        // The session is issued after the lock is released.
        const std::string session = w->Accounts().IssueSession(kPaipaiRealm, uin);
        res.set_header("Set-Cookie", std::string(kPaipaiCookie) + "=" + session + "; Path=/; HttpOnly");
        const std::string back = req.get_param_value("u1");
        // Only a u1 under the member host's URL followed by "/" gets a redirect; any other value
        // ends on a plain success page.
        if (back.starts_with(w->Url(TWebHost::PaipaiMember) + "/")) return res.set_redirect(back, 302);
        Page(res, "登录成功", "<p>登录成功</p>");
      });
}

}  // namespace lumora::sandbox
