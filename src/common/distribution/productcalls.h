#pragma once

// The platform's product endpoints: the category and brand catalogue (/kd/product_type), the
// products a dealer chose (/kd/product_all_data) and the record of a published product
// (/kd/distribution_add), with their reply readers.

#include <QByteArray>
#include <QString>

#include "common/distribution/lmritem.h"

namespace lumora {

// /kd/product_type for userName: on success the reply is read into the two (fresh) lists.
// message gets the reply's tips in every case. Transport errors are raised.
bool LoadProductTypes(const QByteArray& userName, TLmrItemCategoryList& categories, TLmrItemBrandList& brands,
                      QString& message);

// /kd/product_all_data for the codes as the catalogue gave them ("LMR1" or "LMR1,LMR2"): on
// success every product of the reply is appended to target in reply order. A malformed reply
// (a SKU names text with more parts than pairs) is a failure with a message saying so.
bool LoadProductDetails(const QByteArray& userName, const QByteArray& codes, TLmrItemList& target,
                        QString& message);

// /kd/distribution_add: records that userName published the product code.
bool RecordDistribution(const QByteArray& userName, const QByteArray& passKey, const QByteArray& productCode,
                        QString& message);

// The reply readers, for tests and the sandbox's own checks.
void ReadProductTypes(const QString& reply, TLmrItemCategoryList& categories, TLmrItemBrandList& brands);
bool ReadProductList(const QString& reply, TLmrItemList& target, QString* message = nullptr);

}  // namespace lumora
