/*
 * Keeps TOP's applications, shops, sessions and authorisations in SQLite tables with their own
 * version row, and issues, finds, renews and expires sessions. Each public method holds mutex_ for
 * its database or map work. FindSession and IssueSession release it before calling FindBy or
 * FindSession, which take it again. Sessions of members without a shop live only in
 * memberSessions_, which FindSession checks before the tables; no other lookup reads it. Renew,
 * SetExpiry, SetAuthorizationExpiry and CancelAuthorization report success only when exactly one
 * row changed.
 */
#include "sandbox/top/topstore.h"

#include <sqlite3.h>

#include <ctime>

#include "sandbox/platform/store.h"
#include "sandbox/web/webaccounts.h"

namespace lumora::sandbox {

namespace {

// Any other stored version makes Open drop and rebuild all TOP tables, losing their rows.
constexpr int kTopSchemaVersion = 4;

// The platform's tables are versioned by user_version; TOP keeps its own version row.
constexpr const char* kTopSchema = R"sql(
DROP TABLE IF EXISTS top_meta;
DROP TABLE IF EXISTS top_apps;
DROP TABLE IF EXISTS top_shops;
DROP TABLE IF EXISTS top_sessions;
DROP TABLE IF EXISTS top_authorizations;
CREATE TABLE top_meta (version INTEGER NOT NULL);
CREATE TABLE top_apps (
  app_key TEXT PRIMARY KEY,
  secret TEXT NOT NULL
);
CREATE TABLE top_shops (
  nick TEXT PRIMARY KEY,
  user_id TEXT NOT NULL UNIQUE,
  owner TEXT NOT NULL DEFAULT ''
);
CREATE TABLE top_sessions (
  session TEXT PRIMARY KEY,
  nick TEXT NOT NULL REFERENCES top_shops(nick),
  app_key TEXT NOT NULL REFERENCES top_apps(app_key),
  refresh_token TEXT NOT NULL UNIQUE,
  expires INTEGER NOT NULL,
  re_expires INTEGER NOT NULL
);
CREATE TABLE top_authorizations (
  nick TEXT NOT NULL REFERENCES top_shops(nick),
  app_key TEXT NOT NULL REFERENCES top_apps(app_key),
  expires INTEGER NOT NULL,
  PRIMARY KEY (nick, app_key)
);
)sql";

}  // namespace

// Wall-clock Unix seconds; every expiry written by this store uses this unit.
int64_t TopUnixNow() { return static_cast<int64_t>(std::time(nullptr)); }

// The version starts at 0, so when the query leaves it untouched the tables are rebuilt.
// CreateAndSeed runs under this same lock.
bool TTopStore::Open(const std::string& dataDir, bool reset, std::string* error) {
  std::lock_guard lock(mutex_);
  int version = 0;
  if (!OpenSandboxDb(db_, dataDir, "SELECT version FROM top_meta", &version, error)) return false;
  if (reset || version != kTopSchemaVersion) return CreateAndSeed(error);
  return true;
}

// Drops and recreates the schema, then writes the version row, the demo application and three
// shops, each with one session and one authorisation. All of it happens inside one transaction,
// and Commit is reached only when every step succeeds.
bool TTopStore::CreateAndSeed(std::string* error) {
  TSqliteTransaction transaction(db_, error);
  if (!transaction.IsOpen()) return false;
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + db_.LastError();
    return false;
  };
  if (!db_.Exec(kTopSchema, error)) return false;
  if (!TSqliteStatement(db_, "INSERT INTO top_meta (version) VALUES (?1)").Bind(1, kTopSchemaVersion).Run())
    return fail("cannot write the TOP schema version");
  if (!TSqliteStatement(db_, "INSERT INTO top_apps (app_key, secret) VALUES (?1, ?2)")
           .Bind(1, kTopDemoAppKey)
           .Bind(2, kTopDemoAppSecret)
           .Run())
    return fail("cannot seed the TOP application");

  // The first and third sessions last 365 * 86400 s, about a year. The second expired 3600 s ago
  // while its refresh token still has 2592000 s, 30 days. The authorisations run as long as the
  // refresh tokens.
  const int64_t now = TopUnixNow();
  struct TSeed {
    const char* nick;
    const char* userId;
    const char* session;
    const char* refreshToken;
    int64_t expires;
    const char* owner;
  };
  const TSeed seeds[] = {
      {kTopDemoShop, kTopDemoShopUserId, kTopDemoSession, kTopDemoRefreshToken,
       now + 365 * kTopSessionLifetime, kDemoDealer},
      {kTopSecondShop, kTopSecondShopUserId, kTopSecondSession, kTopSecondRefreshToken, now - 3600,
       kDemoDealer},
      {kTopSupplyShop, kTopSupplyShopUserId, kTopSupplySession, kTopSupplyRefreshToken,
       now + 365 * kTopSessionLifetime, kDemoSupplier},
  };
  for (const TSeed& seed : seeds) {
    if (!TSqliteStatement(db_, "INSERT INTO top_shops (nick, user_id, owner) VALUES (?1, ?2, ?3)")
             .Bind(1, seed.nick)
             .Bind(2, seed.userId)
             .Bind(3, seed.owner)
             .Run())
      return fail("cannot seed a TOP shop");
    if (!TSqliteStatement(
             db_,
             "INSERT INTO top_sessions (session, nick, app_key, refresh_token, expires, re_expires) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
             .Bind(1, seed.session)
             .Bind(2, seed.nick)
             .Bind(3, kTopDemoAppKey)
             .Bind(4, seed.refreshToken)
             .Bind(5, seed.expires)
             .Bind(6, now + kTopRefreshLifetime)
             .Run())
      return fail("cannot seed a TOP session");
    if (!TSqliteStatement(db_, "INSERT INTO top_authorizations (nick, app_key, expires) VALUES (?1, ?2, ?3)")
             .Bind(1, seed.nick)
             .Bind(2, kTopDemoAppKey)
             .Bind(3, now + kTopRefreshLifetime)
             .Run())
      return fail("cannot seed a TOP authorisation");
  }
  return transaction.Commit(error);
}

// nullopt for an unknown application key.
std::optional<std::string> TTopStore::AppSecret(std::string_view appKey) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_, "SELECT secret FROM top_apps WHERE app_key = ?1");
  q.Bind(1, appKey);
  if (!q.NextRow()) return std::nullopt;
  return q.Text(0);
}

// Runs a one-parameter query whose columns come in the fixed order session, nick, user_id,
// app_key, refresh_token, expires, re_expires, owner. Only the first row is read.
std::optional<TTopSession> TTopStore::FindBy(const char* sql, std::string_view value) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_, sql);
  q.Bind(1, value);
  if (!q.NextRow()) return std::nullopt;
  TTopSession s;
  s.session = q.Text(0);
  s.nick = q.Text(1);
  s.userId = q.Text(2);
  s.appKey = q.Text(3);
  s.refreshToken = q.Text(4);
  s.expires = q.Int(5);
  s.reExpires = q.Int(6);
  s.owner = q.Text(7);
  return s;
}

// Member sessions are looked up first under the lock. The lock is released before FindBy, which
// locks the same non-recursive mutex again.
std::optional<TTopSession> TTopStore::FindSession(std::string_view session) const {
  {
    std::lock_guard lock(mutex_);
    if (const auto it = memberSessions_.find(session); it != memberSessions_.end()) return it->second;
  }
  return FindBy(
      "SELECT s.session, s.nick, p.user_id, s.app_key, s.refresh_token, s.expires, s.re_expires, p.owner "
      "FROM top_sessions s JOIN top_shops p ON p.nick = s.nick WHERE s.session = ?1",
      session);
}

// Reads the table only, so a member session's refresh token is never found.
std::optional<TTopSession> TTopStore::FindByRefreshToken(std::string_view refreshToken) const {
  return FindBy(
      "SELECT s.session, s.nick, p.user_id, s.app_key, s.refresh_token, s.expires, s.re_expires, p.owner "
      "FROM top_sessions s JOIN top_shops p ON p.nick = s.nick WHERE s.refresh_token = ?1",
      refreshToken);
}

// Matches on the old refresh token, so a token already renewed matches no row and the call fails.
// Nick and app key stay as they were.
bool TTopStore::Renew(std::string_view oldRefreshToken, const TTopSession& renewed) {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(
      db_,
      "UPDATE top_sessions SET session = ?1, refresh_token = ?2, expires = ?3, re_expires = ?4 "
      "WHERE refresh_token = ?5");
  q.Bind(1, renewed.session)
      .Bind(2, renewed.refreshToken)
      .Bind(3, renewed.expires)
      .Bind(4, renewed.reExpires)
      .Bind(5, oldRefreshToken);
  return q.Run() && sqlite3_changes(db_.Handle()) == 1;
}

// Only sessions stored in the table change; a member session gives false.
bool TTopStore::SetExpiry(std::string_view session, int64_t expires, bool refreshToken) {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_, refreshToken ? "UPDATE top_sessions SET re_expires = ?1 WHERE session = ?2"
                                       : "UPDATE top_sessions SET expires = ?1 WHERE session = ?2");
  q.Bind(1, expires).Bind(2, session);
  return q.Run() && sqlite3_changes(db_.Handle()) == 1;
}

// INSERT OR IGNORE leaves a shop whose nick or user id already exists untouched and still returns
// true. A new shop gets an empty owner.
bool TTopStore::EnsureShop(std::string_view nick, std::string_view userId) {
  std::lock_guard lock(mutex_);
  return TSqliteStatement(db_, "INSERT OR IGNORE INTO top_shops (nick, user_id) VALUES (?1, ?2)")
      .Bind(1, nick)
      .Bind(2, userId)
      .Run();
}

// Tokens and expiries are made before the lock is taken. The nick goes through a subquery, so an
// unknown shop puts NULL into the NOT NULL column; the insert fails and the result is nullopt.
std::optional<TTopSession> TTopStore::IssueSession(std::string_view nick, std::string_view appKey) {
  const int64_t now = TopUnixNow();
  TTopSession issued;
  issued.session = "6100" + RandomHex(16);
  issued.refreshToken = "6101" + RandomHex(16);
  issued.expires = now + kTopSessionLifetime;
  issued.reExpires = now + kTopRefreshLifetime;
  {
    std::lock_guard lock(mutex_);
    TSqliteTransaction transaction(db_);
    if (!transaction.IsOpen()) return std::nullopt;
    if (!TSqliteStatement(
             db_,
             "INSERT INTO top_sessions (session, nick, app_key, refresh_token, expires, re_expires) "
             "VALUES (?1, (SELECT nick FROM top_shops WHERE nick = ?2), ?3, ?4, ?5, ?6)")
             .Bind(1, issued.session)
             .Bind(2, nick)
             .Bind(3, appKey)
             .Bind(4, issued.refreshToken)
             .Bind(5, issued.expires)
             .Bind(6, issued.reExpires)
             .Run())
      return std::nullopt;
    // A running authorisation keeps its term; a new one runs as long as the refresh token.
    if (!TSqliteStatement(
             db_, "INSERT OR IGNORE INTO top_authorizations (nick, app_key, expires) VALUES (?1, ?2, ?3)")
             .Bind(1, nick)
             .Bind(2, appKey)
             .Bind(3, issued.reExpires)
             .Run())
      return std::nullopt;
    if (!transaction.Commit()) return std::nullopt;
  }
  // Read back after the lock is released, so the result carries the shop's user id and owner from
  // the join.
  return FindSession(issued.session);
}

std::optional<TTopAuthorization> TTopStore::FindAuthorization(std::string_view nick,
                                                              std::string_view appKey) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(
      db_, "SELECT nick, app_key, expires FROM top_authorizations WHERE nick = ?1 AND app_key = ?2");
  if (!q.Bind(1, nick).Bind(2, appKey).NextRow()) return std::nullopt;
  return TTopAuthorization{q.Text(0), q.Text(1), q.Int(2)};
}

// Sorted by app key; an unknown nick gives an empty vector.
std::vector<TTopAuthorization> TTopStore::Authorizations(std::string_view nick) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(
      db_, "SELECT nick, app_key, expires FROM top_authorizations WHERE nick = ?1 ORDER BY app_key");
  q.Bind(1, nick);
  std::vector<TTopAuthorization> out;
  while (q.NextRow()) out.push_back({q.Text(0), q.Text(1), q.Int(2)});
  return out;
}

bool TTopStore::SetAuthorizationExpiry(std::string_view nick, std::string_view appKey, int64_t expires) {
  std::lock_guard lock(mutex_);
  return TSqliteStatement(db_, "UPDATE top_authorizations SET expires = ?1 WHERE nick = ?2 AND app_key = ?3")
             .Bind(1, expires)
             .Bind(2, nick)
             .Bind(3, appKey)
             .Run() &&
         sqlite3_changes(db_.Handle()) == 1;
}

// Fails when no authorisation row was deleted, while deleting zero sessions is accepted. Member
// sessions held in memory are left alone.
bool TTopStore::CancelAuthorization(std::string_view nick, std::string_view appKey) {
  std::lock_guard lock(mutex_);
  TSqliteTransaction transaction(db_);
  if (!transaction.IsOpen()) return false;
  if (!TSqliteStatement(db_, "DELETE FROM top_authorizations WHERE nick = ?1 AND app_key = ?2")
           .Bind(1, nick)
           .Bind(2, appKey)
           .Run() ||
      sqlite3_changes(db_.Handle()) != 1)
    return false;
  if (!TSqliteStatement(db_, "DELETE FROM top_sessions WHERE nick = ?1 AND app_key = ?2")
           .Bind(1, nick)
           .Bind(2, appKey)
           .Run())
    return false;
  return transaction.Commit();
}

// Builds the session in memory only, with the same token prefixes and lifetimes as IssueSession,
// seller false and an empty owner. It lasts until the process ends, and the tables never hold it.
TTopSession TTopStore::IssueMemberSession(std::string_view nick, std::string_view userId,
                                          std::string_view appKey) {
  const int64_t now = TopUnixNow();
  TTopSession issued;
  issued.session = "6100" + RandomHex(16);
  issued.refreshToken = "6101" + RandomHex(16);
  issued.nick = nick;
  issued.userId = userId;
  issued.appKey = appKey;
  issued.expires = now + kTopSessionLifetime;
  issued.reExpires = now + kTopRefreshLifetime;
  issued.seller = false;
  std::lock_guard lock(mutex_);
  memberSessions_[issued.session] = issued;
  return issued;
}

}  // namespace lumora::sandbox
