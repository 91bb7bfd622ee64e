#include "sandbox/sandbox.h"

#include <httplib.h>
#include <sys/socket.h>

#include <QFileInfo>
#include <QString>
#include <chrono>

#include "sandbox/base/certificate.h"
#include "sandbox/base/xmlreply.h"
#include "sandbox/clientconfig.h"

namespace lumora::sandbox {

namespace {

std::string AbsolutePath(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

std::unique_ptr<httplib::Server> NewServer() {
  auto server = std::make_unique<httplib::Server>();
  // The library's default adds SO_REUSEPORT, which would let a second sandbox share a fixed
  // port and take half of its connections; SO_REUSEADDR alone only allows a quick restart.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // A reply goes out in more than one write (headers, then the body): without this, Nagle's
  // wait for the delayed ACK adds some 40 ms to every picture download on loopback.
  server->set_tcp_nodelay(true);
  // An idle keep-alive connection holds a worker until it times out, and stopping waits for it.
  server->set_keep_alive_timeout(2);
  // Clients keep their connections; as the real front servers, allow 100 requests on one.
  server->set_keep_alive_max_count(100);
  server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(FailureReply("服务器内部错误"), kXmlContentType);
  });
  return server;
}

}  // namespace

TSandbox::TSandbox(TSandboxOptions options)
    : options_(std::move(options)),
      platform_(store_, faults_),
      dealerPages_(store_, products_),
      updates_(store_, faults_),
      admin_(faults_, store_) {
  platform_.SetTopStore(&top_.Store());
  platform_.SetOrders(&orders_);
  dealerPages_.SetOrders(&orders_);
  platform_.SetShopConfigs(&shopConfigs_);
  platform_.SetProducts(&products_);
  platform_.SetSmsOutbox(&sms_);
  platform_.SetSafeCards(&cards_);
  platform_.SetLedger(&ledger_);
  platform_.SetPayLock(&payLock_);
  platform_.SetTopUps(&topUps_);
  topUps_.SetSignedInSince([this](int shop, const std::string& buyer, int64_t since) {
    return web_.Accounts().SignedInSince(shop == 1 ? kTaobaoRealm : kPaipaiRealm, buyer, since);
  });
  top_.SetWeb(&web_);
  web_.SetItems(&top_.Items());
}

TSandbox::~TSandbox() { Stop(); }

bool TSandbox::Bind(httplib::Server& server, int wantedPort, int* boundPort, std::string* error) {
  if (wantedPort == 0) {
    *boundPort = server.bind_to_any_port(kLoopback);
  } else {
    *boundPort = server.bind_to_port(kLoopback, wantedPort) ? wantedPort : -1;
  }
  if (*boundPort > 0) return true;
  if (error) *error = "cannot listen on " + std::string(kLoopback) + ":" + std::to_string(wantedPort);
  return false;
}

bool TSandbox::Start(std::string* error) {
  options_.dataDir = AbsolutePath(options_.dataDir);
  if (!store_.Open(options_.dataDir, options_.reset, error)) return false;
  if (!orders_.Open(options_.dataDir, options_.reset, error)) return false;
  if (!reports_.Open(options_.dataDir, options_.reset, error)) return false;
  if (!shopConfigs_.Open(options_.dataDir, options_.reset, error)) return false;
  if (!sms_.Open(options_.dataDir, options_.reset, error)) return false;
  if (!cards_.Open(options_.dataDir, options_.reset, error)) return false;
  // After the accounts: a fresh ledger records the balances they start with.
  if (!ledger_.Open(options_.dataDir, options_.reset, error)) return false;
  if (!topUps_.Open(options_.reset, error)) return false;
  if (!EnsureCertificateAuthority(options_.dataDir, error)) return false;
  if (!updates_.Start(options_.dataDir, error)) return false;

  for (int host = 0; host < kPlatformHostCount; ++host) {
    faults_.SetLatency(host, options_.latencyMs[static_cast<size_t>(host)]);
    faults_.SetMode(host, options_.faultModes[static_cast<size_t>(host)]);
    auto& server = platformServers_[static_cast<size_t>(host)];
    server = NewServer();
    // The platform's routes end with a catch-all, so the downloads come first.
    updates_.RegisterDownloads(*server, host);
    dealerPages_.Register(*server);
    reports_.Register(*server, store_);
    products_.RegisterPictures(*server, [this, host](const httplib::Request& req, httplib::Response& res) {
      return faults_.Apply(host, req, res);
    });
    platform_.Register(*server, host);
    if (!Bind(*server, options_.platformPorts[static_cast<size_t>(host)],
              &platformPorts_[static_cast<size_t>(host)], error))
      return false;
  }
  adminServer_ = NewServer();
  admin_.Register(*adminServer_);
  orders_.RegisterAdmin(*adminServer_);
  reports_.RegisterAdmin(*adminServer_);
  payLock_.RegisterAdmin(*adminServer_);
  sms_.RegisterAdmin(*adminServer_);
  cards_.RegisterAdmin(*adminServer_);
  ledger_.RegisterAdmin(*adminServer_);
  topUps_.RegisterAdmin(*adminServer_);
  updates_.RegisterAdmin(*adminServer_);
  TDealerPages::RegisterForeign(*adminServer_);
  products_.RegisterAdmin(*adminServer_);
  if (!Bind(*adminServer_, options_.adminPort, &adminPort_, error)) return false;
  // A page of another origin for the dealer pages' iframe: the admin listener's port.
  dealerPages_.SetForeignBase("http://" + std::string(kLoopback) + ":" + std::to_string(adminPort_));
  if (!top_.Start(options_.dataDir, options_.reset, *adminServer_, error)) return false;
  if (!store_.SeedDemoShops(top_.Store(), error)) return false;
  if (!products_.Open(options_.dataDir, options_.reset, top_.Items(), error)) return false;
  if (!web_.Start(options_.dataDir, options_.reset, *adminServer_, error)) return false;
  // The products' pictures: plain HTTP on the platform hosts, one https description picture
  // on the head-picture host, and the demo shop's picture space for replaced pictures.
  products_.RegisterPictures(web_.Server(TWebHost::WangWangHead));
  products_.SetPictureBases(web_.Url(TWebHost::WangWangHead), top_.ContainerUrl() + "/imgextra/");
  // Every Taobao seller is a shop TOP knows, so that an authorisation can issue its session.
  for (const TTaobaoAccount& seller : web_.Accounts().Sellers()) {
    if (!top_.Store().EnsureShop(seller.nick, seller.userNumId)) {
      if (error) *error = "cannot add the shop " + seller.nick + " to TOP";
      return false;
    }
  }
  updates_.SetPlatformPorts(platformPorts_[0], platformPorts_[1]);

  if (!options_.clientConfig.empty()) {
    TClientConfig config;
    config.platformPortA = static_cast<uint16_t>(platformPorts_[0]);
    config.platformPortB = static_cast<uint16_t>(platformPorts_[1]);
    config.keys = store_.Keys();
    config.caFile = CaCertificatePath(options_.dataDir);
    config.topGatewayUrl = top_.GatewayUrl();
    config.topAppKey = kTopDemoAppKey;
    config.topAppSecret = kTopDemoAppSecret;
    config.topContainerUrl = top_.ContainerUrl();
    config.topAppId = kTopDemoAppId;
    for (const TWebHostInfo& info : kWebHosts)
      config.webHosts.emplace_back(info.setting, web_.SettingValue(info.host));
    config.updatePublicKey = updates_.PublicKey();
    if (!WriteClientConfig(AbsolutePath(options_.clientConfig), config, error)) return false;
  }

  std::vector<httplib::Server*> servers;
  for (auto& server : platformServers_) servers.push_back(server.get());
  servers.push_back(adminServer_.get());
  for (httplib::Server* server : servers) threads_.emplace_back([server] { server->listen_after_bind(); });

  // A stop that comes before a listener runs would be lost, and so would its thread.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (httplib::Server* server : servers) {
    while (!server->is_running()) {
      if (std::chrono::steady_clock::now() > deadline) {
        if (error) *error = "a listener did not start";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return top_.Listen(error) && web_.Listen(error);
}

void TSandbox::Stop() {
  faults_.CancelDelays();
  web_.Stop();
  top_.Stop();
  for (auto& server : platformServers_) {
    if (server) server->stop();
  }
  if (adminServer_) adminServer_->stop();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

std::string TSandbox::ReadyLine() const {
  const auto address = [](int port) { return std::string(kLoopback) + ":" + std::to_string(port); };
  return "lumora-sandbox ready platform-a=" + address(platformPorts_[0]) +
         " platform-b=" + address(platformPorts_[1]) + " admin=" + address(adminPort_);
}

}  // namespace lumora::sandbox
