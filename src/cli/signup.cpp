// lumora-cli signup and password reset, the two account commands for nobody signed in.
//
//   signup --account A --password-stdin
//       creates a platform account; standard input: the login password twice (two lines)
//   password reset --account A
//       sets a new login password with a code sent to the account's bound phone; standard
//       input: the new password twice, then, once the code was sent, the code

#include "common/platform/signup.h"

#include <exception>

#include "cli/clicommon.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/envelope.h"
#include "common/platform/platformclient.h"
#include "common/security/smscode.h"
#include "common/text/codepage.h"

namespace lumora::cli {

int RunSignUp(const QStringList& arguments) {
  QStringList args = arguments;
  const QString account = TakeOption(args, QStringLiteral("--account")).trimmed();
  if (!TakeFlag(args, "--password-stdin") || account.isEmpty() || !args.isEmpty())
    throw TUsageError{QStringLiteral("signup needs --account ACCOUNT --password-stdin")};
  QByteArray password = ReadPasswordLine().trimmed();
  QByteArray repeat = ReadPasswordLine().trimmed();
  const std::optional<TSignUpRefusal> refusal =
      CheckSignUp(account, SysToWide(password), SysToWide(repeat), ReservedAccountSuffixes());
  WipeText(repeat);
  if (refusal) {
    WipeText(password);
    return Fail(kUsage, refusal->message);
  }
  QString message;
  const bool ok = RunSignUpCall(account.toUtf8(), password, message);
  WipeText(password);
  if (!ok) {
    // The worker's messages name a clock or network failure; anything else is the platform's.
    const bool network = message.startsWith(QStringLiteral("同步时间戳失败")) ||
                         message.startsWith(QStringLiteral("注册失败："));
    return Fail(network ? kNetwork : kRefused, message);
  }
  PrintLine(stdout, QStringLiteral("账号“") + account + QStringLiteral("”注册成功！"));
  return kDone;
}

int RunPassword(const QStringList& arguments) {
  QStringList args = arguments;
  const QString account = TakeOption(args, QStringLiteral("--account")).trimmed();
  if (args.value(0) != QLatin1String("reset") || args.size() != 1 || account.isEmpty())
    throw TUsageError{QStringLiteral("password reset needs --account ACCOUNT")};
  QByteArray password = ReadPasswordLine().trimmed();
  QByteArray repeat = ReadPasswordLine().trimmed();
  QString message;
  const bool same = password == repeat;
  WipeText(repeat);
  if (!CheckLoginPassword(password, QStringLiteral("登录密码"), message) || !same) {
    WipeText(password);
    return Fail(kUsage, message.isEmpty() ? QStringLiteral("两次输入的密码不一致,请重新输入！") : message);
  }
  QByteArray digest = PasswordDigest(password);
  WipeText(password);
  const QByteArray user = account.toUtf8();
  try {
    Platform().SyncServerTime();
    // Nobody is signed in: the serial carries no user id.
    if (!SendCode(user, 1, RequestSerial(QByteArray()), message)) {
      WipeText(digest);
      return Fail(kRefused, message);
    }
  } catch (const std::exception& e) {
    WipeText(digest);
    return Fail(kNetwork, ExceptionMessage(e));
  }
  PrintLine(stdout, QStringLiteral("code sent to the phone of ") + account + QStringLiteral("; type it:"));
  std::fflush(stdout);
  QByteArray code = ReadPasswordLine().trimmed();
  if (code.size() < 6) {
    WipeText(code);
    WipeText(digest);
    return Fail(kUsage, QStringLiteral("请输入正确的短信验证码！"));
  }
  bool ok = false;
  try {
    ok = CheckCode(user, code_action::FindPass, code, digest, message);
  } catch (const std::exception& e) {
    WipeText(code);
    WipeText(digest);
    // The check may have reached the platform and set the password.
    return Fail(kNetwork, QStringLiteral("the result is unknown (") + ExceptionMessage(e) +
                              QStringLiteral("): try the new password first"));
  }
  WipeText(code);
  WipeText(digest);
  if (!ok) return Fail(kRefused, message);
  PrintLine(stdout, message);
  return kDone;
}

}  // namespace lumora::cli
