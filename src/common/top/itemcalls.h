#pragma once

// The TOP operations on a shop: items, pictures, seller categories, delivery templates and
// the address book.

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include "common/top/topcall.h"

namespace lumora {

// One delivery template of a shop; shared between the shop's cache and its users.
struct TDeliveryTemplate {
  qint64 template_id = 0;
  QString name;
};

// One seller category of a shop; shared like the templates.
struct TSellerCat {
  qint64 cid = 0;
  QString name;
  qint64 parent_cid = 0;
  QByteArray pic_url;  // system code page
  qint32 sort_order = 0;
  QString type;
};

using TDeliveryTemplateList = QList<std::shared_ptr<TDeliveryTemplate>>;
using TSellerCatList = QList<std::shared_ptr<TSellerCat>>;

// taobao.item.delete of the item numIid in the shop of session.
bool DeleteItem(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                const QByteArray& refreshToken, const QByteArray& numIid, TTOPSessionParam* sessionParam = nullptr,
                TTOPError* error = nullptr);

}  // namespace lumora
