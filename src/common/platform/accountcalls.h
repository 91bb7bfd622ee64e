#pragma once

// The account calls of the platform service. Each returns true exactly when the reply
// carries "<status>1</status>" and hands back the reply's <tips> as message, also on
// success. Network errors are raised as the transport raises them.

#include <QByteArray>
#include <QString>

namespace lumora {

class TPlatformClient;
class TUserInfo;

// Signs in ("/es/login", signed with the password's digest). On success the login fields of
// user are set and PassDigest becomes the digest; on failure user is left as it was.
bool Login(TPlatformClient& platform, const QByteArray& clientVersion, const QByteArray& account,
           const QByteArray& password, QString& message, TUserInfo& user);
// The same through the program's platform client.
bool Login(const QByteArray& clientVersion, const QByteArray& account, const QByteArray& password,
           QString& message, TUserInfo& user);

}  // namespace lumora
