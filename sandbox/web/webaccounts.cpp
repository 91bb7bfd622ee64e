/*
 * Keeps the web sandbox's sign-in accounts and cookie sessions in a SQLite database, with every
 * access serialized by one mutex. Open checks the stored schema version and, on a reset or a
 * mismatch, rebuilds the tables and seeds the demo Taobao and Paipai accounts. Accounts are
 * upserted by the Put methods and read back by the Find methods. Sessions are rows keyed by realm
 * and a random value; SignedInAccount takes the realm's cookie from a request and looks its value
 * up. The Locked helpers expect the caller to hold mutex_ already.
 */
#include "sandbox/web/webaccounts.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <ctime>

#include "sandbox/top/topstore.h"

namespace lumora::sandbox {

namespace {

// Open compares the stored version with this one; any other value drops and recreates every web
// table, losing its accounts and sessions.
constexpr int kWebSchemaVersion = 2;

// Each table is dropped first so the script also runs over an older schema. Nicks and aliases
// compare case-insensitively. A session's primary key is realm plus value, so the same value may
// appear in two realms.
constexpr const char* kWebSchema = R"sql(
DROP TABLE IF EXISTS web_meta;
DROP TABLE IF EXISTS web_taobao_accounts;
DROP TABLE IF EXISTS web_taobao_aliases;
DROP TABLE IF EXISTS web_paipai_accounts;
DROP TABLE IF EXISTS web_sessions;
CREATE TABLE web_meta (version INTEGER NOT NULL);
CREATE TABLE web_taobao_accounts (
  nick TEXT PRIMARY KEY COLLATE NOCASE,
  password TEXT NOT NULL,
  user_num_id TEXT NOT NULL UNIQUE,
  seller INTEGER NOT NULL,
  login_protection INTEGER NOT NULL,
  second_verify INTEGER NOT NULL
);
CREATE TABLE web_taobao_aliases (
  alias TEXT PRIMARY KEY COLLATE NOCASE,
  nick TEXT NOT NULL REFERENCES web_taobao_accounts(nick) ON DELETE CASCADE
);
CREATE TABLE web_paipai_accounts (
  uin TEXT PRIMARY KEY,
  password TEXT NOT NULL,
  protection INTEGER NOT NULL
);
CREATE TABLE web_sessions (
  realm TEXT NOT NULL,
  value TEXT NOT NULL,
  account TEXT NOT NULL,
  created INTEGER NOT NULL,
  PRIMARY KEY (realm, value)
);
)sql";

}  // namespace

// Yields 2*bytes lowercase hex characters, high nibble first, so a byte 0xa7 becomes "a7". Throws
// when OpenSSL cannot supply random bytes.
std::string RandomHex(int bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::vector<unsigned char> raw(static_cast<size_t>(bytes));
  if (RAND_bytes(raw.data(), bytes) != 1) throw std::runtime_error("RAND_bytes failed");
  std::string out;
  out.reserve(raw.size() * 2);
  for (unsigned char b : raw) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Splits each Cookie header on ';' and skips leading spaces. It returns the value of the first
// pair whose name matches exactly, so "a=1; sid=ff" with name "sid" gives "ff". A pair without '='
// is skipped. An absent cookie and an empty value both return an empty string.
std::string RequestCookie(const httplib::Request& req, std::string_view name) {
  const auto range = req.headers.equal_range("Cookie");
  for (auto it = range.first; it != range.second; ++it) {
    std::string_view rest = it->second;
    while (!rest.empty()) {
      const size_t end = rest.find(';');
      std::string_view pair = rest.substr(0, end);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      const size_t eq = pair.find('=');
      if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
      // The last pair has no ';' after it, so the scan of this header ends here.
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  return {};
}

// The lock is held for the whole open and seed, which is what the Locked helpers that
// CreateAndSeed calls rely on.
bool TWebAccounts::Open(const std::string& dataDir, bool reset, std::string* error) {
  std::lock_guard lock(mutex_);
  int version = 0;
  if (!OpenSandboxDb(db_, dataDir, "SELECT version FROM web_meta", &version, error)) return false;
  if (reset || version != kWebSchemaVersion) return CreateAndSeed(error);
  return true;
}

// The schema and the meta row commit together. Each seed account is then written in its own write,
// so a failure part way through leaves the new schema committed with only the earlier accounts.
bool TWebAccounts::CreateAndSeed(std::string* error) {
  {
    TSqliteTransaction transaction(db_, error);
    if (!transaction.IsOpen()) return false;
    if (!db_.Exec(kWebSchema, error)) return false;
    TSqliteStatement meta(db_, "INSERT INTO web_meta (version) VALUES (?)");
    if (!meta.Bind(1, kWebSchemaVersion).Run()) {
      if (error) *error = "cannot seed web_meta: " + db_.LastError();
      return false;
    }
    if (!transaction.Commit(error)) return false;
  }
  // kWebNewShop is the only seed with an alias (its phone), so FindTaobao also resolves that phone
  // to it.
  const std::vector<TTaobaoAccount> taobao = {
      {kTopDemoShop, kWebDemoPassword, {}, kTopDemoShopUserId, true, false, false},
      {kTopSecondShop, kWebDemoPassword, {}, kTopSecondShopUserId, true, false, false},
      {kTopSupplyShop, kWebDemoPassword, {}, kTopSupplyShopUserId, true, false, false},
      {kWebNewShop, kWebDemoPassword, {kWebNewShopPhone}, "2088003", true, false, false},
      {kWebBuyer, kWebDemoPassword, {}, "2088004", false, false, false},
      {kWebProtectedShop, kWebDemoPassword, {}, "2088005", true, true, false},
      {kWebVerifyShop, kWebDemoPassword, {}, "2088006", true, false, true},
  };
  for (const TTaobaoAccount& account : taobao) {
    if (!PutTaobaoLocked(account)) {
      if (error) *error = "cannot seed the Taobao accounts: " + db_.LastError();
      return false;
    }
  }
  for (const TPaipaiAccount& account : {TPaipaiAccount{kWebPaipaiUin, kWebPaipaiPassword, false},
                                        TPaipaiAccount{kWebPaipaiProtectedUin, kWebPaipaiPassword, true}}) {
    if (!PutPaipaiLocked(account)) {
      if (error) *error = "cannot seed the Paipai accounts: " + db_.LastError();
      return false;
    }
  }
  return true;
}

bool TWebAccounts::PutTaobao(const TTaobaoAccount& account) {
  std::lock_guard lock(mutex_);
  return PutTaobaoLocked(account);
}

// Caller holds mutex_. The nick's aliases are deleted first, so the given list replaces the old
// one rather than merging with it. Because REPLACE acts on every unique column, an existing row
// with the same user_num_id under another nick is removed. An alias owned by another nick moves to
// this one.
bool TWebAccounts::PutTaobaoLocked(const TTaobaoAccount& account) {
  TSqliteTransaction transaction(db_);
  if (!transaction.IsOpen()) return false;
  TSqliteStatement drop(db_, "DELETE FROM web_taobao_aliases WHERE nick = ?");
  if (!drop.Bind(1, account.nick).Run()) return false;
  TSqliteStatement put(db_,
                       "INSERT OR REPLACE INTO web_taobao_accounts (nick, password, user_num_id, seller, "
                       "login_protection, second_verify) VALUES (?, ?, ?, ?, ?, ?)");
  if (!put.Bind(1, account.nick)
           .Bind(2, account.password)
           .Bind(3, account.userNumId)
           .Bind(4, account.seller ? 1 : 0)
           .Bind(5, account.loginProtection ? 1 : 0)
           .Bind(6, account.secondVerify ? 1 : 0)
           .Run())
    return false;
  for (const std::string& alias : account.aliases) {
    TSqliteStatement add(db_, "INSERT OR REPLACE INTO web_taobao_aliases (alias, nick) VALUES (?, ?)");
    if (!add.Bind(1, alias).Bind(2, account.nick).Run()) return false;
  }
  return transaction.Commit();
}

bool TWebAccounts::PutPaipai(const TPaipaiAccount& account) {
  std::lock_guard lock(mutex_);
  return PutPaipaiLocked(account);
}

// Caller holds mutex_. This is a single upsert keyed by uin, with no transaction.
bool TWebAccounts::PutPaipaiLocked(const TPaipaiAccount& account) {
  TSqliteStatement put(
      db_, "INSERT OR REPLACE INTO web_paipai_accounts (uin, password, protection) VALUES (?, ?, ?)");
  return put.Bind(1, account.uin).Bind(2, account.password).Bind(3, account.protection ? 1 : 0).Run();
}

// ?1 appears twice, so one bound value matches either a nick or an alias, without regard to case.
// The returned nick is the stored spelling, not the one given, and its aliases come back sorted.
std::optional<TTaobaoAccount> TWebAccounts::FindTaobao(std::string_view nickOrAlias) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement find(
      db_,
      "SELECT a.nick, a.password, a.user_num_id, a.seller, a.login_protection, a.second_verify "
      "FROM web_taobao_accounts a WHERE a.nick = ?1 OR a.nick = "
      "(SELECT nick FROM web_taobao_aliases WHERE alias = ?1)");
  if (!find.Bind(1, nickOrAlias).NextRow()) return std::nullopt;
  TTaobaoAccount account;
  account.nick = find.Text(0);
  account.password = find.Text(1);
  account.userNumId = find.Text(2);
  account.seller = find.Int(3) != 0;
  account.loginProtection = find.Int(4) != 0;
  account.secondVerify = find.Int(5) != 0;
  TSqliteStatement aliases(db_, "SELECT alias FROM web_taobao_aliases WHERE nick = ? ORDER BY alias");
  aliases.Bind(1, account.nick);
  while (aliases.NextRow()) account.aliases.push_back(aliases.Text(0));
  return account;
}

// The nicks are collected under the lock, which is released before FindTaobao is called, because
// FindTaobao takes mutex_ itself. A seller removed between the two steps is simply left out.
std::vector<TTaobaoAccount> TWebAccounts::Sellers() const {
  std::vector<std::string> nicks;
  {
    std::lock_guard lock(mutex_);
    TSqliteStatement q(db_, "SELECT nick FROM web_taobao_accounts WHERE seller = 1 ORDER BY nick");
    while (q.NextRow()) nicks.push_back(q.Text(0));
  }
  std::vector<TTaobaoAccount> out;
  for (const std::string& nick : nicks) {
    if (auto account = FindTaobao(nick)) out.push_back(std::move(*account));
  }
  return out;
}

std::optional<TPaipaiAccount> TWebAccounts::FindPaipai(std::string_view uin) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement find(db_, "SELECT uin, password, protection FROM web_paipai_accounts WHERE uin = ?");
  if (!find.Bind(1, uin).NextRow()) return std::nullopt;
  return TPaipaiAccount{find.Text(0), find.Text(1), find.Int(2) != 0};
}

// 16 random bytes give a 32-character value, produced before the lock is taken. A failed insert
// throws rather than returning a session that was never stored.
std::string TWebAccounts::IssueSession(std::string_view realm, std::string_view account) {
  const std::string value = RandomHex(16);
  std::lock_guard lock(mutex_);
  TSqliteStatement put(db_, "INSERT INTO web_sessions (realm, value, account, created) VALUES (?, ?, ?, ?)");
  if (!put.Bind(1, realm)
           .Bind(2, value)
           .Bind(3, account)
           .Bind(4, static_cast<int64_t>(std::time(nullptr)))
           .Run())
    throw std::runtime_error("cannot store a web session: " + db_.LastError());
  return value;
}

std::optional<std::string> TWebAccounts::SessionAccount(std::string_view realm,
                                                        std::string_view value) const {
  // An empty cookie returns no account without a query, so a request lacking the cookie never
  // matches a row.
  if (value.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  TSqliteStatement find(db_, "SELECT account FROM web_sessions WHERE realm = ? AND value = ?");
  if (!find.Bind(1, realm).Bind(2, value).NextRow()) return std::nullopt;
  return find.Text(0);
}

// Any failure of the delete is ignored, and a value that is not found changes nothing.
void TWebAccounts::DropSession(std::string_view realm, std::string_view value) {
  std::lock_guard lock(mutex_);
  TSqliteStatement drop(db_, "DELETE FROM web_sessions WHERE realm = ? AND value = ?");
  drop.Bind(1, realm).Bind(2, value).Run();
}

// since is Unix seconds, like created, and the comparison includes it. The account name matches
// regardless of case.
bool TWebAccounts::SignedInSince(std::string_view realm, std::string_view account, int64_t since) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement find(
      db_,
      "SELECT COUNT(*) FROM web_sessions WHERE realm = ? AND account = ? COLLATE NOCASE AND "
      "created >= ?");
  return find.Bind(1, realm).Bind(2, account).Bind(3, since).NextRow() && find.Int(0) > 0;
}

std::optional<std::string> TWebAccounts::SignedInAccount(const httplib::Request& req,
                                                         std::string_view realm) const {
  // The Paipai realm reads kPaipaiCookie; every other realm reads kTaobaoCookie.
  const std::string cookie = RequestCookie(req, realm == kPaipaiRealm ? kPaipaiCookie : kTaobaoCookie);
  return SessionAccount(realm, cookie);
}

}  // namespace lumora::sandbox
