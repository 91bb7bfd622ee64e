#pragma once

// The platform's top-up orders: prepaid top-up cards bought as an order in the platform's own
// Taobao or Paipai shop, redeemed for the balance by the order's number (/exe/saving_used_2)
// and watched by /exe/saving_tips while the platform credits them later.
//
// An order has a number, a shop kind (1 Taobao, 2 Paipai), the buyer's account in that shop,
// an amount in fen, a mode and a state. Its first redeeming account becomes its owner; every
// other account is refused. The modes:
//   instant  step 1 credits at once (status 1);
//   verify   step 1 answers status 5 with <buyer> and <shop>: the user must prove being the
//            buyer by a web sign-in as that account (the web sandbox sees it), then step 2
//            credits (status 1); step 2 is refused before a step-1 status 5 for the same
//            account and order, and before that sign-in;
//   pending  step 1 accepts the order with status kTopUpPendingStatus (2) and credits nothing;
//            /exe/saving_tips counts the owner's polls and credits on the polls-th one (or the
//            admin route credits it at once); from then on it answers <ok>1</ok>;
//   status   (tests) step 1 answers the order's status (0, negative, 3…) and moves nothing.
// Every credit is one money request of the ledger (TLedger::Run) with the order number as its
// order id and kind "topup", so a lost reply and a second submission credit once: the repeat
// is answered "重复提交" with the balance.
//
// The admin listener:
//   POST /admin/topup/order number=N amount=X.XX [shop=1|2] [buyer=B] [mode=instant|pending|verify|status]
//                           [polls=N] [status=N]        adds an order (409 when the number exists)
//   POST /admin/topup/credit number=N        credits a pending order now
//   GET  /admin/topup/order?number=N         "state=… owner=… polls=…"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

class TLedger;
struct TAccount;

inline constexpr int kTopUpPendingStatus = 2;
inline constexpr int kTopUpVerifyStatus = 5;
// The polls of /exe/saving_tips after which a pending order is credited, unless it says.
inline constexpr int kTopUpDefaultPolls = 3;

inline constexpr const char* kTipsTopUpUnknown = "加款订单编号有误，请核对后重新输入！";
inline constexpr const char* kTipsTopUpUsed = "该订单已经使用过，无法再次加款！";
inline constexpr const char* kTipsTopUpBadStep = "参数错误！";
inline constexpr const char* kTipsTopUpVerify =
    "为防止第三方诈骗，请登录该订单的买家账号验证本人身份后再加款！";
inline constexpr const char* kTipsTopUpStep1First = "请先提交加款申请！";
inline constexpr const char* kTipsTopUpNotSignedIn = "买家身份验证未通过，请先登录买家账号！";
inline constexpr const char* kTipsTopUpCredited = "加款成功！";
inline constexpr const char* kTipsTopUpAccepted = "加款申请已受理，款项将在几分钟内到账，请留意余额变化。";
inline constexpr const char* kTipsTopUpWaiting = "加款处理中，请稍候。";
inline constexpr const char* kTipsTopUpOddStatus = "订单状态异常，请联系客服处理。";

// The demo orders of a fresh sandbox (README lists them).
inline constexpr const char* kTopUpDemoInstant = "3100000000000001";
inline constexpr const char* kTopUpDemoPending = "3100000000000002";
inline constexpr const char* kTopUpDemoVerify = "3100000000000003";
inline constexpr const char* kTopUpDemoPaipai = "10001234-20261216-0000000004";
inline constexpr const char* kTopUpDemoUsed = "3100000000000005";
inline constexpr const char* kTopUpDemoOwnCode = "LM20261216CZ000006";

class TTopUpStore {
 public:
  // Whether buyer signed in to the web sign-in of the shop kind (1 Taobao, else Paipai) at
  // or after since (Unix seconds).
  using TSignedInSince = std::function<bool(int shop, const std::string& buyer, int64_t since)>;

  explicit TTopUpStore(TLedger& ledger) : ledger_(ledger) {}

  // Keeps the orders in the ledger's database (after the ledger is open), seeding the demo
  // orders when the tables are new or reset.
  bool Open(bool reset, std::string* error);
  void SetSignedInSince(TSignedInSince check) { signedInSince_ = std::move(check); }

  // "/exe/saving_used_2" and "/exe/saving_tips" for a signed account.
  std::string Redeem(const TAccount& account, const std::string& number, const std::string& step,
                     int64_t now);
  std::string Tips(const TAccount& account, const std::string& number, int64_t now);

  void RegisterAdmin(httplib::Server& server);

 private:
  struct TOrder;
  bool Find(const std::string& number, TOrder& order) const;
  // Credits the owner's order through the ledger: the reply of the request.
  std::string Credit(const TOrder& order, int64_t now);
  bool AddOrder(const TOrder& order);

  TLedger& ledger_;
  TSignedInSince signedInSince_;
};

}  // namespace lumora::sandbox
