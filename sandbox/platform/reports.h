#pragma once

// The platform's suggestion and complaint page "/html/report.jsp": the client opens it in a
// browser window with do=suggest or do=complaint and the account's name and password digest;
// a page for a wrong digest is refused. The form posts back to the same address (checked the
// same way) and the text is kept. The admin listener lists what was sent:
//
//   GET /admin/reports     one line a report: id, account, kind, text

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sandbox/base/sqlite.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

class TSandboxStore;

struct TReportRow {
  int64_t id = 0;
  std::string account;
  std::string kind;  // "suggest" or "complaint"
  std::string text;
};

class TReportStore {
 public:
  static constexpr size_t kMaxText = 2000;  // bytes

  bool Open(const std::string& dataDir, bool reset, std::string* error);
  bool Add(const std::string& account, const std::string& kind, const std::string& text);
  std::vector<TReportRow> List() const;

  // The page and its form on a platform host; accounts checks the name and the digest.
  void Register(httplib::Server& server, const TSandboxStore& accounts);
  void RegisterAdmin(httplib::Server& server);

 private:
  bool Create(std::string* error);

  mutable std::mutex mutex_;
  TSqliteDb db_;
};

}  // namespace lumora::sandbox
