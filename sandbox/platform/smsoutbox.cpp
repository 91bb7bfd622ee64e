/*
 * Stores SMS verification codes per account in SQLite and refuses sends that break the channel,
 * order-id, spacing or daily rules. On Check it applies the requested account change only when the
 * account's newest code is right, fresh and was sent for that change. mutex_ guards the connection
 * and the set of refused channels, and NewestLocked expects that lock to be held. Check writes the
 * accounts, safe_cards and card_checks tables through the same connection, in one transaction with
 * spending the code. Loopback-only admin routes read codes and certificates, refuse channels and
 * age codes.
 */
#include "sandbox/platform/smsoutbox.h"

#include <httplib.h>

#include <QString>
#include <algorithm>
#include <random>

#include "sandbox/base/adminreply.h"
#include "sandbox/platform/platformservice.h"

namespace lumora::sandbox {

namespace {

constexpr int kOutboxSchemaVersion = 2;

constexpr const char* kOutboxSchema = R"sql(
DROP TABLE IF EXISTS sms_meta;
DROP TABLE IF EXISTS sms_outbox;
DROP TABLE IF EXISTS certificates;
CREATE TABLE sms_meta (version INTEGER NOT NULL);
CREATE TABLE sms_outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account TEXT NOT NULL COLLATE NOCASE,
  phone TEXT NOT NULL,
  channel INTEGER NOT NULL,
  code TEXT NOT NULL,
  purpose TEXT NOT NULL,
  created INTEGER NOT NULL,
  wrong_tries INTEGER NOT NULL DEFAULT 0,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX sms_outbox_by_account ON sms_outbox (account, id);
CREATE TABLE certificates (
  account TEXT PRIMARY KEY COLLATE NOCASE,
  cert TEXT NOT NULL,
  issued INTEGER NOT NULL
);
)sql";

// Ends in a space so that a WHERE clause can be appended directly.
constexpr const char* kSelectCode =
    "SELECT id, phone, channel, code, purpose, created, wrong_tries, used FROM sms_outbox ";

// Only NewPhone is stored as "new_phone"; NewestLocked reads any other text back as BoundPhone.
const char* PurposeName(TCodePurpose purpose) {
  return purpose == TCodePurpose::NewPhone ? "new_phone" : "bound_phone";
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Random characters of the alphabet.
std::string RandomText(std::string_view alphabet, int length) {
  // Each thread has its own generator, seeded once, so concurrent sends share no random state. The
  // alphabet must not be empty, since pick's upper bound is its size minus one.
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string text;
  for (int i = 0; i < length; ++i) text += alphabet[pick(random)];
  return text;
}

std::string NewCode() { return RandomText("0123456789", 6); }

std::string NewCertificate() {
  return RandomText("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 40);
}

TSmsOutcome Refused(const char* tips) { return {false, tips, {}}; }

bool FromLoopback(const httplib::Request& req) { return req.remote_addr.starts_with("127."); }

}  // namespace

// Accepts 17 digits, then a 'v', then the account's userId: "12345678901234567v42" matches userId
// "42". When signedOutAllowed is set, the tail may also be empty; Send sets it for codes to the
// bound phone.
bool IsOrderIdOf(const std::string& orderId, const TAccount& account, bool signedOutAllowed) {
  if (orderId.size() < 18 || !AllDigits(orderId.substr(0, 17)) || orderId[17] != 'v') return false;
  const std::string userId = orderId.substr(18);
  return userId == account.userId || (signedOutAllowed && userId.empty());
}

std::string MaskedMobile(const std::string& mobile) {
  if (mobile.size() != 11) return mobile;
  // Keeps the first five and last two digits, so "13812345678" becomes "13812****78". Other
  // lengths come back unmasked.
  return mobile.substr(0, 5) + "****" + mobile.substr(9);
}

bool TSmsOutbox::Open(const std::string& dataDir, bool reset, std::string* error) {
  std::lock_guard lock(mutex_);
  int version = 0;
  if (!OpenSandboxDb(db_, dataDir, "SELECT version FROM sms_meta", &version, error)) return false;
  // Version 2 is current. A reset or any other version drops the codes and certificates tables and
  // rebuilds them, with the version row, in one transaction.
  if (!reset && version == kOutboxSchemaVersion) return true;
  TSqliteTransaction transaction(db_, error);
  if (!transaction.IsOpen() || !db_.Exec(kOutboxSchema, error)) return false;
  if (!TSqliteStatement(db_, "INSERT INTO sms_meta (version) VALUES (?1)")
           .Bind(1, kOutboxSchemaVersion)
           .Run()) {
    if (error) *error = "cannot write the outbox's schema version: " + db_.LastError();
    return false;
  }
  return transaction.Commit(error);
}

std::optional<TSmsCode> TSmsOutbox::NewestLocked(const std::string& account) const {
  // Only the highest id counts, so sending a new code retires any earlier one as far as Check is
  // concerned.
  TSqliteStatement q(db_, (std::string(kSelectCode) + "WHERE account = ?1 ORDER BY id DESC LIMIT 1").c_str());
  q.Bind(1, account);
  if (!q.NextRow()) return std::nullopt;
  TSmsCode code;
  code.id = q.Int(0);
  code.phone = q.Text(1);
  code.channel = static_cast<int>(q.Int(2));
  code.code = q.Text(3);
  code.purpose =
      q.Text(4) == PurposeName(TCodePurpose::NewPhone) ? TCodePurpose::NewPhone : TCodePurpose::BoundPhone;
  code.created = q.Int(5);
  code.wrongTries = static_cast<int>(q.Int(6));
  code.used = q.Int(7) != 0;
  return code;
}

std::optional<TSmsCode> TSmsOutbox::Newest(const std::string& account) const {
  std::lock_guard lock(mutex_);
  return NewestLocked(account);
}

TSmsOutcome TSmsOutbox::SendToNewPhone(const TAccount& account, const std::string& phone,
                                       const std::string& channel, const std::string& orderId, int64_t now) {
  // A new phone must be 11 digits beginning with 1, and an account that already has a mobile
  // cannot ask for one.
  if (phone.size() != 11 || !AllDigits(phone) || phone[0] != '1') return Refused(kTipsBadPhone);
  if (!account.mobile.empty()) return Refused(kTipsAlreadyBound);
  return Send(account, phone, TCodePurpose::NewPhone, channel, orderId, now);
}

TSmsOutcome TSmsOutbox::SendToBoundPhone(const TAccount& account, const std::string& channel,
                                         const std::string& orderId, int64_t now) {
  if (account.mobile.empty()) return Refused(kTipsNoPhone);
  return Send(account, account.mobile, TCodePurpose::BoundPhone, channel, orderId, now);
}

TSmsOutcome TSmsOutbox::Send(const TAccount& account, const std::string& phone, TCodePurpose purpose,
                             const std::string& channel, const std::string& orderId, int64_t now) {
  // The channel and order id are checked before locking. After this check the channel is "1" or
  // "2", so channel[0] - '0' is 1 or 2.
  if (channel != "1" && channel != "2") return Refused(kTipsBadChannel);
  if (!IsOrderIdOf(orderId, account, purpose == TCodePurpose::BoundPhone)) return Refused(kTipsBadOrderId);
  std::lock_guard lock(mutex_);
  if (refusedChannels_.count(channel[0] - '0') != 0) return Refused(kTipsChannelRefused);
  // The spacing counts from the account's newest code, whatever its purpose or phone.
  if (const auto last = NewestLocked(account.userName); last && now - last->created < kSendSpacingSeconds)
    return Refused(kTipsSendTooSoon);
  TSqliteStatement count(db_, "SELECT COUNT(*) FROM sms_outbox WHERE account = ?1 AND created > ?2");
  // Counts the codes created strictly within the last 86400 seconds before now.
  count.Bind(1, account.userName).Bind(2, now - 86400);
  if (count.NextRow() && count.Int(0) >= kDailySends) return Refused(kTipsDailyCap);
  const bool stored =
      TSqliteStatement(db_,
                       "INSERT INTO sms_outbox (account, phone, channel, code, purpose, created) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
          .Bind(1, account.userName)
          .Bind(2, phone)
          .Bind(3, channel[0] - '0')
          .Bind(4, NewCode())
          .Bind(5, PurposeName(purpose))
          .Bind(6, now)
          .Run();
  if (!stored) return Refused("短信发送失败，请稍后再试！");
  // The code itself is not in the outcome; it can be read only from the store, as /admin/sms/last
  // does.
  return {true, kTipsCodeSent, {}};
}

namespace {

bool IsDigest(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

TSmsOutcome TSmsOutbox::Check(const TAccount& account, const std::string& action, const std::string& code,
                              const std::string& param, int64_t now) {
  const bool bind = action == "bindphone";
  const bool certificate = action == "certificate";
  const bool findPass = action == "findpass";
  const bool findPayment = action == "findpayment";
  const bool editRealName = action == "editrealname";
  const bool unbindCard = action == "unbindsafecard";
  if (!bind && !certificate && !findPass && !findPayment && !editRealName && !unbindCard &&
      action != "unbindphone")
    return Refused(kTipsNotYetAvailable);
  // An account whose safeCard is empty or "N" has no card to unbind; "N" is also what the
  // unbinding below writes.
  if (unbindCard && (account.safeCard.empty() || account.safeCard == "N")) return Refused(kTipsNoSafeCard);
  // A new password comes as its digest (32 hex digits), the new name as two or more characters;
  // anything else is refused before the code is looked at.
  if (findPass && !IsDigest(param)) return Refused("新密码格式不正确！");
  if (findPayment && !IsDigest(param)) return Refused("交易密码格式不正确！");
  if (editRealName &&
      QString::fromUtf8(param.data(), static_cast<qsizetype>(param.size())).trimmed().size() < 2)
    return Refused("您输入的真实姓名不正确，请重新输入！");
  // Every refusal above returns before the lock is taken, so a malformed request costs no wrong
  // try.
  std::lock_guard lock(mutex_);
  const std::optional<TSmsCode> sent = NewestLocked(account.userName);
  // A used code, a code older than kCodeLifeSeconds, or no code at all all get the same refusal.
  if (!sent || sent->used || now - sent->created > kCodeLifeSeconds) return Refused(kTipsCodeExpired);
  if (code != sent->code) {
    // Each miss adds one wrong try. The miss that brings the count to kMaxWrongTries also marks
    // the code used, so no later entry can match it.
    const bool voided = sent->wrongTries + 1 >= kMaxWrongTries;
    TSqliteStatement(db_, "UPDATE sms_outbox SET wrong_tries = wrong_tries + 1, used = ?1 WHERE id = ?2")
        .Bind(1, voided ? 1 : 0)
        .Bind(2, sent->id)
        .Run();
    return Refused(voided ? kTipsCodeVoid : kTipsCodeWrong);
  }
  // The code is right; it must also have been sent for this change.
  if (bind) {
    // A bind needs a code sent as NewPhone to exactly the phone in param. The account must still
    // have no mobile, and no other account row may hold that number. A refusal here leaves the
    // code unspent.
    if (sent->purpose != TCodePurpose::NewPhone || param != sent->phone) return Refused(kTipsCodeNotForThis);
    if (!account.mobile.empty()) return Refused(kTipsAlreadyBound);
    TSqliteStatement taken(db_, "SELECT COUNT(*) FROM accounts WHERE mobile = ?1 AND id <> ?2");
    taken.Bind(1, sent->phone).Bind(2, account.rowId);
    if (taken.NextRow() && taken.Int(0) > 0) return Refused(kTipsPhoneTaken);
  } else if (sent->purpose != TCodePurpose::BoundPhone || account.mobile.empty() ||
             sent->phone != account.mobile) {
    // Every other action needs a BoundPhone code that was sent to the account's current mobile.
    return Refused(kTipsCodeNotForThis);
  }
  // The code is spent and the change made in one step.
  TSqliteTransaction transaction(db_);
  // From here the code is marked used and the change is written in the same transaction. If either
  // write fails, Commit is skipped and a failure is answered.
  if (!transaction.IsOpen()) return Refused("操作失败，请稍后再试！");
  const bool spent =
      TSqliteStatement(db_, "UPDATE sms_outbox SET used = 1 WHERE id = ?1").Bind(1, sent->id).Run();
  if (certificate) {
    // The upsert keeps one certificate per account: a new one replaces the old value and its issue
    // time. The outcome carries the new value.
    const std::string cert = NewCertificate();
    const bool issued =
        TSqliteStatement(db_,
                         "INSERT INTO certificates (account, cert, issued) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT(account) DO UPDATE SET cert = excluded.cert, "
                         "issued = excluded.issued")
            .Bind(1, account.userName)
            .Bind(2, cert)
            .Bind(3, now)
            .Run();
    if (!spent || !issued || !transaction.Commit()) return Refused("操作失败，请稍后再试！");
    return {true, kTipsCertInstalled, cert};
  }
  if (unbindCard) {
    // The card goes, and with it a sign-in's pending check.
    const bool removed =
        TSqliteStatement(db_, "UPDATE accounts SET safe_card = 'N' WHERE id = ?1")
            .Bind(1, account.rowId)
            .Run() &&
        TSqliteStatement(db_, "DELETE FROM safe_cards WHERE account = ?1").Bind(1, account.userName).Run() &&
        TSqliteStatement(db_, "UPDATE card_checks SET pending = 0 WHERE account = ?1")
            .Bind(1, account.userName)
            .Run();
    if (!spent || !removed || !transaction.Commit()) return Refused("操作失败，请稍后再试！");
    return {true, kTipsSafeCardRemoved, {}};
  }
  if (findPass || findPayment || editRealName) {
    const char* update = findPass      ? "UPDATE accounts SET pass_digest = ?1 WHERE id = ?2"
                         : findPayment ? "UPDATE accounts SET pay_pass_digest = ?1 WHERE id = ?2"
                                       : "UPDATE accounts SET real_name = ?1 WHERE id = ?2";
    // param is stored as given. For the two passwords that is the digest; for the real name it is
    // the untrimmed text, even though its length was judged after trimming.
    const bool changed = TSqliteStatement(db_, update).Bind(1, param).Bind(2, account.rowId).Run();
    if (!spent || !changed || !transaction.Commit()) return Refused("操作失败，请稍后再试！");
    return {true,
            findPass      ? "登录密码重置成功，请使用新密码登录！"
            : findPayment ? kTipsPayPasswordReset
                          : kTipsRealNameChanged,
            {}};
  }
  // The only actions left here are bindphone, which stores the code's phone, and unbindphone,
  // which stores an empty mobile.
  const bool changed = TSqliteStatement(db_, "UPDATE accounts SET mobile = ?1 WHERE id = ?2")
                           .Bind(1, bind ? sent->phone : std::string())
                           .Bind(2, account.rowId)
                           .Run();
  if (!spent || !changed || !transaction.Commit()) return Refused("操作失败，请稍后再试！");
  return {true, bind ? "手机绑定成功！" : "手机解绑成功！", {}};
}

std::string TSmsOutbox::Certificate(const std::string& account) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_, "SELECT cert FROM certificates WHERE account = ?1");
  q.Bind(1, account);
  return q.NextRow() ? q.Text(0) : std::string();
}

void TSmsOutbox::RegisterAdmin(httplib::Server& server) {
  server.Get("/admin/cert", [this](const httplib::Request& req, httplib::Response& res) {
    // Each admin route answers 403 unless the remote address starts with "127.".
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    // An account with no certificate gets an empty line.
    res.set_content(Certificate(req.get_param_value("account")) + "\n", "text/plain; charset=utf-8");
  });
  server.Get("/admin/sms/last", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    const std::optional<TSmsCode> code = Newest(req.get_param_value("account"));
    if (!code) return Refuse(res, 404, "no code sent to that account");
    // Replies "PHONE CHANNEL CODE PURPOSE", for example "13812345678 1 123456 new_phone".
    res.set_content(code->phone + " " + std::to_string(code->channel) + " " + code->code + " " +
                        PurposeName(code->purpose) + "\n",
                    "text/plain; charset=utf-8");
  });
  server.Post("/admin/sms/refuse", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    const std::string channel = req.get_param_value("channel");
    const std::string on = req.get_param_value("on");
    if ((channel != "1" && channel != "2") || (on != "0" && on != "1"))
      return Refuse(res, 400, "channel=1|2 and on=0|1");
    // The set is changed under mutex_, the same lock Send reads it under. Refusing a channel that
    // is already refused, or freeing one that is not, changes nothing.
    std::lock_guard lock(mutex_);
    if (on == "1")
      refusedChannels_.insert(channel[0] - '0');
    else
      refusedChannels_.erase(channel[0] - '0');
    res.set_content("channel " + channel + (on == "1" ? " refused\n" : " sends\n"),
                    "text/plain; charset=utf-8");
  });
  server.Post("/admin/sms/age", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    const std::string account = req.get_param_value("account");
    const int seconds = ParseCount(req.get_param_value("seconds"), 30 * 86400);
    if (account.empty() || seconds < 0) return Refuse(res, 400, "account=A and seconds=S");
    std::lock_guard lock(mutex_);
    // Moving every code of the account back by seconds makes the codes count as older for the send
    // spacing, the daily cap and the code lifetime alike.
    if (!TSqliteStatement(db_, "UPDATE sms_outbox SET created = created - ?1 WHERE account = ?2")
             .Bind(1, seconds)
             .Bind(2, account)
             .Run())
      return Refuse(res, 500, "cannot age the codes");
    res.set_content("aged\n", "text/plain; charset=utf-8");
  });
}

}  // namespace lumora::sandbox
