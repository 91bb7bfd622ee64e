#pragma once

// What the Taobao item page tells about an item: its seller's nick.

#include <QByteArray>
#include <QString>

#include "common/http/winhttpsession.h"

namespace lumora {

// The nick in an item page: the text behind sellerNick:" up to the next double quote, or,
// when that is empty, behind data-nick=" up to the next. A nick holding "%" is URL-decoded
// and its bytes read as UTF-8. Empty when the page names no seller.
QString ItemPageSellerNick(const QString& page);

// GETs the item's page (TaobaoItemPageBase + "/item.htm?id=" + the id) with the session and
// reads its seller's nick; empty when the page names none. Network errors reach the caller.
QString ReadItemSellerNick(TWinHttpSession& http, const QByteArray& itemId);

}  // namespace lumora
