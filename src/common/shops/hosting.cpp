/*
 * Starts a shop's hosting in two steps. First, SearchLogisticsAddresses checks for a delivery
 * address; a false result or a zero count ends the call with NoAddress and the fixed message.
 * Second, StartShopHosting runs with the TOP fields packed by EncodeShopSession. A std::exception
 * from the check is reported and the start goes ahead; exceptions from the start are not caught
 * here.
 */
#include "common/shops/hosting.h"

#include <exception>

#include "common/base/report.h"
#include "common/shops/shopcalls.h"
#include "common/shops/shopsession.h"
#include "common/top/itemcalls.h"

namespace lumora {

THostingStart StartHostingWithSession(const QByteArray& userName, const QByteArray& passDigest,
                                      const QString& nick, const QByteArray& password,
                                      const QByteArray& appKey, const QByteArray& appSecret,
                                      const TTOPParam& top) {
  THostingStart result;
  try {
    int count = 0;
    // A false return and a count of 0 or less both count as having no address.
    if (!SearchLogisticsAddresses(appKey, appSecret, top.Session, top.RefreshToken, count) || count <= 0) {
      result.NoAddress = true;
      result.Message = QString::fromUtf8(HostingNoAddressMessage);
      return result;
    }
  } catch (const std::exception& e) {
    ReportException(QStringLiteral("hosting address check"), e);
  }
  const QByteArray sessionString =
      EncodeShopSession(appKey, top.Session, top.RefreshToken, top.SessionExpires, top.RefreshExpires);
  result.Success = StartShopHosting(userName, passDigest, nick, password, top.RefreshExpires, sessionString,
                                    result.Message);
  return result;
}

QString HostingNick(const QString& nick) {
  QString lower = nick;
  // Only A–Z change. "ShopÄ" becomes "shopÄ", whereas QString::toLower would also lower Ä.
  for (QChar& c : lower)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
  return lower;
}

QString DeliverAddressUrl(const QString& memberHost, qint64 unixMs) {
  // The t parameter carries unixMs in decimal, appended after the fixed path.
  return memberHost + QStringLiteral("/member/fresh/deliver_address.htm?t=") + QString::number(unixMs);
}

}  // namespace lumora
