/*
 * Serves the TOP container's authorisation manager page and the admin routes that set up its data.
 * A page view lists four other vendors' applications. The demo application appears between the
 * third and the fourth when the account has authorised it. Each view issues a fresh token bound to
 * the caller's cookie, and a cancel request must present that token once to revoke the demo
 * application's authorisation. The admin routes set that authorisation's expiry, issue a session,
 * and report the page and cancel counters that `Page` and `Cancel` keep.
 */
#include "sandbox/top/authmanager.h"

#include <httplib.h>

#include <QByteArray>
#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "sandbox/base/adminreply.h"
#include "sandbox/top/topstore.h"
#include "sandbox/web/webaccounts.h"
#include "sandbox/web/websandbox.h"

namespace lumora::sandbox {

namespace {

constexpr int64_t kDaySeconds = 86400;
// Upper bound for the admin route's days parameter; `ParseCount` caps the value at this.
constexpr int kMaxDays = 100000;

struct TListedApp {
  std::string appId;
  std::string appKey;
  std::string title;
  int64_t expires = 0;  // Unix seconds; 0 for the other applications' fixed terms
};

// Applications of other vendors that every account has authorised long ago: entries the
// client's scan must step over. The demo application goes between the third and the fourth.
struct TOtherApp {
  const char* appId;
  const char* appKey;
  const char* title;
  int days;
};
constexpr TOtherApp kOtherApps[] = {
    {"100101", "12000101", "店铺助手", 200},
    {"100102", "12000102", "订单管家", 9},
    {"100103", "12000103", "物流宝", 35},
    {"100104", "12000104", "数据魔方", 120},
};

// A token with the characters of Base64 ("+", "/", "="): a client that puts it into an
// address without encoding it sends another token.
std::string NewToken() {
  // Random hex is turned back into bytes and then Base64-encoded, so the token can contain "+",
  // "/" and "=".
  return QByteArray::fromHex(QByteArray::fromStdString(RandomHex(13))).toBase64().toStdString();
}

std::string Entry(const TListedApp& app, int64_t now) {
  // The remaining time is clamped at zero, then split. For example, left = 9*86400 + 7200 gives 9
  // days, 2 hours, 0 minutes.
  const int64_t left = std::max<int64_t>(0, app.expires - now);
  const int64_t days = left / kDaySeconds;
  const int64_t hours = left % kDaySeconds / 3600;
  const int64_t minutes = left % 3600 / 60;
  return "<li class=\"J_Authapp\" data-id=\"" + app.appId +
         "\">\n"
         "  <div class=\"app-name\"><a href=\"/container/transform?appkey=" +
         app.appKey + "\" target=\"_blank\">" + HtmlEscape(app.title) +
         "</a></div>\n"
         "  <div class=\"app-time\">授权剩余 <span class=\"day\">" +
         std::to_string(days) + "</span>天<span class=\"hour\">" + std::to_string(hours) +
         "</span>小时<span class=\"minute\">" + std::to_string(minutes) +
         "</span>分钟</div>\n"
         "  <a class=\"J_Cancel\" href=\"javascript:;\" data-id=\"" +
         app.appId + "\">取消授权</a>\n</li>\n";
}

// The message goes in without escaping; every caller here passes a fixed text with no quotes.
std::string Json(int state, const std::string& message) {
  return "{\"state\":" + std::to_string(state) + ",\"message\":\"" + message + "\"}";
}

}  // namespace

std::string TAuthManagerPages::Page(const std::string& account, const std::string& cookie, int page) {
  const int64_t now = TopUnixNow();
  std::vector<TListedApp> apps;
  // The demo entry is pushed just before the fourth other application, so `apps` holds five
  // entries when the account has authorised it and four when it has not.
  for (const TOtherApp& other : kOtherApps) {
    if (apps.size() == 3) {
      if (const auto own = store_.FindAuthorization(account, kTopDemoAppKey))
        apps.push_back({kTopDemoAppId, kTopDemoAppKey, "Lumora铺货助手", own->expires});
    }
    apps.push_back({other.appId, other.appKey, other.title, now + other.days * kDaySeconds + 7200});
  }
  std::string list;
  // The handler guarantees page ≥ 1. A page past the end leaves `first` beyond `apps.size()` and
  // yields an empty list, but the page is still served.
  const size_t first = static_cast<size_t>(page - 1) * kAuthManagerPageSize;
  for (size_t i = first; i < apps.size() && i < first + kAuthManagerPageSize; ++i)
    list += Entry(apps[i], now);

  const std::string token = NewToken();
  {
    std::lock_guard lock(mutex_);
    // Every view adds a token. It stays in the map until a cancel with the same cookie consumes
    // it.
    tokens_[token] = cookie;
  }
  ++pages_;
  // Ceiling division: five entries with a page size of 2 would give 3 pages.
  const int pageCount = static_cast<int>((apps.size() + kAuthManagerPageSize - 1) / kAuthManagerPageSize);
  return WebPage("授权管理",
                 "<form id=\"J_AuthForm\" method=\"get\" action=\"/container/authManager\">\n"
                 "<input type=\"hidden\" name=\"_tb_token_\" value=\"" +
                     HtmlEscape(token) +
                     "\">\n</form>\n"
                     "<h2>" +
                     HtmlEscape(account) + " 的授权管理</h2>\n<ul class=\"auth-list\">\n" + list +
                     "</ul>\n<div class=\"pagination\">第 " + std::to_string(page) + " / " +
                     std::to_string(pageCount) + " 页</div>");
}

std::string TAuthManagerPages::Cancel(const std::string& account, const std::string& cookie,
                                      const std::string& appId, const std::string& token) {
  {
    std::lock_guard lock(mutex_);
    // The token is checked and erased before `appId` is looked at, so a cancel naming the wrong
    // application still uses up its token.
    const auto it = tokens_.find(token);
    // Single-use, and only for the cookie session whose page view issued it.
    if (token.empty() || it == tokens_.end() || it->second != cookie) return Json(0, "invalid token");
    tokens_.erase(it);
  }
  // Only the demo application can be revoked; the other vendors' entries always answer "not
  // authorised".
  if (appId != kTopDemoAppId) return Json(0, "not authorised");
  if (!store_.CancelAuthorization(account, kTopDemoAppKey)) return Json(0, "not authorised");
  ++cancels_;
  return Json(1, "ok");
}

void TAuthManagerPages::Register(httplib::Server& container, httplib::Server& admin) {
  container.Get("/container/authManager", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string cookie = RequestCookie(req, kTaobaoCookie);
    // Without `web_`, no cookie maps to an account, so every request is treated as not logged in.
    const std::optional<std::string> account =
        web_ ? web_->Accounts().SessionAccount(kTaobaoRealm, cookie) : std::nullopt;
    const std::string action = req.get_param_value("action");
    if (action == "cancel") {
      const std::string reply =
          account ? Cancel(*account, cookie, req.get_param_value("appId"), req.get_param_value("_tb_token_"))
                  : Json(0, "not login");
      return res.set_content(reply, "application/json;charset=UTF-8");
    }
    if (!account) {
      const std::string login = web_ ? web_->Url(TWebHost::TaobaoLogin) : std::string();
      // Sends the visitor to the login host, which returns to this page after signing in.
      return res.set_redirect(login + "/member/login.jhtml?redirectURL=%2Fcontainer%2FauthManager");
    }
    int page = 1;
    // Any parsed value below 1 falls back to page 1; `ParseCount` caps the value at 1000.
    if (req.has_param("curPage") && (page = ParseCount(req.get_param_value("curPage"), 1000)) < 1) page = 1;
    res.set_content(Page(*account, cookie, page), "text/html; charset=utf-8");
  });

  admin.Post("/admin/top/authorization", [this](const httplib::Request& req, httplib::Response& res) {
    // The admin routes answer only callers on a 127.x loopback address.
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    const std::string nick = req.get_param_value("nick");
    const int days = ParseCount(req.get_param_value("days"), kMaxDays);
    // Days may be 0, which leaves an expiry one hour from now.
    if (nick.empty() || days < 0) return Refuse(res, 400, "nick and days 0 to " + std::to_string(kMaxDays));
    // An hour over the whole days, so that the manager shows exactly N days.
    const int64_t expires = TopUnixNow() + days * kDaySeconds + 3600;
    if (!store_.SetAuthorizationExpiry(nick, kTopDemoAppKey, expires))
      return Refuse(res, 404, "no authorisation of the shop");
    res.set_content("authorization nick=" + nick + " days=" + std::to_string(days) + "\n",
                    "text/plain; charset=utf-8");
  });

  admin.Post("/admin/top/authorize", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    // `IssueSession` returns nothing for an unknown nick. The reply gives both lifetimes as
    // seconds from now, in a query-string form.
    const auto issued = store_.IssueSession(req.get_param_value("nick"), kTopDemoAppKey);
    if (!issued) return Refuse(res, 404, "no such shop");
    res.set_content("session=" + issued->session + "&refresh_token=" + issued->refreshToken +
                        "&expires_in=" + std::to_string(issued->expires - TopUnixNow()) +
                        "&re_expires_in=" + std::to_string(issued->reExpires - TopUnixNow()) + "\n",
                    "text/plain; charset=utf-8");
  });

  admin.Get("/admin/top/authmanager", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    // Counters of page views and successful cancels since the process started.
    res.set_content(
        "cancels=" + std::to_string(cancels_.load()) + " pages=" + std::to_string(pages_.load()) + "\n",
        "text/plain; charset=utf-8");
  });
}

}  // namespace lumora::sandbox
