/*
 * Serves the sandbox's platform HTTP API. Register installs one handler for each kRoutes row, plus
 * catch-all 404 handlers, and wraps each handler in the fault switches before and after the work.
 * Serve parses the signed query, resolves and gates the account for account-signed kinds, runs the
 * route's optional pre-check, verifies the signature and counts wrong payment signatures, and only
 * then calls the route's member handler. Handlers read the parsed query and account through
 * TPlatformCall and mostly hand off to optional collaborators, answering not-yet-available when
 * the one they need is absent. The free functions at the end decode the client's password
 * transform.
 */
#include "sandbox/platform/platformservice.h"

#include <httplib.h>

#include <QByteArray>
#include <QDateTime>
#include <charconv>
#include <cstdio>

#include "common/base/exception.h"
#include "common/crypto/des.h"
#include "common/crypto/pack6.h"
#include "common/security/profile.h"
#include "sandbox/base/xmlreply.h"
#include "sandbox/platform/faults.h"
#include "sandbox/platform/ledger.h"
#include "sandbox/platform/orders.h"
#include "sandbox/platform/paylock.h"
#include "sandbox/platform/products.h"
#include "sandbox/platform/safecard.h"
#include "sandbox/platform/shopconfig.h"
#include "sandbox/platform/signup.h"
#include "sandbox/platform/smsoutbox.h"
#include "sandbox/platform/topup.h"
#include "sandbox/sandbox.h"
#include "sandbox/top/topstore.h"

namespace lumora::sandbox {

namespace {

// The explicit size lets embedded NUL bytes through rather than stopping at the first one.
QByteArray Bytes(std::string_view text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A POST carries the query as its form body; a GET uses everything after the first '?', so
// "/es/login?a=1&b=2" gives "a=1&b=2" and a target without '?' gives an empty query.
std::string_view RawQuery(const httplib::Request& request) {
  if (request.method == "POST") return request.body;
  const std::string_view target = request.target;
  const size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

// ASCII letters without case, as the platform matches shop nicks.
bool SameNick(std::string_view a, std::string_view b) {
  // Differing lengths fail at once; bytes outside A-Z must match exactly, so "Ab" equals "aB" but
  // no other letters are folded.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A whole decimal number, or nullopt.
std::optional<int64_t> WholeNumber(const std::optional<std::string>& text) {
  // from_chars must consume the whole text: "12" gives 12 and "-5" gives -5, while "12x", " 12",
  // "+5", an empty text and a value too large for int64_t all give nullopt.
  if (!text || text->empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// Where the platform places a sign-in address; loopback is all the sandbox ever sees.
std::string PlaceOf(std::string_view ip) {
  if (ip.starts_with("127.")) return "本机";
  return "未知地区";
}

}  // namespace

// The signature kinds are the platform's: "sign" for the calls that need no account,
// "signpayment" for those that move money or change payment security, "signpass" for the rest.
const TPlatformService::TRoute TPlatformService::kRoutes[] = {
    // unsigned
    {"/api/sys_now", std::nullopt, &TPlatformService::SysNow},
    {"/es/article_announce", std::nullopt, &TPlatformService::Announcements},
    // account
    {"/es/login", TSignKind::SignPass, &TPlatformService::Login, &TPlatformService::CheckLoginPassword,
     kTipsWrongPassword},
    {"/es/login_userinfo", TSignKind::SignPass, &TPlatformService::UserInfo},
    {"/es/config", TSignKind::SignPass, &TPlatformService::Config},
    {"/kd/announce_unread_count", TSignKind::SignPass, &TPlatformService::UnreadAnnouncements},
    {"/es/reg", TSignKind::Sign, &TPlatformService::SignUp},
    // shops
    {"/kd/shop_seller_list", TSignKind::SignPass, &TPlatformService::ShopSellerList},
    {"/kd/shop_seller_edit", TSignKind::SignPass, &TPlatformService::ShopSellerEdit},
    {"/kd/shop_config", TSignKind::SignPass, &TPlatformService::ShopConfig},
    {"/kd/shop_config_edit", TSignKind::SignPass, &TPlatformService::ShopConfigEdit},
    // products and distribution
    {"/kd/product_type", TSignKind::Sign, &TPlatformService::ProductTypes},
    {"/kd/product_all_data", TSignKind::Sign, &TPlatformService::ProductAllData},
    {"/kd/distribution_add", TSignKind::SignPass, &TPlatformService::DistributionAdd},
    {"/kd/product_edit", TSignKind::SignPass, &TPlatformService::ProductEdit},
    // orders
    {"/kd/notify", TSignKind::SignPass, &TPlatformService::OrderCounts},
    // money
    {"/exe/saving_used_2", TSignKind::SignPass, &TPlatformService::SavingUsed},
    {"/exe/saving_tips", TSignKind::SignPass, &TPlatformService::SavingTips},
    {"/exe/withdraw_cash", TSignKind::SignPayment, &TPlatformService::WithdrawCash},
    {"/es/transfer_accounts", TSignKind::SignPayment, &TPlatformService::TransferAccounts},
    {"/es/finance_list", TSignKind::SignPass, &TPlatformService::FinanceList},
    {"/exe/payment_check", TSignKind::SignPayment, &TPlatformService::PaymentCheck},
    // security
    {"/exe/msg_code_send_first", TSignKind::SignPayment, &TPlatformService::SendCodeFirst},
    {"/exe/msg_code_send", TSignKind::Sign, &TPlatformService::SendCode},
    {"/exe/msg_code_check", TSignKind::Sign, &TPlatformService::CheckCode},
    {"/es/safecard_marker", TSignKind::SignPass, &TPlatformService::SafeCardMarker},
    {"/es/safecard_bind", TSignKind::SignPayment, &TPlatformService::SafeCardBind},
    {"/es/safecard_check", TSignKind::SignPass, &TPlatformService::SafeCardCheck},
    {"/es/reg_edit", TSignKind::SignPass, &TPlatformService::RegEdit},
    {"/es/pass_edit", TSignKind::SignPass, &TPlatformService::PasswordEdit},
    {"/es/payment_edit", TSignKind::SignPayment, &TPlatformService::PaymentEdit},
};

// The store and the fault switches are held by reference and must outlive the service; only the
// sign-up service is owned here, and the other collaborators are not set by the constructor.
TPlatformService::TPlatformService(TSandboxStore& store, TFaultSwitches& faults)
    : store_(store), faults_(faults), signUp_(std::make_unique<TSignUpService>(store)) {}

TPlatformService::~TPlatformService() = default;

// Missing "xy" or "value" parameters reach the card service as empty strings; the caller's remote
// address goes along with them.
std::string TPlatformService::SafeCardCheck(const TPlatformCall& call) const {
  if (!cards_) return FailureReply(kTipsNotYetAvailable);
  return cards_->Check(call.account->userName, call.query->Value("xy").value_or(""),
                       call.query->Value("value").value_or(""), call.request.remote_addr);
}

// The account was resolved by Serve, because this route is pass-signed.
std::string TPlatformService::SafeCardMarker(const TPlatformCall& call) const {
  if (!cards_) return FailureReply(kTipsNotYetAvailable);
  return cards_->Marker(*call.account, call.query->Value("serial").value_or(""), call.now);
}

// The "orderid" is forwarded as given; the card service judges it together with the serial.
std::string TPlatformService::SafeCardBind(const TPlatformCall& call) const {
  if (!cards_) return FailureReply(kTipsNotYetAvailable);
  return cards_->Bind(*call.account, call.query->Value("serial").value_or(""),
                      call.query->Value("orderid").value_or(""), call.now);
}

// While a sign-in waits for the card check, the codes serve only the card's removal: a code
// sent to the bound phone on route 1, checked for "unbindsafecard".
std::optional<std::string> TPlatformService::CardCheckRefusesCode(const TPlatformCall& call,
                                                                  bool allowed) const {
  // These routes are signed without an account, so the card state is looked up by the query's
  // "username"; the allowed exception, or the absence of a card service, skips the lookup
  // entirely.
  if (!cards_ || allowed) return std::nullopt;
  const TCardState card = cards_->State(call.query->Value("username").value_or(""));
  if (card.locked) return FailureReply(kTipsCardLocked);
  if (card.pending) return FailureReply(kTipsCardCheckFirst);
  return std::nullopt;
}

// Sign-up is handed off whole, with the caller's address and the moment of the request.
std::string TPlatformService::SignUp(const TPlatformCall& call) const {
  return signUp_->SignUp(*call.query, call.request.remote_addr, call.now);
}

// host tells the fault switches which listener a request came in on. Each handler captures a
// reference into the static kRoutes table, so that reference lives as long as the program.
void TPlatformService::Register(httplib::Server& server, int host) {
  for (const TRoute& route : kRoutes) {
    const httplib::Server::Handler handler = [this, &route, host](const httplib::Request& req,
                                                                  httplib::Response& res) {
      // A fault may answer the request by itself, and then nothing is served.
      if (faults_.Apply(host, req, res)) return;
      // A refused path gets the store-off failure as XML, and its handler never runs.
      if (faults_.Refuses(route.path)) return res.set_content(FailureReply(kTipsStoreOff), kXmlContentType);
      // The clock is read once here, so every check and handler inside Serve sees the same now.
      const std::string reply = Serve(route, req, host, QDateTime::currentSecsSinceEpoch());
      // This runs after Serve has done its work, so any store change stands even when a fault
      // replaces the reply.
      if (faults_.ApplyAfterCommit(host, route.path, req, res)) return;
      // The card picture is the one reply that is not XML.
      res.set_content(reply, reply.starts_with("BM") ? "image/bmp" : kXmlContentType);
    };
    server.Get(route.path, handler);
    // The platform reads a signed query from a form body as well (the long listing calls).
    if (route.kind) server.Post(route.path, handler);
  }
  // Unknown paths still pass through the fault switches, so a fault can shape even a 404.
  const httplib::Server::Handler notFound = [this, host](const httplib::Request& req,
                                                         httplib::Response& res) {
    if (faults_.Apply(host, req, res)) return;
    res.status = 404;
    res.set_content("<html><body>404 Not Found</body></html>", "text/html");
  };
  // These patterns are registered after every route; cpp-httplib tries handlers in the order they
  // were added, so the specific paths win.
  server.Get(".*", notFound);
  server.Post(".*", notFound);
}

std::string TPlatformService::Serve(const TRoute& route, const httplib::Request& request, int host,
                                    int64_t now) const {
  TPlatformCall call{request, host, now};
  // Unsigned routes get neither a parsed query nor an account, and are never checked for a
  // signature.
  if (!route.kind) return (this->*route.handler)(call);

  std::string refusal;
  // On failure, Parse fills refusal with the tips that are sent back.
  const auto query = TSignedQuery::Parse(route.path, RawQuery(request), *route.kind, now, &refusal);
  if (!query) return FailureReply(refusal);
  // The parsed query lives in this frame only; handlers may read it through call but must not keep
  // the pointer.
  call.query = &*query;

  std::optional<TAccount> account;
  std::string secret;
  // For plain "sign" routes no account is resolved, call.account stays unset and the secret stays
  // empty.
  if (*route.kind != TSignKind::Sign) {
    const auto userName = query->Value("username");
    // An empty or missing username is never looked up and counts as an unknown account.
    if (userName && !userName->empty()) account = store_.FindAccount(*userName);
    if (!account) {
      // The login row sets its own tips here to the wrong-password tips, so an unknown name
      // answers exactly as a wrong password does.
      return FailureReply(route.unknownAccountTips);
    }
    // Without a payment password there is no secret to sign with: an empty one proves nothing.
    if (*route.kind == TSignKind::SignPayment && account->payPassDigest.empty())
      return FailureReply(kTipsNoPayPassword);
    // Pass-signed calls are verified against the login password digest, and payment-signed calls
    // against the payment password digest.
    secret = *route.kind == TSignKind::SignPass ? account->passDigest : account->payPassDigest;
    call.account = &*account;
    // A sign-in from a new address with a card bound: nothing else until the card is checked.
    if (cards_) {
      // The card state is read under the stored user name rather than the spelling in the query.
      const TCardState card = cards_->State(account->userName);
      if (card.locked) return FailureReply(kTipsCardLocked);
      const std::string_view path = route.path;
      // While a card check is pending, only the sign-in itself and the card check may pass.
      if (card.pending && path != "/es/login" && path != "/es/safecard_check")
        return FailureReply(kTipsCardCheckFirst);
    }
  }
  // The pre-check runs before the lock and signature checks; for login it tests the client version
  // and the password transform, and the first tips it returns become the failure.
  if (route.preCheck) {
    if (auto tips = (this->*route.preCheck)(call)) return FailureReply(*tips);
  }
  // Without a pay lock, payment routes are still verified but wrong signatures are neither counted
  // nor locked.
  const bool payment = *route.kind == TSignKind::SignPayment && payLock_;
  // A locked account is refused before its signature is checked, so even a correct payment
  // password neither unlocks it nor adds to the count.
  if (payment && payLock_->Locked(account->userName)) return FailureReply(kTipsPayPasswordLocked);
  if (!query->SignatureMatches(secret)) {
    // A payment signature that does not match is a wrong payment password: counted, and
    // the fifth in a row locks the account's payment calls.
    if (!payment) return FailureReply(kTipsBadSignature);
    // With a limit of 5: four wrong signatures answer bad-signature, and the fifth answers with
    // the lock tips; a matching one in between clears the count.
    return FailureReply(payLock_->Wrong(account->userName) ? kTipsPayPasswordLocked : kTipsBadSignature);
  }
  // Only a matching payment signature clears the wrong-password count.
  if (payment) payLock_->Right(account->userName);
  return (this->*route.handler)(call);
}

// An unsigned route: "tick" is read from the raw request parameters, not from a signed query.
std::string TPlatformService::SysNow(const TPlatformCall& call) const {
  TXmlReply reply;
  // The version check asks with a tick count and gets the time in milliseconds, with the
  // newest client version; the plain clock request gets seconds.
  if (call.request.has_param("tick")) {
    // Milliseconds come from a fresh clock read, while the seconds below reuse the request's now.
    reply.Add("time", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    // The version settings are copied out under their own names as reply fields.
    for (const char* name : {kVerNewest, kVerDown, kVerDown2, kVerMust, kVerTips})
      reply.Add(name, store_.Setting(name));
  } else {
    reply.Add("time", static_cast<long long>(call.now));
  }
  return reply.Success("");
}

// Runs as the login route's pre-check, after the account is found and before the signature is
// verified; a nullopt result lets the call go on.
std::optional<std::string> TPlatformService::CheckLoginPassword(const TPlatformCall& call) const {
  const auto clientVersion = call.query->Value("clientver");
  // A missing or empty client version is refused before the password is looked at.
  if (!clientVersion || clientVersion->empty()) return std::string("客户端版本未知，请升级客户端！");
  const auto password2 = call.query->Value("password2");
  const TPlatformKeys keys = store_.Keys();
  // The transform must decode with the store's transform key, and its salted digest must equal the
  // account's login digest; a missing "password2" fails the same way.
  if (!password2 ||
      !PasswordTransformMatches(*password2, keys.transformKey, keys.passwordSalt, call.account->passDigest))
    return std::string(kTipsWrongPassword);
  return std::nullopt;
}

std::string TPlatformService::Login(const TPlatformCall& call) const {
  const std::string ip = call.request.remote_addr;
  // Converted through QDateTime, so the text is in the sandbox's local time.
  const std::string time =
      QDateTime::fromSecsSinceEpoch(call.now).toString(u"yyyy-MM-dd HH:mm:ss").toStdString();
  // With a card bound, a new address is recorded only once the card was checked: the last
  // verified address stays, and so does the question at the next sign-in.
  const bool cardCheck = cards_ && cards_->SignInNeedsCheck(call.account->userName, call.account->safeCard,
                                                            call.account->lastLoginIp, ip);
  // When a card check is needed, the login is recorded again with the account's previous time,
  // place and address, so the stored last verified address does not change.
  const auto before = cardCheck ? store_.RecordLogin(call.account->userName, call.account->lastLoginTime,
                                                     call.account->lastLoginPlace, call.account->lastLoginIp)
                                : store_.RecordLogin(call.account->userName, time, PlaceOf(ip), ip);
  // A failed record answers as a wrong password.
  if (!before) return FailureReply(kTipsWrongPassword);
  TXmlReply reply;
  // The reply carries the values RecordLogin returned, together with the address of this request.
  reply.Add("u", before->userName)
      .Add("lt", before->lastLoginTime)
      .Add("lc", before->lastLoginPlace)
      .Add("li", before->lastLoginIp)
      .Add("ip", ip)
      .Add("sa", before->safeCard)
      .Add("co", static_cast<long long>(before->loginCount));
  return reply.Success("登录成功！");
}

// The mobile number is sent masked, and the balance is converted from fen by FenText.
std::string TPlatformService::UserInfo(const TPlatformCall& call) const {
  const TAccount& a = *call.account;
  TXmlReply reply;
  // The platform writes the profile flag in lowercase.
  reply.Add("o", a.userId)
      .Add("su", static_cast<long long>(a.supplier))
      .Add("n", a.profileComplete ? "y" : "n")
      .Add("r", a.realName)
      .Add("i", a.idCard)
      .Add("q", a.qq)
      .Add("w", a.wangwang)
      .Add("z", MaskedMobile(a.mobile))
      .Add("a", a.city)
      .Add("s", std::to_string(a.sex))
      .Add("cc", static_cast<long long>(a.cartCount))
      .Add("b", FenText(a.balanceFen))
      .Add("t", a.signUpTime);
  return reply.Success("");
}

// Each setting is copied into the reply under its own name.
std::string TPlatformService::Config(const TPlatformCall&) const {
  TXmlReply reply;
  for (const char* name : {kConfigTaobao, kConfigPaipai, kConfigForbidCategory})
    reply.Add(name, store_.Setting(name));
  return reply.Success("");
}

std::string TPlatformService::Announcements(const TPlatformCall& call) const {
  // An unsigned route; only announcement type "12" exists, and any other type, a missing one
  // included, is refused.
  if (call.request.get_param_value("type") != "12") return FailureReply("公告类型不存在！");
  // Notice texts may name the serving host as "{host}": its port is known only now.
  const std::string host = std::string(kLoopback) + ":" + std::to_string(call.request.local_port);
  const auto withHost = [&host](std::string text) {
    // The search resumes after the inserted text, so a host that itself contains "{host}" cannot
    // loop forever; 6 is the length of "{host}".
    for (size_t at = text.find("{host}"); at != std::string::npos; at = text.find("{host}", at + host.size()))
      text.replace(at, 6, host);
    return text;
  };
  // The platform writes notice titles and texts as they were entered, without escaping
  // ("A & B" arrives as such); the client's reader decodes nothing and shows them as they
  // came.
  std::string list = "<list>";
  // Titles go in raw, with only the content getting the host substitution.
  for (const TNoticeRow& notice : store_.Notices()) {
    list += "<l><id>" + std::to_string(notice.id) + "</id><title>" + notice.title + "</title><content>" +
            withHost(notice.content) + "</content></l>";
  }
  list += "</list>";
  TXmlReply reply;
  reply.AddRaw(list);
  return reply.Success("");
}

std::string TPlatformService::UnreadAnnouncements(const TPlatformCall& call) const {
  TXmlReply reply;
  reply.Add("count", static_cast<long long>(call.account->unreadNotices));
  return reply.Success("");
}

// Unlike the announcement list, nick and session here are escaped, while the numeric fields are
// written as decimal text.
std::string TPlatformService::ShopSellerList(const TPlatformCall& call) const {
  std::string list = "<list>";
  for (const TBoundShop& shop : store_.BoundShops(call.account->rowId)) {
    list += "<l><seller>" + XmlEscape(shop.nick) + "</seller><state>" + std::to_string(shop.state) +
            "</state><default>" + (shop.isDefault ? "1" : "0") + "</default><session>" +
            XmlEscape(shop.session) + "</session><expire>" + std::to_string(shop.hostingExpires) +
            "</expire></l>";
  }
  list += "</list>";
  TXmlReply reply;
  reply.AddRaw(list);
  return reply.Success("");
}

std::string TPlatformService::ShopSellerEdit(const TPlatformCall& call) const {
  const TSignedQuery& query = *call.query;
  const std::string action = query.Value("do").value_or("");
  const std::string nick = query.Value("seller").value_or("");
  // Every action needs a shop nick, so a missing one is refused before "do" is even looked at.
  if (nick.empty()) return FailureReply(kTipsShopNickMissing);
  const std::string password = query.Value("pass").value_or("");
  const int64_t accountId = call.account->rowId;

  if (action == "add") {
    // Each outcome maps to its own tips, and Failed falls through to the generic binding failure
    // below.
    switch (store_.BindShop(accountId, nick, password, query.Value("session2").value_or(""))) {
      case TBindOutcome::Bound:
        return TXmlReply().Success("绑定成功！");
      case TBindOutcome::AlreadyBound:
        return FailureReply(kTipsShopAlreadyBound);
      case TBindOutcome::BoundElsewhere:
        return FailureReply(kTipsShopBoundElsewhere);
      case TBindOutcome::LimitReached:
        return FailureReply(kTipsShopLimit);
      case TBindOutcome::Failed:
        break;
    }
    return FailureReply("绑定失败，请稍后再试！");
  }
  if (action == "edit") {
    // Only "1" moves the default mark; anything else leaves it where it is.
    const bool makeDefault = query.Value("default").value_or("") == "1";
    // EditShop failing is answered as the shop not being bound to this account.
    if (!store_.EditShop(accountId, nick, password, query.Value("session2").value_or(""), makeDefault))
      return FailureReply(kTipsShopNotBound);
    return TXmlReply().Success("修改成功！");
  }
  // "status" turns hosting on or off for the named shop.
  if (action == "status") return ShopHosting(call, nick);
  return FailureReply(kTipsShopBadRequest);
}

std::string TPlatformService::ShopHosting(const TPlatformCall& call, const std::string& nick) const {
  const TSignedQuery& query = *call.query;
  // Every hosting change must carry "shop=1".
  if (query.Value("shop").value_or("") != "1") return FailureReply(kTipsShopBadRequest);
  const std::optional<TBoundShop> shop = store_.FindBoundShop(nick);
  // The shop is found by nick across all accounts and then checked for ownership, so another
  // account's shop answers as not bound.
  if (!shop || shop->accountId != call.account->rowId) return FailureReply(kTipsShopNotBound);
  const std::string status = query.Value("status").value_or("");
  // Stopping stores state -9 and clears the expiry, the password and the session.
  if (status == "-9") {
    if (!store_.SetShopHosting(shop->accountId, shop->nick, -9, 0, "", ""))
      return FailureReply(kTipsShopNotBound);
    return TXmlReply().Success("已停止托管！");
  }
  // Only "-9" (stop) and "-10" (start) are accepted; a start stores state 10.
  if (status != "-10") return FailureReply(kTipsShopBadRequest);
  const std::optional<int64_t> expire = WholeNumber(query.Value("expire"));
  if (!expire) return FailureReply(kTipsShopBadRequest);
  // The platform works for the shop with the session it is given: TOP must know it, for
  // this very shop.
  const std::string sessionString = query.Value("session").value_or("");
  // An empty extracted session, or no TOP store to ask, counts as an invalid session.
  const std::string session = SessionOfShopSessionString(sessionString);
  const std::optional<TTopSession> known =
      session.empty() || top_ == nullptr ? std::nullopt : top_->FindSession(session);
  if (!known || !SameNick(known->nick, nick)) return FailureReply(kTipsShopSessionInvalid);
  // The quota applies only when the setting parses as a whole number; a missing or malformed
  // setting means no limit.
  if (const std::optional<int64_t> quota = WholeNumber(store_.Setting(kConfigHostingQuota))) {
    int64_t others = 0;
    for (const TBoundShop& bound : store_.BoundShops(shop->accountId))
      if ((bound.state == 10 || bound.state == -10) && !SameNick(bound.nick, nick)) ++others;
    if (others >= *quota) return FailureReply(kTipsHostingQuota);
  }
  // The stored session is the whole session string as given, not the part extracted for the check.
  if (!store_.SetShopHosting(shop->accountId, shop->nick, 10, *expire, query.Value("pass").value_or(""),
                             sessionString))
    return FailureReply(kTipsShopNotBound);
  return TXmlReply().Success("启动托管成功！");
}

std::string TPlatformService::OrderCounts(const TPlatformCall& call) const {
  if (orders_ == nullptr) return FailureReply(kTipsNotYetAvailable);
  // The counts are looked up by the account's user name; each one goes out as its own numbered
  // field.
  const TOrderCounts counts = orders_->Counts(call.account->userName);
  TXmlReply reply;
  reply.Add("s0", static_cast<long long>(counts.newOrders))
      .Add("s3", static_cast<long long>(counts.refundsPending))
      .Add("s4", static_cast<long long>(counts.returnsPending));
  reply.Add("b5", static_cast<long long>(counts.shipped))
      .Add("b6", static_cast<long long>(counts.refundsFailed))
      .Add("b7", static_cast<long long>(counts.returnsFailed));
  return reply.Success("");
}

std::string TPlatformService::ShopConfig(const TPlatformCall& call) const {
  if (shopConfigs_ == nullptr) return FailureReply(kTipsNotYetAvailable);
  const TShopConfig config = shopConfigs_->Get(call.account->userName);
  TXmlReply reply;
  // The auto-comment flag goes out as "1" or "0".
  reply.Add("titlekeyword", config.titleKeyword).Add("autocomment", config.autoComment ? "1" : "0");
  reply.Add("commenttext", config.commentText).Add("param", config.param);
  return reply.Success("");
}

std::string TPlatformService::ShopConfigEdit(const TPlatformCall& call) const {
  if (shopConfigs_ == nullptr) return FailureReply(kTipsNotYetAvailable);
  const TSignedQuery& query = *call.query;
  const std::string autoComment = query.Value("autocomment").value_or("");
  // Only "0" or "1" exactly is accepted; anything else, a missing value included, is a parameter
  // error.
  if (autoComment != "0" && autoComment != "1") return FailureReply("参数错误");
  const sandbox::TShopConfig config{query.Value("titlekeyword").value_or(""), autoComment == "1",
                                    query.Value("commenttext").value_or(""),
                                    query.Value("param").value_or("")};
  // CheckShopConfig's tips, when it gives any, become the failure, and nothing is stored.
  if (const std::optional<std::string> refusal = CheckShopConfig(config)) return FailureReply(*refusal);
  if (!shopConfigs_->Put(call.account->userName, config)) return FailureReply("保存失败，请稍后再试！");
  return TXmlReply().Success("保存成功");
}

std::string TPlatformService::ProductTypes(const TPlatformCall& call) const {
  // The "do=all" check comes before the availability check, so a wrong request is refused as bad
  // even without a product service.
  if (call.query->Value("do").value_or("") != "all") return FailureReply(kTipsShopBadRequest);
  if (!products_) return FailureReply(kTipsNotYetAvailable);
  return products_->TypesReply();
}

std::string TPlatformService::ProductAllData(const TPlatformCall& call) const {
  if (!products_) return FailureReply(kTipsNotYetAvailable);
  // The product service also gets the local port this request was served on.
  return products_->ProductsReply(call.query->Value("param").value_or(""), call.request.local_port);
}

std::string TPlatformService::DistributionAdd(const TPlatformCall& call) const {
  if (!products_) return FailureReply(kTipsNotYetAvailable);
  const std::string time =
      QDateTime::fromSecsSinceEpoch(call.now).toString(u"yyyy-MM-dd HH:mm:ss").toStdString();
  // The product id goes as given, and an empty one when missing; the time is the request's now as
  // local-time text.
  return products_->DistributionReply(call.account->userName, call.query->Value("productid").value_or(""),
                                      time);
}

std::string TPlatformService::ProductEdit(const TPlatformCall& call) const {
  if (!products_) return FailureReply(kTipsNotYetAvailable);
  // Only accounts whose supplier value is non-zero may supply products.
  if (call.account->supplier == 0) return FailureReply("您没有供货权限！");
  TSupplyRequest request;
  request.userName = call.account->userName;
  // Every shop bound to the account goes along, whatever its hosting state.
  for (const TBoundShop& shop : store_.BoundShops(call.account->rowId))
    request.boundNicks.push_back(shop.nick);
  request.forbidCategories = store_.Setting(kConfigForbidCategory);
  // The lookup captures call by reference, so it may be used only while SupplyReply runs.
  request.value = [&call](std::string_view name) { return call.query->Value(name); };
  return products_->SupplyReply(request);
}

namespace {

// A code call's reply. The payment-signed send has had its account checked by the envelope;
// the other two are signed without a secret: the account is the one named, and the code sent
// to its phone is the proof.
template <typename Act>
std::string SmsReply(const TSandboxStore& store, TSmsOutbox* sms, const TPlatformCall& call, Act act) {
  // Without an SMS outbox no code call can be served.
  if (!sms) return FailureReply(kTipsNotYetAvailable);
  std::optional<TAccount> named;
  // Only when the envelope resolved no account is the account looked up by the query's "username".
  if (!call.account) named = store.FindAccount(call.query->Value("username").value_or(""));
  const TAccount* account = call.account ? call.account : named ? &*named : nullptr;
  if (!account) return FailureReply(kTipsUnknownAccount);
  // Missing parameters reach the outbox as empty strings.
  const auto value = [&call](const char* name) { return call.query->Value(name).value_or(""); };
  const TSmsOutcome outcome = act(*sms, *account, value);
  if (!outcome.ok) return FailureReply(outcome.tips);
  TXmlReply reply;
  // The "cert" field is added only when the outbox returned one.
  if (!outcome.cert.empty()) reply.Add("cert", outcome.cert);
  return reply.Success(outcome.tips);
}

}  // namespace

std::string TPlatformService::SendCodeFirst(const TPlatformCall& call) const {
  return SmsReply(store_, sms_, call, [&call](TSmsOutbox& sms, const TAccount& account, auto value) {
    // The envelope has checked the payment signature here, so the new phone is accepted only from
    // an account that knows its payment password.
    return sms.SendToNewPhone(account, value("phone"), value("channel"), value("orderid"), call.now);
  });
}

std::string TPlatformService::SendCode(const TPlatformCall& call) const {
  // Channel "1" is the one exception to the card-check gate.
  if (auto refusal = CardCheckRefusesCode(call, call.query->Value("channel").value_or("") == "1"))
    return *refusal;
  return SmsReply(store_, sms_, call, [&call](TSmsOutbox& sms, const TAccount& account, auto value) {
    return sms.SendToBoundPhone(account, value("channel"), value("orderid"), call.now);
  });
}

std::string TPlatformService::CheckCode(const TPlatformCall& call) const {
  // Only a check for "unbindsafecard" passes the card-check gate.
  if (auto refusal = CardCheckRefusesCode(call, call.query->Value("do").value_or("") == "unbindsafecard"))
    return *refusal;
  return SmsReply(store_, sms_, call, [&call](TSmsOutbox& sms, const TAccount& account, auto value) {
    return sms.Check(account, value("do"), value("code"), value("param"), call.now);
  });
}

// The profile is completed once; the name and the identity number must follow the rules the
// client checks, the payment password comes as its digest.
std::string TPlatformService::RegEdit(const TPlatformCall& call) const {
  const TSignedQuery& query = *call.query;
  const auto value = [&query](const char* name) { return query.Value(name).value_or(""); };
  // A completed profile is refused before any field is looked at.
  if (call.account->profileComplete) return FailureReply(kTipsProfileComplete);
  if (value("do") != "edit1") return FailureReply(kTipsShopBadRequest);
  TSandboxStore::TProfile profile;
  profile.payPassDigest = value("payment");
  profile.realName = value("realname");
  profile.idCard = value("idcard");
  profile.city = value("city");
  profile.qq = value("qq");
  profile.wangwang = value("wangwang");
  // atoi makes a missing or non-numeric sex 0.
  profile.sex = std::atoi(value("sex").c_str());
  const auto text = [](const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  };
  if (!IsLegalName(text(profile.realName))) return FailureReply("真实姓名不正确！");
  if (!IsIdCardNumber(text(profile.idCard))) return FailureReply("身份证号码不正确！");
  // Only the byte length is checked here: at least 5.
  if (profile.qq.size() < 5) return FailureReply("联系QQ不正确！");
  // The digest must be exactly 32 lowercase hex characters, so an uppercase digest is refused
  // here, unlike in ChangePassword.
  const bool digest = profile.payPassDigest.size() == 32 &&
                      profile.payPassDigest.find_first_not_of("0123456789abcdef") == std::string::npos;
  if (!digest) return FailureReply("交易密码格式不正确！");
  // A refusal from the store answers as an already completed profile.
  if (!store_.CompleteProfile(call.account->rowId, profile)) return FailureReply(kTipsProfileComplete);
  return TXmlReply().Success("资料提交成功！");
}

std::string TPlatformService::PasswordEdit(const TPlatformCall& call) const {
  return ChangePassword(call, TPasswordKind::Login);
}

std::string TPlatformService::PaymentEdit(const TPlatformCall& call) const {
  return ChangePassword(call, TPasswordKind::Payment);
}

// The signature has proved the old password; "new" is the new one's digest and "new2" its
// transform, which must decode to a password of the kind's length with that very digest.
std::string TPlatformService::ChangePassword(const TPlatformCall& call, TPasswordKind kind) const {
  const bool payment = kind == TPasswordKind::Payment;
  const TPlatformKeys keys = store_.Keys();
  std::string digest = call.query->Value("new").value_or("");
  // The digest is lower-cased, so uppercase hex is accepted and stored as lowercase.
  for (char& c : digest) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  std::optional<QByteArray> password =
      DecodePasswordTransform(call.query->Value("new2").value_or(""), keys.transformKey);
  if (!password) return FailureReply("密码格式不正确！");
  const std::string_view plain(password->constData(), static_cast<size_t>(password->size()));
  // Payment passwords need 8 to 16 bytes and login passwords 6 to 16: a 7-byte password is refused
  // as a payment password but accepted for login.
  const size_t shortest = payment ? 8 : 6;
  const bool lengthOk = plain.size() >= shortest && plain.size() <= 16;
  const bool digestOk =
      !digest.empty() && SaltedDigest(plain, payment ? keys.payPasswordSalt : keys.passwordSalt) == digest;
  // The decoded plaintext is wiped before any return below.
  password->fill('\0');
  // Length is checked before the digest match, so a password of the wrong length reports its
  // length even when the digests also differ.
  if (!lengthOk)
    return FailureReply(payment ? "您输入的新交易密码长度不符合规定（8～16位），请重新输入！"
                                : "您输入的新登录密码长度不符合规定（6～16位），请重新输入！");
  if (!digestOk) return FailureReply("两次提交的密码不一致！");
  // The payment flag picks which of the two stored digests is replaced.
  if (!store_.SetPasswordDigest(call.account->rowId, payment, digest))
    return FailureReply("修改失败，请稍后再试！");
  return TXmlReply().Success("修改成功！");
}

// Getting here means Serve found the payment signature correct and cleared the wrong-password
// count, which is the whole check.
std::string TPlatformService::PaymentCheck(const TPlatformCall&) const {
  TXmlReply reply;
  return reply.Success("交易密码验证成功！");
}

std::string TPlatformService::SavingUsed(const TPlatformCall& call) const {
  if (!topUps_) return FailureReply(kTipsNotYetAvailable);
  // The order id and the step go as given, and as empty strings when missing.
  return topUps_->Redeem(*call.account, call.query->Value("orderid").value_or(""),
                         call.query->Value("step").value_or(""), call.now);
}

std::string TPlatformService::SavingTips(const TPlatformCall& call) const {
  if (!topUps_) return FailureReply(kTipsNotYetAvailable);
  // The tips are looked up for the given order at the request's now.
  return topUps_->Tips(*call.account, call.query->Value("orderid").value_or(""), call.now);
}

// Answers every call with the not-yet-available failure.
std::string TPlatformService::NotYetAvailable(const TPlatformCall&) const {
  return FailureReply(kTipsNotYetAvailable);
}

std::optional<QByteArray> DecodePasswordTransform(std::string_view password2, std::string_view transformKey) {
  // The transform must be an 'H' followed by at least one character; "H" alone or a different
  // first letter gives nullopt.
  if (password2.size() < 2 || password2.front() != 'H') return std::nullopt;
  QByteArray packed;
  try {
    // The text after 'H' is DES-decrypted as hex with the transform key, and a lumora::Exception
    // from that counts as an undecodable transform.
    packed = DesDecryptHex(Bytes(password2.substr(1)), Bytes(transformKey));
  } catch (const lumora::Exception&) {
    return std::nullopt;
  }
  QByteArray password = Unpack6(packed);
  // The packed bytes are wiped once unpacked, and an empty unpacked password counts as a failure.
  packed.fill('\0');
  if (password.isEmpty()) return std::nullopt;
  return password;
}

bool PasswordTransformMatches(std::string_view password2, std::string_view transformKey,
                              std::string_view salt, std::string_view digest) {
  // A transform that does not decode never matches.
  std::optional<QByteArray> password = DecodePasswordTransform(password2, transformKey);
  if (!password) return false;
  const bool matches =
      SaltedDigest(std::string_view(password->constData(), static_cast<size_t>(password->size())), salt) ==
      digest;
  // The plaintext is wiped after the comparison, whatever its result.
  password->fill('\0');
  return matches;
}

}  // namespace lumora::sandbox
