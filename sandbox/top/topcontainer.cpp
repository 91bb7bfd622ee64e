/*
 * Serves the container's authorisation flow on the TOP listener. GET /container checks the appkey
 * and the Taobao sign-in, then either sends an already authorised account straight to the callback
 * or shows the agreement page with a fresh agreementsign stored in agreements_. POST /container
 * accepts only a sign issued to the same nick and appKey, may detour through second verification,
 * then consumes the sign and redirects with a newly issued session. The store issues sessions and
 * holds app secrets; the web sandbox, fetched per request, gives the signed-in account and hosts.
 * agreements_ is guarded by mutex_, while counters and the quote flag are atomics.
 */
#include "sandbox/top/topcontainer.h"

#include <httplib.h>

#include <QByteArray>

#include "common/crypto/md5.h"
#include "common/text/url.h"
#include "sandbox/base/adminreply.h"
#include "sandbox/top/topstore.h"
#include "sandbox/web/secondverify.h"
#include "sandbox/web/webaccounts.h"
#include "sandbox/web/websandbox.h"

namespace lumora::sandbox {

namespace {

void Page(httplib::Response& res, const std::string& title, const std::string& body) {
  res.set_content(WebPage(title, body), "text/html; charset=utf-8");
}

QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Encoded(const std::string& text) { return UrlEncode(Bytes(text), "*._-").toStdString(); }

// The account signed in on the Taobao hosts, or "".
std::string SignedInNick(TWebSandbox* web, const httplib::Request& req) {
  if (!web) return {};
  return web->Accounts().SignedInAccount(req, kTaobaoRealm).value_or(std::string());
}

}  // namespace

std::string AgreementPage(const std::string& appKey, const std::string& sign, const std::string& nick,
                          char quote) {
  const std::string q(1, quote);
  // Every attribute value is wrapped in the chosen quote character, so a field renders as
  // name='appkey' or name="appkey". The appkey, sign and nick pass through HtmlEscape first.
  auto attr = [&q](const std::string& name, const std::string& value) { return name + "=" + q + value + q; };
  return "<h2>授权应用</h2>\n<p>" + HtmlEscape(nick) + "，应用 " + HtmlEscape(appKey) +
         " 请求访问您的店铺数据。</p>\n<form " + attr("method", "post") + " " + attr("action", "/container") +
         ">\n<input " + attr("type", "hidden") + " " + attr("name", "appkey") + " " +
         attr("value", HtmlEscape(appKey)) + ">\n<input " + attr("type", "hidden") + " " +
         attr("name", "agreementsign") + " " + attr("value", HtmlEscape(sign)) + ">\n<label><input " +
         attr("type", "checkbox") + " " + attr("name", "agreement") + " " + attr("value", "true") +
         "> 我已阅读并同意授权协议</label>\n<button " + attr("type", "submit") + ">授权</button>\n</form>";
}

TTopContainer::TTopContainer(TTopStore& store, std::function<TWebSandbox*()> web,
                             std::function<std::string()> containerUrl)
    : store_(store), web_(std::move(web)), containerUrl_(std::move(containerUrl)) {}

std::string TTopContainer::NewAgreementSign(const std::string& nick, const std::string& appKey) {
  // 16 random bytes make 22 Base64 characters and "=="; two of them become "+" and "/" so that
  // every signature carries the three characters a form value must encode.
  std::string sign = QByteArray::fromHex(QByteArray::fromStdString(RandomHex(16))).toBase64().toStdString();
  sign[5] = '+';
  sign[11] = '/';
  std::lock_guard lock(mutex_);
  agreements_[sign] = TAgreement{nick, appKey};
  return sign;
}

// A new session of the account for the application, as the container's redirect to the
// application's callback carries it.
std::string TTopContainer::CallbackUrl(const std::string& nick, const std::string& appKey) {
  TWebSandbox* web = web_();
  const std::optional<TTaobaoAccount> account = web ? web->Accounts().FindTaobao(nick) : std::nullopt;
  std::optional<TTopSession> issued;
  // A seller gets its shop ensured and a shop session, and an account without the seller flag gets
  // a member session. An unknown account or a null web issues nothing, and the empty result makes
  // callers fall back.
  if (account && account->seller) {
    store_.EnsureShop(account->nick, account->userNumId);
    issued = store_.IssueSession(account->nick, appKey);
  } else if (account) {
    issued = store_.IssueMemberSession(account->nick, account->userNumId, appKey);
  }
  if (!issued) return {};
  const int64_t now = TopUnixNow();
  // Lifetimes of other kinds come first, named so that a search for "expires_in=" without the
  // field boundary finds theirs.
  const std::string parameters =
      "w1_expires_in=1800&w2_expires_in=300&r1_expires_in=1800&r2_expires_in=300&expires_in=" +
      std::to_string(issued->expires - now) + "&re_expires_in=" + std::to_string(issued->reExpires - now) +
      "&refresh_token=" + issued->refreshToken + "&ts=" + std::to_string(now) +
      "000&visitor_id=" + issued->userId + "&visitor_nick=" + issued->nick + "&iframe=0";
  // top_parameters is the Base64 of this query text. For example, a session whose expires lies
  // 3600 seconds after now carries expires_in=3600, and ts is now in seconds followed by "000".
  const std::string encoded = Bytes(parameters).toBase64().toStdString();
  const std::optional<std::string> secret = store_.AppSecret(appKey);
  // top_sign is the Base64 of the raw MD5 of appKey, the Base64 parameters, the session and the
  // app secret, concatenated in that order. An app without a secret contributes an empty string.
  const std::string sign = Md5Raw(Bytes(appKey + encoded + issued->session + secret.value_or(std::string())))
                               .toBase64()
                               .toStdString();
  // Only the signature goes through Encoded here; the Base64 parameters and the session are
  // appended as they are.
  return containerUrl_() + "/callback?top_appkey=" + appKey + "&top_parameters=" + encoded +
         "&top_session=" + issued->session + "&top_sign=" + Encoded(sign);
}

void TTopContainer::Register(httplib::SSLServer& server) {
  server.Get("/container", [this](const httplib::Request& req, httplib::Response& res) {
    ++gets_;
    const std::string appKey = req.get_param_value("appkey");
    // An unknown appkey is refused before sign-in is looked at, so it never leads to a login
    // redirect.
    if (!store_.AppSecret(appKey))
      return Page(res, "授权失败", "<p>应用不存在：" + HtmlEscape(appKey) + "</p>");
    TWebSandbox* web = web_();
    const std::string nick = SignedInNick(web, req);
    if (nick.empty()) {
      // The login redirect carries this URL back to the same container page, so after sign-in the
      // browser returns with the same appkey.
      const std::string back = containerUrl_() + "/container?appkey=" + appKey;
      if (web)
        return res.set_redirect(
            web->Url(TWebHost::TaobaoLogin) + "/member/login.jhtml?redirectURL=" + Encoded(back), 302);
      return Page(res, "请登录", "<p>请先登录淘宝。</p>");
    }
    // An existing authorisation skips the agreement. If no session can be issued, the code falls
    // through to the agreement page instead of failing.
    if (store_.FindAuthorization(nick, appKey)) {
      const std::string url = CallbackUrl(nick, appKey);
      if (!url.empty()) return res.set_redirect(url, 302);
    }
    Page(res, "淘宝开放平台 - 授权",
         AgreementPage(appKey, NewAgreementSign(nick, appKey), nick, doubleQuotes_ ? '"' : '\''));
  });

  server.Post("/container", [this](const httplib::Request& req, httplib::Response& res) {
    ++posts_;
    const std::string appKey = req.get_param_value("appkey");
    const std::string sign = req.get_param_value("agreementsign");
    TWebSandbox* web = web_();
    const std::string nick = SignedInNick(web, req);
    bool known = false;
    {
      std::lock_guard lock(mutex_);
      const auto it = agreements_.find(sign);
      // The sign must have been issued to this very nick and appKey. A sign shown to another
      // account or for another app is rejected like an unknown one.
      known = it != agreements_.end() && it->second.nick == nick && it->second.appKey == appKey;
    }
    if (nick.empty() || !known || req.get_param_value("agreement") != "true")
      return Page(res, "授权失败", "<p>授权失败，请返回重新授权。</p>");
    // web is non-null here: SignedInNick returns an empty nick when web is null, and an empty nick
    // was refused above.
    const std::optional<TTaobaoAccount> account = web->Accounts().FindTaobao(nick);
    // When the account needs second verification and none is completed, a new verification starts
    // whose success page is this listener's /second_verify_mid.html. The agreement sign is not
    // erased in that case.
    if (account && account->secondVerify && !SecondVerifications().TakeCompleted(nick)) {
      // The agreement stays open for the POST that follows the verification.
      const std::string id =
          SecondVerifications().Begin(nick, containerUrl_() + "/second_verify_mid.html?type=success");
      return Page(res, "安全验证",
                  "<p>为了您的账户安全，本次授权需要进行二次验证。</p>\n<p><a href='https://" +
                      web->SettingValue(TWebHost::TaobaoVerify) + "/verify/second.htm?id=" + id +
                      "' target='_blank'>立即验证</a></p>");
    }
    {
      std::lock_guard lock(mutex_);
      // The sign is erased before the session is issued, so each agreement allows at most one
      // redirect, and a replayed POST with the same sign fails.
      agreements_.erase(sign);
    }
    const std::string url = CallbackUrl(nick, appKey);
    if (url.empty()) return Page(res, "授权失败", "<p>授权失败。</p>");
    res.set_redirect(url, 302);
  });

  server.Get("/second_verify_mid.html", [](const httplib::Request&, httplib::Response& res) {
    Page(res, "验证", "<p>验证完成，请返回客户端继续授权。</p>");
  });

  server.Get("/callback", [](const httplib::Request&, httplib::Response& res) {
    Page(res, "授权成功", "<p>授权成功。</p>");
  });
}

void TTopContainer::RegisterAdmin(httplib::Server& admin) {
  admin.Post("/admin/top/container", [this](const httplib::Request& req, httplib::Response& res) {
    // Only callers whose address starts with "127." are served; every other caller gets 403.
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    const std::string quote = req.get_param_value("quote");
    const bool reset = req.get_param_value("reset") == "1";
    if (!reset && quote != "single" && quote != "double")
      return Refuse(res, 400, "quote=single|double or reset=1");
    if (reset) {
      doubleQuotes_ = false;
      gets_ = 0;
      posts_ = 0;
      std::lock_guard lock(mutex_);
      agreements_.clear();
      SecondVerifications().Clear();
    }
    // The quote is applied after a reset, so reset=1&quote=double ends with double quotes, while
    // reset alone leaves single.
    if (!quote.empty()) doubleQuotes_ = quote == "double";
    res.set_content("container set\n", "text/plain; charset=utf-8");
  });
  admin.Get("/admin/top/container", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    res.set_content("container gets=" + std::to_string(gets_.load()) +
                        " posts=" + std::to_string(posts_.load()) +
                        " quote=" + (doubleQuotes_ ? "double" : "single") + "\n",
                    "text/plain; charset=utf-8");
  });
}

}  // namespace lumora::sandbox
