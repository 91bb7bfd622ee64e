#pragma once

// One lumora-sandbox for every test of a binary, whose bound shops and TOP sessions go back
// to the demo data before each test: the first test keeps a copy of the shops table in the sandbox's own
// database, and every test restores it. The sandbox reads its database on every request.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "support/sandboxprocess.h"

namespace lumora::test {

class ShopSandbox {
 public:
  // Starts the sandbox on first use; false when it does not come up.
  static bool Start() {
    if (sandbox_ == nullptr) {
      sandbox_ = new SandboxProcess;
      if (sandbox_->start())
        Sql("CREATE TABLE IF NOT EXISTS test_seed_shops AS SELECT * FROM shops;"
            "CREATE TABLE IF NOT EXISTS test_seed_top_sessions AS SELECT * FROM top_sessions;");
    }
    return sandbox_->isRunning();
  }
  static void Stop() {
    delete sandbox_;
    sandbox_ = nullptr;
  }
  static SandboxProcess& Process() { return *sandbox_; }

  // The demo shops and nothing else, and no faults.
  static bool Reset() {
    return Sql("DELETE FROM shops; INSERT INTO shops SELECT * FROM test_seed_shops;"
               "DELETE FROM top_sessions; INSERT INTO top_sessions SELECT * FROM test_seed_top_sessions;") &&
           sandbox_->setFault('a', "none") && sandbox_->setFault('b', "none") &&
           sandbox_->refusePath("/kd/shop_seller_edit", false);
  }

  static bool Sql(const QByteArray& sql) {
    sqlite3* db = Open();
    const bool ok = db && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
  }

  // The first column of the first row, or a null text.
  static QByteArray Value(const QByteArray& sql) {
    QByteArray value;
    sqlite3* db = Open();
    sqlite3_stmt* statement = nullptr;
    if (db && sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      value = text ? QByteArray(text, sqlite3_column_bytes(statement, 0)) : QByteArray("");
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
  }

 private:
  static sqlite3* Open() {
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(sandbox_->dataDir() + QStringLiteral("/sandbox.db"));
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
  }

  static inline SandboxProcess* sandbox_ = nullptr;
};

// Stops the sandbox once the tests of the binary have run.
class ShopSandboxStopper : public ::testing::Environment {
 public:
  void TearDown() override { ShopSandbox::Stop(); }
};

inline ::testing::Environment* const kShopSandboxStopper =
    ::testing::AddGlobalTestEnvironment(new ShopSandboxStopper);

}  // namespace lumora::test
