#pragma once

// Listing a Taobao item on the platform: the item id of a pasted link, the supply price the
// supplier types (checked and sent in fen), the item's weight in grams, and the call that sends
// the product for review (/kd/product_edit).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "common/distribution/lmritem.h"

namespace lumora {

// The most digits an item id may have.
inline constexpr int MaxItemIdDigits = 20;

// The item id of a Taobao or Tmall link: 1 to MaxItemIdDigits digits after "?id=" (or, when
// there is none, "&id="), ending at "&", "#" or the end of the link. Anything else gives an
// empty id: the link is refused before any request.
QByteArray ItemIdFromLink(const QString& link);

enum class TSupplyPriceCheck { Ok, Empty, NotANumber, NotPositive, NotBelowMarket };

// Reads the typed supply price (trimmed; digits with at most two decimals, an optional sign)
// into fen and checks it against the market price (in yuan, rounded to fen). The value checked
// is exactly the value sent: fen / 100.
TSupplyPriceCheck CheckSupplyPrice(const QString& text, double marketPrice, qint64& fen);
// The box text for a refused check (empty for Ok).
QString SupplyPriceRefusal(TSupplyPriceCheck check);

// The most grams a listed item may weigh.
inline constexpr qint32 MaxItemWeightGrams = 1000 * 1000;
// Taobao's item weight in kilograms ("2", "0.3") read as a decimal and rounded to whole grams;
// 0 (no weight) for a text that is not a decimal or a weight outside 1 g .. MaxItemWeightGrams.
qint32 ItemWeightGrams(const QString& kilograms);

// The picture list as comma-separated text: an entry holding a blank, a comma or a double quote
// is enclosed in double quotes, its inner double quotes doubled.
QByteArray PictureListText(const QStringList& pictures);

// /kd/product_edit: sends product for review as userName; on success the platform's code
// becomes product.Id. message gets the reply's tips in every case; transport errors are raised.
bool ListProduct(const QByteArray& userName, const QByteArray& passKey, TLmrItem& product,
                 const QStringList& pictures, QString& message);

}  // namespace lumora
