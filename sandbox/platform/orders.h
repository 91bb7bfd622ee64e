#pragma once

// The platform's orders as far as the client sees them: each order joins a supplier and a
// dealer and is in one state. /kd/notify counts them; the admin listener adds orders and moves
// them between states:
//
//   POST /admin/orders?supplier=S&dealer=D&state=STATE[&count=N]   adds N orders; "ids=1,2"
//   POST /admin/orders/state?id=ID&state=STATE                     moves one order
//   GET  /admin/orders                                             one line an order
//
// STATE is one of new, shipped, refund_pending, refund_failed, return_pending,
// return_failed, done.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/base/sqlite.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

// The six counts of /kd/notify: s0, s3, s4 for the user as a supplier, b5, b6, b7 as a dealer.
struct TOrderCounts {
  int64_t newOrders = 0;
  int64_t refundsPending = 0;
  int64_t returnsPending = 0;
  int64_t shipped = 0;
  int64_t refundsFailed = 0;
  int64_t returnsFailed = 0;
};

struct TOrderRow {
  int64_t id = 0;
  std::string supplier;
  std::string dealer;
  std::string state;
};

bool IsOrderState(const std::string& state);

class TOrderStore {
 public:
  bool Open(const std::string& dataDir, bool reset, std::string* error);
  TOrderCounts Counts(const std::string& userName) const;
  std::optional<int64_t> Add(const std::string& supplier, const std::string& dealer,
                             const std::string& state);
  bool Move(int64_t id, const std::string& state);
  std::vector<TOrderRow> List() const;

  void RegisterAdmin(httplib::Server& server);

 private:
  bool CreateAndSeed(std::string* error);

  mutable std::mutex mutex_;
  TSqliteDb db_;
};

}  // namespace lumora::sandbox
