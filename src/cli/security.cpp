// lumora-cli phone and cert: binds a mobile number to the account or removes the binding, and
// installs the account's digital certificate on this computer, each confirmed with the SMS
// code the platform sends; the code is read from standard input once the platform has sent it.
//
//   phone bind --account A --password-stdin --phone NUMBER
//       standard input: the login password, the payment password, then the code
//   phone unbind --account A --password-stdin
//       standard input: the login password, then the code
//   cert install --account A --password-stdin
//       standard input: the login password, then the code
//   cert remove --account A       removes it from this computer (nothing is sent)
//   cert status --account A       "installed" or "not installed"
//   safecard status --account A --password-stdin
//       "bound SERIAL" or "not bound"
//   safecard bind --account A --password-stdin --save FILE
//       standard input: the login password, then the payment password; a new card is made, its
//       picture saved to FILE as the platform sent it, and the card bound for the fee
//   safecard remove --account A --password-stdin
//       standard input: the login password, then the code

#include <QFile>
#include <exception>

#include "cli/clicommon.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/accountcalls.h"
#include "common/platform/envelope.h"
#include "common/security/certificate.h"
#include "common/security/mobile.h"
#include "common/security/safecard.h"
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

// The payment password's line of standard input, checked, as its digest (the caller wipes it).
QByteArray ReadPayPasswordDigest() {
  QByteArray payPassword = ReadStdinPassword();
  QString message;
  if (!CheckPayPassword(payPassword, QStringLiteral("交易密码"), message)) {
    WipeText(payPassword);
    throw TUsageError{message};
  }
  QByteArray digest = PayPasswordDigest(payPassword);
  WipeText(payPassword);
  return digest;
}

// The check of the code and its change. A check without an answer may have made the change.
int Check(const TUserInfo& user, const char* action, QByteArray& code, const QByteArray& param,
          const QString& done, QByteArray* cert = nullptr) {
  QString message;
  bool ok = false;
  try {
    ok = CheckCode(user.UserName, action, code, param, message, cert);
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

  QByteArray digest = ReadPayPasswordDigest();
  QString message;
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

// Signs in, loads the profile and has a code sent to the bound phone; kDone with the code read.
int CodeToBoundPhone(const QString& command, const QStringList& args, TUserInfo& user, QByteArray& code) {
  if (const int result = SignIn(command, args, user); result != kDone) return result;
  if (const int result = LoadProfile(user); result != kDone) return result;
  if (!HasBoundMobile(user.Mobile)) return Fail(kRefused, QStringLiteral("no phone is bound"));
  QString message;
  if (!SendCode(user.UserName, 1, RequestSerial(user.UserId), message))
    return Fail(kRefused, message.isEmpty() ? QStringLiteral("the platform sent no code") : message);
  code = ReadCode(SysToWide(user.Mobile));
  return kDone;
}

int Unbind(const QStringList& args) {
  TUserInfo user;
  QByteArray code;
  if (const int result = CodeToBoundPhone(QStringLiteral("phone unbind"), args, user, code); result != kDone)
    return result;
  return Check(user, code_action::UnbindPhone, code, QByteArray(), QStringLiteral("phone unbound"));
}

int InstallCert(const QStringList& args) {
  TUserInfo user;
  QByteArray code;
  if (const int result = CodeToBoundPhone(QStringLiteral("cert install"), args, user, code); result != kDone)
    return result;
  QByteArray cert;
  const int result = Check(user, code_action::Certificate, code, QByteArray(),
                           QStringLiteral("certificate installed"), &cert);
  if (result == kDone) {
    if (cert.isEmpty()) return Fail(kRefused, QStringLiteral("the platform gave no certificate"));
    SetInstalledCert(SysToWide(user.UserName), cert);
    WipeText(cert);
  }
  return result;
}

bool CardBound(const TUserInfo& user) { return HasSafeCard(user.SafeCard); }

int CardStatus(const QStringList& args) {
  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("safecard status"), args, user); code != kDone) return code;
  PrintLine(stdout, CardBound(user) ? QStringLiteral("bound ") + SysToWide(user.SafeCard)
                                    : QStringLiteral("not bound"));
  return kDone;
}

int BindCard(QStringList args) {
  const QString file = TakeOption(args, QStringLiteral("--save"));
  if (file.isEmpty())
    throw TUsageError{QStringLiteral("safecard bind needs --save FILE for the card's picture")};
  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("safecard bind"), args, user); code != kDone) return code;
  if (const int code = LoadProfile(user); code != kDone) return code;
  if (CardBound(user))
    return Fail(kRefused, QStringLiteral("a security card is bound already: remove it first"));
  QByteArray digest = ReadPayPasswordDigest();
  QString message;
  const QByteArray serial = NewCardSerial();
  QByteArray picture;
  try {
    picture = FetchCardPicture(user.UserName, user.PassDigest, serial);
  } catch (const std::exception& e) {
    WipeText(digest);
    return Fail(kRefused, ExceptionMessage(e));
  }
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(picture) != picture.size() ||
      !out.flush()) {
    WipeText(digest);
    return Fail(kRefused, QStringLiteral("图片保存失败，请更换路径后重新保存！"));
  }
  out.close();
  PrintLine(stdout, QStringLiteral("card ") + SysToWide(serial) + QStringLiteral(" saved to ") + file);
  bool ok = false;
  double balance = -1;
  try {
    ok = BindSafeCard(user.UserName, digest, serial, RequestSerial(user.UserId), message, balance);
  } catch (const std::exception& e) {
    WipeText(digest);
    return Fail(kNetwork, QStringLiteral("the result is unknown (") + ExceptionMessage(e) +
                              QStringLiteral("); look at safecard status before trying again"));
  }
  WipeText(digest);
  if (!ok) {
    if (message.isEmpty())
      return Fail(kNetwork,
                  QStringLiteral("the result is unknown; look at safecard status before trying again"));
    return Fail(kRefused, message);
  }
  PrintLine(stdout,
            QStringLiteral("security card bound: ") + SysToWide(serial) +
                (balance >= 0 ? QStringLiteral("; balance ") + QString::number(balance, 'f', 2) : QString()));
  return kDone;
}

int RemoveCard(const QStringList& args) {
  TUserInfo user;
  QByteArray code;
  if (const int result = CodeToBoundPhone(QStringLiteral("safecard remove"), args, user, code);
      result != kDone)
    return result;
  return Check(user, code_action::UnbindSafeCard, code, QByteArray(),
               QStringLiteral("security card removed"));
}

// The local commands need the account only.
QString AccountOnly(const QString& command, QStringList args) {
  const QString account = TakeOption(args, QStringLiteral("--account"));
  if (account.isEmpty()) throw TUsageError{command + QStringLiteral(" needs --account")};
  if (!args.isEmpty())
    throw TUsageError{QStringLiteral("unknown argument for ") + command + u": " + args.first()};
  return account;
}

}  // namespace

int RunPhone(const QStringList& arguments) {
  QStringList args = arguments;
  const QString action = args.isEmpty() ? QString() : args.takeFirst();
  if (action == QLatin1String("bind")) return Bind(args);
  if (action == QLatin1String("unbind")) return Unbind(args);
  throw TUsageError{QStringLiteral("phone needs bind or unbind")};
}

int RunCert(const QStringList& arguments) {
  QStringList args = arguments;
  const QString action = args.isEmpty() ? QString() : args.takeFirst();
  if (action == QLatin1String("install")) return InstallCert(args);
  if (action == QLatin1String("remove")) {
    SetInstalledCert(AccountOnly(QStringLiteral("cert remove"), args), QByteArray());
    PrintLine(stdout, QStringLiteral("certificate removed"));
    return kDone;
  }
  if (action == QLatin1String("status")) {
    LoadInstalledCert(AccountOnly(QStringLiteral("cert status"), args));
    PrintLine(stdout,
              InstalledCert().isEmpty() ? QStringLiteral("not installed") : QStringLiteral("installed"));
    return kDone;
  }
  throw TUsageError{QStringLiteral("cert needs install, remove or status")};
}

int RunSafeCard(const QStringList& arguments) {
  QStringList args = arguments;
  const QString action = args.isEmpty() ? QString() : args.takeFirst();
  if (action == QLatin1String("status")) return CardStatus(args);
  if (action == QLatin1String("bind")) return BindCard(args);
  if (action == QLatin1String("remove")) return RemoveCard(args);
  throw TUsageError{QStringLiteral("safecard needs status, bind or remove")};
}

}  // namespace lumora::cli
