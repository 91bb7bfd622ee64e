#pragma once

// The accounts of the outside web services as the sandbox keeps them: Taobao members (nick,
// password, aliases that sign in as the same nick, user_num_id, seller flag and shop, login
// protection, second verification at the TOP container), Paipai (QQ) accounts, and the cookie
// sessions the login hosts hand out. The tables live in sandbox.db through a connection of
// their own. Every method may be called from any server thread.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/base/sqlite.h"

namespace httplib {
struct Request;
}  // namespace httplib

namespace lumora::sandbox {

// Demo accounts of a fresh database. The two bound demo shops (kTopDemoShop, kTopSecondShop)
// are Taobao sellers too, with kWebDemoPassword.
inline constexpr const char* kWebDemoPassword = "demo1234";
inline constexpr const char* kWebNewShop = "lumora_new_shop";              // seller, not bound yet
inline constexpr const char* kWebNewShopPhone = "13900139000";             // alias of kWebNewShop
inline constexpr const char* kWebBuyer = "lumora_buyer";                   // no shop
inline constexpr const char* kWebProtectedShop = "lumora_protected_shop";  // login protection
inline constexpr const char* kWebVerifyShop = "lumora_verify_shop";        // second verification
inline constexpr const char* kWebPaipaiUin = "10001234";                   // Paipai seller
inline constexpr const char* kWebPaipaiProtectedUin = "10005678";          // extra protection
inline constexpr const char* kWebPaipaiPassword = "demo1234pp";

// The cookie names of the two realms. Loopback cookies are shared by every port, as the
// services' cookies are shared by every host of their domain.
inline constexpr const char* kTaobaoCookie = "cookie2";
inline constexpr const char* kPaipaiCookie = "skey";
// The realms of IssueSession.
inline constexpr const char* kTaobaoRealm = "taobao";
inline constexpr const char* kPaipaiRealm = "paipai";

struct TTaobaoAccount {
  std::string nick;
  std::string password;
  std::vector<std::string> aliases;  // phone numbers or e-mail addresses that sign in as nick
  std::string userNumId;
  bool seller = false;           // has a shop (joined to the TOP store's shops by nick)
  bool loginProtection = false;  // the login asks for a verification on the verify host
  bool secondVerify = false;     // the TOP container asks for a second verification
};

struct TPaipaiAccount {
  std::string uin;
  std::string password;
  bool protection = false;  // the login demands the extra protection (mibao)
};

class TWebAccounts {
 public:
  // Opens dataDir/sandbox.db; the tables are made and seeded when missing, of another version,
  // or when reset is set.
  bool Open(const std::string& dataDir, bool reset, std::string* error);

  // By nick or alias, ignoring the case of ASCII letters.
  std::optional<TTaobaoAccount> FindTaobao(std::string_view nickOrAlias) const;
  std::optional<TPaipaiAccount> FindPaipai(std::string_view uin) const;
  // Every Taobao account with a shop, by nick.
  std::vector<TTaobaoAccount> Sellers() const;
  // Adds or replaces an account (tests and demo data).
  bool PutTaobao(const TTaobaoAccount& account);
  bool PutPaipai(const TPaipaiAccount& account);

  // A new cookie session of realm (kTaobaoRealm or kPaipaiRealm) for the account; returns its random
  // value. Sessions live until the sandbox's data is reset or they are dropped.
  std::string IssueSession(std::string_view realm, std::string_view account);
  // The account of a session value, or nullopt.
  std::optional<std::string> SessionAccount(std::string_view realm, std::string_view value) const;
  void DropSession(std::string_view realm, std::string_view value);
  // Whether a session of realm was issued to the account (nick or QQ number, ASCII case
  // ignored) at or after since (Unix seconds): the account signed in since then.
  bool SignedInSince(std::string_view realm, std::string_view account, int64_t since) const;
  // The account signed in by the request's cookie of realm (kTaobaoCookie for kTaobaoRealm,
  // kPaipaiCookie for kPaipaiRealm).
  std::optional<std::string> SignedInAccount(const httplib::Request& req, std::string_view realm) const;

 private:
  bool CreateAndSeed(std::string* error);
  bool PutTaobaoLocked(const TTaobaoAccount& account);
  bool PutPaipaiLocked(const TPaipaiAccount& account);

  mutable std::mutex mutex_;
  TSqliteDb db_;
};

// The value of cookie name in the request's Cookie headers, or "".
std::string RequestCookie(const httplib::Request& req, std::string_view name);
// A random token of hex digits (2 per byte).
std::string RandomHex(int bytes);

}  // namespace lumora::sandbox
