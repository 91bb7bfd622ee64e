#pragma once

// What the commands of lumora-cli share: exit codes, argument reading, printing, the platform
// sign-in and the shop list. Each command group lives in a file of its own (main.cpp keeps
// the account and shop commands) and is listed in Run's table.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>

#include "common/platform/userinfo.h"
#include "common/shops/shop.h"
#include "common/web/loginsession.h"

namespace lumora::cli {

// 0 done, 1 refused by the platform (or a product that did not publish), 2 wrong usage,
// 3 network error, 4 the shop is locked by another run, 5 a money call without an answer (it
// may or may not have moved the money), 6 a top-up still pending.
enum TExitCode {
  kDone = 0,
  kRefused = 1,
  kUsage = 2,
  kNetwork = 3,
  kLocked = 4,
  kUncertain = 5,
  kPending = 6,
};

// Thrown for a command line that cannot be run.
struct TUsageError {
  QString message;
};

void PrintLine(FILE* stream, const QString& line);
// Prints "lumora-cli: message" to standard error and returns code.
int Fail(int code, const QString& message);

// Takes the flag out of args; true when it was there.
bool TakeFlag(QStringList& args, const char* flag);
// Takes "--name VALUE" or "--name=VALUE" out of args; empty when absent.
QString TakeOption(QStringList& args, const QString& name);
// The password line of standard input in the system code page; refuses an empty one.
QByteArray ReadStdinPassword();
// The next line of standard input as typed, without its line break (read unbuffered).
QByteArray ReadPasswordLine();

// Signs in with "--account A --password-stdin" (args must hold nothing else). Returns kDone
// with user filled and the account's folder open, or the exit code of the failure (its
// message printed).
int SignIn(const QString& command, const QStringList& args, TUserInfo& user);

QByteArray TOPAppKey();
QByteArray TOPAppSecret();

// Loads the account's bound shops from the platform into shops (with the sessions this client
// keeps for them); kDone or the exit code of the failure (printed).
int ListShops(const TUserInfo& user, TMyTaobaoShopList& shops);
// Checks every shop's session with TOP (and its refresh), setting SessionState.
void CheckShopSessions(const TUserInfo& user, TMyTaobaoShopList& shops);

// The Taobao web sign-in of nick with its password (main.cpp): a signed-in web session, or null
// with the exit code and its message printed.
TLoginSessionPtr SignInTaobaoWeb(const QString& nick, const QByteArray& password, int& code);

// The command groups outside main.cpp.
int RunProducts(const QStringList& arguments);      // products.cpp
int RunPublish(const QStringList& arguments);       // publish.cpp
int RunOrders(const QStringList& arguments);        // orders.cpp
int RunShopsOptions(const QStringList& arguments);  // shopoptions.cpp
int RunSupply(const QStringList& arguments);        // supply.cpp
int RunPhone(const QStringList& arguments);         // security.cpp
int RunCert(const QStringList& arguments);          // security.cpp
int RunSafeCard(const QStringList& arguments);      // security.cpp
int RunSignUp(const QStringList& arguments);        // signup.cpp
int RunPassword(const QStringList& arguments);      // signup.cpp
int RunTopUp(const QStringList& arguments);         // topup.cpp
int RunFinance(const QStringList& arguments);       // finance.cpp
int RunBalance(const QStringList& arguments);       // cash.cpp
int RunWithdraw(const QStringList& arguments);      // cash.cpp
int RunTransfer(const QStringList& arguments);      // cash.cpp

}  // namespace lumora::cli
