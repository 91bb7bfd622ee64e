/*
 * Keeps the platform's top-up orders in a table of the ledger's database and answers the redeem
 * and poll requests and the admin routes for them. Redeem reads an order with Find, claims it for
 * the signed account and, by its mode, credits at once, records a verify or pending step, or
 * answers a fixed status. Tips counts the owner's polls of a pending order and credits once enough
 * have come. Every credit goes through Credit, a ledger request that reads the order's state again
 * inside its transaction. Open, Find and the direct updates take the ledger's mutex; AddOrder
 * expects its caller to hold it, and Open must run after the ledger is open.
 */
#include "sandbox/platform/topup.h"

#include <httplib.h>

#include <ctime>
#include <exception>
#include <mutex>

#include "sandbox/base/adminreply.h"
#include "sandbox/base/sqlite.h"
#include "sandbox/base/xmlreply.h"
#include "sandbox/platform/ledger.h"
#include "sandbox/platform/store.h"

namespace lumora::sandbox {

namespace {

// Kept in topup_meta; when no version row can be read, version stays 0 and Open rebuilds the
// tables and reseeds the demo orders.
constexpr int kTopUpSchemaVersion = 1;

// Drops both tables before creating them, so running it removes every stored order; polls and
// verify_asked get no default because AddOrder always writes 0 for them.
constexpr const char* kTopUpSchema = R"sql(
DROP TABLE IF EXISTS topup_meta;
DROP TABLE IF EXISTS topup_orders;
CREATE TABLE topup_meta (version INTEGER NOT NULL);
CREATE TABLE topup_orders (
  number TEXT PRIMARY KEY,
  shop INTEGER NOT NULL,
  buyer TEXT NOT NULL,
  amount INTEGER NOT NULL,
  mode TEXT NOT NULL,
  state TEXT NOT NULL,
  owner TEXT NOT NULL COLLATE NOCASE,
  polls_needed INTEGER NOT NULL,
  polls INTEGER NOT NULL,
  verify_asked INTEGER NOT NULL,
  reply_status INTEGER NOT NULL DEFAULT 0
);
)sql";

// The reply of the service with another status than 1 or 0.
std::string WithStatus(const std::string& failureReply, int status) {
  std::string reply = failureReply;
  const std::string zero = "<status>0</status>";
  // Only the first "<status>0</status>" is replaced, and a reply without that text comes back
  // unchanged; with status 5 the reply ends up holding <status>5</status>.
  const size_t at = reply.find(zero);
  if (at != std::string::npos)
    reply.replace(at, zero.size(), "<status>" + std::to_string(status) + "</status>");
  return reply;
}

// Account names as the platform compares them: ASCII letters without case.
bool SameAccount(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool IsMode(std::string_view mode) {
  // A mode outside these four would reach the instant credit at the end of Redeem, so the admin
  // route refuses any other text.
  return mode == "instant" || mode == "pending" || mode == "verify" || mode == "status";
}

}  // namespace

// One row of topup_orders in memory; the defaults are those of a new, unclaimed instant order,
// which the seeding and the admin route then change.
struct TTopUpStore::TOrder {
  std::string number;
  int shop = 1;
  std::string buyer;
  int64_t amountFen = 0;
  std::string mode = "instant";
  std::string state = "new";  // new, verifying, pending, credited
  std::string owner;
  int pollsNeeded = kTopUpDefaultPolls;
  int polls = 0;
  // Unix seconds of the last verify step 1, 0 before it; step 2 asks for a buyer sign-in at or
  // after this time.
  int64_t verifyAsked = 0;
  int replyStatus = 0;  // mode "status": what step 1 answers

  // What decides the credit: a second submission of the same order asks for the same money.
  std::string Values() const { return "topup|" + number + "|" + std::to_string(amountFen); }
  // What every reply about the order tells.
  TXmlReply Described() const {
    TXmlReply reply;
    reply.Add("buyer", buyer).Add("shop", shop).Add("price", FenText(amountFen));
    return reply;
  }
};

bool TTopUpStore::Open(bool reset, std::string* error) {
  // The mutex is held through the version check, the rebuild and the seeding, so no request reads
  // half-built tables.
  std::lock_guard lock(ledger_.Mutex());
  TSqliteDb& db = ledger_.Db();
  int version = 0;
  {
    TSqliteStatement kept(db, "SELECT version FROM topup_meta");
    if (kept.NextRow()) version = static_cast<int>(kept.Int(0));
  }
  // A database already at the current version keeps its orders; reset or any other version
  // rebuilds them.
  if (!reset && version == kTopUpSchemaVersion) return true;
  // The drop, create, version row and demo orders share this transaction, and every failure
  // returns before Commit, so nothing of a failed rebuild is committed.
  TSqliteTransaction transaction(db, error);
  if (!transaction.IsOpen() || !db.Exec(kTopUpSchema, error) ||
      !TSqliteStatement(db, "INSERT INTO topup_meta (version) VALUES (?1)")
           .Bind(1, kTopUpSchemaVersion)
           .Run())
    return false;
  const auto order = [](const char* number, int shop, const char* buyer, int64_t fen, const char* mode) {
    TOrder o;
    o.number = number;
    o.shop = shop;
    o.buyer = buyer;
    o.amountFen = fen;
    o.mode = mode;
    return o;
  };
  // This demo order is already credited and owned by the demo supplier, so every other account
  // that redeems it gets the used reply.
  TOrder used = order(kTopUpDemoUsed, 1, "lumora_buyer", 10000, "instant");
  used.state = "credited";
  used.owner = "supplier@example.com";
  for (const TOrder& o : {order(kTopUpDemoInstant, 1, "lumora_buyer", 10000, "instant"),
                          order(kTopUpDemoPending, 1, "lumora_buyer", 5000, "pending"),
                          order(kTopUpDemoVerify, 1, "lumora_buyer", 20000, "verify"),
                          order(kTopUpDemoPaipai, 2, "10001234", 3000, "verify"),
                          order(kTopUpDemoOwnCode, 1, "lumora_buyer", 1000, "instant"), used}) {
    // Runs under the lock taken at the top of Open, as AddOrder requires.
    if (!AddOrder(o)) {
      if (error) *error = "cannot seed the top-up orders: " + db.LastError();
      return false;
    }
  }
  return transaction.Commit(error);
}

// Under the ledger's lock.
bool TTopUpStore::AddOrder(const TOrder& o) {
  // polls and verify_asked always start at 0 whatever the order holds; a number that exists
  // already breaks the primary key, the insert fails and the admin route answers 409.
  return TSqliteStatement(ledger_.Db(),
                          "INSERT INTO topup_orders (number, shop, buyer, amount, mode, state, owner, "
                          "polls_needed, polls, verify_asked, reply_status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                          "?7, ?8, 0, 0, ?9)")
      .Bind(1, o.number)
      .Bind(2, o.shop)
      .Bind(3, o.buyer)
      .Bind(4, o.amountFen)
      .Bind(5, o.mode)
      .Bind(6, o.state)
      .Bind(7, o.owner)
      .Bind(8, o.pollsNeeded)
      .Bind(9, o.replyStatus)
      .Run();
}

bool TTopUpStore::Find(const std::string& number, TOrder& o) const {
  std::lock_guard lock(ledger_.Mutex());
  // The order is filled only when the number exists; on false it is left as the caller passed it.
  TSqliteStatement q(
      ledger_.Db(),
      "SELECT number, shop, buyer, amount, mode, state, owner, polls_needed, polls, verify_asked, "
      "reply_status "
      "FROM topup_orders WHERE number = ?1");
  q.Bind(1, number);
  if (!q.NextRow()) return false;
  o.number = q.Text(0);
  o.shop = static_cast<int>(q.Int(1));
  o.buyer = q.Text(2);
  o.amountFen = q.Int(3);
  o.mode = q.Text(4);
  o.state = q.Text(5);
  o.owner = q.Text(6);
  o.pollsNeeded = static_cast<int>(q.Int(7));
  o.polls = static_cast<int>(q.Int(8));
  o.verifyAsked = q.Int(9);
  o.replyStatus = static_cast<int>(q.Int(10));
  return true;
}

std::string TTopUpStore::Credit(const TOrder& order, int64_t now) {
  // The caller must have set order.owner: the ledger request is made for that account with the
  // number as its order id and Values() as what it asks, so a second submission of the same order
  // is the same request to the ledger.
  return ledger_.Run(order.owner, order.number, order.Values(), now, [&order](TLedger::TScope& scope) {
    // The state is read again inside the request's transaction: an order credits once.
    TSqliteStatement state(scope.Db(), "SELECT state, owner FROM topup_orders WHERE number = ?1");
    state.Bind(1, order.number);
    if (!state.NextRow()) return FailureReply(kTipsTopUpUnknown);
    // Refused when the row is credited already or another account claimed it in the meantime; an
    // empty owner, an instant order nobody claimed before, passes.
    if (state.Text(0) == "credited" || (!state.Text(1).empty() && !SameAccount(state.Text(1), order.owner)))
      return FailureReply(kTipsTopUpUsed);
    // Adds the amount to the owner's balance; an empty result stops the request with an empty
    // reply before the order is marked.
    const auto after =
        scope.Move(order.owner, order.amountFen, "topup", "平台加款（订单" + order.number + "）");
    if (!after) return std::string();
    // Marked credited inside the same request as the money move, and the owner is written here for
    // instant orders, which no earlier step claims.
    if (!TSqliteStatement(scope.Db(),
                          "UPDATE topup_orders SET state = 'credited', owner = ?2 WHERE number = ?1")
             .Bind(1, order.number)
             .Bind(2, order.owner)
             .Run())
      return std::string();
    return order.Described()
        .Add("balance", FenText(*after))
        .Add("balance_lock", "0.00")
        .Add("ok", 1)
        .Success(kTipsTopUpCredited);
  });
}

std::string TTopUpStore::Redeem(const TAccount& account, const std::string& number, const std::string& step,
                                int64_t now) {
  // Step 1 is the first submission and step 2 the follow-up of a verify order; any other step text
  // is refused before the order is read.
  if (step != "1" && step != "2") return FailureReply(kTipsTopUpBadStep);
  TOrder order;
  if (number.empty() || !Find(number, order)) return FailureReply(kTipsTopUpUnknown);
  // An order someone else redeemed.
  if (!order.owner.empty() && !SameAccount(order.owner, account.userName))
    return FailureReply(kTipsTopUpUsed);
  // The local copy now names this account so that Credit pays it; the row's owner is written only
  // by the updates below or by Credit.
  order.owner = account.userName;
  // A credited order: the ledger answers a repeat of its request ("重复提交"), anything else
  // was never this account's.
  if (order.state == "credited") return Credit(order, now);

  if (order.mode == "verify") {
    if (step == "1") {
      std::lock_guard lock(ledger_.Mutex());
      // Claims the order and stamps the time; the guard keeps a credited order credited, and a
      // repeated step 1 moves verify_asked to the newer time. The result of Run is not checked.
      TSqliteStatement(ledger_.Db(),
                       "UPDATE topup_orders SET owner = ?2, state = 'verifying', verify_asked = ?3 "
                       "WHERE number = ?1 AND state <> 'credited'")
          .Bind(1, order.number)
          .Bind(2, account.userName)
          .Bind(3, now)
          .Run();
      // For the demo verify order this is a failure reply with the buyer, shop 1 and the price of
      // 20000 fen, its status rewritten to 5.
      return WithStatus(order.Described().Failure(kTipsTopUpVerify), kTopUpVerifyStatus);
    }
    // Step 2 needs the row in verifying state with a step-1 time; another account's step 1 would
    // have set the owner and been refused as used above.
    if (order.state != "verifying" || order.verifyAsked == 0) return FailureReply(kTipsTopUpStep1First);
    // With no check set, step 2 credits at once; with one, the buyer must have signed in to that
    // shop kind's web sign-in at or after step 1.
    if (signedInSince_ && !signedInSince_(order.shop, order.buyer, order.verifyAsked))
      return FailureReply(kTipsTopUpNotSignedIn);
    return Credit(order, now);
  }
  // Only verify orders have a step 2.
  if (step == "2") return FailureReply(kTipsTopUpStep1First);
  // A status the client must not take for a credit: nothing moves.
  if (order.mode == "status") return WithStatus(FailureReply(kTipsTopUpOddStatus), order.replyStatus);
  if (order.mode == "pending") {
    std::lock_guard lock(ledger_.Mutex());
    // Only a new order becomes pending; a repeated step 1 on a pending order writes nothing and
    // still answers status 2.
    TSqliteStatement(
        ledger_.Db(),
        "UPDATE topup_orders SET owner = ?2, state = 'pending' WHERE number = ?1 AND state = 'new'")
        .Bind(1, order.number)
        .Bind(2, account.userName)
        .Run();
    return WithStatus(order.Described().Failure(kTipsTopUpAccepted), kTopUpPendingStatus);
  }
  // Instant orders credit right at step 1.
  return Credit(order, now);
}

std::string TTopUpStore::Tips(const TAccount& account, const std::string& number, int64_t now) {
  TOrder order;
  // Only the owner may poll: an unclaimed order (empty owner) and another account's order both get
  // the unknown-order reply.
  if (number.empty() || !Find(number, order) || !SameAccount(order.owner, account.userName))
    return FailureReply(kTipsTopUpUnknown);
  const auto balanceReply = [&](long long ok, const char* tips) {
    TXmlReply reply;
    reply.Add("price", FenText(order.amountFen));
    // The balance element is left out when the ledger gives no balance for the owner.
    if (const auto balance = ledger_.Balance(order.owner)) reply.Add("balance", FenText(*balance));
    return reply.Add("balance_lock", "0.00").Add("ok", ok).Success(tips);
  };
  if (order.state == "credited") return balanceReply(1, kTipsTopUpCredited);
  // New and verifying orders have not been accepted by a pending step 1.
  if (order.state != "pending") return FailureReply(kTipsTopUpStep1First);
  int polls = 0;
  {
    std::lock_guard lock(ledger_.Mutex());
    TSqliteStatement(ledger_.Db(), "UPDATE topup_orders SET polls = polls + 1 WHERE number = ?1")
        .Bind(1, order.number)
        .Run();
    // The row's count goes up by one and the answer uses the count Find read plus one; example
    // with the default of 3 polls: polls one and two answer ok 0 with the waiting text, the third
    // credits.
    polls = order.polls + 1;
  }
  if (polls < order.pollsNeeded) return balanceReply(0, kTipsTopUpWaiting);
  const std::string credited = Credit(order, now);
  // A credit reply without status 1 is passed on unchanged; a success is replaced by the balance
  // reply, the same one every later poll of the credited order gets.
  if (credited.find("<status>1</status>") == std::string::npos) return credited;
  return balanceReply(1, kTipsTopUpCredited);
}

void TTopUpStore::RegisterAdmin(httplib::Server& server) {
  // Each of the three routes answers only remote addresses starting with "127.", the IPv4 loopback
  // range.
  server.Post("/admin/topup/order", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    TOrder o;
    o.number = req.get_param_value("number");
    const auto fen = ParseFen(req.get_param_value("amount"));
    // Unreadable amounts (nullopt) and a zero amount are both refused.
    if (o.number.empty() || !fen || *fen == 0) return Refuse(res, 400, "number=N amount=X.XX");
    o.amountFen = *fen;
    // Any shop value other than "2", including none, gives a Taobao order.
    o.shop = req.get_param_value("shop") == "2" ? 2 : 1;
    o.buyer = req.has_param("buyer") ? req.get_param_value("buyer") : std::string("lumora_buyer");
    if (req.has_param("mode")) o.mode = req.get_param_value("mode");
    if (!IsMode(o.mode)) return Refuse(res, 400, "mode=instant|pending|verify");
    if (o.mode == "status") {
      try {
        // std::stoi throws on text without leading digits or out of int range; "5x" still reads as
        // 5.
        o.replyStatus = std::stoi(req.get_param_value("status"));
      } catch (const std::exception&) {
        return Refuse(res, 400, "status=N");
      }
      // Status 1 is what the client takes for a credit, so a status order answering 1 would report
      // money that never moved.
      if (o.replyStatus == 1) return Refuse(res, 400, "status 1 is a credit: use mode=instant");
    }
    if (req.has_param("polls")) {
      o.pollsNeeded = ParseCount(req.get_param_value("polls"), 1000);
      if (o.pollsNeeded < 1) return Refuse(res, 400, "polls=1..1000");
    }
    // AddOrder requires the ledger's lock held.
    std::lock_guard lock(ledger_.Mutex());
    if (!AddOrder(o)) return Refuse(res, 409, "the number exists");
    res.set_content("added " + o.number + "\n", "text/plain");
  });
  server.Post("/admin/topup/credit", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    TOrder o;
    if (!Find(req.get_param_value("number"), o)) return Refuse(res, 404, "no such order");
    // Only a pending order is credited here; its owner was set by the pending step 1, so Credit
    // pays that account.
    if (o.state != "pending") return Refuse(res, 409, "the order is " + o.state + ", not pending");
    const std::string reply = Credit(o, static_cast<int64_t>(std::time(nullptr)));
    // A reply without status 1 is handed back to the admin as the 409 text.
    if (reply.find("<status>1</status>") == std::string::npos) return Refuse(res, 409, reply);
    res.set_content("credited " + o.number + "\n", "text/plain");
  });
  server.Get("/admin/topup/order", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    TOrder o;
    if (!Find(req.get_param_value("number"), o)) return Refuse(res, 404, "no such order");
    res.set_content("state=" + o.state + " owner=" + o.owner + " polls=" + std::to_string(o.polls) + "\n",
                    "text/plain");
  });
}

}  // namespace lumora::sandbox
