#pragma once

// Completing the account's profile: the rules of the profile form (legal name, identity
// number), the masks the record keeps afterwards, and the call "/es/reg_edit" (signed with the
// login password's digest; the platform refuses it once the profile is complete).

#include <QByteArray>
#include <QString>

#include "common/platform/userinfo.h"

namespace lumora {

class TPlatformClient;

// 2 to 4 characters, each between U+4E00 and U+9FA5.
bool IsLegalName(const QString& name);
// The resident identity number: 18 characters (17 digits and a check character, a digit, "X"
// or "x", matching the weighted sum) or the older 15 digits, with a real birth date in either.
bool IsIdCardNumber(const QString& number);

// All characters but the last, then "*".
QString MaskRealName(const QString& name);
// The first 8 characters, "*" for all but the last 2, then the last 2.
QByteArray MaskIdCard(const QByteArray& number);

// "/es/reg_edit" with the record's profile fields and the digest of the new payment password.
bool PostUserInfo(TPlatformClient& platform, const TUserInfo& user, const QByteArray& payPassword,
                  QString& message);
bool PostUserInfo(const TUserInfo& user, const QByteArray& payPassword, QString& message);

}  // namespace lumora
