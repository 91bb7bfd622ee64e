/*
 * Keeps the second verifications in one mutex-guarded map keyed by a random id, and serves the
 * page that completes them. Begin adds an open entry. The GET page shows it while it is open
 * (OpenNick), and the POST completes it (Complete) and redirects to its return URL. Later,
 * TakeCompleted consumes one completed entry of the account. Entries leave the map only through
 * TakeCompleted or Clear.
 */
#include "sandbox/web/secondverify.h"

#include <httplib.h>

#include "sandbox/web/webaccounts.h"
#include "sandbox/web/websandbox.h"

namespace lumora::sandbox {

namespace {

// Sets the status before the UTF-8 HTML page built by WebPage.
void Page(httplib::Response& res, int status, const std::string& title, const std::string& body) {
  res.status = status;
  res.set_content(WebPage(title, body), "text/html; charset=utf-8");
}

}  // namespace

std::string TSecondVerifications::Begin(const std::string& nick, const std::string& returnUrl) {
  const std::string id = RandomHex(12);
  std::lock_guard lock(mutex_);
  // The entry starts open; its nick and returnUrl are fixed from here on.
  entries_[id] = TEntry{nick, returnUrl, false};
  return id;
}

std::optional<std::string> TSecondVerifications::Complete(const std::string& id) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  // A second Complete of the same id fails, so a replayed POST gets nullopt and no redirect.
  if (it == entries_.end() || it->second.complete) return std::nullopt;
  it->second.complete = true;
  return it->second.returnUrl;
}

bool TSecondVerifications::TakeCompleted(const std::string& nick) {
  std::lock_guard lock(mutex_);
  // The scan follows id order, so when an account has several completed entries the one with the
  // lowest id is taken; its open entries stay.
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->second.nick == nick && it->second.complete) {
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

std::optional<std::string> TSecondVerifications::OpenNick(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  // A completed entry counts as gone here, so its page answers 403 once confirmed.
  if (it == entries_.end() || it->second.complete) return std::nullopt;
  return it->second.nick;
}

void TSecondVerifications::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

TSecondVerifications& SecondVerifications() {
  static TSecondVerifications verifications;
  return verifications;
}

void RegisterSecondVerify(TWebSandbox& web) {
  httplib::SSLServer& server = web.Server(TWebHost::TaobaoVerify);
  server.Get("/verify/second.htm", [](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.get_param_value("id");
    const std::optional<std::string> nick = SecondVerifications().OpenNick(id);
    if (!nick) return Page(res, 403, "安全验证", "<p>验证已失效，请重新授权。</p>");
    // The page names its own outcome in its text; only the address after the confirmation
    // says that it is done.
    Page(res, 200, "安全验证",
         "<p>为了您的账户安全，请确认本次授权（" + HtmlEscape(*nick) +
             "）。</p>\n<p class='hint'>完成后将跳转到 second_verify_mid.html?type=success</p>\n"
             "<form method='post' action='/verify/second.htm'>"
             "<input type='hidden' name='id' value='" +
             HtmlEscape(id) +
             "'><input type='hidden' name='confirm' value='1'>"
             "<button id='confirm' type='submit'>确认</button></form>");
  });
  server.Post("/verify/second.htm", [](const httplib::Request& req, httplib::Response& res) {
    // Without confirm=1 the verification stays open and can still be confirmed.
    if (req.get_param_value("confirm") != "1") return Page(res, 403, "安全验证", "<p>验证失败。</p>");
    const std::optional<std::string> next = SecondVerifications().Complete(req.get_param_value("id"));
    if (!next) return Page(res, 403, "安全验证", "<p>验证已失效，请重新授权。</p>");
    // The redirect goes to the returnUrl given to Begin, as stored.
    res.set_redirect(*next, 302);
  });
}

}  // namespace lumora::sandbox
