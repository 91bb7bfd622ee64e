// The sandbox's SQLite holders: a transaction is rolled back unless committed.
#include "sandbox/base/sqlite.h"

#include <gtest/gtest.h>

#include <string>

#include "support/tempdir.h"

namespace lumora::sandbox {
namespace {

// The fixture opens a fresh database file in a temporary directory with a one-column table. The
// tests check that TSqliteTransaction keeps its writes only after Commit, commits at most once,
// leaves nothing open when it ends, and that a begin which fails inside an open transaction
// reports the error without touching the outer transaction's work.
class SqliteTransaction : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(db_.Open(dir_.file(QStringLiteral("test.db")).toStdString(), &error)) << error;
    ASSERT_TRUE(db_.Exec("CREATE TABLE t (v INTEGER)", &error)) << error;
  }

  int64_t Rows() const {
    TSqliteStatement q(db_, "SELECT COUNT(*) FROM t");
    // -1 stands for a count query that returned no row.
    return q.NextRow() ? q.Int(0) : -1;
  }

  test::TempDir dir_;
  TSqliteDb db_;
};

TEST_F(SqliteTransaction, WritesStayOnlyWhenCommitted) {
  {
    TSqliteTransaction transaction(db_);
    ASSERT_TRUE(transaction.IsOpen());
    ASSERT_TRUE(db_.Exec("INSERT INTO t VALUES (1)", nullptr));
    EXPECT_EQ(Rows(), 1) << "the transaction sees its own write";
  }
  EXPECT_EQ(Rows(), 0) << "left without Commit: rolled back";

  {
    TSqliteTransaction transaction(db_);
    ASSERT_TRUE(db_.Exec("INSERT INTO t VALUES (2)", nullptr));
    EXPECT_TRUE(transaction.Commit());
    EXPECT_FALSE(transaction.Commit()) << "a transaction commits once";
  }
  EXPECT_EQ(Rows(), 1);
  // Nothing is left open: a new transaction can begin.
  TSqliteTransaction next(db_);
  // The first two holders ended without leaving a transaction open, so this begin succeeds.
  EXPECT_TRUE(next.IsOpen());
}

TEST_F(SqliteTransaction, ABeginThatFailsSaysWhyAndTouchesNothing) {
  TSqliteTransaction outer(db_);
  ASSERT_TRUE(outer.IsOpen());
  ASSERT_TRUE(db_.Exec("INSERT INTO t VALUES (1)", nullptr));
  std::string error;
  {
    // SQLite refuses to begin a transaction while another is open on the same connection, so this
    // holder never opens.
    TSqliteTransaction inner(db_, &error);
    EXPECT_FALSE(inner.IsOpen());
    // Commit on a holder that never opened fails and may write its own error text.
    EXPECT_FALSE(inner.Commit(&error));
  }
  EXPECT_NE(error.find("within a transaction"), std::string::npos) << error;
  // The inner holder did not roll back the outer transaction's write.
  EXPECT_EQ(Rows(), 1);
  EXPECT_TRUE(outer.Commit());
  EXPECT_EQ(Rows(), 1);
}

}  // namespace
}  // namespace lumora::sandbox
