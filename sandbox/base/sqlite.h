#pragma once

// Thin owners of the SQLite handles the sandbox keeps its state in.

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace lumora::sandbox {

class TSqliteDb {
 public:
  TSqliteDb() = default;
  ~TSqliteDb();
  TSqliteDb(const TSqliteDb&) = delete;
  TSqliteDb& operator=(const TSqliteDb&) = delete;
  TSqliteDb(TSqliteDb&& other) noexcept;
  TSqliteDb& operator=(TSqliteDb&& other) noexcept;

  // Opens or creates the file; false with *error on failure.
  bool Open(const std::string& path, std::string* error);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }

  // Runs one or more statements without results; false with *error on failure.
  bool Exec(const char* sql, std::string* error);
  std::string LastError() const;
  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// BEGIN IMMEDIATE on construction; rolled back when it goes away uncommitted, so every early
// return of a store's write leaves the database as it was.
class TSqliteTransaction {
 public:
  explicit TSqliteTransaction(TSqliteDb& db, std::string* error = nullptr);
  ~TSqliteTransaction();
  TSqliteTransaction(const TSqliteTransaction&) = delete;
  TSqliteTransaction& operator=(const TSqliteTransaction&) = delete;

  // False when BEGIN failed (with *error as given to the constructor).
  bool IsOpen() const { return open_; }
  // COMMIT; false with *error when it failed (the transaction is then rolled back).
  bool Commit(std::string* error = nullptr);

 private:
  TSqliteDb& db_;
  bool open_ = false;
};

// A prepared statement. Bind positions are 1-based, column positions 0-based, as in SQLite.
class TSqliteStatement {
 public:
  TSqliteStatement(const TSqliteDb& db, const char* sql);
  ~TSqliteStatement();
  TSqliteStatement(const TSqliteStatement&) = delete;
  TSqliteStatement& operator=(const TSqliteStatement&) = delete;
  TSqliteStatement(TSqliteStatement&& other) noexcept;
  TSqliteStatement& operator=(TSqliteStatement&& other) noexcept;

  bool IsValid() const { return stmt_ != nullptr; }

  TSqliteStatement& Bind(int position, std::string_view text);
  TSqliteStatement& Bind(int position, int64_t value);
  TSqliteStatement& Bind(int position, int value) { return Bind(position, static_cast<int64_t>(value)); }
  TSqliteStatement& Bind(int position, double value);

  // True while a row is available.
  bool NextRow();
  // Runs a statement without results; true when it completed.
  bool Run();

  std::string Text(int column) const;
  int64_t Int(int column) const;
  double Real(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// The sandbox's one database, dataDir/sandbox.db, making the folder when missing. Each store
// keeps its tables there and a schema version of its own: *version is the first column of the
// first row of versionQuery, 0 when there is none (a fresh file, or tables of an older sandbox).
bool OpenSandboxDb(TSqliteDb& db, const std::string& dataDir, const char* versionQuery, int* version,
                   std::string* error);

}  // namespace lumora::sandbox
