#pragma once

// The TOP side of the sandbox: the gateway and the container on one HTTPS listener of their
// own (127.0.0.1, a free port), their store and their fault switches, and the admin routes
//   POST /admin/top/fault?code=7|27&count=N&session=S   (or &nick=NICK) force a code on the
//                                                       next N calls of a session or shop
//   POST /admin/top/fault?refresh_fail=N                refuse the next N refreshes
//   POST /admin/top/fault?latency_ms=MS                 delay every TOP reply
//   POST /admin/top/fault?rate_limit=N                  code 7 beyond N calls a minute per shop
//   POST /admin/top/fault?reply=text|truncated|none&count=N
//                                                       answer the next N calls with a text
//                                                       page, or with the reply cut in half
//   POST /admin/top/session?session=S&expire=1          let a session (&refresh=1: its refresh
//                                                       token) expire now
//   GET  /admin/top/stats                               "top calls=N refreshes=N latency_ms=MS
//                                                        rate_limit=N refresh_fail=N"
//   POST /admin/top/items?nick=NICK&count=N[&status=onsale|instock]
//                                                       add N generated items without SKUs to a
//                                                       shop; "items nick=NICK added=N onsale=N
//                                                       instock=N"
// The listener also serves the picture space's files under /imgextra/.

#include <memory>
#include <string>
#include <thread>

#include "sandbox/top/authmanager.h"
#include "sandbox/top/topcontainer.h"
#include "sandbox/top/topfaults.h"
#include "sandbox/top/topgateway.h"
#include "sandbox/top/topitems.h"
#include "sandbox/top/topitemstore.h"
#include "sandbox/top/topstore.h"

namespace httplib {
class Server;
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

namespace lumora::sandbox {

class TWebSandbox;

class TTopSandbox {
 public:
  TTopSandbox();
  ~TTopSandbox();
  TTopSandbox(const TTopSandbox&) = delete;
  TTopSandbox& operator=(const TTopSandbox&) = delete;

  // Opens the store, issues the server certificate from the CA in dataDir, registers the
  // routes and binds the listener to a free loopback port. The admin routes go on admin.
  bool Start(const std::string& dataDir, bool reset, httplib::Server& admin, std::string* error);
  // Serves on a thread of its own until Stop; waits until the listener runs.
  bool Listen(std::string* error);
  void Stop();

  int Port() const { return port_; }
  // "https://127.0.0.1:PORT/router/rest" and "https://127.0.0.1:PORT".
  std::string GatewayUrl() const;
  std::string ContainerUrl() const;

  // The web hosts whose accounts and cookie sessions the container's pages go by.
  void SetWeb(TWebSandbox* web) { web_ = web; }

  TTopStore& Store() { return store_; }
  TTopFaults& Faults() { return faults_; }
  TTopGateway& Gateway() { return gateway_; }
  TTopItemStore& Items() { return items_; }

 private:
  void RegisterAdmin(httplib::Server& admin);
  void MethodFault(const httplib::Request& req, httplib::Response& res);

  TTopStore store_;
  TTopFaults faults_;
  TTopGateway gateway_;
  TTopItemStore items_;
  TTopItems itemMethods_;
  TTopContainer container_;
  TAuthManagerPages authManager_{store_, web_};
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  TWebSandbox* web_ = nullptr;
};

}  // namespace lumora::sandbox
