#pragma once

// The platform's shop calls: the list of the shops bound to an account ("/kd/shop_seller_list")
// and the four uses of "/kd/shop_seller_edit" (bind, change, start and stop hosting). Each is
// a GET signed with the account's password digest ("signpass"), returns true exactly when the
// reply carries "<status>1</status>" and hands back the reply's <tips> as message, also on
// success. Network errors are raised as the transport raises them.
//
// userName is the account as the platform spells it (TUserInfo::UserName), passDigest its
// PassDigest. A shop password is the shop's Taobao sign-in password in the system code page;
// it travels in the platform's password transform, and an empty one is not sent.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "common/shops/shop.h"

namespace lumora {

class TPlatformClient;

// Appends the shops of a "/kd/shop_seller_list" reply to list: every <l>...</l> inside
// <list>...</list> becomes a record with <seller> as Nick, <state> as State (0 without one),
// the <default>1</default> mark, the decoded <session> and <expire> (Unix seconds) as
// HostingExpires (invalid for 0 or none). The values are read by tag search, each up to the next
// "<", and taken as they stand. A record without a session gets SessionState 2.
void ReadShopListReply(const QString& reply, TMyTaobaoShopList& list);

// The account's bound shops, appended to list on success.
bool ListShopSellers(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                     TMyTaobaoShopList& list, QString& message);
bool ListShopSellers(const QByteArray& userName, const QByteArray& passDigest, TMyTaobaoShopList& list,
                     QString& message);

// Binds a shop (do=add) with its session string (EncodeShopSession).
bool AddShopSeller(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                   const QString& nick, const QByteArray& password, const QByteArray& sessionString,
                   QString& message);
bool AddShopSeller(const QByteArray& userName, const QByteArray& passDigest, const QString& nick,
                   const QByteArray& password, const QByteArray& sessionString, QString& message);

// Changes a bound shop's session (do=edit); isDefault makes it the platform's default shop.
bool EditShopSeller(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                    const QString& nick, const QByteArray& password, const QByteArray& sessionString,
                    bool isDefault, QString& message);
bool EditShopSeller(const QByteArray& userName, const QByteArray& passDigest, const QString& nick,
                    const QByteArray& password, const QByteArray& sessionString, bool isDefault,
                    QString& message);

// Starts hosting the shop (do=status, status=-10) until hostingExpires (local time), with the
// session string the platform works with meanwhile.
bool StartShopHosting(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                      const QString& nick, const QByteArray& password, const QDateTime& hostingExpires,
                      const QByteArray& sessionString, QString& message);
bool StartShopHosting(const QByteArray& userName, const QByteArray& passDigest, const QString& nick,
                      const QByteArray& password, const QDateTime& hostingExpires,
                      const QByteArray& sessionString, QString& message);

// Stops hosting the shop (do=status, status=-9).
bool StopShopHosting(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                     const QString& nick, QString& message);
bool StopShopHosting(const QByteArray& userName, const QByteArray& passDigest, const QString& nick,
                     QString& message);

}  // namespace lumora
