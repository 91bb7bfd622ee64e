// lumora-cli signup: creates a platform account from an e-mail address and a login password
// (the password on standard input, typed twice as in the dialog: two lines).
//
//   signup --account A --password-stdin

#include "common/platform/signup.h"

#include "cli/clicommon.h"
#include "common/base/files.h"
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

}  // namespace lumora::cli
