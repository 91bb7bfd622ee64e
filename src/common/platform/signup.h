#pragma once

// Signing up for a platform account before anybody is signed in: the checks of the sign-up
// form, and the call that creates the account ("/es/reg", signed without a secret, after the
// server clock is synchronised).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumora {

class TPlatformClient;

enum class TSignUpField { Account, Password, Repeat };

struct TSignUpRefusal {
  QString message;
  TSignUpField field = TSignUpField::Account;  // the box that gets the focus
};

// The checks before anything is sent, in the form's order: the account's e-mail form, the
// reserved suffixes (in the order given, without case, anywhere in the account), the password's
// length, then its repetition (with case). The texts are trimmed by the caller.
std::optional<TSignUpRefusal> CheckSignUp(const QString& account, const QString& password,
                                          const QString& repeat, const QStringList& reservedSuffixes);
// The two suffixes of the program's settings.
QStringList ReservedAccountSuffixes();

// "/es/reg" with the account, the password's digest and its transform.
bool SignUp(TPlatformClient& platform, const QByteArray& account, const QByteArray& password,
            QString& message);

// What the sign-up's worker does: synchronises the server clock, then signs up; every outcome
// ends in a message ("同步时间戳失败！", "注册失败：…", or the platform's tips). Never throws.
bool RunSignUpCall(TPlatformClient& platform, const QByteArray& account, const QByteArray& password,
                   QString& message);
bool RunSignUpCall(const QByteArray& account, const QByteArray& password, QString& message);

}  // namespace lumora
