#pragma once

// The platform's money. Every balance and every movement is kept in fen (hundredths of a
// yuan), each movement with its finance record in the same transaction as the balance it
// changes. The money requests the platform has answered are kept by (account, order id) with
// their values and their reply, so that a repeated submission gets the first answer instead of
// moving the money twice.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/base/sqlite.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

// The largest amount one request may carry: 100 million yuan.
inline constexpr int64_t kMaxAmountFen = int64_t{10000000000};

// The product codes of the finance list's filter: every movement of the balance belongs to
// the shop software unless a route says otherwise.
inline constexpr int kProductCorvex = 1;
inline constexpr int kProductShopSoftware = 2;

// Tips of the platform's answers to a repeated order id.
inline constexpr const char* kTipsDuplicateRequest = "重复提交：该笔交易已处理，请在财务查询中查看结果。";
inline constexpr const char* kTipsOrderIdTaken = "该订单号已用于另一笔交易，本次未处理。";
inline constexpr const char* kTipsLedgerFailed = "系统繁忙，交易未处理，请稍后再试！";
inline constexpr const char* kTipsNoOrderId = "缺少交易流水号！";

// Fen as the platform writes money: "1000.00", "-1.60", "0.05".
std::string FenText(int64_t fen);
// A non-negative amount written with at most two decimals ("12", "12.5", "12.50", ".5" is
// refused), read without regard to the locale; nullopt for anything else and for amounts
// above kMaxAmountFen.
std::optional<int64_t> ParseFen(std::string_view text);

// One finance record.
struct TLedgerEntry {
  int64_t id = 0;
  std::string account;
  std::string orderId;
  int64_t amountFen = 0;  // income positive, expense negative
  int64_t balanceAfterFen = 0;
  std::string kind;  // "opening", "adjust", "topup", "withdraw", "transfer", "fee", "safecard"…
  int product = kProductShopSoftware;
  std::string remark;   // UTF-8, as the platform shows it
  int64_t created = 0;  // Unix seconds
};

// Moves money on db inside a transaction the caller holds: changes the account's balance by
// amountFen and writes the finance record. The balance after it, or nullopt when the account
// does not exist or the balance would fall below zero (nothing written then).
std::optional<int64_t> MoveMoney(TSqliteDb& db, const TLedgerEntry& entry);
// The account's balance in fen; nullopt when it does not exist.
std::optional<int64_t> BalanceOf(const TSqliteDb& db, std::string_view account);

class TLedger {
 public:
  // Opens the ledger's tables in dataDir/sandbox.db (after the platform store, which owns the
  // accounts): a fresh ledger writes an "opening" record for every account with a balance, so
  // that each balance is the sum of its records.
  bool Open(const std::string& dataDir, bool reset, std::string* error);

  // What a money request's body may do inside the request's transaction.
  class TScope {
   public:
    explicit TScope(TSqliteDb& db, int64_t now, std::string orderId)
        : db_(db), now_(now), orderId_(std::move(orderId)) {}
    // MoveMoney with the request's order id and time; nullopt as there.
    std::optional<int64_t> Move(std::string_view account, int64_t amountFen, std::string_view kind,
                                std::string_view remark, int product = kProductShopSoftware);
    std::optional<int64_t> Balance(std::string_view account) const { return BalanceOf(db_, account); }
    // For a route's own tables, in the same transaction.
    TSqliteDb& Db() { return db_; }
    int64_t Now() const { return now_; }

   private:
    TSqliteDb& db_;
    int64_t now_;
    std::string orderId_;
  };
  // The body answers the request's reply; an empty reply rolls back everything it did and
  // the request is answered with kTipsLedgerFailed and not kept.
  using TBody = std::function<std::string(TScope&)>;

  // Runs one money request of the account exactly once. values is the request's identity
  // besides the order id (the route's path and every parameter that decides what moves); a
  // repeat of (account, orderId) with the same values answers the first reply with its tips
  // replaced by kTipsDuplicateRequest and the balance as it is now, with different values
  // kTipsOrderIdTaken; neither moves anything. The body's reply is kept with the movement in
  // one transaction.
  std::string Run(std::string_view account, std::string_view orderId, std::string_view values, int64_t now,
                  const TBody& body);

  std::optional<int64_t> Balance(std::string_view account) const;
  // The account's records, oldest first.
  std::vector<TLedgerEntry> Entries(std::string_view account) const;
  // Empty when every balance (of the accounts named, or of all when none is) equals the sum of
  // its records and each record's balance after is the running sum; otherwise a line per
  // account that does not.
  std::string Check(const std::vector<std::string>& only = {}) const;
  // The sum of every balance, in fen.
  int64_t TotalFen() const;

  // GET /admin/ledger?account=A: the balance and the records as text lines; GET
  // /admin/ledger/check[?account=A&account=B…]: "ok" with the total, or the accounts that do
  // not add up (409);
  // POST /admin/ledger/adjust account=A amount=±X.XX [remark=R] [product=1|2]
  // [created=UNIX SECONDS] [orderid=O]: an "adjust" movement (by default "余额调整", now).
  void RegisterAdmin(httplib::Server& server);

  // The shared connection, for a store whose request must move money in its own transaction
  // (callers lock Mutex() around it).
  TSqliteDb& Db() { return db_; }
  std::mutex& Mutex() const { return mutex_; }

 private:
  bool CreateTables(std::string* error);

  mutable std::mutex mutex_;
  TSqliteDb db_;
};

}  // namespace lumora::sandbox
