#include "common/platform/accountcalls.h"

#include "common/platform/envelope.h"
#include "common/platform/platformclient.h"
#include "common/platform/userinfo.h"
#include "common/settings/programvalues.h"
#include "common/text/codepage.h"
#include "common/text/files.h"
#include "common/text/tags.h"

namespace lumora {

namespace {

bool IsSuccess(const QString& reply) { return reply.contains(QLatin1String("<status>1</status>")); }

QByteArray SysTag(const QString& reply, const char* open, const char* close) {
  return WideToSys(TagText(reply, open, close));
}

}  // namespace

bool Login(TPlatformClient& platform, const QByteArray& clientVersion, const QByteArray& account,
           const QByteArray& password, QString& message, TUserInfo& user) {
  const QByteArray digest = PasswordDigest(password);
  QByteArray transform = PasswordTransform(password);
  QString reply;
  try {
    reply = platform.CallPlatform(
        QStringLiteral("/es/login"), QByteArray(ClientId), QByteArrayLiteral("signpass"), digest,
        {"username", "password2", "clientver"}, {account, transform, clientVersion});
  } catch (...) {
    WipeText(transform);
    throw;
  }
  WipeText(transform);

  message = TagText(reply, "<tips>", "</tips>");
  if (!IsSuccess(reply)) return false;
  user.UserName = SysTag(reply, "<u>", "</u>");
  user.PassDigest = digest;
  user.LastLoginTime = SysTag(reply, "<lt>", "</lt>");
  user.LastLoginPlace = TagText(reply, "<lc>", "</lc>");
  user.LastLoginIp = SysTag(reply, "<li>", "</li>");
  user.CurrentIp = SysTag(reply, "<ip>", "</ip>");
  user.SafeCard = SysTag(reply, "<sa>", "</sa>");
  user.LoginCount = TagIntDef(reply, "<co>", "</co>");
  return true;
}

bool Login(const QByteArray& clientVersion, const QByteArray& account, const QByteArray& password,
           QString& message, TUserInfo& user) {
  return Login(Platform(), clientVersion, account, password, message, user);
}

}  // namespace lumora
