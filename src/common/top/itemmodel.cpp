/*
 * Holds the SKU helpers, entity decoding, price text and the reader that fills a TTOPItem from a
 * taobao.item.get reply. ReadFromXml builds a TItemReply that masks nested elements such as SKUs
 * and pictures, so that the item's own fields are found outside them. It reads plain fields by
 * name and through kItemFields, then parses the property aliases before the SKUs, because
 * IndexSkuProps looks aliases up for the value names. Picture lists and the food-security and
 * locality-life blocks follow, and the pictures are finally sorted by position. Positions in the
 * reader are 1-based as PosEx gives them, with 0 for "not found".
 */
#include "common/top/itemmodel.h"

#include <algorithm>
#include <array>

#include "common/text/codepage.h"
#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "common/text/tags.h"
#include "common/top/itemfields.h"

namespace lumora {

// ---- property definitions and SKUs ----

const TIdAndName* TSKUPropDef::FindValue(const QByteArray& vid) const {
  // The pointer points into Values and stays valid only while Values is not changed.
  const int i = IndexOfValue(vid);
  return i < 0 ? nullptr : &Values[i];
}

// Linear search; the first value with that Id wins, and -1 means none.
int TSKUPropDef::IndexOfValue(const QByteArray& vid) const {
  for (qsizetype i = 0; i < Values.size(); ++i)
    if (Values[i].Id == vid) return int(i);
  return -1;
}

// Copies only these four members; anything else this object holds keeps its value.
void TTOPSku::Assign(const TTOPSku& source) {
  Props = source.Props;
  SkuId = source.SkuId;
  SupplyPrice = source.SupplyPrice;
  Price = source.Price;
}

// Joins in Props order, e.g. (20509,28315) and (1627207,28341) give "20509:28315;1627207:28341";
// no props give an empty text.
QByteArray TTOPSku::PropsText() const {
  QByteArray text;
  for (const TPropIdAndValueId& p : Props) {
    if (!text.isEmpty()) text += ';';
    text += p.Pid + ':' + p.Vid;
  }
  return text;
}

// Inverse of PropsText: empty segments are skipped, a segment without ":" gets an empty vid, and
// only the first ":" splits, so "a:b:c" gives pid "a" and vid "b:c".
void TTOPSku::ParsePropsText(const QByteArray& text) {
  Props.clear();
  for (const QByteArray& segment : text.split(';')) {
    if (segment.isEmpty()) continue;
    const qsizetype colon = segment.indexOf(':');
    if (colon < 0)
      AddProp(segment, QByteArray());
    else
      AddProp(segment.left(colon), segment.mid(colon + 1));
  }
}

bool TTOPSku::FindProp(const QByteArray& pid, const QByteArray& vid) const {
  return std::any_of(Props.begin(), Props.end(),
                     [&](const TPropIdAndValueId& p) { return p.Pid == pid && p.Vid == vid; });
}

// Same count and each pair found in the other, so the order of the props does not matter.
bool TTOPSku::SameProps(const TTOPSku& other) const {
  if (Props.size() != other.Props.size()) return false;
  return std::all_of(Props.begin(), Props.end(),
                     [&](const TPropIdAndValueId& p) { return other.FindProp(p.Pid, p.Vid); });
}

// ---- entities ----

namespace {

struct TEntity {
  QStringView name;  // behind the "&", including the ";"
  char16_t ch;
};

// Decoded in both modes; the HTML mode adds "&nbsp;" and decimal references in MatchEntity.
constexpr std::array<TEntity, 6> kBasicEntities{{{u"lt;", u'<'},
                                                 {u"gt;", u'>'},
                                                 {u"amp;", u'&'},
                                                 {u"apos;", u'\''},
                                                 {u"quot;", u'"'},
                                                 {u"mdash;", u'\u2014'}}};

// Length of the entity behind text[amp] (the "&" included) and its character; 0 when the "&"
// starts none.
qsizetype MatchEntity(QStringView text, qsizetype amp, bool html, char16_t& ch) {
  const QStringView rest = text.sliced(amp + 1);
  for (const TEntity& e : kBasicEntities) {
    if (rest.startsWith(e.name)) {
      ch = e.ch;
      return 1 + e.name.size();
    }
  }
  // The basic mode ends here, so "&nbsp;" and "&#...;" stay as they are.
  if (!html) return 0;
  if (rest.startsWith(u"nbsp;")) {
    ch = u' ';
    return 6;
  }
  // Only decimal references are taken: "&#" must be followed by a digit, so "&#x2014;" stays
  // undecoded.
  if (rest.size() < 2 || rest[0] != u'#' || !rest[1].isDigit()) return 0;
  quint16 code = 0;
  qsizetype i = 1;
  for (; i < rest.size() && rest[i] >= u'0' && rest[i] <= u'9'; ++i)
    code = quint16(code * 10 + (rest[i].unicode() - u'0'));
  // Without a closing ";" the digits are no reference; "&#8212;" ends at i 5 and gives length 1 +
  // 5 + 1 = 7.
  if (i >= rest.size() || rest[i] != u';') return 0;
  ch = char16_t(code);
  return 1 + i + 1;
}

// One pass: a "&" that starts no entity is kept and the search goes on behind it; decoded
// characters are never scanned again, so "&amp;lt;" becomes "&lt;", not "<".
QString DecodeEntities(const QString& text, bool html) {
  qsizetype amp = text.indexOf(u'&');
  // Without any "&" the input is returned as it is.
  if (amp < 0) return text;
  QString out;
  out.reserve(text.size());
  qsizetype done = 0;
  while (amp >= 0) {
    char16_t ch = 0;
    const qsizetype len = MatchEntity(text, amp, html, ch);
    if (len > 0) {
      out += QStringView(text).sliced(done, amp - done);
      out += QChar(ch);
      // The next search starts behind the whole entity, never inside it.
      done = amp + len;
      amp = text.indexOf(u'&', done);
    } else {
      amp = text.indexOf(u'&', amp + 1);
    }
  }
  out += QStringView(text).sliced(done);
  return out;
}

}  // namespace

QString DecodeBasicEntities(const QString& text) { return DecodeEntities(text, false); }
QString DecodeHtmlEntities(const QString& text) { return DecodeEntities(text, true); }

// Always two decimals, e.g. 12.5 gives "12.50" and 3 gives "3.00".
QByteArray PriceText(double value) { return QByteArray::number(value, 'f', 2); }

// ---- the reader ----

namespace {

// Elements inside the item whose children share names with the item's own fields (an SKU has
// its own price, outer_id, created and modified; a picture its own created). The item's fields
// are read outside them, so the order in which TOP lists the elements does not matter.
constexpr std::array<std::pair<const char*, const char*>, 8> kNestedElements{{
    {"<skus ", "</skus>"},
    {"<item_imgs", "</item_imgs>"},
    {"<prop_imgs", "</prop_imgs>"},
    {"<videos", "</videos>"},
    {"<food_security>", "</food_security>"},
    {"<locality_life>", "</locality_life>"},
    {"<desc_module_info>", "</desc_module_info>"},
    {"<paimai_info>", "</paimai_info>"},
}};

// 1-based positions, both ends included.
struct TRange {
  // A from of 0 marks a missing range (see valid).
  qsizetype from = 0;
  qsizetype upTo = 0;
  bool valid() const { return from > 0; }
};

// The text between "behind open" and "before the next close" inside [from, upTo]; invalid when
// either is missing.
TRange Between(const QString& reply, QAnyStringView open, QAnyStringView close, qsizetype from = 1,
               qsizetype upTo = 0) {
  // Example: in "<a>xy</a>", "<a>" is at 1, start is 4, "</a>" is at 6, so the range is {4, 5},
  // which is "xy".
  const qsizetype at = PosEx(open, reply, from, upTo);
  if (at == 0) return {};
  const qsizetype start = at + open.size();
  const qsizetype end = PosEx(close, reply, start, upTo);
  if (end == 0) return {};
  return {start, end - 1};
}

struct TTags {
  explicit TTags(const char* name)
      : open(u'<' + QLatin1StringView(name) + u'>'), close(u"</" + QLatin1StringView(name) + u'>') {}
  QString open;
  QString close;
};

class TItemReply {
 public:
  // Masks the first occurrence of each nested element, from its "<" to the last character of its
  // close tag.
  explicit TItemReply(const QString& reply) : reply_(reply) {
    for (const auto& [open, close] : kNestedElements) {
      const qsizetype at = PosEx(QLatin1StringView(open), reply_);
      if (at == 0) continue;
      // The close tag is searched behind the open tag only.
      const qsizetype end = PosEx(QLatin1StringView(close), reply_, at + qsizetype(qstrlen(open)));
      // An element without its end hides the rest of a cut-off reply.
      masks_.append({at, end == 0 ? reply_.size() : end + qsizetype(qstrlen(close)) - 1});
    }
  }

  // The item's own element: the first occurrence that is not inside a nested element.
  QString Text(const char* name) const {
    const TTags t(name);
    const qsizetype at = Find(t.open);
    return at == 0 ? QString() : TagText(reply_, t.open, t.close, at);
  }
  QByteArray Bytes(const char* name) const { return WideToSys(Text(name)); }
  int Int(const char* name) const {
    const TTags t(name);
    const qsizetype at = Find(t.open);
    return at == 0 ? 0 : TagIntDef(reply_, t.open, t.close, at);
  }
  double Float(const char* name) const {
    const TTags t(name);
    const qsizetype at = Find(t.open);
    return at == 0 ? 0.0 : TagFloatDef(reply_, t.open, t.close, at);
  }

 private:
  // A hit inside a mask restarts the search behind that mask; e.g. a "<price>" first found inside
  // "<skus ...>" is skipped, and the item's own price behind "</skus>" is taken.
  qsizetype Find(const QString& open) const {
    qsizetype from = 1;
    for (;;) {
      const qsizetype at = PosEx(open, reply_, from);
      if (at == 0) return 0;
      const TRange* mask = MaskAt(at);
      if (mask == nullptr) return at;
      from = mask->upTo + 1;
    }
  }

  const TRange* MaskAt(qsizetype pos) const {
    for (const TRange& m : masks_)
      if (pos >= m.from && pos <= m.upTo) return &m;
    return nullptr;
  }

  // Only a reference: the reply string must outlive this reader, as the local in ReadFromXml does.
  const QString& reply_;
  QList<TRange> masks_;
};

// Reads inside the range without masking, for the children of one list entry.
QString Field(const QString& reply, const TRange& r, const char* name) {
  const TTags t(name);
  return TagText(reply, t.open, t.close, r.from, r.upTo);
}

// Each entry from behind entryOpen to the next entryClose inside the list's range.
template <class Fn>
void ForEachEntry(const QString& reply, const TRange& list, QAnyStringView entryOpen,
                  QAnyStringView entryClose, Fn fn) {
  // A missing list yields no entries.
  if (!list.valid()) return;
  qsizetype from = list.from;
  while (from <= list.upTo) {
    const TRange entry = Between(reply, entryOpen, entryClose, from, list.upTo);
    if (!entry.valid()) return;
    fn(entry);
    // The next entry is looked for behind this entry's close tag.
    from = entry.upTo + 1 + entryClose.size();
  }
}

// Trimmed whole number; an empty or unparsable position gives 0, so such pictures sort first.
int PositionOf(const QString& position) {
  qsizetype err = 0;
  const int n = ParseInt(TrimView(QStringView(position)), &err);
  return err == 0 ? n : 0;
}

}  // namespace

// The lists are cleared first so that a reused item keeps no old entries; the plain fields are
// overwritten, with empty text or 0 when the reply lacks them.
void TTOPItem::ReadFromXml(const QString& reply) {
  SkuPropDefs.clear();
  Skus.clear();
  PropertyAliases.clear();
  ItemImgs.clear();
  PropImgs.clear();

  const TItemReply r(reply);
  num_iid = r.Bytes("num_iid");
  title = DecodeHtmlEntities(r.Text("title"));
  type = r.Text("type");
  desc = DecodeBasicEntities(r.Text("desc"));
  cid = r.Bytes("cid");
  num = r.Int("num");
  stuff_status = r.Bytes("stuff_status");
  price = r.Float("price");
  // Sellers' selling points come escaped twice.
  sell_point = DecodeBasicEntities(DecodeBasicEntities(r.Text("sell_point")));
  global_stock_type = r.Bytes("global_stock_type");
  global_stock_country = r.Text("global_stock_country");
  state = r.Text("state");
  city = r.Text("city");
  nick = r.Text("nick");
  props_name = r.Text("props_name");
  created = r.Text("created");
  is_fenxiao = r.Text("is_fenxiao");
  template_id = r.Bytes("template_id");
  inner_shop_auction_template_id = r.Text("inner_shop_auction_template_id");
  outer_shop_auction_template_id = r.Text("outer_shop_auction_template_id");
  change_prop = r.Text("change_prop");
  features = r.Text("features");
  item_weight = r.Text("item_weight");
  item_size = r.Bytes("item_size");
  with_hold_quantity = r.Text("with_hold_quantity");
  // Table entries without a reply element are skipped; a switch is set only when the text is
  // exactly "true".
  for (const TItemField& f : kItemFields) {
    if (f.reply == nullptr) continue;
    if (f.bytes)
      this->*f.bytes = r.Bytes(f.reply);
    else if (f.text)
      this->*f.text = r.Text(f.reply);
    else
      this->*f.flag = r.Text(f.reply) == u"true";
  }
  list_time = r.Text("list_time");
  delist_time = r.Text("delist_time");
  modified = r.Text("modified");
  increment = r.Text("increment");
  approve_status = r.Text("approve_status");
  product_id = r.Text("product_id");
  is_timing = r.Bytes("is_timing");
  one_station = r.Text("one_station");
  second_kill = r.Text("second_kill");
  violation = r.Text("violation");
  wap_desc = r.Text("wap_desc");
  wap_detail_url = r.Text("wap_detail_url");

  // The aliases come before the SKUs so that a value the seller renamed is shown by its alias.
  // "pid:vid:alias" entries; an alias holding ":" cannot be told apart and is dropped.
  for (const QByteArray& piece : WideToSys(property_alias).split(';')) {
    const QByteArrayList parts = piece.split(':');
    if (parts.size() == 3) PropertyAliases.append({parts[0], parts[1], SysToWide(parts[2])});
  }

  // TOP writes its lists with an attribute (<skus list="true">), hence the blank.
  ForEachEntry(reply, Between(reply, "<skus ", "</skus>"), "<sku>", "</sku>", [&](const TRange& e) {
    TTOPSkuEx sku;
    sku.Created = Field(reply, e, "created");
    sku.Modified = Field(reply, e, "modified");
    sku.Price = TagFloatDef(reply, "<price>", "</price>", e.from, e.upTo);
    sku.Properties = Field(reply, e, "properties");
    sku.PropertiesName = Field(reply, e, "properties_name");
    sku.Quantity = TagIntDef(reply, "<quantity>", "</quantity>", e.from, e.upTo);
    sku.SkuId = WideToSys(Field(reply, e, "sku_id"));
    // Fills the SKU's props and prices and the item's property definitions before the SKU is
    // appended.
    IndexSkuProps(sku);
    Skus.append(std::move(sku));
  });

  // The entry tags lack ">" so that entries with attributes match too; the list range begins
  // behind "<item_imgs", so the list tag itself is never taken as an entry.
  ForEachEntry(reply, Between(reply, "<item_imgs", "</item_imgs>"), "<item_img", "</item_img>",
               [&](const TRange& e) {
                 ItemImgs.append({Field(reply, e, "id"), Field(reply, e, "url"), Field(reply, e, "position"),
                                  Field(reply, e, "created")});
               });
  ForEachEntry(
      reply, Between(reply, "<prop_imgs", "</prop_imgs>"), "<prop_img", "</prop_img>", [&](const TRange& e) {
        PropImgs.append({Field(reply, e, "id"), Field(reply, e, "url"), Field(reply, e, "properties"),
                         Field(reply, e, "position"), Field(reply, e, "created")});
      });

  // Reset first so that a reply without the block leaves every field empty.
  FoodSecurity = {};
  if (const TRange f = Between(reply, "<food_security>", "</food_security>"); f.valid()) {
    for (const auto& [name, text] : kFoodSecurityFields) FoodSecurity.*text = Field(reply, f, name);
  }
  LocalityLife = {};
  if (const TRange l = Between(reply, "<locality_life>", "</locality_life>"); l.valid()) {
    for (const auto& [name, text] : kLocalityLifeFields) LocalityLife.*text = Field(reply, l, name);
  }

  // The publishing code attaches pictures in list order, and TOP's position is that order.
  std::stable_sort(ItemImgs.begin(), ItemImgs.end(), [](const TTOPItemImg& a, const TTOPItemImg& b) {
    return PositionOf(a.position) < PositionOf(b.position);
  });
  std::stable_sort(PropImgs.begin(), PropImgs.end(), [](const TTOPPropImg& a, const TTOPPropImg& b) {
    return PositionOf(a.position) < PositionOf(b.position);
  });
}

// Entries read "pid:vid:propName:valueName"; e.g. "20509:28315:Size:XL" creates the definition
// 20509 named "Size" when it is new, and adds 28315 shown as its alias, or else as "XL", when the
// vid is new. The definition's name comes from the first SKU that names the pid.
void TTOPItem::IndexSkuProps(TTOPSkuEx& sku) {
  for (const QString& entry : sku.PropertiesName.split(u';')) {
    const QStringList parts = entry.split(u':');
    // A stray ";" or an entry without its value id names no property value.
    if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty()) continue;
    const QByteArray pid = WideToSys(parts[0]);
    const QByteArray vid = WideToSys(parts[1]);
    const QString propName = parts.value(2);
    const QString valueName = parts.value(3);
    const QString alias = PropertyAliasText(pid, vid);
    const QString display = alias.isEmpty() ? valueName : alias;

    auto def = std::find_if(SkuPropDefs.begin(), SkuPropDefs.end(),
                            [&](const TSKUPropDef& d) { return d.Id == pid; });
    if (def == SkuPropDefs.end()) {
      SkuPropDefs.append(TSKUPropDef(pid, propName));
      SkuPropDefs.last().AddValue(vid, display);
    } else if (def->IndexOfValue(vid) < 0) {
      def->AddValue(vid, display);
    }
    sku.AddProp(pid, vid);
    // Copies the entry's Price into the base-class Price and sets the supply price to 80% of it,
    // e.g. 25.00 gives 20.00; an SKU without a valid entry gets neither.
    sku.TTOPSku::Price = sku.Price;
    sku.SupplyPrice = sku.Price * 80 / 100;
  }
}

const TSKUPropDef* TTOPItem::FindSkuPropDef(const QByteArray& pid) const {
  for (const TSKUPropDef& d : SkuPropDefs)
    if (d.Id == pid) return &d;
  return nullptr;
}

QString TTOPItem::PropertyAliasText(const QByteArray& pid, const QByteArray& vid) const {
  for (const TTOPPropertyAlias& a : PropertyAliases)
    if (a.Pid == pid && a.Vid == vid) return a.Alias;
  return {};
}

// The first SKU with the same set of props, whatever their order.
const TTOPSkuEx* TTOPItem::FindSku(const TTOPSku& sku) const {
  for (const TTOPSkuEx& s : Skus)
    if (s.SameProps(sku)) return &s;
  return nullptr;
}

// Shares the const lookup, so both overloads find the same SKU.
TTOPSkuEx* TTOPItem::FindSku(const TTOPSku& sku) {
  return const_cast<TTOPSkuEx*>(std::as_const(*this).FindSku(sku));
}

void TTOPItem::SetSkuQuantity(int n) {
  for (TTOPSkuEx& s : Skus) s.Quantity = n;
  // Example: 3 SKUs and n 5 give num 15; without SKUs, or with n 0, num is n.
  num = (!Skus.isEmpty() && n != 0) ? int(Skus.size()) * n : n;
}

// These texts join the SKUs in list order with ",", so the i-th part of each text belongs to the
// same SKU.
QString TTOPItem::SkuPropertiesText() const {
  QStringList parts;
  for (const TTOPSkuEx& s : Skus) parts.append(s.Properties);
  return parts.join(u',');
}

QByteArray TTOPItem::SkuQuantitiesText() const {
  QByteArrayList parts;
  for (const TTOPSkuEx& s : Skus) parts.append(QByteArray::number(s.Quantity));
  return parts.join(',');
}

QByteArray TTOPItem::SkuPricesText() const {
  QByteArrayList parts;
  // Each price with two decimals, as PriceText writes it.
  for (const TTOPSkuEx& s : Skus) parts.append(PriceText(s.Price));
  return parts.join(',');
}

QByteArray TTOPItem::SkuOuterIdsText() const {
  QByteArrayList parts;
  for (const TTOPSkuEx& s : Skus) parts.append(s.OuterId);
  return parts.join(',');
}

}  // namespace lumora
