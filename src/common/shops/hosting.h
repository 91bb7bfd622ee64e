#pragma once

// The platform's side of starting a shop's hosting once the shop has a fresh TOP session: the
// check that the shop has a delivery address (the platform ships from it), then the start
// itself. The window "我的店铺" and lumora-cli both go through it.

#include <QByteArray>
#include <QString>

#include "common/shops/shop.h"

namespace lumora {

struct THostingStart {
  bool Success = false;
  bool NoAddress = false;  // the shop has no delivery address; Message says so
  QString Message;         // the platform's <tips>, or the address message
};

inline constexpr const char* HostingNoAddressMessage = "您的店铺还没有收货/退货地址，请登录淘宝网设置！";

// taobao.logistics.address.search with the new session (an exception there is written to
// the debugger output and the start goes on), then StartShopHosting until top.RefreshExpires
// with the session string of top. nick as hosting sends it (HostingNick). Network errors of
// the start are raised.
THostingStart StartHostingWithSession(const QByteArray& userName, const QByteArray& passDigest,
                                      const QString& nick, const QByteArray& password,
                                      const QByteArray& appKey, const QByteArray& appSecret,
                                      const TTOPParam& top);

// The nick as hosting sends it: ASCII letters lower-cased, everything else kept.
QString HostingNick(const QString& nick);

// The address settings page for a shop without a delivery address.
QString DeliverAddressUrl(const QString& memberHost, qint64 unixMs);

}  // namespace lumora
