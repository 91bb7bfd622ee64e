#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

#include "common/text/datetime.h"

namespace lumora {

// The signed-in platform user. Byte texts are in the system code page. Sign-in fills the
// login fields, the profile refresh the rest; a refresh works on a copy that is assigned back
// on the main thread.
class TUserInfo {
 public:
  bool ProfileComplete = false;
  QByteArray SafeCard;  // empty or "N": no security card bound
  QByteArray UserId;
  QByteArray UserName;       // the account as the platform spells it
  QByteArray PassDigest;     // secret of the account's signed calls and "pass" of its pages
  QByteArray PayPassDigest;  // empty until the payment password was confirmed
  QByteArray IdCard;
  int Supplier = 0;  // not 0: a supplier, 0: a dealer
  QString RealName;
  quint8 Sex = 0;     // 1, 2, or 0 when unknown
  QByteArray Mobile;  // 11 characters when a phone is bound
  QByteArray QQ;
  QString Wangwang;
  double Balance = 0;
  double LockedBalance = 0;
  TDateTime SignUpTime = 0;
  QString City;
  QByteArray LastLoginTime;
  QString LastLoginPlace;
  QByteArray LastLoginIp;
  QByteArray CurrentIp;
  int LoginCount = 0;

  void Assign(const TUserInfo& source) { *this = source; }
};

// The client configuration the platform hands out after sign-in. The client only stores and
// copies the Taobao and Paipai lists; ForbidCategory holds the Taobao category ids whose goods
// may not be listed on the platform.
class TESConfig {
 public:
  QByteArrayList Taobao;
  QByteArrayList Paipai;
  QByteArrayList ForbidCategory;

  void Assign(const TESConfig& source) { *this = source; }
};

// One notice of the platform. A notice that only points somewhere has its address in Link
// and an empty Content.
struct TNotice {
  QString Id;
  QString Title;
  QString Link;
  QString Content;
  bool operator==(const TNotice&) const = default;
};

using TNoticeList = QList<TNotice>;

}  // namespace lumora
