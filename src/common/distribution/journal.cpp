/*
 * Stores the publishing journal in an SQLite file. Open makes the folder and the file
 * (owner-only), turns on WAL with full sync and creates the runs, rows, pictures and outbox tables
 * when they are missing; the other methods then use the db_ that Open left. Every query goes
 * through TStatement, a single-use prepared statement that throws lumora::Exception through Fail
 * when a prepare or step fails, so a write either lands or throws. Row stages are stored as the
 * names in kStageNames and read back through RowStageFromName, while BeginRun flattens a run's
 * codes and options into text columns that ReadRun rebuilds. SetRowPublished is the one write
 * wrapped in an explicit transaction.
 */
#include "common/distribution/journal.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include "common/base/exception.h"

namespace lumora {

namespace {

// The order must match TRowStage entry for entry (15 names, Queued to RollbackPending).
// RowStageName indexes this array by the enum's value and RowStageFromName scans it, so a stage
// added in only one of the two places would be stored under the wrong name.
const char* const kStageNames[] = {
    "queued",    "checking", "adding", "added",   "pictures",     "described",   "joined",          "listed",
    "published", "exists",   "failed", "skipped", "rolling back", "rolled back", "rollback pending"};

// Every failed prepare, step or Exec in this file ends here, carrying SQLite's latest error text
// for this connection.
[[noreturn]] void Fail(sqlite3* db) {
  throw Exception(QStringLiteral("铺货日志写入失败：") + QString::fromUtf8(sqlite3_errmsg(db)));
}

// One prepared statement; binds from 1, steps, reads columns from 0.
class TStatement {
 public:
  // The statement is prepared in the constructor, so bad SQL throws before anything is bound.
  TStatement(sqlite3* db, const QByteArray& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK) Fail(db);
  }
  ~TStatement() { sqlite3_finalize(stmt_); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  TStatement& Bind(int i, qint64 value) {
    sqlite3_bind_int64(stmt_, i, value);
    return *this;
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes. The QString overload passes a temporary toUtf8()
  // array that is gone once Bind returns, so without the copy the bound text would dangle.
  TStatement& Bind(int i, const QByteArray& value) {
    sqlite3_bind_text(stmt_, i, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    return *this;
  }
  TStatement& Bind(int i, const QString& value) { return Bind(i, value.toUtf8()); }
  // False after the last row.
  bool Next() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    // Any other result code (busy past the timeout, a constraint, an I/O error) throws instead of
    // looking like the end of the rows.
    if (rc != SQLITE_DONE) Fail(db_);
    return false;
  }
  // For INSERT, UPDATE and DELETE, which return no rows: one step executes the statement and still
  // throws on failure.
  void Run() { Next(); }
  qint64 Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  // A NULL column, such as an unset post_fee, comes back as an empty array.
  QByteArray Bytes(int column) const {
    return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)),
                      sqlite3_column_bytes(stmt_, column));
  }
  QString Text(int column) const { return QString::fromUtf8(Bytes(column)); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// The keys shape the writes. (run_id, idx) lets AddRow's INSERT OR REPLACE reset a row, (run_id,
// idx, url) keeps one path per uploaded URL of a row, and (user, code) lets a code sit in a user's
// outbox at most once. The option columns of runs may be NULL.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS runs (id INTEGER PRIMARY KEY, nick TEXT NOT NULL, started TEXT NOT NULL, "
    "state TEXT NOT NULL, codes TEXT NOT NULL, post_fee TEXT, seller_cat TEXT, template_id TEXT, "
    "placement INTEGER, list_time TEXT);"
    "CREATE TABLE IF NOT EXISTS rows (run_id INTEGER NOT NULL, idx INTEGER NOT NULL, code TEXT NOT NULL, "
    "stage TEXT NOT NULL, num_iid TEXT NOT NULL DEFAULT '', message TEXT NOT NULL DEFAULT '', "
    "PRIMARY KEY (run_id, idx));"
    "CREATE TABLE IF NOT EXISTS pictures (run_id INTEGER NOT NULL, idx INTEGER NOT NULL, url TEXT NOT NULL, "
    "path TEXT NOT NULL, PRIMARY KEY (run_id, idx, url));"
    "CREATE TABLE IF NOT EXISTS outbox (user TEXT NOT NULL, code TEXT NOT NULL, PRIMARY KEY (user, code));";

// Used both to write and to read started and list_time. An invalid ListTime is written as an empty
// string and reads back as an invalid QDateTime.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Column order follows kRunColumns. Splitting an empty codes text gives one empty entry, which
// removeAll drops, so a run without codes reads back with an empty list.
TJournalRun ReadRun(const TStatement& q) {
  TJournalRun run;
  run.Id = q.Int(0);
  run.Nick = q.Text(1);
  run.Started = QDateTime::fromString(q.Text(2), kTimeFormat);
  run.State = q.Text(3);
  run.Codes = q.Bytes(4).split(',');
  run.Codes.removeAll(QByteArray());
  run.Options.PostFee = q.Bytes(5);
  run.Options.SellerCatId = q.Bytes(6);
  run.Options.TemplateId = q.Bytes(7);
  run.Options.Placement = static_cast<TPlacement>(q.Int(8));
  run.Options.ListTime = QDateTime::fromString(q.Text(9), kTimeFormat);
  return run;
}

TJournalRow ReadRow(const TStatement& q) {
  TJournalRow row;
  row.RunId = q.Int(0);
  row.Index = int(q.Int(1));
  row.Code = q.Bytes(2);
  // An unknown stage name reads as Failed, so the row still comes back instead of being dropped.
  row.Stage = RowStageFromName(q.Text(3)).value_or(TRowStage::Failed);
  row.NumIid = q.Bytes(4);
  row.Message = q.Text(5);
  return row;
}

// The trailing space lets callers append a WHERE clause directly.
const char* const kRunColumns =
    "SELECT id, nick, started, state, codes, post_fee, seller_cat, template_id, placement, list_time FROM "
    "runs ";
const char* const kRowColumns = "SELECT run_id, idx, code, stage, num_iid, message FROM rows ";

}  // namespace

QString RowStageName(TRowStage stage) { return QString::fromLatin1(kStageNames[static_cast<int>(stage)]); }

std::optional<TRowStage> RowStageFromName(const QString& name) {
  for (int i = 0; i <= static_cast<int>(TRowStage::RollbackPending); ++i)
    if (name == QLatin1String(kStageNames[i])) return static_cast<TRowStage>(i);
  return std::nullopt;
}

// By enum order this covers Adding through Listed, plus the two rollback stages that still hold a
// NumIid. Adding counts because taobao.item.add may already have gone out. Example: Published
// gives false, RollbackPending gives true.
bool RowHoldsUnfinishedItem(TRowStage stage) {
  return (stage >= TRowStage::Adding && stage <= TRowStage::Listed) || stage == TRowStage::RollingBack ||
         stage == TRowStage::RollbackPending;
}

// sqlite3_close on a null handle does nothing, so a journal that was never opened is destroyed
// harmlessly.
TPublishJournal::~TPublishJournal() { sqlite3_close(db_); }

QString TPublishJournal::FilePath(const QString& accountDir) {
  return QDir(accountDir).filePath(QStringLiteral("publish.db"));
}

bool TPublishJournal::Open(const QString& accountDir, QString& message) {
  // Already open returns true without reopening, even when accountDir differs.
  if (db_) return true;
  QDir().mkpath(accountDir);
  const QString path = FilePath(accountDir);
  // SQLite may hand back a handle even when opening fails, so it is closed and db_ reset to keep
  // IsOpen false.
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    message = QStringLiteral("无法打开铺货日志：") + path;
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  // Waits up to 5 s for a lock held by another connection. After that a statement fails with busy
  // and throws through Fail.
  sqlite3_busy_timeout(db_, 5000);
  try {
    // WAL with FULL sync makes each committed stage durable before the run's next outside call.
    // Any failure here closes the handle, so a half-set-up journal is never left open.
    Exec("PRAGMA journal_mode=WAL;");
    Exec("PRAGMA synchronous=FULL;");
    Exec(kSchema);
  } catch (const Exception& e) {
    message = e.Message();
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  return true;
}

void TPublishJournal::Exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db_);
}

qint64 TPublishJournal::BeginRun(const QString& nick, const QByteArrayList& codes,
                                 const TPublishOptions& options) {
  TStatement(db_,
             "INSERT INTO runs (nick, started, state, codes, post_fee, seller_cat, template_id, placement, "
             "list_time) VALUES (?1, ?2, 'running', ?3, ?4, ?5, ?6, ?7, ?8)")
      .Bind(1, nick)
      .Bind(2, QDateTime::currentDateTime().toString(kTimeFormat))
      .Bind(3, codes.join(','))
      .Bind(4, options.PostFee)
      .Bind(5, options.SellerCatId)
      .Bind(6, options.TemplateId)
      .Bind(7, static_cast<qint64>(options.Placement))
      .Bind(8, options.ListTime.toString(kTimeFormat))
      .Run();
  // id is INTEGER PRIMARY KEY and so aliases the rowid, which makes the last inserted rowid the
  // new run's id.
  return sqlite3_last_insert_rowid(db_);
}

void TPublishJournal::SetRunState(qint64 runId, const QString& state) {
  TStatement(db_, "UPDATE runs SET state = ?1 WHERE id = ?2").Bind(1, state).Bind(2, runId).Run();
}

std::optional<TJournalRun> TPublishJournal::Run(qint64 runId) const {
  TStatement q(db_, QByteArray(kRunColumns) + "WHERE id = ?1");
  q.Bind(1, runId);
  if (!q.Next()) return std::nullopt;
  return ReadRun(q);
}

QList<TJournalRun> TPublishJournal::Runs(const QString& nick, const QString& state) const {
  // SQLite's lower() folds only ASCII letters, so only ASCII case is ignored; state must match
  // exactly.
  TStatement q(db_, QByteArray(kRunColumns) + "WHERE lower(nick) = lower(?1) AND state = ?2 ORDER BY id");
  q.Bind(1, nick).Bind(2, state);
  QList<TJournalRun> runs;
  while (q.Next()) runs.append(ReadRun(q));
  return runs;
}

void TPublishJournal::AddRow(qint64 runId, int index, const QByteArray& code) {
  // If the (run, index) row already exists, REPLACE puts it back to queued, and num_iid and
  // message return to their empty defaults.
  TStatement(db_, "INSERT OR REPLACE INTO rows (run_id, idx, code, stage) VALUES (?1, ?2, ?3, 'queued')")
      .Bind(1, runId)
      .Bind(2, index)
      .Bind(3, code)
      .Run();
}

void TPublishJournal::SetRow(qint64 runId, int index, TRowStage stage, const QByteArray& numIid,
                             const QString& message) {
  // Updating a row that does not exist changes nothing and does not throw.
  TStatement(db_, "UPDATE rows SET stage = ?1, num_iid = ?2, message = ?3 WHERE run_id = ?4 AND idx = ?5")
      .Bind(1, RowStageName(stage))
      .Bind(2, numIid)
      .Bind(3, message)
      .Bind(4, runId)
      .Bind(5, index)
      .Run();
}

void TPublishJournal::SetRowPublished(qint64 runId, int index, const QByteArray& numIid,
                                      const QString& message, const QByteArray& userName) {
  // BEGIN IMMEDIATE takes the write lock before either statement runs, so both commit or neither
  // does. The outbox insert copies the code from the journal's own row, and INSERT OR IGNORE keeps
  // an entry that is already queued.
  Exec("BEGIN IMMEDIATE;");
  try {
    SetRow(runId, index, TRowStage::Published, numIid, message);
    TStatement(
        db_,
        "INSERT OR IGNORE INTO outbox (user, code) SELECT ?1, code FROM rows WHERE run_id = ?2 AND idx = ?3")
        .Bind(1, userName)
        .Bind(2, runId)
        .Bind(3, index)
        .Run();
    Exec("COMMIT;");
  } catch (...) {
    // The rollback's own result is ignored, so the exception that caused it is the one that
    // propagates.
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    throw;
  }
}

QList<TJournalRow> TPublishJournal::Rows(qint64 runId) const {
  TStatement q(db_, QByteArray(kRowColumns) + "WHERE run_id = ?1 ORDER BY idx");
  q.Bind(1, runId);
  QList<TJournalRow> rows;
  while (q.Next()) rows.append(ReadRow(q));
  return rows;
}

// The nick is matched through a subquery on runs, ignoring ASCII case. Results are ordered by run,
// then by row index.
QList<TJournalRow> TPublishJournal::RowsInStage(const QString& nick, TRowStage stage) const {
  TStatement q(db_, QByteArray(kRowColumns) +
                        "WHERE stage = ?1 AND run_id IN (SELECT id FROM runs WHERE lower(nick) = lower(?2)) "
                        "ORDER BY run_id, idx");
  q.Bind(1, RowStageName(stage)).Bind(2, nick);
  QList<TJournalRow> rows;
  while (q.Next()) rows.append(ReadRow(q));
  return rows;
}

void TPublishJournal::AddPicture(qint64 runId, int index, const QString& url, const QString& path) {
  TStatement(db_, "INSERT OR REPLACE INTO pictures (run_id, idx, url, path) VALUES (?1, ?2, ?3, ?4)")
      .Bind(1, runId)
      .Bind(2, index)
      .Bind(3, url)
      .Bind(4, path)
      .Run();
}

// The primary key makes each url unique per row, so no hash entry is overwritten.
QHash<QString, QString> TPublishJournal::Pictures(qint64 runId, int index) const {
  TStatement q(db_, "SELECT url, path FROM pictures WHERE run_id = ?1 AND idx = ?2");
  q.Bind(1, runId).Bind(2, index);
  QHash<QString, QString> pictures;
  while (q.Next()) pictures.insert(q.Text(0), q.Text(1));
  return pictures;
}

void TPublishJournal::AddOutbox(const QByteArray& userName, const QByteArray& code) {
  TStatement(db_, "INSERT OR IGNORE INTO outbox (user, code) VALUES (?1, ?2)")
      .Bind(1, userName)
      .Bind(2, code)
      .Run();
}

void TPublishJournal::RemoveOutbox(const QByteArray& userName, const QByteArray& code) {
  TStatement(db_, "DELETE FROM outbox WHERE user = ?1 AND code = ?2").Bind(1, userName).Bind(2, code).Run();
}

QByteArrayList TPublishJournal::Outbox(const QByteArray& userName) const {
  // Codes come back in rowid order.
  TStatement q(db_, "SELECT code FROM outbox WHERE user = ?1 ORDER BY rowid");
  q.Bind(1, userName);
  QByteArrayList codes;
  while (q.Next()) codes.append(q.Bytes(0));
  return codes;
}

}  // namespace lumora
