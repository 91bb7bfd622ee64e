#pragma once

// The running sandbox: the store, the two platform hosts and the admin listener, each
// listener on 127.0.0.1 with a thread of its own.

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/adminservice.h"
#include "sandbox/base/options.h"
#include "sandbox/platform/dealerpages.h"
#include "sandbox/platform/faults.h"
#include "sandbox/platform/ledger.h"
#include "sandbox/platform/orders.h"
#include "sandbox/platform/paylock.h"
#include "sandbox/platform/platformservice.h"
#include "sandbox/platform/products.h"
#include "sandbox/platform/reports.h"
#include "sandbox/platform/safecard.h"
#include "sandbox/platform/shopconfig.h"
#include "sandbox/platform/smsoutbox.h"
#include "sandbox/platform/store.h"
#include "sandbox/platform/topup.h"
#include "sandbox/platform/updateservice.h"
#include "sandbox/top/topsandbox.h"
#include "sandbox/web/websandbox.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

inline constexpr const char* kLoopback = "127.0.0.1";

class TSandbox {
 public:
  explicit TSandbox(TSandboxOptions options);
  ~TSandbox();
  TSandbox(const TSandbox&) = delete;
  TSandbox& operator=(const TSandbox&) = delete;

  // Opens (or seeds) the store, makes the CA when missing, binds every listener, writes the
  // client config when asked and starts serving. False with *error when any step fails;
  // nothing keeps running then.
  bool Start(std::string* error);
  // Stops the listeners and waits for their threads. Safe to call twice.
  void Stop();

  int PlatformPort(int host) const { return platformPorts_.at(static_cast<size_t>(host)); }
  int AdminPort() const { return adminPort_; }
  // "lumora-sandbox ready platform-a=127.0.0.1:PORT platform-b=127.0.0.1:PORT admin=127.0.0.1:PORT"
  std::string ReadyLine() const;

  TFaultSwitches& Faults() { return faults_; }
  TSandboxStore& Store() { return store_; }
  TProductStore& Products() { return products_; }
  TTopSandbox& Top() { return top_; }
  TWebSandbox& Web() { return web_; }
  TUpdateService& Updates() { return updates_; }
  TDealerPages& DealerPages() { return dealerPages_; }

 private:
  bool Bind(httplib::Server& server, int wantedPort, int* boundPort, std::string* error);

  TSandboxOptions options_;
  TSandboxStore store_;
  TOrderStore orders_;
  TReportStore reports_;
  TPayLock payLock_;
  TShopConfigStore shopConfigs_;
  TSmsOutbox sms_{store_};
  TSafeCardStore cards_;
  TLedger ledger_;
  TTopUpStore topUps_{ledger_};
  TProductStore products_;
  TFaultSwitches faults_;
  TPlatformService platform_;
  TDealerPages dealerPages_;
  TUpdateService updates_;
  TAdminService admin_;
  TTopSandbox top_;
  TWebSandbox web_;
  std::array<std::unique_ptr<httplib::Server>, kPlatformHostCount> platformServers_;
  std::unique_ptr<httplib::Server> adminServer_;
  std::array<int, kPlatformHostCount> platformPorts_{};
  int adminPort_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace lumora::sandbox
