/*
 * Calls the platform's product endpoints and reads their tag-based replies by plain text search,
 * without an XML parser. ForEachElement and Section slice a reply. ReadProduct fills one TLmrItem
 * and keeps the all_data block apart, so its tags cannot be taken for the product's.
 * ReadProductTypes and ReadProductList apply these readers to whole replies. Each Load call copies
 * the reply's tips to message first and reads the body only when the reply carries a status of 1.
 */
#include "common/distribution/productcalls.h"

#include <QStringView>

#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/text/codepage.h"
#include "common/text/tags.h"

namespace lumora {

namespace {

// Success is the literal substring; any other status, or none, counts as failure.
bool IsSuccess(const QString& reply) { return reply.contains(QLatin1String("<status>1</status>")); }

QString Tips(const QString& reply) { return TagText(reply, "<tips>", "</tips>"); }

QByteArray SysTagTrim(QStringView text, const char* open, const char* close) {
  return WideToSys(TagTextTrim(text, open, close));
}

// Calls visit with the text between each open and the close behind it, in order, inside text.
template <typename Visit>
void ForEachElement(QStringView text, QLatin1StringView open, QLatin1StringView close, Visit visit) {
  // Elements do not nest: each search starts after the previous close, and an open without a close
  // ends the walk and drops the rest. For "<l>a</l><l>b" only "a" is visited.
  qsizetype pos = 0;
  for (;;) {
    const qsizetype openAt = text.indexOf(open, pos);
    if (openAt < 0) return;
    const qsizetype start = openAt + open.size();
    const qsizetype end = text.indexOf(close, start);
    if (end < 0) return;
    visit(text.sliced(start, end - start));
    pos = end + close.size();
  }
}

// The text between the first open and the next close after it, or a null view.
QStringView Section(QStringView text, QLatin1StringView open, QLatin1StringView close) {
  // A null view from here makes ForEachElement visit nothing, so a missing section reads as an
  // empty list.
  const qsizetype openAt = text.indexOf(open);
  if (openAt < 0) return {};
  const qsizetype start = openAt + open.size();
  const qsizetype end = text.indexOf(close, start);
  if (end < 0) return {};
  return text.sliced(start, end - start);
}

// One <l> element of the product list; false with message for a malformed one.
bool ReadProduct(QStringView element, TLmrItem& product, QString& message) {
  // The item document is a whole TOP reply of its own: the product's tags are looked for
  // everywhere else, and only before the first SKU (a SKU has a <p> of its own).
  QString rest = element.toString();
  const QLatin1StringView dataOpen("<all_data>"), dataClose("</all_data>");
  const qsizetype dataAt = rest.indexOf(dataOpen);
  // The close is looked for only after the open. With either one missing, AllData stays as it was
  // and the whole element is read as the product.
  const qsizetype dataEnd = dataAt < 0 ? -1 : rest.indexOf(dataClose, dataAt + dataOpen.size());
  if (dataEnd >= 0) {
    product.AllData = rest.mid(dataAt + dataOpen.size(), dataEnd - dataAt - dataOpen.size());
    // Removing the block shifts the later text, which is why firstSku is searched in rest after
    // the cut.
    rest.remove(dataAt, dataEnd + dataClose.size() - dataAt);
  }
  const qsizetype firstSku = rest.indexOf(QLatin1StringView("<li>"));
  const QStringView head = firstSku < 0 ? QStringView(rest) : QStringView(rest).left(firstSku);

  product.Id = SysTagTrim(head, "<i>", "</i>");
  product.TypeBig = SysTagTrim(head, "<y>", "</y>");
  product.Title = DecodeBasicEntities(TagTextTrim(head, "<t>", "</t>"));
  product.Weight = TagIntDef(head, "<w>", "</w>");
  product.Image = SysTagTrim(head, "<m>", "</m>");
  product.Status = qint8(TagIntDef(head, "<s>", "</s>"));
  product.Shop = quint8(TagIntDef(head, "<h>", "</h>"));
  // Unlike the other fields, this one is not trimmed.
  product.ShopProductId = WideToSys(TagText(head, "<p>", "</p>"));
  const QString newImages = TagText(head, "<image_new>", "</image_new>");
  if (!newImages.isEmpty()) {
    // A comma list, split without trimming and kept in the order given. StartDownloads and
    // CopyPictures compare its count with the picture list.
    for (const QString& url : newImages.split(u',')) product.NewImages.append(WideToSys(url));
  }

  if (firstSku < 0) return true;
  bool wellFormed = true;
  ForEachElement(QStringView(rest).sliced(firstSku), QLatin1StringView("<li>"), QLatin1StringView("</li>"),
                 [&](QStringView e) {
                   // After the first bad SKU, the later ones are neither read nor appended.
                   if (!wellFormed) return;
                   TTOPSku sku;
                   sku.SkuId = SysTagTrim(e, "<d>", "</d>");
                   sku.ParsePropsText(SysTagTrim(e, "<v>", "</v>"));
                   sku.SupplyPrice = TagFloatDef(e, "<c>", "</c>");
                   sku.Price = TagFloatDef(e, "<p>", "</p>");
                   product.Skus.append(sku);
                   const QString names = TagTextTrim(e, "<b>", "</b>");
                   // The SKU is appended first and checked in place through Skus.last(), so a
                   // failing SKU stays in product.Skus; ReadProductList then drops the whole
                   // product.
                   if (!product.ParseSkuPropNames(product.Skus.last(), names)) {
                     wellFormed = false;
                     message = QStringLiteral("商品“%1”的SKU“%2”属性名称“%3”与属性不符")
                                   .arg(SysToWide(product.Id), SysToWide(sku.SkuId), names);
                   }
                 });
  return wellFormed;
}

}  // namespace

void ReadProductTypes(const QString& reply, TLmrItemCategoryList& categories, TLmrItemBrandList& brands) {
  const QStringView brandSection =
      Section(reply, QLatin1StringView("<brand>"), QLatin1StringView("</brand>"));
  ForEachElement(brandSection, QLatin1StringView("<li>"), QLatin1StringView("</li>"), [&](QStringView e) {
    QByteArray id = SysTagTrim(e, "<i>", "</i>");
    QString name = TagTextTrim(e, "<n>", "</n>");
    // Entries missing either the id or the name are dropped without a message.
    if (!id.isEmpty() && !name.isEmpty()) brands.Add(std::make_unique<TIdAndName>(id, name));
  });

  const QStringView typeSection = Section(reply, QLatin1StringView("<types>"), QLatin1StringView("</types>"));
  ForEachElement(typeSection, QLatin1StringView("<type>"), QLatin1StringView("</type>"), [&](QStringView e) {
    auto category = std::make_unique<TLmrItemCategory>(SysTagTrim(e, "<id>", "</id>"),
                                                       TagTextTrim(e, "<name>", "</name>"));
    // A category lacking an id or a name is dropped together with its sub types.
    if (category->Id.isEmpty() || category->Name.isEmpty()) return;
    const QStringView subList = Section(e, QLatin1StringView("<list>"), QLatin1StringView("</list>"));
    ForEachElement(subList, QLatin1StringView("<l>"), QLatin1StringView("</l>"), [&](QStringView sub) {
      TIdAndName subType(SysTagTrim(sub, "<i>", "</i>"), TagTextTrim(sub, "<n>", "</n>"));
      if (!subType.Id.isEmpty() && !subType.Name.isEmpty()) category->SubTypes.append(subType);
    });
    categories.Add(std::move(category));
  });
}

bool ReadProductList(const QString& reply, TLmrItemList& target, QString* message) {
  const QStringView list = Section(reply, QLatin1StringView("<list>"), QLatin1StringView("</list>"));
  TLmrItemList read;
  QString error;
  // Reading stops at the first malformed product, and that product's message is kept.
  ForEachElement(list, QLatin1StringView("<l>"), QLatin1StringView("</l>"), [&](QStringView e) {
    if (!error.isEmpty()) return;
    auto product = std::make_shared<TLmrItem>();
    if (ReadProduct(e, *product, error)) read.append(std::move(product));
  });
  if (!error.isEmpty()) {
    if (message) *message = error;
    return false;
  }
  // target grows only when every product was read, so a failure leaves it unchanged. A reply
  // without a list section is a success that adds nothing.
  target.append(read);
  return true;
}

bool LoadProductTypes(const QByteArray& userName, TLmrItemCategoryList& categories, TLmrItemBrandList& brands,
                      QString& message) {
  const QString reply = CallPlatform(QStringLiteral("/kd/product_type"), QByteArray(ClientId),
                                     QByteArrayLiteral("sign"), {}, {"username", "do"}, {userName, "all"});
  // message gets the tips before the status test, so a failure still carries the platform's
  // reason.
  message = Tips(reply);
  if (!IsSuccess(reply)) return false;
  ReadProductTypes(reply, categories, brands);
  return true;
}

bool LoadProductDetails(const QByteArray& userName, const QByteArray& codes, TLmrItemList& target,
                        QString& message) {
  const QString reply = CallPlatform(QStringLiteral("/kd/product_all_data"), QByteArray(ClientId),
                                     QByteArrayLiteral("sign"), {}, {"username", "param"}, {userName, codes});
  message = Tips(reply);
  if (!IsSuccess(reply)) return false;
  // A parse failure replaces the tips in message with the reader's own text.
  return ReadProductList(reply, target, &message);
}

bool RecordDistribution(const QByteArray& userName, const QByteArray& passKey, const QByteArray& productCode,
                        QString& message) {
  const QString reply = CallPlatform(QStringLiteral("/kd/distribution_add"), QByteArray(ClientId),
                                     QByteArrayLiteral("signpass"), passKey, {"username", "productid"},
                                     {userName, productCode});
  message = Tips(reply);
  // Nothing in the reply is read beyond the status and the tips.
  return IsSuccess(reply);
}

}  // namespace lumora
