#pragma once

// The platform's state as the sandbox keeps it: accounts, notices, the Taobao shops bound to
// the accounts and the platform's own settings (password salts, transform key, newest client
// version), in sandbox.db under the data folder. Every method may be called from any server
// thread.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/base/sqlite.h"

namespace lumora::sandbox {

class TTopStore;

// Names of the settings table rows. The key names match the client's [keys] section.
inline constexpr const char* kPasswordSalt = "PasswordSalt";
inline constexpr const char* kPayPasswordSalt = "PayPasswordSalt";
inline constexpr const char* kTransformKey = "TransformKey";
inline constexpr const char* kVerNewest = "ver_newest";
inline constexpr const char* kVerDown = "ver_down";
inline constexpr const char* kVerDown2 = "ver_down2";
inline constexpr const char* kVerMust = "ver_must";
inline constexpr const char* kVerTips = "ver_tips";
// The client configuration: comma lists.
inline constexpr const char* kConfigTaobao = "taobao";
inline constexpr const char* kConfigPaipai = "paipai";
inline constexpr const char* kConfigForbidCategory = "forbid_category";
// The most shops one account may have hosted at once; empty: no limit. An admin switch of the
// sandbox, not part of the client configuration.
inline constexpr const char* kConfigHostingQuota = "hosting_quota";

// The demo data every fresh database starts with.
inline constexpr const char* kDemoDealer = "dealer@example.com";
inline constexpr const char* kDemoSupplier = "supplier@example.com";
inline constexpr const char* kDemoMobileAccount = "13800138000";
inline constexpr const char* kDemoPassword = "demo1234";
inline constexpr const char* kDemoPayPassword = "demo5678";

// Texts are UTF-8 except the digests (lowercase hex) and the account name, which is the
// platform's spelling of it.
struct TAccount {
  int64_t rowId = 0;
  std::string userName;
  std::string userId;
  std::string passDigest;
  std::string payPassDigest;
  int64_t balanceFen = 0;  // money in fen
  int64_t lockedBalanceFen = 0;
  std::string realName;
  std::string idCard;
  std::string city;
  std::string mobile;
  std::string qq;
  std::string wangwang;
  int sex = 0;
  std::string signUpTime;
  int supplier = 0;
  bool profileComplete = false;
  std::string lastLoginTime;
  std::string lastLoginPlace;
  std::string lastLoginIp;
  int loginCount = 0;
  std::string safeCard;
  int cartCount = 0;
  int unreadNotices = 0;
};

struct TNoticeRow {
  int64_t id = 0;
  std::string title;
  std::string content;
};

// One Taobao shop bound to a platform account. The session string and the password are kept
// as the client sent them (Base64 of the TOP credentials; the platform's password transform).
struct TBoundShop {
  int64_t rowId = 0;
  int64_t accountId = 0;
  std::string nick;  // UTF-8
  int state = 0;     // hosting: 10 (or -10) hosted, -9 stopped, 0 never started
  bool isDefault = false;
  std::string session;
  int64_t hostingExpires = 0;  // Unix seconds, 0 when none
  std::string password;
};

// How many shops one account may bind.
inline constexpr int kMaxBoundShops = 5;

enum class TBindOutcome { Bound, AlreadyBound, BoundElsewhere, LimitReached, Failed };

struct TPlatformKeys {
  std::string passwordSalt;
  std::string payPasswordSalt;
  std::string transformKey;
};

// The platform's digest of a password: lowercase hex MD5 of the password's bytes followed
// by the salt.
std::string SaltedDigest(std::string_view password, std::string_view salt);

class TSandboxStore {
 public:
  // Opens dataDir/sandbox.db; a new database, or any database when reset is set, gets the
  // schema and the demo data.
  bool Open(const std::string& dataDir, bool reset, std::string* error);

  // Empty when the setting is missing.
  std::string Setting(std::string_view name) const;
  bool SetSetting(std::string_view name, std::string_view value);
  TPlatformKeys Keys() const;

  // Account names are matched without regard to ASCII case, as the platform does for e-mail
  // addresses.
  std::optional<TAccount> FindAccount(std::string_view userName) const;
  // A new account with the next user id, no profile, no payment password and no balance.
  // False when the name is taken (without regard to case).
  bool CreateAccount(std::string_view userName, std::string_view passDigest, std::string_view signUpTime);

  // The profile a new account completes once, with its payment password digest.
  struct TProfile {
    std::string payPassDigest, realName, idCard, city, qq, wangwang;
    int sex = 0;
  };
  // False when the account's profile is complete already (checked and written in one step).
  bool CompleteProfile(int64_t accountId, const TProfile& profile);

  // Replaces the account's login password digest, or its payment password digest.
  bool SetPasswordDigest(int64_t accountId, bool payment, std::string_view digest);

  // Counts a sign-in and makes it the last one. Returns the account as it was before, with
  // the new sign-in count; nullopt when the account does not exist.
  std::optional<TAccount> RecordLogin(std::string_view userName, std::string_view time,
                                      std::string_view place, std::string_view ip);

  // The account's shops in the order they were bound.
  std::vector<TBoundShop> BoundShops(int64_t accountId) const;
  // The shop bound under that nick (ASCII letters compared without case) to any account.
  std::optional<TBoundShop> FindBoundShop(std::string_view nick) const;
  // Binds a shop to the account unless it is bound already (to this account or another one)
  // or the account has kMaxBoundShops shops; the checks and the insert are one step.
  TBindOutcome BindShop(int64_t accountId, std::string_view nick, std::string_view password,
                        std::string_view session);
  // Changes a shop of the account: the session string and the password when given (not
  // empty); makeDefault moves the account's default mark to it. False when the account has no
  // such shop.
  bool EditShop(int64_t accountId, std::string_view nick, std::string_view password, std::string_view session,
                bool makeDefault);
  // Sets the hosting state (and for a start the expiry, the session string and the password
  // when given) of a shop of the account. False when the account has no such shop.
  bool SetShopHosting(int64_t accountId, std::string_view nick, int state, int64_t hostingExpires,
                      std::string_view password, std::string_view session);

  // After a fresh schema: binds the demo dealer's two TOP demo shops, their session strings
  // built from the sessions the TOP store keeps (which lives in the same database and is
  // opened after this one). Does nothing on a database that was already there.
  bool SeedDemoShops(const TTopStore& top, std::string* error);

  // Newest first.
  std::vector<TNoticeRow> Notices() const;
  // Publishes a notice; its id, or 0 when it could not be stored.
  int64_t AddNotice(std::string_view title, std::string_view content);

 private:
  bool CreateAndSeed(std::string* error);

  mutable std::mutex mutex_;
  TSqliteDb db_;
  bool demoShopsDue_ = false;
};

// The session string of the platform's shop calls: Base64 of "key=" K "&session=" S
// "&expires_at=" E "&re_expires_at=" R "&refresh_token=" T, the expiries in Unix seconds.
std::string BuildShopSessionString(std::string_view appKey, std::string_view session,
                                   std::string_view refreshToken, int64_t expires, int64_t reExpires);
// The session inside such a string: from "session=" up to the next "&"; empty when the text
// is no Base64 or holds no session.
std::string SessionOfShopSessionString(std::string_view sessionString);

}  // namespace lumora::sandbox
