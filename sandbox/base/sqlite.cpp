/*
 * Wraps SQLite's connection and prepared-statement handles in move-only owners that free them when
 * destroyed, and adds a transaction guard that rolls back unless committed. A store opens the
 * shared database through OpenSandboxDb, which creates the folder, opens sandbox.db in
 * write-ahead-log mode and reads that store's schema version. The store then wraps its writes in a
 * TSqliteTransaction and runs TSqliteStatement objects prepared against the same TSqliteDb.
 * Failures come back as a false result with an optional message string, never as exceptions.
 */
#include "sandbox/base/sqlite.h"

#include <sqlite3.h>

#include <QDir>
#include <QString>
#include <utility>

namespace lumora::sandbox {

TSqliteDb::~TSqliteDb() { Close(); }

// Moving leaves the source with a null handle, so its destructor's Close does nothing and the
// connection is closed exactly once.
TSqliteDb::TSqliteDb(TSqliteDb&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

// This object's own connection is closed before it takes the other's; the self-check keeps a
// self-move from closing the handle it would then keep.
TSqliteDb& TSqliteDb::operator=(TSqliteDb&& other) noexcept {
  if (this != &other) {
    Close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

bool TSqliteDb::Open(const std::string& path, std::string* error) {
  // Reopening closes any earlier connection first, so one object never holds two handles.
  Close();
  const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 normally hands back a handle even when it fails, and that handle's message
    // is the more specific one; only without a handle does the generic text for rc apply. Close
    // then frees the failed handle.
    if (error) *error = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    Close();
    return false;
  }
  // Two sandboxes must not fight over one folder silently; a short wait covers a restart.
  sqlite3_busy_timeout(db_, 2000);
  // The sandbox plays services whose own storage is not what the client's figures measure: a
  // write-ahead log synced at checkpoints keeps its writes off the disk's flush path (each
  // synced commit cost a few milliseconds a call). A crash of the sandbox may lose its last
  // writes; tests start a fresh one.
  if (sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    if (error) *error = sqlite3_errmsg(db_);
    Close();
    return false;
  }
  return true;
}

void TSqliteDb::Close() {
  // std::exchange nulls db_ before the close, so a second Close or the destructor does nothing;
  // sqlite3_close_v2 defers the real close while statements are still unfinalised.
  if (db_) sqlite3_close_v2(std::exchange(db_, nullptr));
}

bool TSqliteDb::Exec(const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  // Exec's own message is preferred and the connection's last error is the fallback; the message
  // is freed either way, and sqlite3_free accepts null.
  if (error) *error = message ? message : LastError();
  sqlite3_free(message);
  return false;
}

std::string TSqliteDb::LastError() const { return db_ ? sqlite3_errmsg(db_) : "database not open"; }

// open_ records whether BEGIN succeeded. IMMEDIATE takes the write lock at once, so a competing
// writer waits out the busy timeout here rather than failing at its first write.
TSqliteTransaction::TSqliteTransaction(TSqliteDb& db, std::string* error)
    : db_(db), open_(db.Exec("BEGIN IMMEDIATE", error)) {}

TSqliteTransaction::~TSqliteTransaction() {
  // An uncommitted transaction is rolled back here, with the result ignored because a destructor
  // has nowhere to report it.
  if (open_) db_.Exec("ROLLBACK", nullptr);
}

bool TSqliteTransaction::Commit(std::string* error) {
  // A second Commit, or one after a failed BEGIN, returns false without touching the database.
  if (!open_) return false;
  if (db_.Exec("COMMIT", error)) {
    open_ = false;
    return true;
  }
  // A failed COMMIT can leave the transaction open, for example when the database is busy, so it
  // is rolled back explicitly and open_ is cleared so that the destructor does not roll it back
  // again.
  db_.Exec("ROLLBACK", nullptr);
  open_ = false;
  return false;
}

TSqliteStatement::TSqliteStatement(const TSqliteDb& db, const char* sql) {
  // A failed prepare leaves stmt_ null, and every Bind, NextRow and Run checks for that, so a bad
  // query makes the statement inert; the caller sees it through IsValid or a false result.
  if (sqlite3_prepare_v2(db.Handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

TSqliteStatement::~TSqliteStatement() { sqlite3_finalize(stmt_); }

TSqliteStatement::TSqliteStatement(TSqliteStatement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)) {}

TSqliteStatement& TSqliteStatement::operator=(TSqliteStatement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int position, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string_view's storage may go away once
  // Bind returns; the explicit length keeps embedded NUL bytes and needs no terminator.
  if (stmt_) sqlite3_bind_text(stmt_, position, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int position, int64_t value) {
  if (stmt_) sqlite3_bind_int64(stmt_, position, value);
  return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int position, double value) {
  if (stmt_) sqlite3_bind_double(stmt_, position, value);
  return *this;
}

// False both after the last row and on an error; the two cases are not told apart here.
bool TSqliteStatement::NextRow() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }

// Any rows the statement produces are stepped over and discarded, and only SQLITE_DONE counts as
// success.
bool TSqliteStatement::Run() {
  if (!stmt_) return false;
  int rc;
  do {
    rc = sqlite3_step(stmt_);
  } while (rc == SQLITE_ROW);
  return rc == SQLITE_DONE;
}

std::string TSqliteStatement::Text(int column) const {
  // The text is fetched before its byte count, the order SQLite needs for the count to match that
  // text; a NULL column gives an empty string.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!text) return {};
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int64_t TSqliteStatement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

double TSqliteStatement::Real(int column) const { return sqlite3_column_double(stmt_, column); }

bool OpenSandboxDb(TSqliteDb& db, const std::string& dataDir, const char* versionQuery, int* version,
                   std::string* error) {
  // mkpath also succeeds when the folder already exists, so only a real failure to create it stops
  // here.
  if (!QDir().mkpath(QString::fromStdString(dataDir))) {
    if (error) *error = "cannot create the data folder " + dataDir;
    return false;
  }
  if (!db.Open(dataDir + "/sandbox.db", error)) return false;
  *version = 0;
  // When the version table does not exist, the prepare fails and q is invalid, so the version
  // stays 0 instead of being reported as an error.
  TSqliteStatement q(db, versionQuery);
  if (q.IsValid() && q.NextRow()) *version = static_cast<int>(q.Int(0));
  return true;
}

}  // namespace lumora::sandbox
