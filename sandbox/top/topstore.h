#pragma once

// TOP's state as the sandbox keeps it: the applications (key and secret), the shops and
// their sessions with refresh tokens and expiries. The tables live in sandbox.db beside the
// platform's own, through a connection of their own. Every method may be called from any
// server thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/base/sqlite.h"

namespace lumora::sandbox {

// The application every fresh database starts with; the client config gets both.
inline constexpr const char* kTopDemoAppKey = "21436587";
inline constexpr const char* kTopDemoAppSecret = "5f2b8e1c9a7d4036b1e8c2f7a9d0e4b6";
// The application's numeric id as the container's authorisation manager lists it.
inline constexpr const char* kTopDemoAppId = "213579";

// The demo dealer's (kDemoDealer) two shops. The first one's session is valid; the second one's session
// has expired while its refresh token still lives, so the first call refreshes it.
inline constexpr const char* kTopDemoShop = "lumora_demo_shop";
inline constexpr const char* kTopDemoShopUserId = "2088001";
inline constexpr const char* kTopDemoSession = "6100a7c1e5b2demo0001";
inline constexpr const char* kTopDemoRefreshToken = "6101a7c1e5b2demo0001";
inline constexpr const char* kTopSecondShop = "lumora_demo_shop_2";
inline constexpr const char* kTopSecondShopUserId = "2088002";
inline constexpr const char* kTopSecondSession = "6100b3d9f4c8demo0002";
inline constexpr const char* kTopSecondRefreshToken = "6101b3d9f4c8demo0002";
// The demo supplier's (kDemoSupplier) shop, whose items it lists on the platform.
inline constexpr const char* kTopSupplyShop = "lumora_supply_shop";
inline constexpr const char* kTopSupplyShopUserId = "2088007";
inline constexpr const char* kTopSupplySession = "6100c5e2a9d1demo0007";
inline constexpr const char* kTopSupplyRefreshToken = "6101c5e2a9d1demo0007";

// Lifetimes the container hands out, in seconds.
inline constexpr int64_t kTopSessionLifetime = 86400;
inline constexpr int64_t kTopRefreshLifetime = 2592000;

struct TTopSession {
  std::string session;
  std::string nick;
  std::string userId;
  std::string appKey;
  std::string refreshToken;
  int64_t expires = 0;    // Unix seconds
  int64_t reExpires = 0;  // Unix seconds, of the refresh token
  std::string owner;      // the platform account the shop belongs to
  bool seller = true;     // false: a member without a shop (the seller query refuses it)
};

// The application's authorisation by a shop, as the container's authorisation manager lists it.
struct TTopAuthorization {
  std::string nick;
  std::string appKey;
  int64_t expires = 0;  // Unix seconds, the end of the authorisation's term
};

int64_t TopUnixNow();

class TTopStore {
 public:
  // Opens dataDir/sandbox.db; the TOP tables are made and seeded when missing, of another
  // version, or when reset is set.
  bool Open(const std::string& dataDir, bool reset, std::string* error);

  std::optional<std::string> AppSecret(std::string_view appKey) const;
  std::optional<TTopSession> FindSession(std::string_view session) const;
  std::optional<TTopSession> FindByRefreshToken(std::string_view refreshToken) const;

  // Replaces the session and refresh token found under oldRefreshToken with new ones.
  bool Renew(std::string_view oldRefreshToken, const TTopSession& renewed);
  // Moves the expiry of a session (or of its refresh token) to the given time.
  bool SetExpiry(std::string_view session, int64_t expires, bool refreshToken);

  // Adds a shop TOP knows (a Taobao seller) unless it is known already.
  bool EnsureShop(std::string_view nick, std::string_view userId);
  // A new session and refresh token of the shop for the application, with the container's
  // lifetimes; records the authorisation when the shop has none for the application yet.
  // nullopt when the shop is unknown.
  std::optional<TTopSession> IssueSession(std::string_view nick, std::string_view appKey);
  std::optional<TTopAuthorization> FindAuthorization(std::string_view nick, std::string_view appKey) const;
  std::vector<TTopAuthorization> Authorizations(std::string_view nick) const;
  bool SetAuthorizationExpiry(std::string_view nick, std::string_view appKey, int64_t expires);
  // Ends the authorisation and revokes every session of the shop for the application (a
  // revoked session is unknown to the gateway, and its refresh token to the container).
  bool CancelAuthorization(std::string_view nick, std::string_view appKey);
  // A session of a Taobao member without a shop, as the container hands one out when such a
  // member authorises the application: the gateway knows it (seller = false), nothing else
  // does. Kept in memory only.
  TTopSession IssueMemberSession(std::string_view nick, std::string_view userId, std::string_view appKey);

 private:
  bool CreateAndSeed(std::string* error);
  std::optional<TTopSession> FindBy(const char* column, std::string_view value) const;

  mutable std::mutex mutex_;
  TSqliteDb db_;
  std::map<std::string, TTopSession, std::less<>> memberSessions_;
};

}  // namespace lumora::sandbox
