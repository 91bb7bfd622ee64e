/*
 * Checks and converts values a user types for supply listings: item ids taken from links, prices
 * turned into fen and weights into grams. The conversions use integer digit arithmetic on a shared
 * decimal splitter rather than floating-point parsing. It also quotes picture lists and sends a
 * product to the platform's product_edit call.
 */
#include "common/distribution/supplycalls.h"

#include <QStringView>

#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/text/tags.h"

namespace lumora {

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The id after marker in link, or empty when the marker is missing or what follows is not an id.
QByteArray IdAfter(QStringView link, QLatin1StringView marker) {
  // Only the first occurrence of the marker is examined.
  const qsizetype at = link.indexOf(marker);
  if (at < 0) return {};
  const QStringView rest = link.sliced(at + marker.size());
  qsizetype end = 0;
  while (end < rest.size() && IsDigit(rest[end])) ++end;
  if (end == 0 || end > MaxItemIdDigits) return {};
  // The digits must end the text or be followed by '&' or '#': "?id=123&x" gives "123", while
  // "?id=12x" and "?id=abc" give empty.
  if (end < rest.size() && rest[end] != u'&' && rest[end] != u'#') return {};
  return rest.left(end).toLatin1();
}

// A decimal "[sign]digits[.digits]" split into its whole part and its fraction digits; false for
// anything else. Whole parts longer than maxWhole digits are refused (no overflow).
bool SplitDecimal(QStringView text, int maxWhole, bool& negative, qint64& whole, QStringView& fraction) {
  negative = false;
  if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+')) {
    negative = text[0] == u'-';
    text = text.sliced(1);
  }
  const qsizetype point = text.indexOf(u'.');
  const QStringView wholeText = point < 0 ? text : text.left(point);
  fraction = point < 0 ? QStringView() : text.sliced(point + 1);
  // A bare "." or "-" is refused. "5." is refused on the next line. ".5" is accepted with whole 0.
  if (wholeText.isEmpty() && fraction.isEmpty()) return false;
  if (point >= 0 && fraction.isEmpty()) return false;
  // The length cap runs before the digit loop, so whole*10 cannot overflow qint64 for the caps
  // used here (9 and 7).
  if (wholeText.size() > maxWhole) return false;
  whole = 0;
  for (QChar c : wholeText) {
    if (!IsDigit(c)) return false;
    whole = whole * 10 + (c.unicode() - u'0');
  }
  for (QChar c : fraction)
    if (!IsDigit(c)) return false;
  return true;
}

}  // namespace

QByteArray ItemIdFromLink(const QString& link) {
  const QByteArray id = IdAfter(link, QLatin1StringView("?id="));
  // "&id=" covers links where id is not the first query parameter; "?id=" wins when both appear.
  return id.isEmpty() ? IdAfter(link, QLatin1StringView("&id=")) : id;
}

TSupplyPriceCheck CheckSupplyPrice(const QString& text, double marketPrice, qint64& fen) {
  fen = 0;
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return TSupplyPriceCheck::Empty;
  bool negative = false;
  qint64 whole = 0;
  QStringView fraction;
  // More than two fraction digits is NotANumber: "1.234" is refused, not rounded.
  if (!SplitDecimal(trimmed, 9, negative, whole, fraction) || fraction.size() > 2)
    return TSupplyPriceCheck::NotANumber;
  // Example: "12.5" has whole 12 and fraction "5", giving 1200 + 50 = 1250 fen. "0.05" gives 5.
  qint64 value = whole * 100;
  if (!fraction.isEmpty()) value += (fraction[0].unicode() - u'0') * 10;
  if (fraction.size() > 1) value += fraction[1].unicode() - u'0';
  if (negative) value = -value;
  // "0", "0.00" and "-3" all end here.
  if (value <= 0) return TSupplyPriceCheck::NotPositive;
  // The market price is rounded to fen, and an equal price counts as not below: with market 12.5,
  // "12.50" (1250) is refused.
  if (value >= qRound64(marketPrice * 100)) return TSupplyPriceCheck::NotBelowMarket;
  fen = value;
  return TSupplyPriceCheck::Ok;
}

QString SupplyPriceRefusal(TSupplyPriceCheck check) {
  switch (check) {
    case TSupplyPriceCheck::Ok:
      return {};
    case TSupplyPriceCheck::Empty:
      return QStringLiteral("请设置进价格（最多两位小数）");
    case TSupplyPriceCheck::NotANumber:
      return QStringLiteral("请设置正确的进价（最多两位小数）");
    case TSupplyPriceCheck::NotPositive:
      return QStringLiteral("供货价不能为0或负数！");
    case TSupplyPriceCheck::NotBelowMarket:
      return QStringLiteral("供货价必须小于市场价！");
  }
  // Reached only for a value outside the listed cases; it yields no text.
  return {};
}

qint32 ItemWeightGrams(const QString& kilograms) {
  bool negative = false;
  qint64 whole = 0;
  QStringView fraction;
  // The fraction is a view into the text: the trimmed copy must outlive it.
  const QString trimmed = kilograms.trimmed();
  // Negative weights and whole parts over 7 digits give 0.
  if (!SplitDecimal(trimmed, 7, negative, whole, fraction) || negative) return 0;
  // Grams from the first three fraction digits, rounded half up by the fourth.
  qint64 grams = whole * 1000;
  for (int i = 0, scale = 100; i < 3 && i < fraction.size(); ++i, scale /= 10)
    grams += (fraction[i].unicode() - u'0') * scale;
  // Example: "1.2345" gives 1000 + 200 + 30 + 4 = 1234, and the fourth digit 5 rounds it to 1235.
  // Digits after the fourth are ignored.
  if (fraction.size() > 3 && fraction[3] >= u'5') ++grams;
  // A result of 0 means refused: "0.0004" rounds to 0 grams and is refused like bad text.
  return grams >= 1 && grams <= MaxItemWeightGrams ? qint32(grams) : 0;
}

QByteArray PictureListText(const QStringList& pictures) {
  QByteArrayList entries;
  for (const QString& picture : pictures) {
    QByteArray entry = picture.toUtf8();
    // An entry containing a space, comma or quote is wrapped in quotes with inner quotes doubled:
    // a"b becomes "a""b".
    if (entry.contains(' ') || entry.contains(',') || entry.contains('"'))
      entry = '"' + entry.replace("\"", "\"\"") + '"';
    entries.append(entry);
  }
  return entries.join(',');
}

bool ListProduct(const QByteArray& userName, const QByteArray& passKey, TLmrItem& product,
                 const QStringList& pictures, QString& message) {
  // The key list and the value list are paired by position, so adding a field means adding to both
  // at the same place.
  const QString reply = CallPlatform(
      QStringLiteral("/kd/product_edit"), QByteArray(ClientId), QByteArrayLiteral("signpass"), passKey,
      {"username", "do", "type_big", "type", "title", "weight", "image", "status", "style_value",
       "style_text", "cost", "price", "shop", "shop_product_id", "postage", "image_old"},
      {userName, "add", product.TypeBig, product.Type, product.Title.toUtf8(),
       QByteArray::number(product.Weight), product.Image, QByteArray::number(product.Status),
       product.AllSkuProps(), product.AllSkuPropNames().toUtf8(), product.CostList(), product.PriceList(),
       QByteArray::number(product.Shop), product.ShopProductId, QByteArray::number(product.Postage),
       PictureListText(pictures)},
      true);
  // The tips text is returned to the caller on success and on failure.
  message = TagText(reply, "<tips>", "</tips>");
  if (!reply.contains(QLatin1String("<status>1</status>"))) return false;
  // The product id is written only after a status-1 reply; a failed call leaves the product
  // unchanged.
  product.Id = TagText(reply, "<id>", "</id>").toLatin1();
  return true;
}

}  // namespace lumora
