#pragma once

// TOP authorisation of a shop through a signed-in web session, and Taobao's security
// verification pages in an embedded browser.

#include <QByteArray>
#include <QString>

#include "common/web/loginsession.h"
#include "common/web/taobaoapiparam.h"

namespace lumora {

// Shows the verification window modally at url with caption; true when the page reported
// success ("type=success"), false when the user closed it. Main thread.
bool ShowTaobaoVerify(const QString& url, const QString& caption);

// Runs the authorisation window ("淘宝API授权") for the session's account; true with result
// filled when the application was authorised and the account owns a shop. sellerNick, when
// given, gets the nick the seller query returned: the shop the session belongs to. Main thread.
bool AuthorizeTOP(const TLoginSessionPtr& session, const QByteArray& appKey, const QByteArray& appSecret,
                  TTaobaoAPIParam& result, QString* sellerNick = nullptr);

// Makes sure the current shop has a valid session, signing in and authorising when it has
// none; true when it ends up with one. Main thread.
bool AuthorizeCurrentShop();

}  // namespace lumora
