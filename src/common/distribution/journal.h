#pragma once

// The publishing journal: an SQLite file in the account's folder (WAL, full sync) that
// records every run (shop, choices, state), each row's stage with its item id, each picture
// uploaded for a row, and an outbox of distribution records the platform has not accepted
// yet. The run commits each stage before its next outside call, so a run killed at any point
// can be resumed or undone from here. It never holds a session, a token or a password.
//
// Every write that fails throws lumora::Exception: a run must not call TOP for a step it
// could not record.

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "common/distribution/publishrun.h"

struct sqlite3;

namespace lumora {

// Where a row of a run stands, in the order a product goes through.
enum class TRowStage {
  Queued,
  Checking,
  Adding,     // taobao.item.add may have gone out: the item may exist without its id here
  Added,      // the item exists, in stock, with NumIid
  Pictures,   // every picture is in the shop's picture space
  Described,  // the description points at them
  Joined,     // item and property pictures attached
  Listed,     // placed (on sale, in stock, or at the list time)
  Published,
  Exists,
  Failed,
  Skipped,
  RollingBack,
  RolledBack,
  RollbackPending,  // the deletion failed: NumIid kept, retried at the shop's next run
};

QString RowStageName(TRowStage stage);
std::optional<TRowStage> RowStageFromName(const QString& name);
// Added to Listed and RollingBack: an item of ours exists (or may) that is not finished.
bool RowHoldsUnfinishedItem(TRowStage stage);

struct TJournalRun {
  qint64 Id = 0;
  QString Nick;
  QDateTime Started;
  QString State;         // "running", "finished", "undone"
  QByteArrayList Codes;  // every loaded product, in row order
  TPublishOptions Options;
};

struct TJournalRow {
  qint64 RunId = 0;
  int Index = 0;
  QByteArray Code;
  TRowStage Stage = TRowStage::Queued;
  QByteArray NumIid;
  QString Message;
};

class TPublishJournal {
 public:
  TPublishJournal() = default;
  ~TPublishJournal();
  TPublishJournal(const TPublishJournal&) = delete;
  TPublishJournal& operator=(const TPublishJournal&) = delete;

  // accountDir + "publish.db", made when missing (owner-only).
  static QString FilePath(const QString& accountDir);
  bool Open(const QString& accountDir, QString& message);
  bool IsOpen() const { return db_ != nullptr; }

  qint64 BeginRun(const QString& nick, const QByteArrayList& codes, const TPublishOptions& options);
  void SetRunState(qint64 runId, const QString& state);
  std::optional<TJournalRun> Run(qint64 runId) const;
  // Runs of nick (letter case ignored) in that state, oldest first.
  QList<TJournalRun> Runs(const QString& nick, const QString& state) const;

  void AddRow(qint64 runId, int index, const QByteArray& code);
  void SetRow(qint64 runId, int index, TRowStage stage, const QByteArray& numIid, const QString& message);
  // The row published and its code in userName's outbox, in one commit.
  void SetRowPublished(qint64 runId, int index, const QByteArray& numIid, const QString& message,
                       const QByteArray& userName);
  QList<TJournalRow> Rows(qint64 runId) const;
  // Rows of any run of nick in that stage.
  QList<TJournalRow> RowsInStage(const QString& nick, TRowStage stage) const;

  void AddPicture(qint64 runId, int index, const QString& url, const QString& path);
  // url -> path of the pictures uploaded for the row.
  QHash<QString, QString> Pictures(qint64 runId, int index) const;

  void AddOutbox(const QByteArray& userName, const QByteArray& code);
  void RemoveOutbox(const QByteArray& userName, const QByteArray& code);
  QByteArrayList Outbox(const QByteArray& userName) const;

 private:
  void Exec(const char* sql);
  sqlite3* db_ = nullptr;
};

}  // namespace lumora
