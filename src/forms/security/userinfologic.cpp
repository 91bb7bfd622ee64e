/*
 * Turns a user record and the installed certificate into the strings and state buttons of the
 * account page. It also maps change notifications to the part to refresh, and report kinds to page
 * addresses. UserInfoView calls the three button builders, derives the safety level from their on
 * flags and picks its picture. The other functions are pure mappings with no shared state.
 */
#include "forms/security/userinfologic.h"

#include "common/platform/userinfo.h"
#include "common/security/mobile.h"
#include "common/security/safecard.h"
#include "common/text/codepage.h"
#include "common/text/datetime.h"
#include "forms/dealer/pagescript.h"

namespace lumora {

namespace {

// Each pair is split by on: hints are read as UTF-8 because they hold Chinese text, and picture
// names as Latin-1.
TStateButton StateButton(bool on, const char* onHint, const char* onPicture, const char* onOver,
                         const char* offHint, const char* offPicture, const char* offOver) {
  TStateButton button;
  button.on = on;
  button.hint = QString::fromUtf8(on ? onHint : offHint);
  button.picture = QString::fromLatin1(on ? onPicture : offPicture);
  button.mouseOverPicture = QString::fromLatin1(on ? onOver : offOver);
  return button;
}

// Always three decimals: 12.5 becomes "￥12.500".
QString Money(double value) { return QStringLiteral("￥") + QString::number(value, 'f', 3); }

}  // namespace

TStateButton PhoneButton(bool bound) {
  return StateButton(bound, "点此解绑手机", "bound", "unbind", "点此绑定手机", "NotBound", "bind");
}

TStateButton CertButton(bool installed) {
  return StateButton(installed, "点此卸载数字证书", "installed", "uninstall", "点此安装数字证书",
                     "NotInstalled", "install");
}

TStateButton CardButton(bool bound) {
  return StateButton(bound, "点此解绑密保卡", "bound", "unbind", "点此绑定密保卡", "NotBound", "bind");
}

int SafetyLevel(bool phoneBound, bool cardBound, bool certInstalled) {
  // Each bound or installed item counts one, so a bound phone and card without a certificate give
  // 2.
  return int(phoneBound) + int(cardBound) + int(certInstalled);
}

QString SafetyLevelPicture(int level) {
  switch (level) {
    case 0:
      return QStringLiteral("SafeLevelLow");
    case 1:
      return QStringLiteral("SafeLevelNormal");
    case 2:
      return QStringLiteral("SafeLevelHigh");
    // Any level other than 0, 1 or 2 gets this picture, including 3.
    default:
      return QStringLiteral("SafeLevelBest");
  }
}

TUserInfoView UserInfoView(const TUserInfo& user, const QByteArray& installedCert) {
  TUserInfoView view;
  view.userName = SysToWide(user.UserName);
  view.lastLoginTime = QString::fromUtf8(user.LastLoginTime);
  view.userId = QString::fromLatin1(user.UserId);
  view.realName = user.RealName;
  view.idCard = QString::fromLatin1(user.IdCard);
  view.mobile = QString::fromLatin1(user.Mobile);
  // Any non-zero Supplier value reads as a supplier.
  view.userType = user.Supplier != 0 ? QStringLiteral("供货商") : QStringLiteral("分销商");
  view.signUpTime = FormatDateTimeText(user.SignUpTime);
  view.qq = QString::fromLatin1(user.QQ);
  view.wangwang = user.Wangwang;
  view.loginCount = QString::number(user.LoginCount);
  view.city = user.City;
  view.balance = Money(user.Balance);
  view.lockedBalance = Money(user.LockedBalance);
  view.phone = PhoneButton(HasBoundMobile(user.Mobile));
  // Any non-empty certificate data counts as installed.
  view.cert = CertButton(!installedCert.isEmpty());
  view.card = CardButton(HasSafeCard(user.SafeCard));
  // The level is taken from the buttons' on flags, so it always agrees with what the buttons show.
  view.safetyLevel = SafetyLevel(view.phone.on, view.card.on, view.cert.on);
  view.safetyPicture = SafetyLevelPicture(view.safetyLevel);
  return view;
}

TUserInfoRefresh UserInfoRefreshFor(TMulticastMessageType type) {
  switch (type) {
    case mmtBalanceChanged:
      return TUserInfoRefresh::Balance;
    case mmtUserInfoChanged:
      return TUserInfoRefresh::All;
    case mmtUserMobileChanged:
      return TUserInfoRefresh::Phone;
    case mmtDigitCertChanged:
      return TUserInfoRefresh::Cert;
    case mmtSafeCardChanged:
      return TUserInfoRefresh::Card;
    // Every other notification type leaves the page as it is.
    default:
      return TUserInfoRefresh::Nothing;
  }
}

QString ReportPageUrl(TReportKind kind, const QString& host, const QByteArray& userName,
                      const QByteArray& passDigest, qint64 utcMs) {
  // Any kind other than Suggest yields the complaint path.
  const QString path = kind == TReportKind::Suggest ? QStringLiteral("/html/report.jsp?do=suggest")
                                                    : QStringLiteral("/html/report.jsp?do=complaint");
  return PageAddress(host, path, userName, passDigest, utcMs);
}

}  // namespace lumora
