#pragma once

// The rules of the account page "我的账户" without its widgets: what each label and state
// button shows for the user record and the installed certificate, which part a change
// notification refreshes, and the addresses of the suggestion and complaint pages.

#include <QByteArray>
#include <QString>

#include "app/notifications.h"

namespace lumora {

class TUserInfo;

// One state button of the identity panel: its hint and its two pictures (named pictures).
struct TStateButton {
  bool on = false;
  QString hint;
  QString picture;
  QString mouseOverPicture;
  bool operator==(const TStateButton&) const = default;
};

TStateButton PhoneButton(bool bound);
TStateButton CertButton(bool installed);
TStateButton CardButton(bool bound);

// 0 to 3: how many of phone, card and certificate the account has; and its picture.
int SafetyLevel(bool phoneBound, bool cardBound, bool certInstalled);
QString SafetyLevelPicture(int level);

// Everything the page shows, from the record and InstalledCert.
struct TUserInfoView {
  QString userName;
  QString lastLoginTime;
  QString userId;
  QString realName;
  QString idCard;
  QString mobile;
  QString userType;  // "供货商" or "分销商"
  QString signUpTime;
  QString qq;
  QString wangwang;
  QString loginCount;
  QString city;
  QString balance;        // "￥" + three decimals
  QString lockedBalance;  // the same
  TStateButton phone;
  TStateButton cert;
  TStateButton card;
  int safetyLevel = 0;
  QString safetyPicture;
};

TUserInfoView UserInfoView(const TUserInfo& user, const QByteArray& installedCert);

// What a change notification refreshes on the page.
enum class TUserInfoRefresh { Nothing, All, Balance, Phone, Cert, Card };
TUserInfoRefresh UserInfoRefreshFor(TMulticastMessageType type);

// The suggestion ("建议") or complaint ("投诉") page of the platform for the signed-in user.
enum class TReportKind { Suggest, Complaint };
QString ReportPageUrl(TReportKind kind, const QString& host, const QByteArray& userName,
                      const QByteArray& passDigest, qint64 utcMs);

}  // namespace lumora
