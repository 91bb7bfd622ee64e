// lumora-cli phone: binds a mobile number to the account or removes the binding, each
// confirmed with the SMS code the platform sends; the code is read from standard input once
// the platform has sent it.
//
//   phone bind --account A --password-stdin --phone NUMBER
//       standard input: the login password, the payment password, then the code
//   phone unbind --account A --password-stdin
//       standard input: the login password, then the code

#include <exception>

#include "cli/clicommon.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/accountcalls.h"
#include "common/platform/envelope.h"
#include "common/security/mobile.h"
#include "common/security/smscode.h"
#include "common/text/codepage.h"

namespace lumora::cli {

namespace {

// The profile refresh: the user id of the request serial and the bound number.
int LoadProfile(TUserInfo& user) {
  QString message;
  int cartCount = 0;
  if (LoadUserInfo(user.UserName, user.PassDigest, message, cartCount, user) && ProfileLoaded(user))
    return kDone;
  PrintLine(stderr, message.isEmpty() ? QStringLiteral("the platform did not give the profile") : message);
  return kRefused;
}

// Asks for the code on standard output and reads it from standard input.
QByteArray ReadCode(const QString& sentTo) {
  PrintLine(stdout, QStringLiteral("code sent to ") + sentTo + QStringLiteral("; type it:"));
  std::fflush(stdout);
  QByteArray code = ReadPasswordLine().trimmed();
  if (code.size() < 6) {
    WipeText(code);
    throw TUsageError{QStringLiteral("您输入的短信验证码小于6位，请重新输入！")};
  }
  return code;
}

// The check of the code and its change. A check without an answer may have made the change.
int Check(const TUserInfo& user, const char* action, QByteArray& code, const QByteArray& param,
          const QString& done) {
  QString message;
  bool ok = false;
  try {
    ok = CheckCode(user.UserName, action, code, param, message);
  } catch (const std::exception& e) {
    WipeText(code);
    return Fail(kNetwork, QStringLiteral("the result is unknown (") + ExceptionMessage(e) +
                              QStringLiteral("); look at whoami's Mobile before trying again"));
  }
  WipeText(code);
  if (!ok)
    return Fail(kRefused, message.isEmpty() ? QStringLiteral("the platform refused the code") : message);
  PrintLine(stdout, done);
  return kDone;
}

int Bind(QStringList args) {
  const QString phone = TakeOption(args, QStringLiteral("--phone")).trimmed();
  if (phone.isEmpty()) throw TUsageError{QStringLiteral("phone bind needs --phone NUMBER")};
  if (!IsValidMobile(phone)) throw TUsageError{QStringLiteral("您输入的手机号码不正确，请重新输入！")};
  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("phone bind"), args, user); code != kDone) return code;
  if (const int code = LoadProfile(user); code != kDone) return code;
  if (HasBoundMobile(user.Mobile))
    return Fail(kRefused, QStringLiteral("a phone is bound already (") + SysToWide(user.Mobile) +
                              QStringLiteral("): unbind it first"));

  QByteArray payPassword = ReadStdinPassword();
  QString message;
  if (!CheckPayPassword(payPassword, QStringLiteral("交易密码"), message)) {
    WipeText(payPassword);
    throw TUsageError{message};
  }
  QByteArray digest = PayPasswordDigest(payPassword);
  WipeText(payPassword);
  bool sent = false;
  try {
    sent =
        SendCodeToNewPhone(user.UserName, WideToSys(phone), 1, RequestSerial(user.UserId), digest, message);
  } catch (...) {
    WipeText(digest);
    throw;
  }
  WipeText(digest);
  if (!sent) return Fail(kRefused, message.isEmpty() ? QStringLiteral("the platform sent no code") : message);

  QByteArray code = ReadCode(phone);
  return Check(user, code_action::BindPhone, code, WideToSys(phone),
               QStringLiteral("phone bound: ") + SysToWide(MaskMobile(WideToSys(phone))));
}

int Unbind(const QStringList& args) {
  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("phone unbind"), args, user); code != kDone) return code;
  if (const int code = LoadProfile(user); code != kDone) return code;
  if (!HasBoundMobile(user.Mobile)) return Fail(kRefused, QStringLiteral("no phone is bound"));
  QString message;
  if (!SendCode(user.UserName, 1, RequestSerial(user.UserId), message))
    return Fail(kRefused, message.isEmpty() ? QStringLiteral("the platform sent no code") : message);
  QByteArray code = ReadCode(SysToWide(user.Mobile));
  return Check(user, code_action::UnbindPhone, code, QByteArray(), QStringLiteral("phone unbound"));
}

}  // namespace

int RunPhone(const QStringList& arguments) {
  QStringList args = arguments;
  const QString action = args.isEmpty() ? QString() : args.takeFirst();
  if (action == QLatin1String("bind")) return Bind(args);
  if (action == QLatin1String("unbind")) return Unbind(args);
  throw TUsageError{QStringLiteral("phone needs bind or unbind")};
}

}  // namespace lumora::cli
