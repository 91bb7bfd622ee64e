/*
 * Handles a sign-up in a fixed order: the address's form, length and reserved suffixes, then the
 * decoded password's length and digest, then whether the account exists, and only then the
 * per-address hourly limit. A request refused at any earlier step spends no slot. The account is
 * stored with the lowered digest and the sign-up time as local-time text.
 */
#include "sandbox/platform/signup.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <cctype>

#include "common/text/validate.h"
#include "sandbox/base/xmlreply.h"
#include "sandbox/platform/envelope.h"
#include "sandbox/platform/platformservice.h"
#include "sandbox/platform/store.h"

namespace lumora::sandbox {

namespace {

constexpr size_t kMaxAccountChars = 35;
constexpr int64_t kHour = 3600;
constexpr int kDefaultSignUpLimit = 10;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

bool TSignUpService::TakeSignUpSlot(const std::string& ip, int64_t now) {
  int limit = kDefaultSignUpLimit;
  const std::string setting = store_.Setting(kConfigSignUpLimit);
  // A non-numeric setting reads as 0 and a negative one is clamped to 0; either way every sign-up
  // is then refused.
  if (!setting.empty()) limit = std::max(0, std::atoi(setting.c_str()));
  std::lock_guard lock(mutex_);
  // Entries at or before now minus an hour are dropped first. With a limit of 10 and ten sign-ups
  // on record, an eleventh is allowed once the oldest is exactly 3600 seconds old.
  std::deque<int64_t>& times = recent_[ip];
  while (!times.empty() && times.front() <= now - kHour) times.pop_front();
  if (static_cast<int>(times.size()) >= limit) return false;
  times.push_back(now);
  return true;
}

std::string TSignUpService::SignUp(const TSignedQuery& query, const std::string& ip, int64_t now) {
  const std::string account = query.Value("username").value_or("");
  const QString text = QString::fromUtf8(account.data(), static_cast<qsizetype>(account.size()));
  if (account.empty() || !IsEmailFormat(QStringView(text)))
    return FailureReply("您输入的账号不正确，请重新输入，格式如: zhangsan@example.com！");
  // The length is counted in QString units and is checked only after the e-mail form.
  if (static_cast<size_t>(text.size()) > kMaxAccountChars) return FailureReply("账号不得超过35个字符！");
  const std::string lower = Lower(account);
  for (const char* suffix : kReservedSuffixes)
    if (lower.find(suffix) != std::string::npos)
      return FailureReply(std::string("抱歉，注册账号禁止出现“") + suffix + "”后缀！");

  const TPlatformKeys keys = store_.Keys();
  const std::string digest = Lower(query.Value("pass").value_or(""));
  std::optional<QByteArray> password =
      DecodePasswordTransform(query.Value("pass2").value_or(""), keys.transformKey);
  if (!password) return FailureReply("密码格式不正确！");
  const std::string_view plain(password->constData(), static_cast<size_t>(password->size()));
  const bool lengthOk = plain.size() >= 6 && plain.size() <= 16;
  const bool digestOk = SaltedDigest(plain, keys.passwordSalt) == digest;
  // The decoded password is zeroed once both checks have used it, before either refusal can
  // return.
  password->fill('\0');
  if (!lengthOk) return FailureReply("您输入的【登录密码】长度不符合规定（6～16位），请重新输入！");
  if (!digestOk) return FailureReply("两次提交的密码不一致！");

  if (store_.FindAccount(account)) return FailureReply("该账号已被注册，请换一个！");
  if (!TakeSignUpSlot(ip, now)) return FailureReply("注册过于频繁，请稍后再试！");
  const std::string time = QDateTime::fromSecsSinceEpoch(now).toString(u"yyyy-MM-dd HH:mm:ss").toStdString();
  if (!store_.CreateAccount(account, digest, time)) return FailureReply("该账号已被注册，请换一个！");
  return TXmlReply().Success("注册成功！");
}

}  // namespace lumora::sandbox
