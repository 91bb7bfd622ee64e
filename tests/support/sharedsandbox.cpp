/*
 * Keeps one SandboxProcess per test executable behind a function-local unique_ptr and starts it on
 * the first Get(). Right after starting, Get copies the shops, TOP sessions and authorisations
 * into test_seed_* tables of the sandbox's own database, and ResetShops later copies them back
 * from there. A gtest listener runs ResetFaults and then ResetShops at the start of each suite,
 * but only while the sandbox runs. The SQL helpers open sandbox.db afresh for every call, and
 * Admin posts URL-encoded forms to the admin port. TearDown destroys the process object.
 */
#include "support/sharedsandbox.h"

#include <QUrl>
#include <memory>
#include <string>

#include "sandbox/base/sqlite.h"
#include "sandbox/web/websandbox.h"

namespace lumora::test {

namespace {

// Every caller gets the same pointer. It is filled with an unstarted process on first use, and
// again after TearDown has reset it, so Process(), StartError() and the reset helpers can
// dereference it without checking.
std::unique_ptr<SandboxProcess>& Instance() {
  static std::unique_ptr<SandboxProcess> sandbox;
  if (!sandbox) sandbox = std::make_unique<SandboxProcess>();
  return sandbox;
}

// The sandbox's database, open for one request; closed when it goes away.
bool OpenDb(const SandboxProcess& process, sandbox::TSqliteDb& db) {
  std::string error;
  // The error text from Open is thrown away; callers only see false.
  return db.Open(QString(process.dataDir() + QStringLiteral("/sandbox.db")).toStdString(), &error);
}

// Resets a running sandbox before every test suite.
class SuiteReset : public ::testing::EmptyTestEventListener {
 public:
  void OnTestSuiteStart(const ::testing::TestSuite& /*suite*/) override {
    // A sandbox that was never started or has stopped is left alone, so executables that never
    // call Get start nothing here. A failed reset adds a failure but does not stop the suite.
    if (!Instance()->isRunning()) return;
    if (!SharedSandbox::ResetFaults() || !SharedSandbox::ResetShops())
      ADD_FAILURE() << "the shared sandbox did not go back to its demo state";
  }
};

}  // namespace

// The && skips Exec when the file cannot be opened, so false covers both an open failure and an
// Exec failure.
bool SandboxSql(const SandboxProcess& sandbox, const QByteArray& sql) {
  sandbox::TSqliteDb db;
  return OpenDb(sandbox, db) && db.Exec(sql.constData(), nullptr);
}

QList<QByteArrayList> SandboxRows(const SandboxProcess& sandbox, const QByteArray& sql, int columns) {
  QList<QByteArrayList> rows;
  sandbox::TSqliteDb db;
  if (!OpenDb(sandbox, db)) {
    ADD_FAILURE() << "cannot open the sandbox's database";
    return rows;
  }
  sandbox::TSqliteStatement statement(db, sql.constData());
  if (!statement.IsValid()) {
    ADD_FAILURE() << "cannot prepare " << sql.toStdString();
    return rows;
  }
  // Reads columns 0 to columns-1 of every row as text; for example, columns=2 gives a two-entry
  // list per row.
  while (statement.NextRow()) {
    QByteArrayList row;
    for (int i = 0; i < columns; ++i) row << QByteArray::fromStdString(statement.Text(i));
    rows << row;
  }
  return rows;
}

void SharedSandbox::Install() {
  ::testing::AddGlobalTestEnvironment(new SharedSandbox);
  ::testing::UnitTest::GetInstance()->listeners().Append(new SuiteReset);
}

SandboxProcess* SharedSandbox::Get() {
  // One start per executable: after a failed start every test that asks fails at once.
  static bool started = false;
  std::unique_ptr<SandboxProcess>& sandbox = Instance();
  // Because of the started flag, later calls only report the current state: a start that failed,
  // or a sandbox that has since stopped, gives nullptr without another start.
  if (started) return sandbox->isRunning() ? sandbox.get() : nullptr;
  started = true;
  if (!sandbox->start()) return nullptr;
  // What ResetShops goes back to, kept in the sandbox's own database.
  if (!Sql("DROP TABLE IF EXISTS test_seed_shops; DROP TABLE IF EXISTS test_seed_top_sessions;"
           "DROP TABLE IF EXISTS test_seed_top_authorizations;"
           "CREATE TABLE test_seed_shops AS SELECT * FROM shops;"
           "CREATE TABLE test_seed_top_sessions AS SELECT * FROM top_sessions;"
           "CREATE TABLE test_seed_top_authorizations AS SELECT * FROM top_authorizations;")) {
    // Stopping makes isRunning false, so this call and every later Get return nullptr rather than
    // a sandbox whose seed tables were not made.
    sandbox->stop();
    return nullptr;
  }
  return sandbox.get();
}

SandboxProcess& SharedSandbox::Process() { return *Instance(); }

QString SharedSandbox::StartError() { return Instance()->errorText(); }

bool SharedSandbox::ResetFaults() {
  SandboxProcess* process = Instance().get();
  if (!process->isRunning()) return false;
  // Only hosts 'a' and 'b' are reset here; the loop returns at the first refusal, so the later
  // steps do not run.
  for (char host : {'a', 'b'})
    if (!process->setFault(host, "none") || !process->setLatency(host, 0)) return false;
  if (!process->refusePath("/kd/shop_seller_edit", false)) return false;
  // Each web host named in kWebHosts gets its own reset request; any reply other than a received
  // 200 ends the reset with false.
  for (const sandbox::TWebHostInfo& info : sandbox::kWebHosts) {
    const LoopbackReply web = LoopbackRequest(process->adminPort(), "POST", "/admin/web/fault",
                                              QByteArray("host=") + info.name + "&reset=1");
    if (!web.received || web.status != 200) return false;
  }
  const LoopbackReply reply =
      LoopbackRequest(process->adminPort(), "POST", "/admin/download", "fault=none&older=");
  return reply.received && reply.status == 200;
}

bool SharedSandbox::ResetShops() {
  // Each table is emptied before its seed rows go back in, so rows added by a test disappear.
  // web_sessions has no seed table and is left empty.
  return Sql(
      "DELETE FROM shops; INSERT INTO shops SELECT * FROM test_seed_shops;"
      "DELETE FROM top_sessions; INSERT INTO top_sessions SELECT * FROM test_seed_top_sessions;"
      "DELETE FROM top_authorizations;"
      "INSERT INTO top_authorizations SELECT * FROM test_seed_top_authorizations;"
      "DELETE FROM web_sessions;");
}

bool SharedSandbox::Sql(const QByteArray& sql) {
  return Instance()->isRunning() && SandboxSql(*Instance(), sql);
}

// Not running, a database that will not open, and a query with no row all give a
// default-constructed QByteArray.
QByteArray SharedSandbox::Value(const QByteArray& sql) {
  sandbox::TSqliteDb db;
  if (!Instance()->isRunning() || !OpenDb(*Instance(), db)) return {};
  sandbox::TSqliteStatement statement(db, sql.constData());
  if (!statement.NextRow()) return {};
  return QByteArray::fromStdString(statement.Text(0));
}

// Names are sent as they are and only values are percent-encoded; for example {("shop","a
// b"),("id","7")} gives "shop=a%20b&id=7".
QByteArray SharedSandbox::Admin(const QByteArray& path, const TAdminParams& params) {
  QByteArray body;
  for (const auto& [name, value] : params) {
    if (!body.isEmpty()) body += '&';
    body += name + '=' + QUrl::toPercentEncoding(value);
  }
  const SandboxProcess* process = Instance().get();
  if (!process->isRunning()) {
    ADD_FAILURE() << "the shared sandbox is not running";
    return {};
  }
  const LoopbackReply reply = LoopbackRequest(process->adminPort(), "POST", path, body);
  // EXPECT rather than ASSERT, so the test goes on and receives whatever body came back.
  EXPECT_TRUE(reply.received) << reply.error.toStdString();
  EXPECT_EQ(reply.status, 200) << reply.body.constData();
  return reply.body;
}

// A later Instance() call creates a fresh, unstarted process, but Get's started flag stays set, so
// Get then returns nullptr.
void SharedSandbox::TearDown() { Instance().reset(); }

}  // namespace lumora::test
