/*
 * Validates the profile form and posts it. IsLegalName and IsIdCardNumber check the typed fields,
 * and MaskRealName and MaskIdCard shorten them for the kept record. PostUserInfo sends the
 * record's fields as UTF-8, together with the new payment password's digest.
 */
#include "common/security/profile.h"

#include <QDate>

#include "common/base/files.h"
#include "common/platform/envelope.h"
#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/text/tags.h"

namespace lumora {

bool IsLegalName(const QString& name) {
  const QString trimmed = name.trimmed();
  // The length counts UTF-16 units after trimming. The allowed range lies in the basic plane, so
  // one character is one unit.
  if (trimmed.size() < 2 || trimmed.size() > 4) return false;
  for (QChar c : trimmed)
    if (c.unicode() < 0x4E00 || c.unicode() > 0x9FA5) return false;
  return true;
}

bool IsIdCardNumber(const QString& number) {
  const qsizetype size = number.size();
  if (size != 15 && size != 18) return false;
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = number[i];
    const bool last = size == 18 && i == 17;
    // isDigit also accepts the digits of other scripts, hence the added test against '9'.
    if (!c.isDigit() || c.unicode() > '9') {
      if (!(last && (c == u'X' || c == u'x'))) return false;
    }
  }
  const auto digits = [&number](qsizetype from, qsizetype count) { return number.mid(from, count).toInt(); };
  // A 15-digit number holds a two-digit year at position 6, so "850312" there gives 12 March 1985.
  // An 18-digit number holds "19850312" from the same place.
  const QDate birth = size == 15 ? QDate(1900 + digits(6, 2), digits(8, 2), digits(10, 2))
                                 : QDate(digits(6, 4), digits(10, 2), digits(12, 2));
  if (!birth.isValid()) return false;
  if (size == 15) return true;
  static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (number[i].unicode() - '0') * kWeights[i];
  static constexpr char kCheck[] = "10X98765432";
  // The check character is compared case-blind, so a lower-case x passes. For example, a sum of 13
  // gives 13 % 11 = 2, which picks X.
  return number[17].toUpper() == QLatin1Char(kCheck[sum % 11]);
}

QString MaskRealName(const QString& name) {
  return name.isEmpty() ? name : name.left(name.size() - 1) + u'*';
}

QByteArray MaskIdCard(const QByteArray& number) {
  if (number.size() <= 10) return number;
  // An 18-character number keeps 8 characters, shows 8 stars and keeps the last 2. A number of 10
  // or fewer characters is returned unchanged.
  return number.left(8) + QByteArray(number.size() - 10, '*') + number.right(2);
}

bool PostUserInfo(TPlatformClient& platform, const TUserInfo& user, const QByteArray& payPassword,
                  QString& message) {
  QByteArray payment = PayPasswordDigest(payPassword);
  QString reply;
  try {
    reply = platform.CallPlatform(
        QStringLiteral("/es/reg_edit"), QByteArray(ClientId), QByteArrayLiteral("signpass"), user.PassDigest,
        {"do", "username", "payment", "realname", "idcard", "sex", "city", "qq", "wangwang"},
        {"edit1", user.UserName, payment, user.RealName.toUtf8(), user.IdCard, QByteArray::number(user.Sex),
         user.City.toUtf8(), user.QQ, user.Wangwang.toUtf8()});
  } catch (...) {
    WipeText(payment);
    throw;
  }
  WipeText(payment);
  message = TagText(reply, "<tips>", "</tips>");
  return reply.contains(QLatin1String("<status>1</status>"));
}

bool PostUserInfo(const TUserInfo& user, const QByteArray& payPassword, QString& message) {
  return PostUserInfo(Platform(), user, payPassword, message);
}

}  // namespace lumora
