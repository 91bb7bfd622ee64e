/*
 * Keeps the platform's orders in a SQLite table, each order joining a supplier and a dealer in one
 * of seven states, behind one mutex that Open, Counts, Add, Move and List take. Open reads the
 * stored schema version. On reset or a different version, it drops and rebuilds the tables and
 * seeds the demo orders in one transaction. Counts turns per-state tallies into the notify counts,
 * Add and Move change single orders, and the admin routes work only through these same methods.
 */
#include "sandbox/platform/orders.h"

#include <httplib.h>

#include "sandbox/base/adminreply.h"
#include "sandbox/platform/store.h"

namespace lumora::sandbox {

namespace {

// Any stored version other than this one makes Open rebuild the tables, which discards every
// order.
constexpr int kOrdersSchemaVersion = 1;

// Drops before creating, so a rebuild starts from empty tables whatever was there.
constexpr const char* kOrdersSchema = R"sql(
DROP TABLE IF EXISTS orders_meta;
DROP TABLE IF EXISTS orders;
CREATE TABLE orders_meta (version INTEGER NOT NULL);
CREATE TABLE orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  supplier TEXT NOT NULL,
  dealer TEXT NOT NULL,
  state TEXT NOT NULL
);
CREATE INDEX orders_by_supplier ON orders (supplier, state);
CREATE INDEX orders_by_dealer ON orders (dealer, state);
)sql";

// The only states that Add, Move and the admin routes accept; each order's state is stored as one
// of these strings.
constexpr const char* kStates[] = {
    "new", "shipped", "refund_pending", "refund_failed", "return_pending", "return_failed", "done"};

// The demo accounts' orders: the supplier has two refund requests to handle; the dealer has one
// shipped order, two failed refunds and three failed returns.
struct TOrderSeed {
  const char* state;
  int count;
};
// Twelve orders in all, each between kDemoSupplier and kDemoDealer; the four done orders appear in
// neither side's counts.
constexpr TOrderSeed kOrderSeeds[] = {
    {"refund_pending", 2}, {"shipped", 1}, {"refund_failed", 2}, {"return_failed", 3}, {"done", 4}};

}  // namespace

// Exact, case-sensitive match against the seven names.
bool IsOrderState(const std::string& state) {
  for (const char* known : kStates) {
    if (state == known) return true;
  }
  return false;
}

bool TOrderStore::Open(const std::string& dataDir, bool reset, std::string* error) {
  std::lock_guard lock(mutex_);
  int version = 0;
  if (!OpenSandboxDb(db_, dataDir, "SELECT version FROM orders_meta", &version, error)) return false;
  // reset rebuilds even a schema at the current version.
  if (reset || version != kOrdersSchemaVersion) return CreateAndSeed(error);
  return true;
}

bool TOrderStore::CreateAndSeed(std::string* error) {
  TSqliteTransaction transaction(db_, error);
  if (!transaction.IsOpen()) return false;
  // The schema, the version row and the seeds all run inside the one transaction, which is
  // committed only at the end.
  if (!db_.Exec(kOrdersSchema, error)) return false;
  if (!TSqliteStatement(db_, "INSERT INTO orders_meta (version) VALUES (?1)")
           .Bind(1, kOrdersSchemaVersion)
           .Run()) {
    if (error) *error = "cannot write the orders' schema version: " + db_.LastError();
    return false;
  }
  for (const TOrderSeed& seed : kOrderSeeds) {
    for (int i = 0; i < seed.count; ++i) {
      if (!TSqliteStatement(db_, "INSERT INTO orders (supplier, dealer, state) VALUES (?1, ?2, ?3)")
               .Bind(1, kDemoSupplier)
               .Bind(2, kDemoDealer)
               .Bind(3, seed.state)
               .Run()) {
        if (error) *error = "cannot seed the demo orders: " + db_.LastError();
        return false;
      }
    }
  }
  return transaction.Commit(error);
}

// A state with no rows leaves its count at zero, and states outside the six counted ones, such as
// done, are ignored. A user who is both supplier and dealer is counted on both sides.
TOrderCounts TOrderStore::Counts(const std::string& userName) const {
  std::lock_guard lock(mutex_);
  TOrderCounts counts;
  TSqliteStatement supplied(db_, "SELECT state, COUNT(*) FROM orders WHERE supplier = ?1 GROUP BY state");
  supplied.Bind(1, userName);
  while (supplied.NextRow()) {
    const std::string state = supplied.Text(0);
    if (state == "new") counts.newOrders = supplied.Int(1);
    if (state == "refund_pending") counts.refundsPending = supplied.Int(1);
    if (state == "return_pending") counts.returnsPending = supplied.Int(1);
  }
  TSqliteStatement bought(db_, "SELECT state, COUNT(*) FROM orders WHERE dealer = ?1 GROUP BY state");
  bought.Bind(1, userName);
  while (bought.NextRow()) {
    const std::string state = bought.Text(0);
    if (state == "shipped") counts.shipped = bought.Int(1);
    if (state == "refund_failed") counts.refundsFailed = bought.Int(1);
    if (state == "return_failed") counts.returnsFailed = bought.Int(1);
  }
  return counts;
}

std::optional<int64_t> TOrderStore::Add(const std::string& supplier, const std::string& dealer,
                                        const std::string& state) {
  // The state is checked before the lock is taken; an unknown state inserts nothing.
  if (!IsOrderState(state)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!TSqliteStatement(db_, "INSERT INTO orders (supplier, dealer, state) VALUES (?1, ?2, ?3)")
           .Bind(1, supplier)
           .Bind(2, dealer)
           .Bind(3, state)
           .Run())
    return std::nullopt;
  // Read while the mutex is still held, so no other Add of this store can insert in between.
  TSqliteStatement id(db_, "SELECT last_insert_rowid()");
  if (!id.NextRow()) return std::nullopt;
  return id.Int(0);
}

bool TOrderStore::Move(int64_t id, const std::string& state) {
  if (!IsOrderState(state)) return false;
  std::lock_guard lock(mutex_);
  TSqliteStatement update(db_, "UPDATE orders SET state = ?1 WHERE id = ?2");
  if (!update.Bind(1, state).Bind(2, id).Run()) return false;
  // changes() counts the rows the update matched, so a missing id gives false, and setting an
  // order to the state it already has gives true.
  TSqliteStatement changed(db_, "SELECT changes()");
  return changed.NextRow() && changed.Int(0) == 1;
}

std::vector<TOrderRow> TOrderStore::List() const {
  std::lock_guard lock(mutex_);
  std::vector<TOrderRow> rows;
  TSqliteStatement q(db_, "SELECT id, supplier, dealer, state FROM orders ORDER BY id");
  while (q.NextRow()) rows.push_back({q.Int(0), q.Text(1), q.Text(2), q.Text(3)});
  return rows;
}

void TOrderStore::RegisterAdmin(httplib::Server& server) {
  // Each order goes in through its own Add with no shared transaction. If one fails, the orders
  // before it stay and the reply is 500 without their ids.
  server.Post("/admin/orders", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string supplier = req.get_param_value("supplier");
    const std::string dealer = req.get_param_value("dealer");
    const std::string state = req.get_param_value("state");
    if (supplier.empty() || dealer.empty()) return Refuse(res, 400, "supplier and dealer are needed");
    if (!IsOrderState(state)) return Refuse(res, 400, "unknown order state: " + state);
    // Without count, one order is added; for three the reply reads like "ids=7,8,9".
    const int count = req.has_param("count") ? ParseCount(req.get_param_value("count"), 1000) : 1;
    if (count < 1) return Refuse(res, 400, "count must be a number from 1 to 1000");
    std::string ids;
    for (int i = 0; i < count; ++i) {
      const std::optional<int64_t> id = Add(supplier, dealer, state);
      if (!id) return Refuse(res, 500, "cannot add the order");
      ids += (ids.empty() ? "" : ",") + std::to_string(*id);
    }
    res.set_content("ids=" + ids + "\n", "text/plain");
  });
  server.Post("/admin/orders/state", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string state = req.get_param_value("state");
    if (!IsOrderState(state)) return Refuse(res, 400, "unknown order state: " + state);
    const int id = ParseCount(req.get_param_value("id"), 1 << 30);
    // An id below 1 and an id with no order are both answered 404.
    if (id < 1 || !Move(id, state)) return Refuse(res, 404, "no such order");
    res.set_content("ok\n", "text/plain");
  });
  server.Get("/admin/orders", [this](const httplib::Request&, httplib::Response& res) {
    std::string text;
    // One tab-separated line per order, in id order; an empty table gives an empty body.
    for (const TOrderRow& row : List())
      text += std::to_string(row.id) + "\t" + row.supplier + "\t" + row.dealer + "\t" + row.state + "\n";
    res.set_content(text, "text/plain");
  });
}

}  // namespace lumora::sandbox
