/*
 * Runs the platform's safe card: a 10 by 8 grid of two-digit cells that an account must answer
 * from after signing in from a new address. Marker asks for a card by serial, keeps an issued row
 * and answers the card's picture. Bind then charges the fee through the ledger and ties the serial
 * and grid to the account, and it replays the stored reply when an order id comes again.
 * SignInNeedsCheck marks a check as pending, Check compares three asked cells with the grid and
 * counts wrong answers up to a lock, and State reports both flags. Every database step runs under
 * mutex_, and the admin routes set faults, balances and cards directly.
 */
#include "sandbox/platform/safecard.h"

#include <httplib.h>
#include <sqlite3.h>

#include <QDateTime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "sandbox/base/adminreply.h"
#include "sandbox/base/xmlreply.h"
#include "sandbox/platform/cardpicture.h"
#include "sandbox/platform/ledger.h"
#include "sandbox/platform/smsoutbox.h"

namespace lumora::sandbox {

namespace {

// Raising this makes Open drop and recreate all five card tables, so cards, checks, issued cards
// and recorded orders are lost.
constexpr int kCardSchemaVersion = 3;
// A card has kColumns x kRows = 80 cells of two digits each, so every grid is 160 characters long.
constexpr int kColumns = 10;
constexpr int kRows = 8;
// With 3, the third wrong answer sets locked; a right answer resets the count to zero.
constexpr int kMaxWrongChecks = 3;

constexpr const char* kCardSchema = R"sql(
DROP TABLE IF EXISTS safe_cards_meta;
DROP TABLE IF EXISTS safe_cards;
DROP TABLE IF EXISTS card_checks;
DROP TABLE IF EXISTS issued_cards;
DROP TABLE IF EXISTS card_orders;
CREATE TABLE safe_cards_meta (version INTEGER NOT NULL);
CREATE TABLE safe_cards (
  account TEXT PRIMARY KEY COLLATE NOCASE,
  serial TEXT NOT NULL,
  grid TEXT NOT NULL
);
CREATE TABLE card_checks (
  account TEXT PRIMARY KEY COLLATE NOCASE,
  pending INTEGER NOT NULL DEFAULT 0,
  failures INTEGER NOT NULL DEFAULT 0,
  locked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE issued_cards (
  serial TEXT PRIMARY KEY,
  account TEXT NOT NULL COLLATE NOCASE,
  grid TEXT NOT NULL,
  issued INTEGER NOT NULL,
  bound INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE card_orders (
  account TEXT NOT NULL COLLATE NOCASE,
  orderid TEXT NOT NULL,
  reply TEXT NOT NULL,
  PRIMARY KEY (account, orderid)
);
)sql";

constexpr const char* kGridDigits = "0123456789";
constexpr const char* kTipsCardFailed = "操作失败，请稍后再试！";

// size must be the alphabet's length; each character is drawn on its own from the random device,
// so size 10 over kGridDigits gives decimal digits.
std::string RandomText(const char* alphabet, size_t size, size_t length) {
  static std::random_device device;
  std::uniform_int_distribution<size_t> pick(0, size - 1);
  std::string text;
  for (size_t i = 0; i < length; ++i) text += alphabet[pick(device)];
  return text;
}

// "C5" → its index in the grid, or -1.
int CellIndex(const std::string& cell) {
  // Only columns A to J and rows 1 to 8 pass. For example, "C5" is column 2 and row 4 counted from
  // zero, so its index is 4 * 10 + 2 = 42, and its digits sit at grid[84] and grid[85].
  if (cell.size() != 2 || cell[0] < 'A' || cell[0] >= 'A' + kColumns || cell[1] < '1' ||
      cell[1] >= '1' + kRows)
    return -1;
  return (cell[1] - '1') * kColumns + (cell[0] - 'A');
}

// Only IPv4 loopback addresses pass; every admin route answers 403 otherwise.
bool FromLoopback(const httplib::Request& req) { return req.remote_addr.starts_with("127."); }

// 12 digits and capital letters.
bool IsCardSerial(const std::string& serial) {
  if (serial.size() != 12) return false;
  for (const char c : serial)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// Splits on every '|' and keeps empty parts: "A1|B2|C3" gives three parts, "" gives one empty
// part, and "A1|" gives "A1" and "".
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t bar = text.find('|', from);
    parts.push_back(text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) return parts;
    from = bar + 1;
  }
}

}  // namespace

bool TSafeCardStore::Open(const std::string& dataDir, bool reset, std::string* error) {
  std::lock_guard lock(mutex_);
  int version = 0;
  if (!OpenSandboxDb(db_, dataDir, "SELECT version FROM safe_cards_meta", &version, error)) return false;
  if (reset || version != kCardSchemaVersion) return CreateTables(error);
  return true;
}

bool TSafeCardStore::CreateTables(std::string* error) {
  TSqliteTransaction transaction(db_, error);
  if (!transaction.IsOpen() || !db_.Exec(kCardSchema, error)) return false;
  if (!TSqliteStatement(db_, "INSERT INTO safe_cards_meta (version) VALUES (?1)")
           .Bind(1, kCardSchemaVersion)
           .Run())
    return false;
  return transaction.Commit(error);
}

TCardState TSafeCardStore::State(const std::string& account) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_, "SELECT pending, locked FROM card_checks WHERE account = ?1");
  q.Bind(1, account);
  // With no card_checks row, the account is neither pending nor locked.
  if (!q.NextRow()) return {};
  return {q.Int(0) != 0, q.Int(1) != 0};
}

bool TSafeCardStore::SignInNeedsCheck(const std::string& account, const std::string& safeCard,
                                      const std::string& lastIp, const std::string& ip) {
  // There is no check when the account has no card (empty or "N") or signs in from its last
  // address. Otherwise pending is set, the row is created if needed, and failures and locked are
  // left as they were.
  if (safeCard.empty() || safeCard == "N" || ip == lastIp) return false;
  std::lock_guard lock(mutex_);
  TSqliteStatement(db_,
                   "INSERT INTO card_checks (account, pending) VALUES (?1, 1) "
                   "ON CONFLICT(account) DO UPDATE SET pending = 1")
      .Bind(1, account)
      .Run();
  return true;
}

std::string TSafeCardStore::Check(const std::string& account, const std::string& xy, const std::string& value,
                                  const std::string& ip) {
  std::lock_guard lock(mutex_);
  TSqliteStatement card(db_, "SELECT grid FROM safe_cards WHERE account = ?1");
  card.Bind(1, account);
  // A check is answered only for an account with a bound card and only while a check is pending.
  if (!card.NextRow()) return FailureReply("您没有绑定密保卡！");
  const std::string grid = card.Text(0);
  TSqliteStatement state(db_, "SELECT pending, locked FROM card_checks WHERE account = ?1");
  state.Bind(1, account);
  const bool pending = state.NextRow() && state.Int(0) != 0;
  if (!pending) return FailureReply("无需验证密保卡！");

  const std::vector<std::string> cells = Split(xy);
  const std::vector<std::string> numbers = Split(value);
  bool wellFormed = cells.size() == 3 && numbers.size() == 3;
  std::vector<int> indexes;
  // Every cell must be valid and differ from the cells before it, and every answer must be two
  // characters; "A1|A1|B2" fails on the repeated A1.
  for (size_t i = 0; wellFormed && i < 3; ++i) {
    const int index = CellIndex(cells[i]);
    for (const int seen : indexes) wellFormed = wellFormed && seen != index;
    wellFormed = wellFormed && index >= 0 && numbers[i].size() == 2;
    indexes.push_back(index);
  }
  // A malformed request is not a wrong answer: it counts nothing.
  if (!wellFormed) return FailureReply(kTipsCardMalformed);
  bool right = true;
  for (size_t i = 0; i < 3; ++i)
    right = right && grid.compare(static_cast<size_t>(indexes[i]) * 2, 2, numbers[i]) == 0;
  if (right) {
    TSqliteStatement(db_, "UPDATE card_checks SET pending = 0, failures = 0 WHERE account = ?1")
        .Bind(1, account)
        .Run();
    // Storing this address means the next sign-in from it needs no check, because SignInNeedsCheck
    // compares against it.
    TSqliteStatement(db_, "UPDATE accounts SET last_login_ip = ?1 WHERE username = ?2")
        .Bind(1, ip)
        .Bind(2, account)
        .Run();
    return TXmlReply().Success("密保卡验证成功！");
  }
  // SQLite evaluates the SET expressions on the old row, so failures + 1 is the new count. A later
  // right answer does not clear locked; /admin/safecard/unlock deletes the row.
  TSqliteStatement(db_,
                   "UPDATE card_checks SET failures = failures + 1, locked = (failures + 1 >= ?2) "
                   "WHERE account = ?1")
      .Bind(1, account)
      .Bind(2, kMaxWrongChecks)
      .Run();
  return FailureReply(kTipsCardWrong);
}

std::string TSafeCardStore::Marker(const TAccount& account, const std::string& serial, int64_t now) {
  if (!IsCardSerial(serial)) return FailureReply(kTipsCardSerialBad);
  std::lock_guard lock(mutex_);
  // account = ?2 compares with the column's NOCASE collation, so the issuing account matches
  // whatever its letter case.
  TSqliteStatement issued(db_, "SELECT account = ?2, grid, bound FROM issued_cards WHERE serial = ?1");
  issued.Bind(1, serial).Bind(2, account.userName);
  // The same card asked for again by its account before binding: the same picture.
  if (issued.NextRow()) {
    if (issued.Int(0) == 0 || issued.Int(2) != 0) return FailureReply(kTipsCardSerialTaken);
    return CardPictureBmp(serial, issued.Text(1));
  }
  // A serial already present in safe_cards cannot be issued again, including one bound by the
  // admin route without an issued row.
  TSqliteStatement bound(db_, "SELECT COUNT(*) FROM safe_cards WHERE serial = ?1");
  bound.Bind(1, serial);
  if (bound.NextRow() && bound.Int(0) > 0) return FailureReply(kTipsCardSerialTaken);
  const std::string grid = RandomText(kGridDigits, 10, kColumns * kRows * 2);
  if (!TSqliteStatement(db_,
                        "INSERT INTO issued_cards (serial, account, grid, issued) VALUES (?1, ?2, ?3, ?4)")
           .Bind(1, serial)
           .Bind(2, account.userName)
           .Bind(3, grid)
           .Bind(4, now)
           .Run())
    return FailureReply(kTipsCardFailed);
  // brokenPicture_ is set through /admin/safecard/fault and affects only newly issued cards; a
  // reissued picture above is always the real one.
  const std::string picture = CardPictureBmp(serial, grid);
  // Broken: the bitmap's mark and nothing a bitmap reader can use.
  return brokenPicture_ ? "BM" + std::string(62, '\0') : picture;
}

std::string TSafeCardStore::Bind(const TAccount& account, const std::string& serial,
                                 const std::string& orderId, int64_t now) {
  // The order id is checked before the lock is taken, and a rejected one records nothing.
  if (!IsOrderIdOf(orderId, account, false)) return FailureReply(kTipsCardOrderBad);
  std::lock_guard lock(mutex_);
  TSqliteTransaction transaction(db_);
  if (!transaction.IsOpen()) return FailureReply(kTipsCardFailed);
  // When an order id repeats for the same account, the first reply comes back, success or refusal,
  // and nothing is charged a second time.
  TSqliteStatement earlier(db_, "SELECT reply FROM card_orders WHERE account = ?1 AND orderid = ?2");
  earlier.Bind(1, account.userName).Bind(2, orderId);
  if (earlier.NextRow()) return earlier.Text(0);
  // Refusals from BindLocked are not empty, so they are recorded below, and a refused order id
  // stays refused when it is sent again.
  const std::string reply = BindLocked(account, serial, orderId, now);
  if (reply.empty()) return FailureReply(kTipsCardFailed);
  const bool recorded =
      TSqliteStatement(db_, "INSERT INTO card_orders (account, orderid, reply) VALUES (?1, ?2, ?3)")
          .Bind(1, account.userName)
          .Bind(2, orderId)
          .Bind(3, reply)
          .Run();
  if (!recorded || !transaction.Commit()) return FailureReply(kTipsCardFailed);
  return reply;
}

// Inside Bind's transaction; empty when a write failed (nothing is then committed).
std::string TSafeCardStore::BindLocked(const TAccount& account, const std::string& serial,
                                       const std::string& orderId, int64_t now) {
  // The checks run in this order: serial form, issued to this account, not yet bound, account
  // without a card, balance covering kSafeCardFeeFen. Money moves only after all of them pass.
  if (!IsCardSerial(serial)) return FailureReply(kTipsCardSerialBad);
  TSqliteStatement issued(db_, "SELECT grid, bound FROM issued_cards WHERE serial = ?1 AND account = ?2");
  issued.Bind(1, serial).Bind(2, account.userName);
  if (!issued.NextRow()) return FailureReply(kTipsCardNotIssued);
  if (issued.Int(1) != 0) return FailureReply(kTipsCardSerialTaken);
  const std::string grid = issued.Text(0);
  TSqliteStatement current(db_, "SELECT safe_card FROM accounts WHERE id = ?1");
  current.Bind(1, account.rowId);
  if (!current.NextRow()) return FailureReply(kTipsCardFailed);
  const std::string safeCard = current.Text(0);
  // A card bound by any route, including the admin one, blocks a second binding.
  if (!safeCard.empty() && safeCard != "N") return FailureReply(kTipsCardAlreadyBound);
  const auto balance = BalanceOf(db_, account.userName);
  if (!balance || *balance < kSafeCardFeeFen) return FailureReply(kTipsCardBalance);
  TLedgerEntry fee;
  fee.account = account.userName;
  fee.orderId = orderId;
  fee.amountFen = -kSafeCardFeeFen;
  fee.kind = "safecard";
  fee.remark = "密保卡绑定费";
  fee.created = now;
  // MoveMoney gives the balance after the fee; the chained && stops at the first write that fails.
  const auto after = MoveMoney(db_, fee);
  const bool done =
      after &&
      TSqliteStatement(db_, "UPDATE accounts SET safe_card = ?1 WHERE id = ?2")
          .Bind(1, serial)
          .Bind(2, account.rowId)
          .Run() &&
      TSqliteStatement(db_,
                       "INSERT INTO safe_cards (account, serial, grid) VALUES (?1, ?2, ?3) "
                       "ON CONFLICT(account) DO UPDATE SET serial = excluded.serial, grid = excluded.grid")
          .Bind(1, account.userName)
          .Bind(2, serial)
          .Bind(3, grid)
          .Run() &&
      TSqliteStatement(db_, "UPDATE issued_cards SET bound = 1 WHERE serial = ?1").Bind(1, serial).Run();
  if (!done) return std::string();
  // The reply carries the balance after the fee, as FenText writes it.
  return TXmlReply().Add("balance", FenText(*after)).Success(kTipsCardBound);
}

void TSafeCardStore::RegisterAdmin(httplib::Server& server) {
  server.Post("/admin/safecard/fault", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    const std::string picture = req.get_param_value("picture");
    if (picture != "broken" && picture != "ok") return Refuse(res, 400, "picture=broken|ok");
    brokenPicture_ = picture == "broken";
    res.set_content("picture " + picture + "\n", "text/plain");
  });
  // Sets a balance (amount=X.XX) through the ledger: the difference is an "adjust" record.
  server.Post("/admin/balance", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    // The route's own usage text asks for amount=X.XX.
    const auto target = ParseFen(req.get_param_value("amount"));
    if (!target) return Refuse(res, 400, "amount=X.XX");
    const std::string account = req.get_param_value("account");
    std::lock_guard lock(mutex_);
    TSqliteTransaction transaction(db_);
    const auto balance = BalanceOf(db_, account);
    if (!transaction.IsOpen() || !balance) return Refuse(res, 404, "no such account");
    TLedgerEntry adjust;
    adjust.account = account;
    // The order id is taken from the current milliseconds.
    adjust.orderId = "ADJ" + std::to_string(QDateTime::currentMSecsSinceEpoch());
    // Only the difference is booked: a balance of 1000 fen and a target of 2550 fen make an adjust
    // record of +1550 fen. A target equal to the balance books nothing.
    adjust.amountFen = *target - *balance;
    adjust.kind = "adjust";
    adjust.remark = "余额调整";
    adjust.created = QDateTime::currentSecsSinceEpoch();
    if (adjust.amountFen != 0 && (!MoveMoney(db_, adjust) || !transaction.Commit()))
      return Refuse(res, 500, "cannot set the balance");
    res.set_content(FenText(*target) + "\n", "text/plain");
  });
  server.Post("/admin/safecard/unlock", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    std::lock_guard lock(mutex_);
    // Deleting the row clears pending, failures and locked at once.
    TSqliteStatement(db_, "DELETE FROM card_checks WHERE account = ?1")
        .Bind(1, req.get_param_value("account"))
        .Run();
    res.set_content("unlocked\n", "text/plain");
  });
  server.Post("/admin/safecard", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    const std::string account = req.get_param_value("account");
    // This binds the card directly, with no issued row, no fee and no order record; the serial
    // still has IsCardSerial's form.
    const std::string serial = RandomText("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 36, 12);
    const std::string grid = RandomText(kGridDigits, 10, kColumns * kRows * 2);
    std::lock_guard lock(mutex_);
    const bool bound =
        TSqliteStatement(db_, "UPDATE accounts SET safe_card = ?1 WHERE username = ?2")
            .Bind(1, serial)
            .Bind(2, account)
            .Run() &&
        sqlite3_changes(db_.Handle()) == 1 &&
        TSqliteStatement(db_,
                         "INSERT INTO safe_cards (account, serial, grid) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT(account) DO UPDATE SET serial = excluded.serial, grid = excluded.grid")
            .Bind(1, account)
            .Bind(2, serial)
            .Bind(3, grid)
            .Run();
    if (!bound) return Refuse(res, 404, "no such account");
    res.set_content(serial + " " + grid + "\n", "text/plain");
  });
  server.Get("/admin/safecard", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    std::lock_guard lock(mutex_);
    // With serial given, this reads issued_cards, so it finds only cards issued through Marker;
    // otherwise it reads the account's bound card.
    const bool bySerial = req.has_param("serial");
    TSqliteStatement q(db_, bySerial ? "SELECT serial, grid FROM issued_cards WHERE serial = ?1"
                                     : "SELECT serial, grid FROM safe_cards WHERE account = ?1");
    q.Bind(1, req.get_param_value(bySerial ? "serial" : "account"));
    if (!q.NextRow()) return Refuse(res, 404, bySerial ? "no such card" : "no card bound");
    res.set_content(q.Text(0) + " " + q.Text(1) + "\n", "text/plain");
  });
}

}  // namespace lumora::sandbox
