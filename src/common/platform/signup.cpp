/*
 * Checks a sign-up form locally and creates the account on the platform. CheckSignUp takes the
 * suffixes that ReservedAccountSuffixes reads. RunSignUpCall first synchronises the server clock,
 * because the platform checks the timestamp of signed requests. Only then does it call SignUp, and
 * it turns every failure into a message for the form.
 */
#include "common/platform/signup.h"

#include <exception>

#include "common/base/files.h"
#include "common/platform/envelope.h"
#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/text/tags.h"

namespace lumora {

std::optional<TSignUpRefusal> CheckSignUp(const QString& account, const QString& password,
                                          const QString& repeat, const QStringList& reservedSuffixes) {
  QString message;
  if (!CheckAccount(account, message)) return TSignUpRefusal{message, TSignUpField::Account};
  const QString lower = account.toLower();
  for (const QString& suffix : reservedSuffixes) {
    // An empty suffix is skipped, because QString::contains of an empty text is true and would
    // refuse every account. Both sides are lowered, so "aBc" in the settings refuses an account
    // holding "ABC".
    if (!suffix.isEmpty() && lower.contains(suffix.toLower()))
      return TSignUpRefusal{QStringLiteral("抱歉，注册账号禁止出现“") + suffix + QStringLiteral("”后缀！"),
                            TSignUpField::Account};
  }
  if (!CheckLoginPassword(password, message)) return TSignUpRefusal{message, TSignUpField::Password};
  if (repeat != password)
    return TSignUpRefusal{QStringLiteral("两次输入的【登录密码】不一致，请重新设置！"), TSignUpField::Repeat};
  return std::nullopt;
}

QStringList ReservedAccountSuffixes() {
  const TSettings settings = ProgramSettings();
  return {settings.ReadString(TSetting::SignUpReservedSuffix1),
          settings.ReadString(TSetting::SignUpReservedSuffix2)};
}

bool SignUp(TPlatformClient& platform, const QByteArray& account, const QByteArray& password,
            QString& message) {
  // The digest and the transform are wiped after a reply and again on the exception path before
  // rethrowing, so neither outlives the call. The call is signed with an empty secret.
  QByteArray digest = PasswordDigest(password);
  QByteArray transform = PasswordTransform(password);
  QString reply;
  try {
    reply = platform.CallPlatform(QStringLiteral("/es/reg"), QByteArray(ClientId), QByteArrayLiteral("sign"),
                                  {}, {"username", "pass", "pass2"}, {account, digest, transform});
  } catch (...) {
    WipeText(transform);
    WipeText(digest);
    throw;
  }
  WipeText(transform);
  WipeText(digest);
  message = TagText(reply, "<tips>", "</tips>");
  // Success is judged only by the status tag, and message carries the tips either way.
  return reply.contains(QLatin1String("<status>1</status>"));
}

bool RunSignUpCall(TPlatformClient& platform, const QByteArray& account, const QByteArray& password,
                   QString& message) {
  try {
    // A false result and a thrown std::exception both stop before the account call is made.
    if (!platform.SyncServerTime()) {
      message = QStringLiteral("同步时间戳失败！");
      return false;
    }
  } catch (const std::exception& e) {
    message = QStringLiteral("同步时间戳失败：") + QString::fromUtf8(e.what());
    return false;
  }
  try {
    return SignUp(platform, account, password, message);
  } catch (const std::exception& e) {
    message = QStringLiteral("注册失败：") + QString::fromUtf8(e.what());
    return false;
  }
}

bool RunSignUpCall(const QByteArray& account, const QByteArray& password, QString& message) {
  return RunSignUpCall(Platform(), account, password, message);
}

}  // namespace lumora
