// The publishing journal: what a run records survives a reopen (a crash), in WAL mode with
// full sync, owner-only.

#include "common/distribution/journal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>

#include "support/tempdir.h"

namespace lumora {
namespace {

QByteArray Pragma(const QString& path, const char* name) {
  sqlite3* db = nullptr;
  sqlite3_open(QFile::encodeName(path).constData(), &db);
  sqlite3_stmt* stmt = nullptr;
  const QByteArray sql = QByteArray("PRAGMA ") + name;
  sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
  QByteArray value;
  // Only the first column of the first row is read; if the statement yields no row, the result
  // stays empty.
  if (sqlite3_step(stmt) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return value;
}

TEST(PublishJournal, KeepsRunsRowsPicturesAndOutboxAcrossAReopen) {
  test::TempDir dir;
  TPublishOptions options;
  options.PostFee = "12.00";
  options.SellerCatId = "1001";
  options.Placement = TPlacement::AtTime;
  options.ListTime = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5));
  // Kept outside the block so the reopened journal can look up the same run.
  qint64 runId = 0;
  {
    TPublishJournal journal;
    QString message;
    ASSERT_TRUE(journal.Open(dir.path(), message)) << message.toStdString();
    runId = journal.BeginRun(QStringLiteral("Lumora_Demo_Shop"), {"LMR1", "LMR2"}, options);
    journal.AddRow(runId, 0, "LMR1");
    journal.AddRow(runId, 1, "LMR2");
    // Only row 1 moves to Added with item id 5001; row 0 keeps the stage AddRow gave it, which the
    // reopened journal reports as Queued.
    journal.SetRow(runId, 1, TRowStage::Added, "5001", {});
    journal.AddPicture(runId, 1, QStringLiteral("http://p/1.jpg"), QStringLiteral("https://img/i1/1.jpg"));
    journal.AddOutbox("dealer", "LMR9");
    // The same entry is added twice, yet the outbox later holds it once, so duplicates collapse
    // into one.
    journal.AddOutbox("dealer", "LMR9");
  }  // closed as a killed process would leave it: nothing after the last commit
  TPublishJournal journal;
  QString message;
  ASSERT_TRUE(journal.Open(dir.path(), message));
  const std::optional<TJournalRun> run = journal.Run(runId);
  ASSERT_TRUE(run);
  // The run was never finished before the journal closed, so it is still reported as running.
  EXPECT_EQ(run->State, QStringLiteral("running"));
  EXPECT_EQ(run->Codes, (QByteArrayList{"LMR1", "LMR2"}));
  EXPECT_EQ(run->Options.PostFee, "12.00");
  EXPECT_EQ(run->Options.SellerCatId, "1001");
  EXPECT_EQ(run->Options.Placement, TPlacement::AtTime);
  EXPECT_EQ(run->Options.ListTime, options.ListTime);
  // The nick is found whatever its letter case.
  EXPECT_EQ(journal.Runs(QStringLiteral("lumora_demo_shop"), QStringLiteral("running")).size(), 1);
  const QList<TJournalRow> rows = journal.Rows(runId);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].Stage, TRowStage::Queued);
  EXPECT_EQ(rows[1].Stage, TRowStage::Added);
  EXPECT_EQ(rows[1].NumIid, "5001");
  EXPECT_EQ(journal.Pictures(runId, 1).value(QStringLiteral("http://p/1.jpg")),
            QStringLiteral("https://img/i1/1.jpg"));
  EXPECT_EQ(journal.Outbox("dealer"), QByteArrayList{"LMR9"});
  // Removing the only entry leaves the outbox for that dealer empty.
  journal.RemoveOutbox("dealer", "LMR9");
  EXPECT_TRUE(journal.Outbox("dealer").isEmpty());

  const QString path = TPublishJournal::FilePath(dir.path());
  // A separate connection reads the mode, so this checks what the file itself records, not a
  // setting of the journal's own connection.
  EXPECT_EQ(Pragma(path, "journal_mode"), "wal");
  // The group and other read and write bits are masked out; an empty result means only the owner's
  // bits may be set.
  EXPECT_EQ(QFile::permissions(path) &
                (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
}

TEST(PublishJournal, FindsPendingRollbacksOfTheShopOnly) {
  test::TempDir dir;
  TPublishJournal journal;
  QString message;
  ASSERT_TRUE(journal.Open(dir.path(), message));
  const qint64 mine = journal.BeginRun(QStringLiteral("shop_a"), {"LMR1"}, {});
  const qint64 other = journal.BeginRun(QStringLiteral("shop_b"), {"LMR1"}, {});
  journal.AddRow(mine, 0, "LMR1");
  journal.AddRow(other, 0, "LMR1");
  // Both runs hold the same code in the same position and both rows are pending; only shop_a's
  // row, asked for as SHOP_A, must come back.
  journal.SetRow(mine, 0, TRowStage::RollbackPending, "7001", QStringLiteral("删除失败"));
  journal.SetRow(other, 0, TRowStage::RollbackPending, "7002", {});
  const QList<TJournalRow> pending =
      journal.RowsInStage(QStringLiteral("SHOP_A"), TRowStage::RollbackPending);
  ASSERT_EQ(pending.size(), 1);
  EXPECT_EQ(pending[0].NumIid, "7001");
  EXPECT_EQ(pending[0].RunId, mine);
}

TEST(PublishJournal, StageNamesGoBothWays) {
  // Casts each integer from 0 up to RollbackPending, so this covers the stages as far as they are
  // numbered one after another from 0.
  for (int i = 0; i <= static_cast<int>(TRowStage::RollbackPending); ++i) {
    const auto stage = static_cast<TRowStage>(i);
    EXPECT_EQ(RowStageFromName(RowStageName(stage)), stage) << RowStageName(stage).toStdString();
  }
  // An unknown name gives a result that tests false rather than some stage.
  EXPECT_FALSE(RowStageFromName(QStringLiteral("nonsense")));
  EXPECT_TRUE(RowHoldsUnfinishedItem(TRowStage::Adding));
  EXPECT_TRUE(RowHoldsUnfinishedItem(TRowStage::Listed));
  EXPECT_TRUE(RowHoldsUnfinishedItem(TRowStage::RollbackPending));
  EXPECT_FALSE(RowHoldsUnfinishedItem(TRowStage::Published));
  EXPECT_FALSE(RowHoldsUnfinishedItem(TRowStage::Checking));
}

}  // namespace
}  // namespace lumora
