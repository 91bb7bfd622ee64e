#include "sandbox/platform/store.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QDateTime>

#include "common/crypto/base64.h"
#include "common/crypto/md5.h"
#include "sandbox/top/topitemstore.h"
#include "sandbox/top/topstore.h"

namespace lumora::sandbox {

namespace {

// Any stored version other than this one counts as stale, so raising it makes the next Open drop
// and reseed all four tables.
constexpr int kSchemaVersion = 5;

// The drops come first so that a rebuild replaces tables of an older layout. Usernames and shop
// nicks compare without case, so "Demo" and "demo" collide on their unique indexes.
constexpr const char* kSchema = R"sql(
DROP TABLE IF EXISTS settings;
DROP TABLE IF EXISTS accounts;
DROP TABLE IF EXISTS notices;
DROP TABLE IF EXISTS shops;
CREATE TABLE settings (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE accounts (
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL UNIQUE COLLATE NOCASE,
  user_id TEXT NOT NULL UNIQUE,
  pass_digest TEXT NOT NULL,
  pay_pass_digest TEXT NOT NULL DEFAULT '',
  balance INTEGER NOT NULL DEFAULT 0,
  locked_balance INTEGER NOT NULL DEFAULT 0,
  real_name TEXT NOT NULL DEFAULT '',
  id_card TEXT NOT NULL DEFAULT '',
  city TEXT NOT NULL DEFAULT '',
  mobile TEXT NOT NULL DEFAULT '',
  qq TEXT NOT NULL DEFAULT '',
  wangwang TEXT NOT NULL DEFAULT '',
  sex INTEGER NOT NULL DEFAULT 0,
  signup_time TEXT NOT NULL DEFAULT '',
  supplier INTEGER NOT NULL DEFAULT 0,
  profile_complete INTEGER NOT NULL DEFAULT 0,
  last_login_time TEXT NOT NULL DEFAULT '',
  last_login_place TEXT NOT NULL DEFAULT '',
  last_login_ip TEXT NOT NULL DEFAULT '',
  login_count INTEGER NOT NULL DEFAULT 0,
  safe_card TEXT NOT NULL DEFAULT 'N',
  cart_count INTEGER NOT NULL DEFAULT 0,
  unread_notices INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE notices (
  id INTEGER PRIMARY KEY,
  title TEXT NOT NULL,
  content TEXT NOT NULL,
  created TEXT NOT NULL
);
CREATE TABLE shops (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  nick TEXT NOT NULL UNIQUE COLLATE NOCASE,
  state INTEGER NOT NULL DEFAULT 0,
  is_default INTEGER NOT NULL DEFAULT 0,
  session TEXT NOT NULL DEFAULT '',
  hosting_expires INTEGER NOT NULL DEFAULT 0,
  password TEXT NOT NULL DEFAULT ''
);
)sql";

struct TSettingSeed {
  const char* name;
  const char* value;
};

// The platform's keys are agreed with the client; these are the values a client config
// starts with, and any of them may be changed in the settings table.
constexpr TSettingSeed kSettingSeeds[] = {
    {kPasswordSalt, "Lm#7q2x"},
    {kPayPasswordSalt, "p9$Kv1"},
    {kTransformKey, "Hk3z!"},
    {kVerNewest, "1.09"},
    {kVerDown, ""},
    {kVerDown2, ""},
    {kVerMust, "0"},
    {kVerTips, ""},
    {kConfigTaobao, "taobao.com,tmall.com"},
    {kConfigPaipai, "paipai.com"},
    // The supplier shop's forbidden item is in this category.
    {kConfigForbidCategory, kTopForbiddenCid},
};

// One accounts row without its digests. Every seeded account gets the same login and payment
// digests, made from kDemoPassword and kDemoPayPassword with the seeded salts.
struct TAccountSeed {
  const char* userName;
  const char* userId;
  int64_t balanceFen;
  const char* realName;
  const char* idCard;
  const char* city;
  const char* mobile;
  const char* qq;
  const char* wangwang;
  int sex;
  const char* signUpTime;
  int supplier;
  bool profileComplete;
  const char* lastLoginTime;
  const char* lastLoginPlace;
  const char* lastLoginIp;
  int loginCount;
  int cartCount;
  int unreadNotices;
};

// New sign-ups continue the user ids: CreateAccount takes the highest numeric user_id plus one, so
// after these three seeds the next account gets "10004".
constexpr TAccountSeed kAccountSeeds[] = {
    {kDemoDealer, "10001", 100000, "张三", "330106********1234", "杭州", "13800000001", "10001001",
     "示例分销商", 1, "2012-03-15 10:20:30", 0, true, "2013-06-01 09:30:00", "浙江省杭州市", "115.236.10.8",
     12, 3, 2},
    {kDemoSupplier, "10002", 500000, "李四", "440104********5678", "广州", "13900000002", "10002002",
     "示例供货商", 2, "2011-11-02 14:05:00", 1, true, "2013-05-28 20:15:42", "广东省广州市", "113.108.20.9",
     40, 0, 0},
    // A fresh account: no profile yet, never signed in.
    {kDemoMobileAccount, "10003", 0, "", "", "", "13800138000", "", "", 0, "2013-06-10 08:00:00", 0, false,
     "", "", "", 0, 0, 3},
};

// The created text has the yyyy-MM-dd HH:mm:ss form that AddNotice also writes. Notices sorts by
// id, not by this field.
struct TNoticeSeed {
  const char* title;
  const char* content;
  const char* created;
};

// "{host}" in a notice is the serving host and port: the address is only known at run time.
constexpr TNoticeSeed kNoticeSeeds[] = {
    {"平台春节放假安排", "春节期间（2月9日至2月17日）客服暂停服务，订单处理顺延，请各位分销商提前备货。",
     "2013-01-28 10:00:00"},
    {"客户端1.09版发布", "[url]http://{host}/html/notice.jsp?id=2[/url]", "2013-05-20 09:00:00"},
    {"关于账户安全的提醒", "请勿向任何人透露您的登录密码、交易密码和密保卡信息，平台工作人员不会索要。",
     "2013-06-05 16:30:00"},
    {"新品上架 & 限时折扣", "[url] http://{host}/html/notice.jsp?id=4 [/url]", "2013-06-12 11:00:00"},
};

// The column indexes must follow kSelectAccount exactly, from 0 (id) to 23 (unread_notices).
// Adding a column means changing both places.
TAccount ReadAccount(const TSqliteStatement& q) {
  TAccount a;
  a.rowId = q.Int(0);
  a.userName = q.Text(1);
  a.userId = q.Text(2);
  a.passDigest = q.Text(3);
  a.payPassDigest = q.Text(4);
  a.balanceFen = q.Int(5);
  a.lockedBalanceFen = q.Int(6);
  a.realName = q.Text(7);
  a.idCard = q.Text(8);
  a.city = q.Text(9);
  a.mobile = q.Text(10);
  a.qq = q.Text(11);
  a.wangwang = q.Text(12);
  a.sex = static_cast<int>(q.Int(13));
  a.signUpTime = q.Text(14);
  a.supplier = static_cast<int>(q.Int(15));
  a.profileComplete = q.Int(16) != 0;
  a.lastLoginTime = q.Text(17);
  a.lastLoginPlace = q.Text(18);
  a.lastLoginIp = q.Text(19);
  a.loginCount = static_cast<int>(q.Int(20));
  a.safeCard = q.Text(21);
  a.cartCount = static_cast<int>(q.Int(22));
  a.unreadNotices = static_cast<int>(q.Int(23));
  return a;
}

// The username comparison uses the column's NOCASE collation, so FindAccount and RecordLogin
// ignore ASCII case.
constexpr const char* kSelectAccount =
    "SELECT id, username, user_id, pass_digest, pay_pass_digest, balance, locked_balance, real_name, "
    "id_card, city, "
    "mobile, qq, wangwang, sex, signup_time, supplier, profile_complete, last_login_time, last_login_place, "
    "last_login_ip, login_count, safe_card, cart_count, unread_notices FROM accounts WHERE username = ?1";

// The trailing space lets callers append a WHERE clause straight onto this text.
constexpr const char* kSelectShop =
    "SELECT id, account_id, nick, state, is_default, session, hosting_expires, password FROM shops ";

// The column indexes follow kSelectShop's order, from 0 (id) to 7 (password).
TBoundShop ReadShop(const TSqliteStatement& q) {
  TBoundShop shop;
  shop.rowId = q.Int(0);
  shop.accountId = q.Int(1);
  shop.nick = q.Text(2);
  shop.state = static_cast<int>(q.Int(3));
  shop.isDefault = q.Int(4) != 0;
  shop.session = q.Text(5);
  shop.hostingExpires = q.Int(6);
  shop.password = q.Text(7);
  return shop;
}

// The demo dealer's shops (the first one is the default shop and hosted for another 25 days)
// and the demo supplier's shop.
struct TDemoShopSeed {
  const char* account;
  const char* nick;
  const char* session;
  const char* refreshToken;
  bool isDefault;
  int state;
  // A value of 0 seeds hosting_expires as 0. Any positive value becomes now plus that many days of
  // 86400 seconds.
  int64_t hostingDays;
};

// The order matters: rows get ascending ids, and BoundShops lists them by id, so the dealer's
// default shop comes first.
constexpr TDemoShopSeed kDemoShopSeeds[] = {
    {kDemoDealer, kTopDemoShop, kTopDemoSession, kTopDemoRefreshToken, true, 10, 25},
    {kDemoDealer, kTopSecondShop, kTopSecondSession, kTopSecondRefreshToken, false, 0, 0},
    {kDemoSupplier, kTopSupplyShop, kTopSupplySession, kTopSupplyRefreshToken, true, 10, 0},
};

// Only the standard alphabet is allowed; the URL-safe '-' and '_' are rejected.
bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard Base64 with "=" fill, nothing else.
bool IsBase64(std::string_view text) {
  // Lengths that are not a multiple of 4 are rejected, and so is the empty string.
  if (text.empty() || text.size() % 4 != 0) return false;
  // At most two trailing '=' count as fill. For "ab==" only "ab" is checked. In "a===" the third
  // '=' stays in the checked part and fails, and "====" fails the same way.
  size_t fill = 0;
  while (fill < 2 && text[text.size() - 1 - fill] == '=') ++fill;
  for (size_t i = 0; i < text.size() - fill; ++i) {
    if (!IsBase64Char(text[i])) return false;
  }
  return true;
}

}  // namespace

// The result decodes to "key=K&session=S&expires_at=N&re_expires_at=M&refresh_token=R". The values
// go in as given, and SessionOfShopSessionString reads back only the session part.
std::string BuildShopSessionString(std::string_view appKey, std::string_view session,
                                   std::string_view refreshToken, int64_t expires, int64_t reExpires) {
  std::string text = "key=";
  text += appKey;
  text += "&session=";
  text += session;
  text += "&expires_at=" + std::to_string(expires);
  text += "&re_expires_at=" + std::to_string(reExpires);
  text += "&refresh_token=";
  text += refreshToken;
  return Base64Encode(QByteArray(text.data(), static_cast<qsizetype>(text.size()))).toStdString();
}

std::string SessionOfShopSessionString(std::string_view sessionString) {
  // Anything that is not strict Base64 yields an empty session.
  if (!IsBase64(sessionString)) return {};
  const QByteArray text =
      Base64Decode(QByteArray(sessionString.data(), static_cast<qsizetype>(sessionString.size())));
  const qsizetype at = text.indexOf("session=");
  if (at < 0) return {};
  // Here 8 is the length of "session=". The value runs to the next '&', or to the end when none
  // follows; mid takes -1 as "the rest".
  const qsizetype start = at + 8;
  const qsizetype end = text.indexOf('&', start);
  return text.mid(start, end < 0 ? -1 : end - start).toStdString();
}

// The digest is the MD5 hex of the password bytes followed by the salt bytes: password "abc" with
// salt "x" hashes "abcx".
std::string SaltedDigest(std::string_view password, std::string_view salt) {
  QByteArray bytes(password.data(), static_cast<qsizetype>(password.size()));
  bytes.append(salt.data(), static_cast<qsizetype>(salt.size()));
  const QByteArray hex = Md5Hex(bytes);
  // The buffer holding the plain password is overwritten before it is released.
  bytes.fill('\0');
  return hex.toStdString();
}

bool TSandboxStore::Open(const std::string& dataDir, bool reset, std::string* error) {
  std::lock_guard lock(mutex_);
  int version = 0;
  // The lock is held across the rebuild too, so no other call sees half-seeded tables. A new
  // SQLite file reports user_version 0 and is therefore seeded.
  if (!OpenSandboxDb(db_, dataDir, "PRAGMA user_version", &version, error)) return false;
  // Shops are not seeded here; that needs the TOP store and happens in SeedDemoShops.
  if (reset || version != kSchemaVersion) return CreateAndSeed(error);
  return true;
}

// Every step runs inside one transaction, and any failure returns before Commit.
bool TSandboxStore::CreateAndSeed(std::string* error) {
  TSqliteTransaction transaction(db_, error);
  if (!transaction.IsOpen()) return false;
  // fail adds the database's last error text to the caller's message.
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + db_.LastError();
    return false;
  };
  // The schema text drops the existing tables, so every existing account, notice and bound shop is
  // lost.
  if (!db_.Exec(kSchema, error)) return false;
  for (const auto& s : kSettingSeeds) {
    if (!TSqliteStatement(db_, "INSERT INTO settings (name, value) VALUES (?1, ?2)")
             .Bind(1, s.name)
             .Bind(2, s.value)
             .Run())
      return fail("cannot seed the settings");
  }
  // The salts come from the table rather than from kSettingSeeds. If a row could not be read, its
  // salt stays empty.
  std::string passwordSalt, payPasswordSalt;
  {
    TSqliteStatement q(db_, "SELECT value FROM settings WHERE name = ?1");
    q.Bind(1, kPasswordSalt);
    if (q.NextRow()) passwordSalt = q.Text(0);
  }
  {
    TSqliteStatement q(db_, "SELECT value FROM settings WHERE name = ?1");
    q.Bind(1, kPayPasswordSalt);
    if (q.NextRow()) payPasswordSalt = q.Text(0);
  }
  const std::string passDigest = SaltedDigest(kDemoPassword, passwordSalt);
  const std::string payPassDigest = SaltedDigest(kDemoPayPassword, payPasswordSalt);
  for (const auto& a : kAccountSeeds) {
    TSqliteStatement q(
        db_,
        "INSERT INTO accounts (username, user_id, pass_digest, pay_pass_digest, balance, real_name, "
        "id_card, city, mobile, qq, wangwang, sex, signup_time, supplier, profile_complete, "
        "last_login_time, last_login_place, last_login_ip, login_count, safe_card, cart_count, "
        "unread_notices) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
        "?17, ?18, ?19, 'N', ?20, ?21)");
    q.Bind(1, a.userName).Bind(2, a.userId).Bind(3, passDigest).Bind(4, payPassDigest).Bind(5, a.balanceFen);
    q.Bind(6, a.realName)
        .Bind(7, a.idCard)
        .Bind(8, a.city)
        .Bind(9, a.mobile)
        .Bind(10, a.qq)
        .Bind(11, a.wangwang);
    q.Bind(12, a.sex).Bind(13, a.signUpTime).Bind(14, a.supplier).Bind(15, a.profileComplete ? 1 : 0);
    q.Bind(16, a.lastLoginTime).Bind(17, a.lastLoginPlace).Bind(18, a.lastLoginIp).Bind(19, a.loginCount);
    q.Bind(20, a.cartCount).Bind(21, a.unreadNotices);
    if (!q.Run()) return fail(std::string("cannot seed the account ") + a.userName);
  }
  for (const auto& n : kNoticeSeeds) {
    if (!TSqliteStatement(db_, "INSERT INTO notices (title, content, created) VALUES (?1, ?2, ?3)")
             .Bind(1, n.title)
             .Bind(2, n.content)
             .Bind(3, n.created)
             .Run())
      return fail("cannot seed the notices");
  }
  // The version is written in the same transaction, just before Commit.
  const std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
  if (!db_.Exec(setVersion.c_str(), error) || !transaction.Commit(error)) return false;
  // This is set only after a successful commit. SeedDemoShops does nothing unless it is true, so
  // the demo shops are inserted once per rebuild, not on every start.
  demoShopsDue_ = true;
  return true;
}

// After any error the flag stays set, so a later call tries again.
bool TSandboxStore::SeedDemoShops(const TTopStore& top, std::string* error) {
  std::lock_guard lock(mutex_);
  if (!demoShopsDue_) return true;
  const int64_t now = TopUnixNow();
  for (const TDemoShopSeed& seed : kDemoShopSeeds) {
    int64_t accountId = 0;
    {
      TSqliteStatement q(db_, "SELECT id FROM accounts WHERE username = ?1");
      q.Bind(1, seed.account);
      if (q.NextRow()) accountId = q.Int(0);
    }
    // An id of 0 means the lookup found no row for the seed's account.
    if (accountId == 0) {
      if (error) *error = std::string("the demo account ") + seed.account + " is missing";
      return false;
    }
    // The TOP tables may be older than these (a platform schema change alone): a session TOP
    // has renewed since is no longer found, and the shop then carries the seed's session
    // without expiries, as a shop whose session has gone stale.
    const std::optional<TTopSession> session = top.FindSession(seed.session);
    // A session found in the TOP store brings its own app key, refresh token and expiries.
    // Otherwise the string uses kTopDemoAppKey with both expiries at 0.
    const std::string sessionString =
        session ? BuildShopSessionString(session->appKey, session->session, session->refreshToken,
                                         session->expires, session->reExpires)
                : BuildShopSessionString(kTopDemoAppKey, seed.session, seed.refreshToken, 0, 0);
    if (!TSqliteStatement(db_,
                          "INSERT INTO shops (account_id, nick, state, is_default, session, hosting_expires) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
             .Bind(1, accountId)
             .Bind(2, seed.nick)
             .Bind(3, seed.state)
             .Bind(4, seed.isDefault ? 1 : 0)
             .Bind(5, sessionString)
             .Bind(6, seed.hostingDays > 0 ? now + seed.hostingDays * 86400 : int64_t{0})
             .Run()) {
      if (error) *error = std::string("cannot seed the shop ") + seed.nick + ": " + db_.LastError();
      return false;
    }
  }
  demoShopsDue_ = false;
  return true;
}

// Shops are ordered by id, so the earliest bound or seeded shop comes first.
std::vector<TBoundShop> TSandboxStore::BoundShops(int64_t accountId) const {
  std::lock_guard lock(mutex_);
  std::vector<TBoundShop> shops;
  TSqliteStatement q(db_, (std::string(kSelectShop) + "WHERE account_id = ?1 ORDER BY id").c_str());
  q.Bind(1, accountId);
  while (q.NextRow()) shops.push_back(ReadShop(q));
  return shops;
}

// The nick matches through the column's NOCASE collation.
std::optional<TBoundShop> TSandboxStore::FindBoundShop(std::string_view nick) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_, (std::string(kSelectShop) + "WHERE nick = ?1").c_str());
  q.Bind(1, nick);
  if (!q.NextRow()) return std::nullopt;
  return ReadShop(q);
}

// The three statements run under the mutex but not in a transaction. A new shop takes the column
// defaults: state 0, not default, hosting_expires 0. An insert that fails returns Failed.
TBindOutcome TSandboxStore::BindShop(int64_t accountId, std::string_view nick, std::string_view password,
                                     std::string_view session) {
  std::lock_guard lock(mutex_);
  {
    TSqliteStatement q(db_, "SELECT account_id FROM shops WHERE nick = ?1");
    q.Bind(1, nick);
    // A nick that is already taken, in any case, decides the outcome before the limit is checked:
    // AlreadyBound for the same account, BoundElsewhere otherwise.
    if (q.NextRow()) return q.Int(0) == accountId ? TBindOutcome::AlreadyBound : TBindOutcome::BoundElsewhere;
  }
  {
    TSqliteStatement q(db_, "SELECT COUNT(*) FROM shops WHERE account_id = ?1");
    q.Bind(1, accountId);
    // An account already at kMaxBoundShops shops or more is refused.
    if (q.NextRow() && q.Int(0) >= kMaxBoundShops) return TBindOutcome::LimitReached;
  }
  const bool ok =
      TSqliteStatement(db_, "INSERT INTO shops (account_id, nick, session, password) VALUES (?1, ?2, ?3, ?4)")
          .Bind(1, accountId)
          .Bind(2, nick)
          .Bind(3, session)
          .Bind(4, password)
          .Run();
  return ok ? TBindOutcome::Bound : TBindOutcome::Failed;
}

// An empty session or password keeps the stored value. The update runs even when both are empty,
// so it also confirms that the account owns the nick.
bool TSandboxStore::EditShop(int64_t accountId, std::string_view nick, std::string_view password,
                             std::string_view session, bool makeDefault) {
  std::lock_guard lock(mutex_);
  TSqliteTransaction transaction(db_);
  if (!transaction.IsOpen()) return false;
  TSqliteStatement update(db_,
                          "UPDATE shops SET session = CASE WHEN ?1 = '' THEN session ELSE ?1 END, "
                          "password = CASE WHEN ?2 = '' THEN password ELSE ?2 END "
                          "WHERE account_id = ?3 AND nick = ?4");
  update.Bind(1, session).Bind(2, password).Bind(3, accountId).Bind(4, nick);
  // SQLite counts matched rows even when the values do not change. A count other than 1 means the
  // nick is not this account's, and the default mark is left alone.
  if (!update.Run() || sqlite3_changes(db_.Handle()) != 1) return false;
  if (makeDefault) {
    // One default shop per account: the mark moves.
    TSqliteStatement mark(db_, "UPDATE shops SET is_default = (nick = ?1) WHERE account_id = ?2");
    mark.Bind(1, nick).Bind(2, accountId);
    if (!mark.Run()) return false;
  }
  return transaction.Commit();
}

// State and hosting_expires are always overwritten, while session and password follow the
// empty-keeps rule of EditShop. The change count of 1 requires the shop to belong to the account.
bool TSandboxStore::SetShopHosting(int64_t accountId, std::string_view nick, int state,
                                   int64_t hostingExpires, std::string_view password,
                                   std::string_view session) {
  std::lock_guard lock(mutex_);
  TSqliteStatement update(db_,
                          "UPDATE shops SET state = ?1, hosting_expires = ?2, "
                          "session = CASE WHEN ?3 = '' THEN session ELSE ?3 END, "
                          "password = CASE WHEN ?4 = '' THEN password ELSE ?4 END "
                          "WHERE account_id = ?5 AND nick = ?6");
  update.Bind(1, state)
      .Bind(2, hostingExpires)
      .Bind(3, session)
      .Bind(4, password)
      .Bind(5, accountId)
      .Bind(6, nick);
  return update.Run() && sqlite3_changes(db_.Handle()) == 1;
}

// A missing name returns the same empty string as an empty stored value.
std::string TSandboxStore::Setting(std::string_view name) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_, "SELECT value FROM settings WHERE name = ?1");
  q.Bind(1, name);
  return q.NextRow() ? q.Text(0) : std::string();
}

// This is an upsert: a new name is inserted and an existing one has its value replaced.
bool TSandboxStore::SetSetting(std::string_view name, std::string_view value) {
  std::lock_guard lock(mutex_);
  return TSqliteStatement(db_,
                          "INSERT INTO settings (name, value) VALUES (?1, ?2) "
                          "ON CONFLICT(name) DO UPDATE SET value = excluded.value")
      .Bind(1, name)
      .Bind(2, value)
      .Run();
}

TPlatformKeys TSandboxStore::Keys() const {
  // Each Setting call takes the lock on its own. The order is the login salt, the payment salt,
  // then the transform key.
  return {Setting(kPasswordSalt), Setting(kPayPasswordSalt), Setting(kTransformKey)};
}

std::optional<TAccount> TSandboxStore::FindAccount(std::string_view userName) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_, kSelectAccount);
  q.Bind(1, userName);
  if (!q.NextRow()) return std::nullopt;
  return ReadAccount(q);
}

// The new user_id is one more than the highest numeric user_id, or 10001 in an empty table. OR
// IGNORE turns a taken username, in any case, into zero changes and a false return.
bool TSandboxStore::CreateAccount(std::string_view userName, std::string_view passDigest,
                                  std::string_view signUpTime) {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_,
                     "INSERT OR IGNORE INTO accounts (username, user_id, pass_digest, signup_time) "
                     "SELECT ?1, CAST(COALESCE(MAX(CAST(user_id AS INTEGER)), 10000) + 1 AS TEXT), ?2, ?3 "
                     "FROM accounts");
  q.Bind(1, userName).Bind(2, passDigest).Bind(3, signUpTime);
  return q.Run() && sqlite3_changes(db_.Handle()) == 1;
}

// The profile_complete = 0 condition lets this succeed only once per account; a second call
// changes nothing and returns false.
bool TSandboxStore::CompleteProfile(int64_t accountId, const TProfile& profile) {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_,
                     "UPDATE accounts SET pay_pass_digest = ?1, real_name = ?2, id_card = ?3, city = ?4, "
                     "qq = ?5, wangwang = ?6, sex = ?7, profile_complete = 1 "
                     "WHERE id = ?8 AND profile_complete = 0");
  q.Bind(1, profile.payPassDigest)
      .Bind(2, profile.realName)
      .Bind(3, profile.idCard)
      .Bind(4, profile.city)
      .Bind(5, profile.qq)
      .Bind(6, profile.wangwang)
      .Bind(7, profile.sex)
      .Bind(8, accountId);
  return q.Run() && sqlite3_changes(db_.Handle()) == 1;
}

bool TSandboxStore::SetPasswordDigest(int64_t accountId, bool payment, std::string_view digest) {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_, payment ? "UPDATE accounts SET pay_pass_digest = ?1 WHERE id = ?2"
                                  : "UPDATE accounts SET pass_digest = ?1 WHERE id = ?2");
  q.Bind(1, digest).Bind(2, accountId);
  return q.Run() && sqlite3_changes(db_.Handle()) == 1;
}

// The returned account carries the new login count but still holds the previous sign-in's time,
// place and ip. It is nullopt for an unknown name or a failed update.
std::optional<TAccount> TSandboxStore::RecordLogin(std::string_view userName, std::string_view time,
                                                   std::string_view place, std::string_view ip) {
  std::lock_guard lock(mutex_);
  std::optional<TAccount> before;
  {
    TSqliteStatement q(db_, kSelectAccount);
    q.Bind(1, userName);
    if (!q.NextRow()) return std::nullopt;
    before = ReadAccount(q);
  }
  before->loginCount += 1;
  TSqliteStatement update(
      db_,
      "UPDATE accounts SET last_login_time = ?1, last_login_place = ?2, last_login_ip = ?3, "
      "login_count = ?4 WHERE id = ?5");
  update.Bind(1, time).Bind(2, place).Bind(3, ip).Bind(4, before->loginCount).Bind(5, before->rowId);
  if (!update.Run()) return std::nullopt;
  return before;
}

// Notices come newest first by id. The created text is not read.
std::vector<TNoticeRow> TSandboxStore::Notices() const {
  std::lock_guard lock(mutex_);
  std::vector<TNoticeRow> rows;
  TSqliteStatement q(db_, "SELECT id, title, content FROM notices ORDER BY id DESC");
  while (q.NextRow()) rows.push_back({q.Int(0), q.Text(1), q.Text(2)});
  return rows;
}

// The created time is the local time at the call. The result is the new row id, or 0 when the
// insert fails.
int64_t TSandboxStore::AddNotice(std::string_view title, std::string_view content) {
  std::lock_guard lock(mutex_);
  const std::string created =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
  if (!TSqliteStatement(db_, "INSERT INTO notices (title, content, created) VALUES (?1, ?2, ?3)")
           .Bind(1, title)
           .Bind(2, content)
           .Bind(3, created)
           .Run())
    return 0;
  return sqlite3_last_insert_rowid(db_.Handle());
}

}  // namespace lumora::sandbox
