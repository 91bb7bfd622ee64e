// The item model: ReadFromXml over any text, and its round trip with the item-add builder.
// The parameters the builder makes of a read item are written back as the item document TOP
// answers for such an item (each parameter as its element, in the order the input chooses);
// reading that document and building again must give the same parameters. Reading into an
// item that held another item gives what reading into a fresh one gives.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QPair>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/text/codepage.h"
#include "common/top/itemfields.h"
#include "common/top/itemmodel.h"
#include "fuzzcheck.h"

using namespace lumora;
using lumora::fuzz::Require;

namespace {

QString Escaped(const QString& text) {
  QString out = text;
  out.replace(u'&', QStringLiteral("&amp;"))
      .replace(u'<', QStringLiteral("&lt;"))
      .replace(u'>', QStringLiteral("&gt;"));
  return out;
}

// The parameters the builder sends as UTF-8; every other one is in the system code page.
bool SentAsUtf8(const QByteArray& name) {
  for (const TItemField& f : kItemFields)
    if (name == f.param) return f.text != nullptr;
  return name == "title" || name == "desc" || name == "location.state" || name == "location.city" ||
         name == "item_weight" || name == "change_prop" || name == "sell_point" ||
         name == "global_stock_country" || name == "sku_properties" || name == "sku_outer_ids" ||
         name.startsWith("food_security.") || name.startsWith("locality_life.");
}

// The element of the item reply a parameter is read from (the builder and the reader share
// the table of the item's own fields).
QByteArray ElementOf(const QByteArray& name) {
  for (const TItemField& f : kItemFields)
    if (name == f.param) return f.reply ? QByteArray(f.reply) : QByteArray();
  return name;
}

using TElements = QList<QPair<QByteArray, QString>>;  // name for ordering, XML text

QString Element(const QByteArray& name, const QString& text) {
  const QString tag = QString::fromLatin1(name);
  return u'<' + tag + u'>' + text + u"</" + tag + u'>';
}

// The item document for the parameters; nullopt when they hold what TOP's XML would have
// escaped in a field the reader takes as it stands (a "<"), SKU texts holding the "," that
// separates them, or halves of a character.
std::optional<QString> ItemDocument(const QByteArrayList& names, const QByteArrayList& values, bool sorted) {
  TElements elements;
  QString location, food, locality;
  QStringList skuProperties;
  QByteArrayList skuQuantities, skuPrices;
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QByteArray& name = names[i];
    const bool utf8 = SentAsUtf8(name);
    const QString value = utf8 ? QString::fromUtf8(values[i]) : SysToWide(values[i]);
    // The builder writes each UTF-16 unit on its own: a character beyond the 16-bit range
    // comes as two halves, which no UTF-8 document holds.
    if (utf8 && WideToUtf8(value) != values[i]) return std::nullopt;
    QString text = value;
    if (name == "title" || name == "desc")
      text = Escaped(value);
    else if (name == "sell_point")
      text = Escaped(Escaped(value));  // TOP escapes a selling point twice
    else if (value.contains(u'<'))
      return std::nullopt;
    if (name == "sku_properties") {
      skuProperties = value.split(u',');
    } else if (name == "sku_quantities") {
      skuQuantities = values[i].split(',');
    } else if (name == "sku_prices") {
      skuPrices = values[i].split(',');
    } else if (name == "sku_outer_ids") {
      // Not in TOP's item reply.
    } else if (name.startsWith("location.")) {
      location += Element(name.mid(9), text);
    } else if (name.startsWith("food_security.")) {
      food += Element(name.mid(14), text);
    } else if (name.startsWith("locality_life.")) {
      locality += Element(name.mid(14), text);
    } else if (name == "item_size") {
      elements.append({name, Element(name, text.mid(5))});  // sent as "bulk:<volume>"
    } else if (const QByteArray element = ElementOf(name); !element.isEmpty()) {
      elements.append({element, Element(element, text)});
    }
  }
  if (!location.isEmpty()) elements.append({"location", Element("location", location)});
  if (!food.isEmpty()) elements.append({"food_security", Element("food_security", food)});
  if (!locality.isEmpty()) elements.append({"locality_life", Element("locality_life", locality)});
  if (!skuQuantities.isEmpty()) {
    if (skuProperties.size() != skuQuantities.size() || skuPrices.size() != skuQuantities.size())
      return std::nullopt;
    QString skus;
    for (qsizetype i = 0; i < skuQuantities.size(); ++i)
      skus += u"<sku>" + Element("price", QString::fromLatin1(skuPrices[i])) +
              Element("properties", skuProperties[i]) +
              Element("quantity", QString::fromLatin1(skuQuantities[i])) + u"</sku>";
    elements.append({"skus", u"<skus list=\"true\">" + skus + u"</skus>"});
  }
  if (sorted)
    std::stable_sort(elements.begin(), elements.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  QString document = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item>");
  for (const auto& [name, text] : elements) document += text;
  return document + u"</item></item_get_response>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool sorted = in.ConsumeBool();
  const QString reply = fuzz::Text(in.ConsumeRemainingBytesAsString());

  TTOPItem item;
  item.ReadFromXml(reply);
  QByteArrayList names, values;
  item.BuildItemAddParams(names, values);
  Require(names.size() == values.size(), "as many values as names");

  const std::optional<QString> document = ItemDocument(names, values, sorted);
  if (!document) return 0;
  TTOPItem again;
  again.ReadFromXml(*document);
  QByteArrayList namesAgain, valuesAgain;
  again.BuildItemAddParams(namesAgain, valuesAgain);
  Require(namesAgain == names, "the document of the parameters gives the same parameters");
  Require(valuesAgain == values, "the document of the parameters gives the same values");

  // The same reply read into an item that held another.
  again.ReadFromXml(reply);
  again.BuildItemAddParams(namesAgain, valuesAgain);
  Require(namesAgain == names && valuesAgain == values, "reading replaces everything an item held");
  return 0;
}
