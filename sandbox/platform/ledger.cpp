/*
 * Keeps the platform's money in SQLite: each account's balance in accounts, each change as a
 * finance_entries record with the balance after it, and each money request's reply in
 * money_requests, keyed by account and order number. Run wraps a request's body in a transaction
 * and replays the stored reply when the same order number comes again, while the body moves money
 * through TScope::Move and MoveMoney. Check rebuilds every balance from its records, and the admin
 * routes show, check and adjust balances for loopback callers only. Amounts are integer fen
 * throughout; FenText and ParseFen convert to and from yuan text.
 */
#include "sandbox/platform/ledger.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <utility>

#include "sandbox/base/adminreply.h"
#include "sandbox/base/xmlreply.h"

namespace lumora::sandbox {

namespace {

constexpr int kLedgerSchemaVersion = 1;

// CreateTables drops and rebuilds all three tables, losing every record and stored reply; account
// is NOCASE, so names differing only in case match the same rows here.
constexpr const char* kLedgerSchema = R"sql(
DROP TABLE IF EXISTS ledger_meta;
DROP TABLE IF EXISTS finance_entries;
DROP TABLE IF EXISTS money_requests;
CREATE TABLE ledger_meta (version INTEGER NOT NULL);
CREATE TABLE finance_entries (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account TEXT NOT NULL COLLATE NOCASE,
  orderid TEXT NOT NULL,
  amount INTEGER NOT NULL,
  balance_after INTEGER NOT NULL,
  kind TEXT NOT NULL,
  product INTEGER NOT NULL,
  remark TEXT NOT NULL,
  created INTEGER NOT NULL
);
CREATE INDEX finance_entries_account ON finance_entries (account, created);
CREATE TABLE money_requests (
  account TEXT NOT NULL COLLATE NOCASE,
  orderid TEXT NOT NULL,
  request_values TEXT NOT NULL,
  reply TEXT NOT NULL,
  done INTEGER NOT NULL,
  PRIMARY KEY (account, orderid)
);
)sql";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FenText(int64_t fen) {
  // Example: -5 gives "-0.05" and 12345 gives "123.45".
  const bool negative = fen < 0;
  // Written from the unsigned magnitude, so that the smallest value has no overflow.
  const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(fen) : static_cast<uint64_t>(fen);
  char text[40];
  std::snprintf(text, sizeof text, "%s%llu.%02llu", negative ? "-" : "",
                static_cast<unsigned long long>(magnitude / 100),
                static_cast<unsigned long long>(magnitude % 100));
  return text;
}

std::optional<int64_t> ParseFen(std::string_view text) {
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view cents = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  // At most twelve whole digits and two cent digits, so the value stays below 10^14 before the
  // kMaxAmountFen check; "12." and ".5" are both refused.
  if (whole.empty() || whole.size() > 12 || cents.size() > 2) return std::nullopt;
  if (dot != std::string_view::npos && cents.empty()) return std::nullopt;
  int64_t fen = 0;
  for (const char c : whole) {
    if (!IsDigit(c)) return std::nullopt;
    fen = fen * 10 + (c - '0');
  }
  // A missing cent digit counts as 0: "12.5" reads 12, then 120, then 1250 fen.
  for (size_t i = 0; i < 2; ++i) {
    const char c = i < cents.size() ? cents[i] : '0';
    if (!IsDigit(c)) return std::nullopt;
    fen = fen * 10 + (c - '0');
  }
  if (fen > kMaxAmountFen) return std::nullopt;
  return fen;
}

std::optional<int64_t> BalanceOf(const TSqliteDb& db, std::string_view account) {
  TSqliteStatement q(db, "SELECT balance FROM accounts WHERE username = ?1");
  q.Bind(1, account);
  if (!q.NextRow()) return std::nullopt;
  return q.Int(0);
}

std::optional<int64_t> MoveMoney(TSqliteDb& db, const TLedgerEntry& entry) {
  const auto balance = BalanceOf(db, entry.account);
  if (!balance) return std::nullopt;
  // amountFen is signed: a negative amount withdraws, and a result below zero or above the limit
  // changes nothing.
  const int64_t after = *balance + entry.amountFen;
  if (after < 0 || after > kMaxAmountFen * 100) return std::nullopt;
  // && stops at the first failed statement and nothing is undone here, so callers run MoveMoney
  // inside a transaction and commit only on success; the subselect stores the account name as
  // accounts holds it, not as passed.
  const bool written =
      TSqliteStatement(db, "UPDATE accounts SET balance = ?1 WHERE username = ?2")
          .Bind(1, after)
          .Bind(2, entry.account)
          .Run() &&
      TSqliteStatement(
          db,
          "INSERT INTO finance_entries (account, orderid, amount, balance_after, kind, product, "
          "remark, created) VALUES ((SELECT username FROM accounts WHERE username = ?1), ?2, ?3, "
          "?4, ?5, ?6, ?7, ?8)")
          .Bind(1, entry.account)
          .Bind(2, entry.orderId)
          .Bind(3, entry.amountFen)
          .Bind(4, after)
          .Bind(5, entry.kind)
          .Bind(6, entry.product)
          .Bind(7, entry.remark)
          .Bind(8, entry.created)
          .Run();
  if (!written) return std::nullopt;
  return after;
}

std::optional<int64_t> TLedger::TScope::Move(std::string_view account, int64_t amountFen,
                                             std::string_view kind, std::string_view remark, int product) {
  // Every move in one scope shares the scope's order number and time, so one request's records
  // carry the same order id.
  TLedgerEntry entry;
  entry.account = account;
  entry.orderId = orderId_;
  entry.amountFen = amountFen;
  entry.kind = kind;
  entry.product = product;
  entry.remark = remark;
  entry.created = now_;
  return MoveMoney(db_, entry);
}

bool TLedger::Open(const std::string& dataDir, bool reset, std::string* error) {
  std::lock_guard lock(mutex_);
  int version = 0;
  // A reset, or a version read other than kLedgerSchemaVersion, rebuilds the tables; otherwise the
  // existing records are kept.
  if (!OpenSandboxDb(db_, dataDir, "SELECT version FROM ledger_meta", &version, error)) return false;
  if (reset || version != kLedgerSchemaVersion) return CreateTables(error);
  return true;
}

bool TLedger::CreateTables(std::string* error) {
  TSqliteTransaction transaction(db_, error);
  if (!transaction.IsOpen() || !db_.Exec(kLedgerSchema, error)) return false;
  if (!TSqliteStatement(db_, "INSERT INTO ledger_meta (version) VALUES (?1)")
           .Bind(1, kLedgerSchemaVersion)
           .Run())
    return false;
  // Each balance the accounts start with is a record of its own.
  if (!TSqliteStatement(
           db_,
           "INSERT INTO finance_entries (account, orderid, amount, balance_after, kind, product, "
           "remark, created) SELECT username, 'OPEN' || user_id, balance, balance, 'opening', ?1, "
           "'期初余额', CAST(strftime('%s', 'now') AS INTEGER) FROM accounts WHERE balance <> 0")
           .Bind(1, kProductShopSoftware)
           .Run()) {
    if (error) *error = "cannot write the opening balances: " + db_.LastError();
    return false;
  }
  // Nothing is written unless this commit succeeds; each earlier failure returns without
  // committing.
  return transaction.Commit(error);
}

std::string TLedger::Run(std::string_view account, std::string_view orderId, std::string_view values,
                         int64_t now, const TBody& body) {
  // Refused before the lock and the transaction, so an empty order number is never stored.
  if (orderId.empty()) return FailureReply(kTipsNoOrderId);
  std::lock_guard lock(mutex_);
  TSqliteTransaction transaction(db_);
  if (!transaction.IsOpen()) return FailureReply(kTipsLedgerFailed);
  TSqliteStatement kept(
      db_, "SELECT request_values, reply, done FROM money_requests WHERE account = ?1 AND orderid = ?2");
  kept.Bind(1, account).Bind(2, orderId);
  if (kept.NextRow()) {
    // The same order number with other values is refused as taken rather than run again.
    if (kept.Text(0) != values) return FailureReply(kTipsOrderIdTaken);
    // A refusal is simply said again; a request that moved money says that it did, with the
    // balance as it is now.
    if (kept.Int(2) == 0) return kept.Text(1);
    TXmlReply reply;
    if (const auto balance = BalanceOf(db_, account)) reply.Add("balance", FenText(*balance));
    return reply.Add("duplicate", 1).Success(kTipsDuplicateRequest);
  }
  // The body runs inside this transaction, so its moves and the stored reply are committed
  // together; an empty reply returns without committing, so its moves are not kept.
  TScope scope(db_, now, std::string(orderId));
  const std::string reply = body(scope);
  if (reply.empty()) return FailureReply(kTipsLedgerFailed);
  // A reply counts as done when it holds "<status>1</status>"; failure replies are stored too and
  // replayed word for word on a repeat.
  const bool done = reply.find("<status>1</status>") != std::string::npos;
  if (!TSqliteStatement(db_,
                        "INSERT INTO money_requests (account, orderid, request_values, reply, done) "
                        "VALUES (?1, ?2, ?3, ?4, ?5)")
           .Bind(1, account)
           .Bind(2, orderId)
           .Bind(3, values)
           .Bind(4, reply)
           .Bind(5, done ? 1 : 0)
           .Run() ||
      !transaction.Commit())
    return FailureReply(kTipsLedgerFailed);
  return reply;
}

std::optional<int64_t> TLedger::Balance(std::string_view account) const {
  std::lock_guard lock(mutex_);
  return BalanceOf(db_, account);
}

std::vector<TLedgerEntry> TLedger::Entries(std::string_view account) const {
  std::lock_guard lock(mutex_);
  std::vector<TLedgerEntry> entries;
  TSqliteStatement q(db_,
                     "SELECT id, account, orderid, amount, balance_after, kind, product, remark, created "
                     "FROM finance_entries WHERE account = ?1 ORDER BY id");
  q.Bind(1, account);
  while (q.NextRow()) {
    TLedgerEntry e;
    e.id = q.Int(0);
    e.account = q.Text(1);
    e.orderId = q.Text(2);
    e.amountFen = q.Int(3);
    e.balanceAfterFen = q.Int(4);
    e.kind = q.Text(5);
    e.product = static_cast<int>(q.Int(6));
    e.remark = q.Text(7);
    e.created = q.Int(8);
    entries.push_back(std::move(e));
  }
  return entries;
}

std::string TLedger::Check(const std::vector<std::string>& only) const {
  // Balances are read under the lock, which is released before Entries takes it again for each
  // account.
  std::vector<std::pair<std::string, int64_t>> accounts;
  {
    std::lock_guard lock(mutex_);
    TSqliteStatement q(db_, "SELECT username, balance FROM accounts ORDER BY id");
    while (q.NextRow()) accounts.emplace_back(q.Text(0), q.Int(1));
  }
  // An empty list checks every account; names absent from accounts simply match nothing.
  if (!only.empty()) {
    std::erase_if(accounts, [&only](const auto& account) {
      return std::find(only.begin(), only.end(), account.first) == only.end();
    });
  }
  std::string problems;
  for (const auto& [account, balance] : accounts) {
    int64_t running = 0;
    bool steps = true;
    for (const TLedgerEntry& e : Entries(account)) {
      // Records are summed from zero, so the opening records CreateTables writes are needed to
      // reach a starting balance: records of +1000 and -300 fen need balance-afters of 10.00 and
      // 7.00 and a balance of 7.00.
      running += e.amountFen;
      if (e.balanceAfterFen != running) steps = false;
    }
    if (running != balance || !steps)
      problems += account + ": balance " + FenText(balance) + ", records " + FenText(running) +
                  (steps ? "" : ", a balance-after out of step") + "\n";
  }
  return problems;
}

int64_t TLedger::TotalFen() const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_, "SELECT COALESCE(SUM(balance), 0) FROM accounts");
  return q.NextRow() ? q.Int(0) : 0;
}

void TLedger::RegisterAdmin(httplib::Server& server) {
  server.Get("/admin/ledger", [this](const httplib::Request& req, httplib::Response& res) {
    // Only callers whose address starts with "127." get through; everyone else gets 403.
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    const std::string account = req.get_param_value("account");
    const auto balance = Balance(account);
    if (!balance) return Refuse(res, 404, "no such account");
    std::string text = "balance=" + FenText(*balance) + "\n";
    for (const TLedgerEntry& e : Entries(account)) {
      text += std::to_string(e.id) + "\t" + e.orderId + "\t" + FenText(e.amountFen) + "\t" +
              FenText(e.balanceAfterFen) + "\t" + e.kind + "\t" + std::to_string(e.product) + "\t" +
              e.remark + "\n";
    }
    res.set_content(text, "text/plain; charset=utf-8");
  });
  server.Get("/admin/ledger/check", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    std::vector<std::string> only;
    for (size_t i = 0, n = req.get_param_value_count("account"); i < n; ++i)
      only.push_back(req.get_param_value("account", i));
    const std::string problems = Check(only);
    // The 409 body holds one line for each account out of step.
    if (!problems.empty()) return Refuse(res, 409, problems);
    res.set_content("ok total=" + FenText(TotalFen()) + "\n", "text/plain; charset=utf-8");
  });
  server.Post("/admin/ledger/adjust", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    std::string amount = req.get_param_value("amount");
    // ParseFen reads digits only, so the sign is taken off first and put back on the amount below.
    const bool negative = amount.starts_with('-');
    if (negative) amount.erase(0, 1);
    const auto fen = ParseFen(amount);
    if (!fen) return Refuse(res, 400, "amount=[-]X.XX");
    TLedgerEntry entry;
    entry.account = req.get_param_value("account");
    static std::atomic<int> adjustments{0};
    // The default order number joins the time with a process-wide counter, so two adjustments in
    // the same second still differ.
    entry.orderId = "ADJ" + std::to_string(std::time(nullptr)) + "-" + std::to_string(++adjustments);
    entry.amountFen = negative ? -*fen : *fen;
    entry.kind = "adjust";
    entry.remark = "余额调整";
    entry.created = static_cast<int64_t>(std::time(nullptr));
    // The finance list's tests write the records they read: remark, product, time and order id.
    if (req.has_param("remark")) entry.remark = req.get_param_value("remark");
    if (req.has_param("orderid")) entry.orderId = req.get_param_value("orderid");
    if (req.has_param("product"))
      entry.product = ParseCount(req.get_param_value("product"), kProductShopSoftware);
    if (req.has_param("created")) entry.created = ParseCount(req.get_param_value("created"), INT32_MAX);
    // Any product below kProductCorvex, a negative time or an empty order number is refused with
    // the usage text.
    if (entry.product < kProductCorvex || entry.created < 0 || entry.orderId.empty())
      return Refuse(res, 400, "product=1|2, created=UNIX SECONDS, orderid=O");
    std::lock_guard lock(mutex_);
    // An adjustment bypasses money_requests, so repeating one with the same order number moves the
    // money again.
    TSqliteTransaction transaction(db_);
    const auto after = MoveMoney(db_, entry);
    // A missing account or a balance outside the allowed range is answered with 409, and nothing
    // is committed.
    if (!transaction.IsOpen() || !after || !transaction.Commit())
      return Refuse(res, 409, "no such account, or the balance would fall below zero");
    res.set_content("balance=" + FenText(*after) + "\n", "text/plain; charset=utf-8");
  });
}

}  // namespace lumora::sandbox
