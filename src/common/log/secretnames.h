#pragma once

// The one list of what is a credential in a request or a reply, and the one rule that blanks
// such values wherever the program writes text others may read: the platform logs, the TOP
// logs and the debugger output. A new credential-carrying parameter or reply element is added
// here and nowhere else.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace lumora {

// Request parameters whose value is a credential on every path: passwords and their
// digests and transforms, the payment password, security-card cells, SMS codes,
// certificates, the Base64 TOP session strings, TOP sessions and refresh tokens, the TOP
// container's agreement signature and its Base64 parameters (with the refresh token); the Taobao
// web sign-in's password, its single-use login token and st, and the form token.
inline constexpr const char* kSecretParameters[] = {
    "password",      "password2",      "pass",         "pass2",   "new",      "new2",        "payment",
    "value",         "code",           "cert",         "session", "session2", "top_session", "refresh_token",
    "agreementsign", "top_parameters", "TPL_password", "token",   "st",       "_tb_token_",
};

// Parameters that are a credential only on one path.
struct TPathSecretParameter {
  const char* path;
  const char* name;
};
inline constexpr TPathSecretParameter kPathSecretParameters[] = {
    // The code check carries the digest of a new password in "param".
    {"/exe/msg_code_check", "param"},
    // The QQ login of a Paipai seller: the enciphered password, and the single-use signature
    // that turns into the session cookie.
    {"/login", "p"},
    {"/check_sig", "ptsig"},
};

// Reply elements (XML "<name>...</name>" and JSON "name": "...") whose content is a
// credential: the platform's Base64 shop session and certificate, and the session and refresh
// token the TOP container hands out.
inline constexpr const char* kSecretReplyElements[] = {"session",       "cert",  "top_session",
                                                       "refresh_token", "token", "st"};

// True when the parameter's value is a credential on that path (empty path: any path).
bool IsSecretParameter(QByteArrayView name, QStringView path = {});

// The URL-encoded "name=value&..." query with the value of every secret parameter cut off,
// so that only "name=" remains of them.
QByteArray WithoutSecretValues(const QByteArray& query, QStringView path = {});

// The reply with the content of every secret element left out: "<session></session>",
// "\"refresh_token\":\"\"".
QString WithoutSecretElements(const QString& reply);

// Free text (a message, an address, a log line): the value of every secret parameter that
// follows "?" or "&" cut off, up to the next "&", blank, quote or bracket; and the content of
// every secret reply element left out.
QString WithoutSecretsInText(const QString& text);

}  // namespace lumora
