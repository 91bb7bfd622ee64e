/*
 * Keeps the suggestions and complaints sent through /html/report.jsp in their own reports tables
 * of the sandbox database, and serves the page that collects them. Open checks the stored schema
 * version and rebuilds the tables when it differs or a reset is asked for. Add and List then write
 * and read under the store's mutex. Both page routes first look the account up in the shared
 * account store and compare the pass parameter with its digest. The GET form carries the kind,
 * name and pass as hidden fields, so its POST passes the same check before Add stores the text,
 * and the admin route dumps List as text.
 */
#include "sandbox/platform/reports.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "sandbox/base/xmlreply.h"
#include "sandbox/platform/store.h"

namespace lumora::sandbox {

namespace {

// Raising this makes the next Open drop and recreate both tables, so the stored reports are lost.
constexpr int kReportsSchemaVersion = 1;

constexpr const char* kReportsSchema = R"sql(
DROP TABLE IF EXISTS reports_meta;
DROP TABLE IF EXISTS reports;
CREATE TABLE reports_meta (version INTEGER NOT NULL);
CREATE TABLE reports (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account TEXT NOT NULL,
  kind TEXT NOT NULL,
  text TEXT NOT NULL
);
)sql";

constexpr const char* kHtml = "text/html; charset=utf-8";

// Title and body are pasted in as given, so callers pass fixed markup or text they have already
// escaped.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" +
         body + "</body></html>";
}

// Both sides are lowered, so digests that differ only in letter case match; an empty pass never
// matches, not even an empty stored digest.
bool SameDigest(std::string a, std::string b) {
  const auto lower = [](std::string& s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  };
  lower(a);
  lower(b);
  return !a.empty() && a == b;
}

// The account behind username and pass, or none when either does not match.
std::optional<TAccount> PageAccount(const TSandboxStore& accounts, const httplib::Request& req) {
  const std::string userName = req.get_param_value("username");
  // An empty name is refused before any lookup.
  if (userName.empty()) return std::nullopt;
  std::optional<TAccount> account = accounts.FindAccount(userName);
  if (!account || !SameDigest(req.get_param_value("pass"), account->passDigest)) return std::nullopt;
  return account;
}

// Also serves as the list of accepted kinds: any other do value gets nullptr, and both routes
// answer that with 400.
const char* KindTitle(const std::string& kind) {
  if (kind == "suggest") return "建议";
  if (kind == "complaint") return "投诉";
  return nullptr;
}

void Refused(httplib::Response& res) {
  res.status = 403;
  res.set_content(Page("请登录", "<p id=\"refused\">用户名或密码错误，请重新登录！</p>"), kHtml);
}

}  // namespace

bool TReportStore::Open(const std::string& dataDir, bool reset, std::string* error) {
  std::lock_guard lock(mutex_);
  int version = 0;
  if (!OpenSandboxDb(db_, dataDir, "SELECT version FROM reports_meta", &version, error)) return false;
  // kReportsSchema drops the tables before it creates them, so a reset or a version change empties
  // the stored reports.
  if (reset || version != kReportsSchemaVersion) return Create(error);
  return true;
}

bool TReportStore::Create(std::string* error) {
  // The schema and its version row are committed together by the final Commit.
  TSqliteTransaction transaction(db_, error);
  if (!transaction.IsOpen()) return false;
  if (!db_.Exec(kReportsSchema, error)) return false;
  if (!TSqliteStatement(db_, "INSERT INTO reports_meta (version) VALUES (?1)")
           .Bind(1, kReportsSchemaVersion)
           .Run()) {
    if (error) *error = "cannot write the reports' schema version: " + db_.LastError();
    return false;
  }
  return transaction.Commit(error);
}

bool TReportStore::Add(const std::string& account, const std::string& kind, const std::string& text) {
  std::lock_guard lock(mutex_);
  return TSqliteStatement(db_, "INSERT INTO reports (account, kind, text) VALUES (?1, ?2, ?3)")
      .Bind(1, account)
      .Bind(2, kind)
      .Bind(3, text)
      .Run();
}

std::vector<TReportRow> TReportStore::List() const {
  std::lock_guard lock(mutex_);
  std::vector<TReportRow> rows;
  // Ordered by the AUTOINCREMENT id, so the rows come back in the order they were added.
  TSqliteStatement q(db_, "SELECT id, account, kind, text FROM reports ORDER BY id");
  while (q.NextRow()) rows.push_back({q.Int(0), q.Text(1), q.Text(2), q.Text(3)});
  return rows;
}

void TReportStore::Register(httplib::Server& server, const TSandboxStore& accounts) {
  server.Get("/html/report.jsp", [&accounts](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    const std::optional<TAccount> account = PageAccount(accounts, req);
    // A wrong name or digest gets the 403 login notice and never sees the form.
    if (!account) return Refused(res);
    const std::string kind = req.get_param_value("do");
    const char* title = KindTitle(kind);
    if (!title) {
      res.status = 400;
      return res.set_content(Page("参数错误", "<p id=\"refused\">参数错误！</p>"), kHtml);
    }
    // The form carries the account on to its post, as the page was given it.
    res.set_content(Page(title,
                         "<form id=\"report\" method=\"post\" action=\"/html/report.jsp\">"
                         "<input type=\"hidden\" name=\"do\" value=\"" +
                             XmlEscape(kind, true) + "\"><input type=\"hidden\" name=\"username\" value=\"" +
                             XmlEscape(req.get_param_value("username"), true) +
                             "\"><input type=\"hidden\" name=\"pass\" value=\"" +
                             XmlEscape(req.get_param_value("pass"), true) + "\"><p id=\"user\">" +
                             XmlEscape(account->userName) +
                             "</p><textarea name=\"content\" rows=\"12\" cols=\"60\">"
                             "</textarea><p><input id=\"send\" type=\"submit\" value=\"提交\"></p></form>"),
                    kHtml);
  });
  // The post is checked again on its own, using the hidden username and pass that the form
  // carried.
  server.Post("/html/report.jsp", [this, &accounts](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    const std::optional<TAccount> account = PageAccount(accounts, req);
    if (!account) return Refused(res);
    const std::string kind = req.get_param_value("do");
    const std::string text = req.get_param_value("content");
    // kMaxText counts bytes, so 2000 bytes hold about 666 Chinese characters of three UTF-8 bytes
    // each.
    if (!KindTitle(kind) || text.empty() || text.size() > kMaxText) {
      res.status = 400;
      return res.set_content(Page("参数错误", "<p id=\"refused\">请填写内容（不超过2000字节）！</p>"), kHtml);
    }
    if (!Add(account->userName, kind, text)) {
      res.status = 500;
      return res.set_content(Page("错误", "<p id=\"refused\">提交失败，请稍后再试！</p>"), kHtml);
    }
    res.set_content(Page(KindTitle(kind), "<p id=\"done\">提交成功，感谢您的反馈！</p>"), kHtml);
  });
}

void TReportStore::RegisterAdmin(httplib::Server& server) {
  // One tab-separated line per report, in List's order, with the text written out as stored.
  server.Get("/admin/reports", [this](const httplib::Request&, httplib::Response& res) {
    std::string text;
    for (const TReportRow& row : List())
      text += std::to_string(row.id) + "\t" + row.account + "\t" + row.kind + "\t" + row.text + "\n";
    res.set_content(text, "text/plain");
  });
}

}  // namespace lumora::sandbox
