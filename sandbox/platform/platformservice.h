#pragma once

// The platform's web service as the client calls it: one handler per endpoint, each behind
// the checks the platform makes (envelope, timestamp, account, signature). Both platform
// hosts serve the same routes from the same store.

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sandbox/platform/envelope.h"
#include "sandbox/platform/store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace lumora::sandbox {

class TSignUpService;
class TSafeCardStore;
class TLedger;
class TTopUpStore;
class TPayLock;

class TFaultSwitches;
class TProductStore;
class TTopStore;
class TOrderStore;
class TShopConfigStore;
class TSmsOutbox;

inline constexpr const char* kTipsNotYetAvailable = "该接口暂未开放，敬请期待";
inline constexpr const char* kTipsUnknownAccount = "用户不存在！";
inline constexpr const char* kTipsWrongPassword = "用户名或密码错误！";
// Refusals of the shop calls.
inline constexpr const char* kTipsShopNickMissing = "请填写淘宝店铺账号！";
inline constexpr const char* kTipsShopAlreadyBound = "该店铺已绑定，请不要重复添加！";
inline constexpr const char* kTipsShopBoundElsewhere = "该店铺已被其他账号绑定！";
inline constexpr const char* kTipsShopLimit = "绑定店铺数量超限，最多5个！";
inline constexpr const char* kTipsShopNotBound = "该店铺未绑定！";
inline constexpr const char* kTipsShopSessionInvalid = "店铺授权无效，请重新授权！";
inline constexpr const char* kTipsShopBadRequest = "参数错误！";
inline constexpr const char* kTipsNoPayPassword = "您还未设置交易密码，请先完善资料！";
inline constexpr const char* kTipsProfileComplete = "您的资料已完善，不能重复提交！";
inline constexpr const char* kTipsHostingQuota = "托管店铺数量已达上限，请先停止其他店铺的托管！";

// What a handler gets: the checked request, and the account it is signed for (none for the
// unsigned endpoints and those signed without a secret).
struct TPlatformCall {
  const httplib::Request& request;
  int host = 0;
  int64_t now = 0;  // seconds since 1970-01-01 UTC
  const TSignedQuery* query = nullptr;
  const TAccount* account = nullptr;
};

class TPlatformService {
 public:
  TPlatformService(TSandboxStore& store, TFaultSwitches& faults);
  ~TPlatformService();

  // TOP's store, which knows the shops' sessions (hosting needs one TOP knows); set once
  // before serving. Without it no hosting start is accepted.
  void SetTopStore(const TTopStore* top) { top_ = top; }
  void SetOrders(const TOrderStore* orders) { orders_ = orders; }
  void SetShopConfigs(TShopConfigStore* configs) { shopConfigs_ = configs; }
  // The products and their distribution records; set once before serving.
  void SetProducts(TProductStore* products) { products_ = products; }
  // The SMS codes; set once before serving.
  void SetSmsOutbox(TSmsOutbox* outbox) { sms_ = outbox; }
  // The security cards' checks of a sign-in from a new address.
  void SetSafeCards(TSafeCardStore* cards) { cards_ = cards; }
  // The money routes move money only through the ledger.
  void SetLedger(TLedger* ledger) { ledger_ = ledger; }
  void SetPayLock(TPayLock* payLock) { payLock_ = payLock; }
  // The top-up orders; without them the top-up calls are not available.
  void SetTopUps(TTopUpStore* topUps) { topUps_ = topUps; }

  // Registers every endpoint on a platform host's server.
  void Register(httplib::Server& server, int host);

 private:
  using THandler = std::string (TPlatformService::*)(const TPlatformCall&) const;
  // Runs before the signature check and may refuse with its own tips (the sign-in tells a
  // wrong password from a forged request this way).
  using TPreCheck = std::optional<std::string> (TPlatformService::*)(const TPlatformCall&) const;

  struct TRoute {
    const char* path;
    std::optional<TSignKind> kind;  // nullopt: unsigned
    THandler handler;
    TPreCheck preCheck = nullptr;
    // The sign-in does not tell an unknown account from a wrong password.
    const char* unknownAccountTips = kTipsUnknownAccount;
  };
  static const TRoute kRoutes[];

  std::string Serve(const TRoute& route, const httplib::Request& request, int host, int64_t now) const;

  std::string SysNow(const TPlatformCall& call) const;
  std::optional<std::string> CheckLoginPassword(const TPlatformCall& call) const;
  std::string Login(const TPlatformCall& call) const;
  std::string UserInfo(const TPlatformCall& call) const;
  std::string Config(const TPlatformCall& call) const;
  std::string SignUp(const TPlatformCall& call) const;
  std::string SafeCardCheck(const TPlatformCall& call) const;
  std::string SafeCardMarker(const TPlatformCall& call) const;
  std::string SafeCardBind(const TPlatformCall& call) const;
  std::optional<std::string> CardCheckRefusesCode(const TPlatformCall& call, bool allowed) const;
  std::string Announcements(const TPlatformCall& call) const;
  std::string UnreadAnnouncements(const TPlatformCall& call) const;
  std::string ShopSellerList(const TPlatformCall& call) const;
  std::string ShopSellerEdit(const TPlatformCall& call) const;
  std::string ShopHosting(const TPlatformCall& call, const std::string& nick) const;
  std::string OrderCounts(const TPlatformCall& call) const;
  std::string ShopConfig(const TPlatformCall& call) const;
  std::string ShopConfigEdit(const TPlatformCall& call) const;
  std::string ProductTypes(const TPlatformCall& call) const;
  std::string ProductAllData(const TPlatformCall& call) const;
  std::string DistributionAdd(const TPlatformCall& call) const;
  std::string ProductEdit(const TPlatformCall& call) const;
  std::string SendCodeFirst(const TPlatformCall& call) const;
  std::string SendCode(const TPlatformCall& call) const;
  std::string CheckCode(const TPlatformCall& call) const;
  std::string NotYetAvailable(const TPlatformCall& call) const;
  std::string SavingUsed(const TPlatformCall& call) const;
  std::string SavingTips(const TPlatformCall& call) const;
  // The ledger's records as the finance list (financelist.cpp).
  std::string FinanceList(const TPlatformCall& call) const;
  // The payment signature was checked before: it is the proof.
  std::string PaymentCheck(const TPlatformCall& call) const;
  // Money out of the balance (moneymoves.cpp).
  std::string WithdrawCash(const TPlatformCall& call) const;
  std::string TransferAccounts(const TPlatformCall& call) const;
  enum class TPasswordKind { Login, Payment };
  std::string RegEdit(const TPlatformCall& call) const;
  std::string PasswordEdit(const TPlatformCall& call) const;
  std::string PaymentEdit(const TPlatformCall& call) const;
  std::string ChangePassword(const TPlatformCall& call, TPasswordKind kind) const;

  TSandboxStore& store_;
  TFaultSwitches& faults_;
  const TTopStore* top_ = nullptr;
  const TOrderStore* orders_ = nullptr;
  TShopConfigStore* shopConfigs_ = nullptr;
  TProductStore* products_ = nullptr;
  std::unique_ptr<TSignUpService> signUp_;
  TSmsOutbox* sms_ = nullptr;
  TSafeCardStore* cards_ = nullptr;
  TLedger* ledger_ = nullptr;
  TPayLock* payLock_ = nullptr;
  TTopUpStore* topUps_ = nullptr;
};

// True when password2 is the platform's transform of a password whose digest is digest:
// "H", then hex DES (key transformKey) of the six-bit packing of the password.
bool PasswordTransformMatches(std::string_view password2, std::string_view transformKey,
                              std::string_view salt, std::string_view digest);
// The password inside password2, or nothing when it is not a transform under transformKey.
// The caller wipes it.
std::optional<QByteArray> DecodePasswordTransform(std::string_view password2, std::string_view transformKey);

}  // namespace lumora::sandbox
