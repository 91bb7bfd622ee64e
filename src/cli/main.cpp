// lumora-cli: signs in and talks to the platform from the command line, with the same
// settings, hosts and logs as the desktop program.
//
//   lumora-cli [--home DIR] login --account ACCOUNT --password-stdin
//   lumora-cli [--home DIR] whoami --account ACCOUNT --password-stdin
//   lumora-cli [--home DIR] notices
//   lumora-cli [--home DIR] shops --account ACCOUNT --password-stdin
//   lumora-cli [--home DIR] shops bind --account ACCOUNT --password-stdin --taobao NICK
//   lumora-cli [--home DIR] shops host --account ACCOUNT --password-stdin --shop NICK --start|--stop
//   lumora-cli [--home DIR] shops options --account ACCOUNT --password-stdin [--shop NICK] [--set
//   NAME=VALUE...] lumora-cli [--home DIR] orders --account ACCOUNT --password-stdin lumora-cli [--home DIR]
//   time lumora-cli [--home DIR] taobao login --nick NICK --password-stdin
//
// shops prints one line per bound shop, the fields separated by tabs: nick, "default" or "-",
// hosting ("hosted" or "not hosted" with the platform's state number), hosting expiry, session
// expiry, refresh-token expiry ("-" for none), and the session state ("valid", "unknown" or
// "needs authorisation").
//
// Exit codes: 0 done, 1 refused by the platform, 2 wrong usage, 3 network error.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "cli/clicommon.h"
#include "common/base/exception.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/log/platformlog.h"
#include "common/log/toplog.h"
#include "common/platform/accountcalls.h"
#include "common/platform/hostlist.h"
#include "common/platform/platformclient.h"
#include "common/platform/userinfo.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/shops/hosting.h"
#include "common/shops/pendingsession.h"
#include "common/shops/shopcalls.h"
#include "common/shops/shopsession.h"
#include "common/text/codepage.h"
#include "common/text/datetime.h"
#include "common/top/sessioncheck.h"
#include "common/top/sessionstore.h"
#include "common/top/topcall.h"
#include "common/web/authmanager.h"
#include "common/web/loginsession.h"
#include "common/web/taobaoapiparam.h"
#include "common/web/taobaologin.h"
#include "common/web/topauthorize.h"
#include "system/mainthread.h"
// The Taobao login exchange (the web sign-in's client) is built in when present. A compiler
// cache may keep an object made before the header came: rebuild this file without it then.

namespace lumora::cli {

const char kUsageText[] =
    "usage: lumora-cli [--home DIR] login --account ACCOUNT --password-stdin\n"
    "       lumora-cli [--home DIR] whoami --account ACCOUNT --password-stdin\n"
    "       lumora-cli [--home DIR] notices\n"
    "       lumora-cli [--home DIR] shops --account ACCOUNT --password-stdin [--check]\n"
    "       lumora-cli [--home DIR] shops bind --account ACCOUNT --password-stdin --taobao NICK\n"
    "       lumora-cli [--home DIR] shops host --account ACCOUNT --password-stdin --shop NICK "
    "--start|--stop\n"
    "       lumora-cli [--home DIR] top call --account ACCOUNT --password-stdin --shop NICK METHOD "
    "[NAME=VALUE...]\n"
    "       lumora-cli [--home DIR] shops options --account ACCOUNT --password-stdin [--shop NICK] "
    "[--set NAME=VALUE...]\n"
    "       lumora-cli [--home DIR] orders --account ACCOUNT --password-stdin\n"
    "       lumora-cli [--home DIR] supply --account ACCOUNT --password-stdin --link URL --price P\n"
    "         --category BIG/SMALL\n"
    "       lumora-cli [--home DIR] phone bind --account ACCOUNT --password-stdin --phone NUMBER\n"
    "       lumora-cli [--home DIR] phone unbind --account ACCOUNT --password-stdin\n"
    "       lumora-cli [--home DIR] cert install --account ACCOUNT --password-stdin\n"
    "       lumora-cli [--home DIR] cert remove|status --account ACCOUNT\n"
    "       lumora-cli [--home DIR] safecard status|remove --account ACCOUNT --password-stdin\n"
    "       lumora-cli [--home DIR] safecard bind --account ACCOUNT --password-stdin --save FILE\n"
    "       lumora-cli [--home DIR] signup --account ACCOUNT --password-stdin  (the password twice)\n"
    "       lumora-cli [--home DIR] password reset --account ACCOUNT  (the new password twice, then the "
    "code)\n"
    "       lumora-cli [--home DIR] topup ORDER --account ACCOUNT --password-stdin "
    "[--buyer-password-stdin] [--poll-seconds S]\n"
    "       lumora-cli [--home DIR] finance --account ACCOUNT --password-stdin [--from D --to D] [--type T]\n"
    "         [--order N] [--page P] [--export FILE.txt|FILE.xlsx]\n"
    "       lumora-cli [--home DIR] balance --account ACCOUNT --password-stdin\n"
    "       lumora-cli [--home DIR] withdraw --account ACCOUNT --password-stdin --to ACCOUNT --amount A\n"
    "         --channel alipay|tenpay --speed 1m|48h [--order-id ID]  (then the payment password)\n"
    "       lumora-cli [--home DIR] transfer --account ACCOUNT --password-stdin --to ACCOUNT --amount A\n"
    "         [--remark R] [--order-id ID]  (then the payment password)\n"
    "       lumora-cli [--home DIR] time\n"
    "       lumora-cli [--home DIR] taobao login --nick NICK --password-stdin\n";

void PrintLine(FILE* stream, const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

int Fail(int code, const QString& message) {
  PrintLine(stderr, QStringLiteral("lumora-cli: ") + message);
  return code;
}

// The settings, logs and hosts of the home folder, as the desktop program sets them up.
void OpenHome(const QString& exePath) {
  InitProgramPaths(exePath);
  OpenProgramSettings();
  const TSettings settings = ProgramSettings();
  SetRequestLogFile(LogDir() + QStringLiteral("lmrapi.log"));
  SetErrorLogFile(LogDir() + QStringLiteral("lmrapi_error.log"));
  SetRequestLogEnabled(settings.ReadBool(TSetting::LmrapiLogRequest));
  SetErrorLogEnabled(settings.ReadBool(TSetting::LmrapiLogError));
  Platform().SetSessionOptions(PlatformSessionOptions(settings));
  LoadHostList(settings.ReadString(TSetting::ServerList), PlatformHosts(),
               settings.ReadString(TSetting::PlatformHost1), settings.ReadString(TSetting::PlatformHost2));
  SetTOPRequestLogFile(LogDir() + QStringLiteral("TOPRequest.log"));
  SetTOPErrorLogFile(LogDir() + QStringLiteral("TOPError.log"));
  SetTOPRequestLogEnabled(settings.ReadBool(TSetting::TOPLogRequest));
  SetTOPErrorLogEnabled(settings.ReadBool(TSetting::TOPLogError));
  LoadTOPSettings(settings);
}

// Takes the flag out of args; true when it was there.
bool TakeFlag(QStringList& args, const char* flag) { return args.removeAll(QLatin1String(flag)) > 0; }

// Takes "--name VALUE" or "--name=VALUE" out of args; empty when absent.
QString TakeOption(QStringList& args, const QString& name) {
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == name && i + 1 < args.size()) {
      const QString value = args[i + 1];
      args.remove(i, 2);
      return value;
    }
    if (args[i].startsWith(name + u'=')) {
      const QString value = args[i].mid(name.size() + 1);
      args.remove(i);
      return value;
    }
  }
  return {};
}

// The first line of standard input, without its line break. Read unbuffered, so that no
// copy of the password stays behind in a buffer this program cannot wipe.
QByteArray ReadPasswordLine() {
  QFile input;
  QByteArray line;
  if (!input.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered)) return line;
  char ch = 0;
  while (input.getChar(&ch) && ch != '\n') line.append(ch);
  if (line.endsWith('\r')) line.chop(1);
  ch = 0;
  return line;
}

// The password line of standard input in the system code page; refuses an empty one.
QByteArray ReadStdinPassword() {
  QByteArray typed = ReadPasswordLine();
  QString text = QString::fromLocal8Bit(typed);
  WipeText(typed);
  QByteArray password = WideToSys(text);
  WipeText(text);
  if (password.isEmpty()) throw TUsageError{QStringLiteral("no password on standard input")};
  return password;
}

void PrintField(const char* name, const QString& value) {
  PrintLine(stdout, QString::fromLatin1(name) + QStringLiteral(": ") + value);
}

// Signs in with the account of the command line and the password on standard input. Returns
// kDone with user filled, or the exit code of the failure (its message printed).
int SignIn(const QString& command, const QStringList& args, TUserInfo& user) {
  QString account;
  bool passwordFromStdin = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--account") && i + 1 < args.size())
      account = args[++i];
    else if (args[i].startsWith(QLatin1String("--account=")))
      account = args[i].mid(10);
    else if (args[i] == QLatin1String("--password-stdin"))
      passwordFromStdin = true;
    else
      throw TUsageError{QStringLiteral("unknown argument for ") + command + QStringLiteral(": ") + args[i]};
  }
  if (account.isEmpty()) throw TUsageError{command + QStringLiteral(" needs --account")};
  // A password on the command line would be visible to every user of the machine.
  if (!passwordFromStdin)
    throw TUsageError{command +
                      QStringLiteral(" reads the password from standard input: give --password-stdin")};

  QByteArray password = ReadStdinPassword();

  QString message;
  bool ok = false;
  try {
    ok = Login(QByteArray(AppVersion), WideToSys(account), password, message, user);
  } catch (...) {
    WipeText(password);
    throw;
  }
  WipeText(password);
  if (!ok) {
    if (message.isEmpty()) message = QStringLiteral("the platform refused the sign-in");
    PrintLine(stderr, message);
    return kRefused;
  }
  // The account's own folder, as the desktop program opens it after signing in.
  OpenUserSettings(account);
  return kDone;
}

int RunLogin(const QStringList& args) {
  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("login"), args, user); code != kDone) return code;
  PrintField("UserName", SysToWide(user.UserName));
  PrintField("LastLoginTime", SysToWide(user.LastLoginTime));
  PrintField("LastLoginPlace", user.LastLoginPlace);
  PrintField("LastLoginIp", SysToWide(user.LastLoginIp));
  PrintField("CurrentIp", SysToWide(user.CurrentIp));
  PrintField("SafeCard", SysToWide(user.SafeCard));
  PrintField("LoginCount", QString::number(user.LoginCount));
  WipeText(user.PassDigest);
  return kDone;
}

// The user record after sign-in and profile refresh; the two password digests are secrets
// and stay out.
int RunWhoAmI(const QStringList& args) {
  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("whoami"), args, user); code != kDone) return code;
  QString message;
  int cartCount = 0;
  bool ok = false;
  try {
    ok = LoadUserInfo(user.UserName, user.PassDigest, message, cartCount, user);
  } catch (...) {
    WipeText(user.PassDigest);
    throw;
  }
  WipeText(user.PassDigest);
  if (!ok) {
    if (message.isEmpty()) message = QStringLiteral("the platform refused the profile");
    PrintLine(stderr, message);
    return kRefused;
  }
  PrintField("ProfileComplete", user.ProfileComplete ? QStringLiteral("yes") : QStringLiteral("no"));
  PrintField("SafeCard", SysToWide(user.SafeCard));
  PrintField("UserId", SysToWide(user.UserId));
  PrintField("UserName", SysToWide(user.UserName));
  PrintField("IdCard", SysToWide(user.IdCard));
  PrintField("Supplier", QString::number(user.Supplier));
  PrintField("RealName", user.RealName);
  PrintField("Sex", QString::number(user.Sex));
  PrintField("Mobile", SysToWide(user.Mobile));
  PrintField("QQ", SysToWide(user.QQ));
  PrintField("Wangwang", user.Wangwang);
  PrintField("Balance", QString::number(user.Balance, 'f', 2));
  PrintField("SignUpTime", FormatDateTimeText(user.SignUpTime));
  PrintField("City", user.City);
  PrintField("LastLoginTime", SysToWide(user.LastLoginTime));
  PrintField("LastLoginPlace", user.LastLoginPlace);
  PrintField("LastLoginIp", SysToWide(user.LastLoginIp));
  PrintField("CurrentIp", SysToWide(user.CurrentIp));
  PrintField("LoginCount", QString::number(user.LoginCount));
  PrintField("CartCount", QString::number(cartCount));
  return kDone;
}

// One notice a line: id, title and the address or text, separated by tabs.
int RunNotices(const QStringList& args) {
  if (!args.isEmpty()) throw TUsageError{QStringLiteral("unknown argument for notices: ") + args.first()};
  TNoticeList notices;
  QString message;
  if (!LoadNotices(notices, message)) {
    if (message.isEmpty()) message = QStringLiteral("the platform did not list its notices");
    PrintLine(stderr, message);
    return kRefused;
  }
  for (const TNotice& notice : notices) {
    PrintLine(stdout, notice.Id + u'\t' + notice.Title + u'\t' +
                          (notice.Link.isEmpty() ? notice.Content : notice.Link));
  }
  return kDone;
}

QString ShopDateText(const QDateTime& value) {
  return value.isValid() ? value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("-");
}

QString SessionStateText(quint8 state) {
  switch (state) {
    case ShopSessionValid:
      return QStringLiteral("valid");
    case ShopSessionNeedsAuthorisation:
      return QStringLiteral("needs authorisation");
    default:
      return QStringLiteral("unknown");
  }
}

QByteArray TOPAppKey() { return ProgramSettings().ReadString(TSetting::TOPAppKey).toUtf8(); }
QByteArray TOPAppSecret() { return ProgramSettings().ReadString(TSetting::TOPAppSecret).toUtf8(); }

// Stores a renewed session on the platform as the desktop program does, keeping the shop's
// default mark; the record gets the new values. The container has spent the old session and
// refresh token, so the new ones are first kept in the account's local record: when the
// platform refuses them (or cannot be reached) they stay there, are used instead of the
// platform's stale copy and are sent again on the next run. Prints what happened on standard
// error.
void UploadRenewedSession(const TUserInfo& user, TMyTaobaoShop& shop, const QByteArray& session,
                          const QByteArray& refreshToken, const QDateTime& sessionExpires,
                          const QDateTime& refreshExpires) {
  const QByteArray renewedFrom = shop.TOPParam.Session;
  shop.TOPParam.Session = session;
  shop.TOPParam.RefreshToken = refreshToken;
  shop.TOPParam.SessionExpires = sessionExpires;
  shop.TOPParam.RefreshExpires = refreshExpires;
  shop.SessionState = ShopSessionValid;
  QByteArray text = EncodeShopSession(TOPAppKey(), session, refreshToken, sessionExpires, refreshExpires);
  const bool kept = KeepPendingShopSession(shop.Nick, text, renewedFrom);
  QString message;
  bool stored = false;
  try {
    stored = EditShopSeller(user.UserName, user.PassDigest, shop.Nick, QByteArray(), text, shop.IsDefault,
                            message);
  } catch (const std::exception& e) {
    message = ExceptionMessage(e);
  }
  WipeText(text);
  if (stored) {
    DropPendingShopSession(shop.Nick);
    PrintLine(stderr,
              QStringLiteral("the session of ") + shop.Nick + QStringLiteral(" was renewed and stored"));
    return;
  }
  PrintLine(stderr, QStringLiteral("warning: the session of ") + shop.Nick +
                        QStringLiteral(" was renewed but the platform did not store it: ") + message +
                        (kept ? QStringLiteral("; it is kept locally and sent again on the next run")
                              : QStringLiteral("; it could not be kept locally either")));
}

// Renewed sessions kept locally from an earlier run replace the platform's stale copies and
// are sent to the platform again; one the platform has meanwhile replaced by a newer session
// (it no longer holds the session the kept one was renewed from) is forgotten.
void ApplyPendingSessions(const TUserInfo& user, TMyTaobaoShopList& shops) {
  for (int i = 0; i < shops.Count(); ++i) {
    TMyTaobaoShop& shop = *shops.Items(i);
    QByteArray text = PendingShopSession(shop.Nick);
    if (text.isEmpty()) continue;
    TTOPParam local;
    const bool readable = DecodeShopSession(text, local);
    WipeText(text);
    const TTOPParam& platform = shop.TOPParam;
    const std::optional<bool> newer = PendingShopSessionNewerThan(shop.Nick, platform.Session);
    // Without the record of its origin (kept by an older version) the lifetimes decide.
    const bool older = newer.has_value() ? !*newer
                                         : platform.SessionExpires.isValid() &&
                                               local.SessionExpires <= platform.SessionExpires;
    if (!readable || local.Session == platform.Session || older) {
      DropPendingShopSession(shop.Nick);
      continue;
    }
    UploadRenewedSession(user, shop, local.Session, local.RefreshToken, local.SessionExpires,
                         local.RefreshExpires);
  }
}

// The shops bound to the signed-in account, with the sessions kept locally; kDone, or the
// failure's exit code (printed).
int ListShops(const TUserInfo& user, TMyTaobaoShopList& shops) {
  QString message;
  if (ListShopSellers(user.UserName, user.PassDigest, shops, message)) {
    if (OpenUserSettings(SysToWide(user.UserName))) ApplyPendingSessions(user, shops);
    return kDone;
  }
  if (message.isEmpty()) message = QStringLiteral("the platform did not list the shops");
  PrintLine(stderr, message);
  return kRefused;
}

// Probes each shop's session at TOP, renewing and storing an expired one.
void CheckShopSessions(const TUserInfo& user, TMyTaobaoShopList& shops) {
  for (int i = 0; i < shops.Count(); ++i) {
    TMyTaobaoShop& shop = *shops.Items(i);
    if (shop.TOPParam.Session.isEmpty()) continue;
    const TTOPSessionCheckResult result =
        CheckTOPSession(TOPAppKey(), TOPAppSecret(), shop.TOPParam.Session, shop.TOPParam.RefreshToken,
                        shop.TOPParam.RefreshExpires, [] { return Platform().Clock().Now(); });
    switch (result.Code) {
      case tscValid:
        shop.SessionState = ShopSessionValid;
        break;
      case tscRefreshed:
        UploadRenewedSession(user, shop, result.NewSession, result.NewRefreshToken, result.NewSessionExpires,
                             result.NewRefreshExpires);
        break;
      case tscExpired:
        shop.SessionState = ShopSessionNeedsAuthorisation;
        break;
      default:
        PrintLine(stderr, shop.Nick + QStringLiteral(": ") + result.Message);
        break;
    }
  }
}

// One shop's line of the shops command.
void PrintShopLine(const TMyTaobaoShop& shop) {
  const QString hosting = (shop.IsHosted() ? QStringLiteral("hosted (") : QStringLiteral("not hosted (")) +
                          QString::number(shop.State) + u')';
  PrintLine(
      stdout,
      QStringList{shop.Nick, shop.IsDefault ? QStringLiteral("default") : QStringLiteral("-"), hosting,
                  ShopDateText(shop.HostingExpires), ShopDateText(shop.TOPParam.SessionExpires),
                  ShopDateText(shop.TOPParam.RefreshExpires), SessionStateText(shop.EffectiveSessionState())}
          .join(u'\t'));
}

int RunShopsBind(const QStringList& arguments);

// The Taobao web sign-in of the account with its password, then (after beforeAuthorize, which
// gets the signed-in session) the TOP authorisation through it. kDone with param and sellerNick
// (the nick the seller check returned) filled, or the exit code of the failure with its message
// printed. A second verification needs the desktop client.
int SignInAndAuthorizeShop(const QString& nick, const QByteArray& password,
                           const std::function<void(TLoginSession& session)>& beforeAuthorize,
                           TTaobaoAPIParam& param, QString& sellerNick) {
  int code = kDone;
  const TLoginSessionPtr session = SignInTaobaoWeb(nick, password, code);
  if (!session) return code;
  if (beforeAuthorize) beforeAuthorize(*session);
  QByteArray secret = TOPAppSecret();
  const std::unique_ptr<TContainerTransport> transport = HttpContainerTransport(session->SharedHttp());
  TTopAuthorizer authorizer(*transport, ProgramTopAuthorizeHosts(), TOPAppKey(), secret, TopSellerCheck);
  TTopAuthorizeState state;
  const bool authorized = authorizer.Authorize(state);
  WipeText(secret);
  if (!authorized) {
    PrintLine(stderr, state.VerifyUrl.isEmpty()
                          ? state.Message
                          : QStringLiteral(
                                "Taobao asks for a second verification: authorise with the desktop client"));
    return kRefused;
  }
  sellerNick = state.SellerNick.isEmpty() ? nick : state.SellerNick;
  param = state.Param;
  WipeText(state.Param.Session);
  WipeText(state.Param.RefreshToken);
  return kDone;
}

// shops host: starts hosting a bound shop (a fresh sign-in and authorisation first; the
// Taobao password is the second line of standard input) or stops it.
int RunShopsHost(const QStringList& arguments) {
  QStringList args = arguments;
  const bool start = TakeFlag(args, "--start");
  const bool stop = TakeFlag(args, "--stop");
  const QString nick = TakeOption(args, QStringLiteral("--shop"));
  if (start == stop) throw TUsageError{QStringLiteral("shops host needs either --start or --stop")};
  if (nick.isEmpty()) throw TUsageError{QStringLiteral("shops host needs --shop")};
  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("shops host"), args, user); code != kDone) return code;
  QByteArray password;
  if (start) {
    QByteArray typed = ReadPasswordLine();
    QString text = QString::fromLocal8Bit(typed);
    WipeText(typed);
    password = WideToSys(text);
    WipeText(text);
    if (password.isEmpty()) {
      WipeText(user.PassDigest);
      throw TUsageError{QStringLiteral("shops host --start reads the Taobao password as the second line")};
    }
  }
  int code = kDone;
  try {
    TMyTaobaoShopList shops;
    code = ListShops(user, shops);
    TMyTaobaoShop* shop = code == kDone ? shops.FindByNick(nick) : nullptr;
    if (code == kDone && !shop)
      code =
          Fail(kRefused, QStringLiteral("no shop \"") + nick + QStringLiteral("\" is bound to this account"));
    QString message;
    if (code == kDone && stop) {
      if (!StopShopHosting(user.UserName, user.PassDigest, shop->Nick, message)) code = kRefused;
    } else if (code == kDone) {
      TTaobaoAPIParam param;
      QString seller;
      code = SignInAndAuthorizeShop(
          shop->Nick, password,
          [](TLoginSession& session) {
            if (RenewHostingAuthorization(session.Http()) == TAuthRenewal::Cancelled)
              PrintLine(stderr, QStringLiteral("the authorisation had fewer than %1 days "
                                               "left and was cancelled")
                                    .arg(HostingRenewDays));
          },
          param, seller);
      if (code == kDone && !SameShopNick(seller, shop->Nick)) {
        code = Fail(kRefused, QStringLiteral("signed in to Taobao as ") + seller +
                                  QStringLiteral(", not as the shop ") + shop->Nick);
        WipeText(param.Session);
        WipeText(param.RefreshToken);
      }
      if (code == kDone) {
        // The new session reaches the platform whatever becomes of the start.
        const QDateTime now = Platform().Clock().Now();
        UploadRenewedSession(user, *shop, param.Session, param.RefreshToken, now.addSecs(param.ExpiresIn),
                             now.addSecs(param.ReExpiresIn));
        WipeText(param.Session);
        WipeText(param.RefreshToken);
        QByteArray secret = TOPAppSecret();
        const THostingStart started =
            StartHostingWithSession(user.UserName, user.PassDigest, HostingNick(shop->Nick), password,
                                    TOPAppKey(), secret, shop->TOPParam);
        WipeText(secret);
        message = started.Message;
        if (started.NoAddress)
          message += QStringLiteral(" ") +
                     DeliverAddressUrl(ProgramSettings().ReadString(TSetting::TaobaoMemberHost),
                                       QDateTime::currentMSecsSinceEpoch());
        if (!started.Success) code = kRefused;
      }
    }
    if (!message.isEmpty()) PrintLine(code == kDone ? stdout : stderr, message);
  } catch (...) {
    WipeText(user.PassDigest);
    WipeText(password);
    throw;
  }
  WipeText(user.PassDigest);
  WipeText(password);
  return code;
}

// The account's bound shops as the platform lists them, one line each; with --check their
// sessions as TOP takes them.
int RunShops(const QStringList& arguments) {
  if (!arguments.isEmpty() && arguments.first() == QLatin1String("bind"))
    return RunShopsBind(arguments.mid(1));
  if (!arguments.isEmpty() && arguments.first() == QLatin1String("host"))
    return RunShopsHost(arguments.mid(1));
  if (!arguments.isEmpty() && arguments.first() == QLatin1String("options"))
    return RunShopsOptions(arguments.mid(1));
  QStringList args = arguments;
  const bool check = TakeFlag(args, "--check");
  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("shops"), args, user); code != kDone) return code;
  TMyTaobaoShopList shops;
  int code = kDone;
  try {
    code = ListShops(user, shops);
    if (code == kDone && check) CheckShopSessions(user, shops);
  } catch (...) {
    WipeText(user.PassDigest);
    throw;
  }
  WipeText(user.PassDigest);
  if (code != kDone) return code;
  for (int i = 0; i < shops.Count(); ++i) PrintShopLine(*shops.Items(i));
  return kDone;
}

// top call: one signed TOP call with a bound shop's session; the reply goes to standard
// output. A session TOP renews during the call is stored on the platform.
int RunTop(const QStringList& arguments) {
  QStringList args = arguments;
  if (args.isEmpty() || args.takeFirst() != QLatin1String("call"))
    throw TUsageError{QStringLiteral("top needs the subcommand call")};
  const QString nick = TakeOption(args, QStringLiteral("--shop"));
  if (nick.isEmpty()) throw TUsageError{QStringLiteral("top call needs --shop")};
  // The account options go to the sign-in, the rest are the method and its parameters.
  QStringList signIn;
  QStringList call;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--account") && i + 1 < args.size()) {
      signIn << args[i] << args[i + 1];
      ++i;
    } else if (args[i].startsWith(QLatin1String("--")))
      signIn << args[i];
    else
      call << args[i];
  }
  if (call.isEmpty()) throw TUsageError{QStringLiteral("top call needs a method name")};
  const QByteArray method = call.takeFirst().toUtf8();
  QByteArrayList names;
  QByteArrayList values;
  for (const QString& pair : call) {
    const qsizetype equals = pair.indexOf(u'=');
    if (equals <= 0) throw TUsageError{QStringLiteral("parameters are NAME=VALUE: ") + pair};
    if (TOPSystemParamNames.contains(pair.left(equals).toUtf8()))
      throw TUsageError{pair.left(equals) +
                        QStringLiteral(" is a system parameter of TOP: lumora-cli sets it itself")};
    names << pair.left(equals).toUtf8();
    values << pair.mid(equals + 1).toUtf8();
  }

  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("top call"), signIn, user); code != kDone) return code;
  int code = kDone;
  try {
    TMyTaobaoShopList shops;
    code = ListShops(user, shops);
    TMyTaobaoShop* shop = code == kDone ? shops.FindByNick(nick) : nullptr;
    if (code == kDone && !shop) {
      PrintLine(stderr, QStringLiteral("no shop \"") + nick + QStringLiteral("\" is bound to this account"));
      code = kRefused;
    } else if (code == kDone && shop->TOPParam.Session.isEmpty()) {
      PrintLine(stderr, shop->Nick + QStringLiteral(" has no TOP session: authorise the shop again"));
      code = kRefused;
    }
    if (code == kDone) {
      TTOPError error;
      TTOPSessionParam renewed;
      // A renewal is stored as soon as it happens, before the call is repeated with it.
      renewed.ShopNick = shop->Nick;
      const TRefreshedSessionSink previous =
          SetRefreshedSessionSink([&user, shop](const QString&, const TTOPSessionParam& param) {
            const QDateTime now = Platform().Clock().Now();
            UploadRenewedSession(user, *shop, param.Session, param.RefreshToken, now.addSecs(param.ExpiresIn),
                                 now.addSecs(param.ReExpiresIn));
          });
      QString reply;
      try {
        reply = TOPCall(TOPAppKey(), TOPAppSecret(), shop->TOPParam.Session, shop->TOPParam.RefreshToken,
                        method, "xml", names, values, &error, &renewed);
      } catch (...) {
        SetRefreshedSessionSink(previous);
        throw;
      }
      SetRefreshedSessionSink(previous);
      PrintLine(stdout, reply);
      if (reply.contains(QLatin1String("error_response"))) {
        PrintLine(stderr,
                  QStringLiteral("TOP refused the call (%1): ").arg(error.Code) + TOPErrorMessage(error));
        code = kRefused;
      }
    }
  } catch (...) {
    WipeText(user.PassDigest);
    throw;
  }
  WipeText(user.PassDigest);
  return code;
}

// The Taobao web sign-in of the command line, through the login exchange of the desktop
// dialog: a signed-in web session, or null with the exit code and its message printed. A
// captcha or a verification page needs a person at the desktop client.
TLoginSessionPtr SignInTaobaoWeb(const QString& nick, const QByteArray& password, int& code) {
  auto session = std::make_shared<TLoginSession>();
  session->Nick = nick;
  session->Password = password;
  const QString desktop = QStringLiteral(": sign in with the desktop client");
  TTaobaoLogin login(session->Http(), TaobaoLoginHostsFromProgram());
  TTaobaoLoginPage page;
  QString message;
  code = kRefused;
  if (!login.PreparePage(nick, {}, page, message)) {
    code = Fail(kNetwork, message);
    return nullptr;
  }
  if (page.NeedCode) {
    PrintLine(stderr, QStringLiteral("Taobao asks for a captcha") + desktop);
    return nullptr;
  }
  const TTaobaoSignInOutcome outcome = login.SignIn(page, nick, password, {}, {});
  if (outcome.Result == TTaobaoSignInResult::SignedIn) return session;
  if (outcome.Result == TTaobaoSignInResult::VerifyDemanded)
    PrintLine(stderr, QStringLiteral("Taobao asks for the login-protection verification") + desktop);
  else if (outcome.Message.contains(QStringLiteral("验证码")))
    PrintLine(stderr, outcome.Message + QStringLiteral(" (Taobao asks for a captcha") + desktop + u')');
  else
    PrintLine(stderr,
              outcome.Message.isEmpty() ? QStringLiteral("Taobao refused the sign-in") : outcome.Message);
  return nullptr;
}

// shops bind: signs in to the platform (first line of standard input) and to Taobao (second
// line), authorises the application for the Taobao account and binds its shop, or renews the
// session of a shop bound already; prints the shop's line as shops does.
int RunShopsBind(const QStringList& arguments) {
  QStringList args = arguments;
  const QString nick = TakeOption(args, QStringLiteral("--taobao"));
  if (nick.isEmpty()) throw TUsageError{QStringLiteral("shops bind needs --taobao")};
  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("shops bind"), args, user); code != kDone) return code;
  QByteArray typed = ReadPasswordLine();
  QString text = QString::fromLocal8Bit(typed);
  WipeText(typed);
  QByteArray password = WideToSys(text);
  WipeText(text);
  int code = kDone;
  try {
    if (password.isEmpty())
      throw TUsageError{QStringLiteral("no Taobao password on the second line of standard input")};
    TMyTaobaoShopList shops;
    code = ListShops(user, shops);
    // The limit holds before any request to Taobao.
    if (code == kDone && !shops.FindByNick(nick) && shops.Count() >= MaxBoundShops) {
      PrintLine(stderr, QStringLiteral("绑定店铺数量超限，最多") + QString::number(MaxBoundShops) +
                            QStringLiteral("个！"));
      code = kRefused;
    }
    TTaobaoAPIParam param;
    QString bound;
    if (code == kDone) code = SignInAndAuthorizeShop(nick, password, {}, param, bound);
    if (code == kDone) {
      const QByteArray appKey = TOPAppKey();
      const QDateTime now = Platform().Clock().Now();
      const TMyTaobaoShop* known = shops.FindByNick(bound);
      QByteArray sessionString =
          EncodeShopSession(appKey, param.Session, param.RefreshToken, now.addSecs(param.ExpiresIn),
                            now.addSecs(param.ReExpiresIn));
      WipeText(param.Session);
      WipeText(param.RefreshToken);
      QString message;
      const bool ok =
          known ? EditShopSeller(user.UserName, user.PassDigest, known->Nick, password, sessionString, false,
                                 message)
                : AddShopSeller(user.UserName, user.PassDigest, bound, password, sessionString, message);
      WipeText(sessionString);
      if (!ok) {
        PrintLine(stderr, message.isEmpty() ? QStringLiteral("the platform refused the shop") : message);
        code = kRefused;
      } else {
        if (known)
          PrintLine(stderr, QStringLiteral("“") + known->Nick + QStringLiteral("”已存在，请不要重复添加！"));
        TMyTaobaoShopList listed;
        code = ListShops(user, listed);
        if (const TMyTaobaoShop* shop = code == kDone ? listed.FindByNick(bound) : nullptr)
          PrintShopLine(*shop);
      }
    }
  } catch (...) {
    WipeText(password);
    WipeText(user.PassDigest);
    throw;
  }
  WipeText(password);
  WipeText(user.PassDigest);
  return code;
}

int RunTime(const QStringList& args) {
  if (!args.isEmpty()) throw TUsageError{QStringLiteral("unknown argument for time: ") + args.first()};
  if (!SyncServerTime()) return Fail(kNetwork, QStringLiteral("the platform did not report its time"));
  // The server's own time, also when requests are signed with the local clock.
  const qint64 ms = Platform().Clock().ServerClockMs();
  PrintLine(stdout, FormatDateTimeText(UtcToLocal(UnixMsToDateTime(ms))) + u' ' + QString::number(ms / 1000));
  return kDone;
}

// taobao login: the web sign-in of a Taobao account through the same steps as the desktop
// dialog. A captcha or a verification page needs a person at the desktop client.
int RunTaobao(const QStringList& arguments) {
  QStringList args = arguments;
  if (args.isEmpty() || args.takeFirst() != QLatin1String("login"))
    throw TUsageError{QStringLiteral("taobao needs the subcommand login")};
  const QString nick = TakeOption(args, QStringLiteral("--nick"));
  const bool passwordFromStdin = TakeFlag(args, "--password-stdin");
  if (!args.isEmpty())
    throw TUsageError{QStringLiteral("unknown argument for taobao login: ") + args.first()};
  if (nick.size() <= 1) throw TUsageError{QStringLiteral("taobao login needs --nick")};
  if (!passwordFromStdin)
    throw TUsageError{
        QStringLiteral("taobao login reads the password from standard input: give --password-stdin")};
  QByteArray password = ReadStdinPassword();

  int code = kDone;
  const TLoginSessionPtr session = SignInTaobaoWeb(nick, password, code);
  WipeText(password);
  if (!session) return code;
  PrintLine(stdout, QStringLiteral("signed in to Taobao as ") + nick);
  return kDone;
}

int Run(const QStringList& arguments) {
  QStringList args = arguments.mid(1);
  QString home;
  while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
    const QString option = args.takeFirst();
    if (option == QLatin1String("--home") && !args.isEmpty())
      home = args.takeFirst();
    else if (option.startsWith(QLatin1String("--home=")))
      home = option.mid(7);
    else if (option == QLatin1String("--help")) {
      std::fputs(kUsageText, stdout);
      return kDone;
    } else
      throw TUsageError{QStringLiteral("unknown option: ") + option};
  }
  if (args.isEmpty()) throw TUsageError{QStringLiteral("no command given")};
  const QString command = args.takeFirst();
  using TCommand = int (*)(const QStringList&);
  const std::pair<const char*, TCommand> commands[] = {
      {"login", RunLogin},      {"whoami", RunWhoAmI},   {"notices", RunNotices},   {"shops", RunShops},
      {"top", RunTop},          {"time", RunTime},       {"taobao", RunTaobao},     {"products", RunProducts},
      {"publish", RunPublish},  {"orders", RunOrders},   {"supply", RunSupply},     {"phone", RunPhone},
      {"cert", RunCert},        {"signup", RunSignUp},   {"password", RunPassword}, {"safecard", RunSafeCard},
      {"topup", RunTopUp},      {"finance", RunFinance}, {"balance", RunBalance},   {"withdraw", RunWithdraw},
      {"transfer", RunTransfer}};
  TCommand run = nullptr;
  for (const auto& [name, function] : commands) {
    if (command == QLatin1String(name)) run = function;
  }
  if (run == nullptr) throw TUsageError{QStringLiteral("unknown command: ") + command};

  if (!home.isEmpty()) {
    if (!QDir(home).exists()) throw TUsageError{QStringLiteral("no such home folder: ") + home};
    qputenv("LUMORA_HOME", QDir(home).absolutePath().toLocal8Bit());
  }
  OpenHome(QCoreApplication::applicationFilePath());
  return run(args);
}

}  // namespace lumora::cli

int main(int argc, char** argv) {
  lumora::sys::MarkMainThread();
  QCoreApplication app(argc, argv);
  // The program's debugger output (TOP's error replies among others) would mix with what the
  // commands print; they report errors themselves.
  lumora::SetDebugOutputSink([](const QString&) {});
  try {
    return lumora::cli::Run(QCoreApplication::arguments());
  } catch (const lumora::cli::TUsageError& e) {
    return lumora::cli::Fail(lumora::cli::kUsage,
                             e.message + QStringLiteral(" (lumora-cli --help shows the usage)"));
  } catch (const lumora::Exception& e) {
    return lumora::cli::Fail(lumora::cli::kNetwork, e.Message());
  } catch (const std::exception& e) {
    return lumora::cli::Fail(lumora::cli::kNetwork, QString::fromLocal8Bit(e.what()));
  }
}
