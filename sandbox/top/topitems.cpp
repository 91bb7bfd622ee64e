/*
 * Implements the item, picture and shop-setting methods of the TOP gateway over a TTopItemStore,
 * plus an HTTP route that serves stored picture bytes. Register hands each handler to a
 * TTopGateway, which calls it with an already checked TTopCall. Each handler checks its parameters
 * in a fixed order and returns the first Missing or Invalid error, then queries or changes the
 * store and builds its XML with TElements, which writes child elements sorted by name. Handlers
 * registered with needsSession true pass call.session->nick to the store, and relative picture
 * paths become URLs under the base last given to SetPictureBase.
 */
#include "sandbox/top/topitems.h"

#include <httplib.h>

#include <QDateTime>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "sandbox/base/xmlreply.h"

namespace lumora::sandbox {

namespace {

constexpr int kMissingArguments = 40;
constexpr int kInvalidArguments = 41;
constexpr int kRemoteServiceError = 15;
// Upper bound for both the item num and each SKU quantity, so both accept 0 to 999999.
constexpr int64_t kMaxNum = 999999;
constexpr int64_t kMaxPriceCents = 10000000000;  // 100000000.00
// Page numbers run from 1 to this value; with a page size of at most kTopMaxPageSize the offset
// (pageNo - 1) * pageSize stays well inside int64_t.
constexpr int64_t kMaxPageNo = 1000000;
// Upper limit on comma-separated entries in taobao.items.custom.get's outer_id; 51 entries are
// rejected before any lookup.
constexpr size_t kMaxOuterIds = 50;

// The system parameters of a call, which are no item fields.
const std::set<std::string> kSystemParams = {"app_key",    "method",         "timestamp", "v",
                                             "format",     "sign_method",    "session",   "sign",
                                             "partner_id", "target_app_key", "simplify"};

// --- replies ----------------------------------------------------------------------------

// TOP writes "&", "<", ">" and the double quote as entities in its XML texts.
std::string Escape(std::string_view text) { return XmlEscape(text, true); }

// Only the value is escaped; the element name comes from this file's own literals and is written
// as is.
std::string Element(std::string_view name, std::string_view value) {
  return "<" + std::string(name) + ">" + Escape(value) + "</" + std::string(name) + ">";
}

// Elements by name; written in the order of their names, as TOP writes them.
class TElements {
 public:
  // Empty text values are dropped, so a blank column never produces an empty element; a name added
  // twice keeps the last value.
  void Add(const std::string& name, std::string_view value) {
    if (!value.empty()) elements_[name] = Element(name, value);
  }
  // Numbers are always written, so a zero count or id still appears as an element.
  void Add(const std::string& name, int64_t value) { elements_[name] = Element(name, std::to_string(value)); }
  // Takes prebuilt XML such as a List result; an empty string (a list with no entries) leaves the
  // element out.
  void AddRaw(const std::string& name, std::string xml) {
    if (!xml.empty()) elements_[name] = std::move(xml);
  }
  bool Empty() const { return elements_.empty(); }
  // Iterating the std::map concatenates elements in ascending name order, whatever order Add was
  // called in.
  std::string Text() const {
    std::string text;
    for (const auto& [name, xml] : elements_) text += xml;
    return text;
  }
  std::string Wrapped(std::string_view name) const {
    return "<" + std::string(name) + ">" + Text() + "</" + std::string(name) + ">";
  }

 private:
  // Element name to its finished XML; the map's ordering is what makes every reply's children
  // alphabetical.
  std::map<std::string, std::string> elements_;
};

// A list with no entries yields an empty string instead of an empty wrapper, so callers that pass
// it to AddRaw omit the element entirely.
std::string List(std::string_view name, const std::string& entries) {
  if (entries.empty()) return {};
  return "<" + std::string(name) + " list=\"true\">" + entries + "</" + std::string(name) + ">";
}

// Missing argument error: code 40, with the parameter name appended to both the message and the
// sub_code.
std::string Missing(const std::string& name) {
  return TopErrorReply(kMissingArguments, "Missing required arguments:" + name,
                       "isv.missing-parameter:" + name, "缺少必选参数:" + name);
}

// Invalid argument error: code 41; the handler supplies the human-readable reason as sub_msg.
std::string Invalid(const std::string& name, std::string_view why) {
  return TopErrorReply(kInvalidArguments, "Invalid arguments:" + name, "isv.invalid-parameter:" + name, why);
}

// The reply the client's session check relies on: any error but 27 means the session was taken.
std::string ItemNotExist() {
  // Shared by every lookup that finds no item for the number, or none owned by the session's
  // seller, so both cases answer alike.
  return TopErrorReply(kRemoteServiceError, "Remote service error", "isv.item-not-exist:invalid-numIid",
                       "商品不存在或已被删除");
}

std::string PictureNotExist() {
  return TopErrorReply(kRemoteServiceError, "Remote service error", "isv.picture-not-exist:invalid-picPath",
                       "图片空间中不存在该图片");
}

// Answered when a store write reports failure instead of a result.
std::string StoreFailure() {
  return TopErrorReply(kRemoteServiceError, "Remote service error", "isp.remote-service-error",
                       "服务暂不可用");
}

// --- values ------------------------------------------------------------------------------

std::vector<std::string> Split(std::string_view text, char separator) {
  // Empty pieces are kept: "a,,b" gives three parts, "" gives one empty part, and "a," gives "a"
  // and "".
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.emplace_back(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    // Skip past the separator; the loop ends only when no further separator is found.
    start = end + 1;
  }
}

// Duplicates collapse and a trailing comma adds an empty name, which no handler matches.
std::set<std::string> FieldSet(std::string_view fields) {
  std::set<std::string> set;
  for (const std::string& field : Split(fields, ',')) set.insert(field);
  return set;
}

bool AllDigits(std::string_view text) {
  // Empty text is rejected here, and so are signs, blanks and decimal points.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole decimal number from 0 to limit; nothing otherwise.
std::optional<int64_t> Count(std::string_view text, int64_t limit) {
  int64_t value = 0;
  // AllDigits runs first so "-1", "+1" and " 1" fail before from_chars sees them.
  if (!AllDigits(text)) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports result_out_of_range for numbers past int64_t, and the limit check rejects
  // the rest: "1000000" with limit 999999 gives nothing.
  if (ec != std::errc() || end != text.data() + text.size() || value > limit) return std::nullopt;
  return value;
}

// A price in yuan with at most two decimals, above 0 and at most 100000000, as TOP writes it
// back ("9.5" -> "9.50").
std::optional<std::string> Price(std::string_view text) {
  // Without a dot, substr(0, npos) takes the whole text as the integer part.
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  // At most nine integer digits keep whole * 100 far from overflow and allow exactly up to
  // 100000000; ".5" fails here because the whole part is empty.
  if (whole.empty() || whole.size() > 9 || !AllDigits(whole)) return std::nullopt;
  // A dot needs one or two digits after it, so "5." and "5.123" are rejected.
  if (dot != std::string_view::npos && (fraction.empty() || fraction.size() > 2 || !AllDigits(fraction)))
    return std::nullopt;
  int64_t cents = std::stoll(std::string(whole)) * 100;
  // One fraction digit counts tenths: "9.5" gives 900 + 5 * 10 = 950 cents, while "9.05" gives
  // 905.
  if (!fraction.empty()) cents += std::stoll(std::string(fraction)) * (fraction.size() == 1 ? 10 : 1);
  // "0" and "0.00" both come to 0 cents and are rejected; "100000000.01" comes to 10000000001 and
  // is over the limit.
  if (cents <= 0 || cents > kMaxPriceCents) return std::nullopt;
  char buffer[32];
  // Cents are printed back with two decimals, so 950 becomes "9.50" and 1000 becomes "10.00".
  std::snprintf(buffer, sizeof buffer, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return std::string(buffer);
}

// "pid:vid" with two numbers.
bool PropPair(std::string_view text) {
  // Both sides must be non-empty digit runs; a second colon lands in the vid side and fails
  // AllDigits.
  const size_t colon = text.find(':');
  return colon != std::string_view::npos && AllDigits(text.substr(0, colon)) &&
         AllDigits(text.substr(colon + 1));
}

// "pid:vid;pid:vid...": every entry a pair; a trailing ";" is allowed, as TOP allows it.
bool PropList(std::string_view text) {
  std::vector<std::string> entries = Split(text, ';');
  // Only a trailing empty piece is dropped, and only when something precedes it: "1:2;" passes,
  // while "" and ";" still fail because an empty piece fails PropPair.
  if (!entries.empty() && entries.back().empty() && entries.size() > 1) entries.pop_back();
  return std::all_of(entries.begin(), entries.end(), [](const std::string& e) { return PropPair(e); });
}

// Unlike PropList this does no checking; it only drops empty pieces, so "1:2;;3:4" yields two
// entries.
std::vector<std::string> PropEntries(std::string_view text) {
  std::vector<std::string> entries;
  for (std::string& entry : Split(text, ';'))
    if (!entry.empty()) entries.push_back(std::move(entry));
  return entries;
}

// Any non-negative number that fits int64_t is accepted; an empty num_iid also yields nothing,
// which is why handlers test for emptiness first to answer Missing.
std::optional<int64_t> NumIid(const TTopCall& call) { return Count(call.Param("num_iid"), INT64_MAX); }

}  // namespace

TTopItems::TTopItems(TTopItemStore& store) : store_(store) {}

// Guarded by baseMutex_ because PictureUrl reads the base while handlers may run concurrently.
void TTopItems::SetPictureBase(const std::string& base) {
  std::lock_guard lock(baseMutex_);
  pictureBase_ = base;
}

std::string TTopItems::PictureUrl(const std::string& path) const {
  // Empty paths and full URLs are returned unchanged; only relative paths get the base and the
  // /imgextra/ segment that RegisterPictures serves.
  if (path.empty() || path.find("://") != std::string::npos) return path;
  std::lock_guard lock(baseMutex_);
  return pictureBase_ + "/imgextra/" + path;
}

// Each "pid:vid" entry becomes "pid:vid:propName:valueName", preferring names for the value pair,
// then a name for the property alone, then the numbers themselves: with nothing known, "1:2" gives
// "1:2:1:2".
std::string TTopItems::PropsName(const std::string& props) const {
  std::string text;
  for (const std::string& entry : PropEntries(props)) {
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) continue;
    const std::string pid = entry.substr(0, colon);
    const std::string vid = entry.substr(colon + 1);
    std::string propName = pid, valueName = vid;
    if (const auto names = store_.PropValueNames(pid, vid)) {
      propName = names->first;
      valueName = names->second;
    } else if (const auto name = store_.PropName(pid)) {
      propName = *name;
    }
    // Entries are joined with ";" only between outputs, so there is no leading or trailing
    // separator.
    if (!text.empty()) text += ';';
    text.append(pid).append(":").append(vid).append(":").append(propName).append(":").append(valueName);
  }
  return text;
}

// Methods registered with needsSession false (item.get and sellercats.list.get) never read
// call.session; every other handler here dereferences it and relies on the gateway setting it for
// methods that need one.
void TTopItems::Register(TTopGateway& gateway) {
  gateway.AddMethod("taobao.item.get", {false, [this](const TTopCall& c) { return ItemGet(c); }});
  gateway.AddMethod("taobao.item.add", {true, [this](const TTopCall& c) { return ItemAdd(c); }});
  gateway.AddMethod("taobao.item.update", {true, [this](const TTopCall& c) { return ItemUpdate(c); }});
  gateway.AddMethod("taobao.item.delete", {true, [this](const TTopCall& c) { return ItemDelete(c); }});
  gateway.AddMethod("taobao.item.joint.img", {true, [this](const TTopCall& c) { return JointImg(c); }});
  gateway.AddMethod("taobao.item.joint.propimg",
                    {true, [this](const TTopCall& c) { return JointPropImg(c); }});
  gateway.AddMethod("taobao.picture.upload", {true, [this](const TTopCall& c) { return PictureUpload(c); }});
  // One handler serves both listings, differing only in the approve status passed to the store.
  gateway.AddMethod("taobao.items.onsale.get",
                    {true, [this](const TTopCall& c) { return ItemsList(c, kTopOnSale); }});
  gateway.AddMethod("taobao.items.inventory.get",
                    {true, [this](const TTopCall& c) { return ItemsList(c, kTopInStock); }});
  gateway.AddMethod("taobao.items.custom.get", {true, [this](const TTopCall& c) { return ItemsCustom(c); }});
  gateway.AddMethod("taobao.sellercats.list.get",
                    {false, [this](const TTopCall& c) { return SellerCats(c); }});
  gateway.AddMethod("taobao.delivery.templates.get",
                    {true, [this](const TTopCall& c) { return DeliveryTemplates(c); }});
  gateway.AddMethod("taobao.logistics.address.search",
                    {true, [this](const TTopCall& c) { return AddressSearch(c); }});
}

void TTopItems::RegisterPictures(httplib::Server& server) {
  // The capture is the stored picture path, the same text PictureUrl appends after /imgextra/.
  server.Get(R"(/imgextra/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    const auto picture = store_.PictureContent(req.matches[1].str());
    if (!picture) {
      res.status = 404;
      res.set_content("not found\n", "text/plain; charset=utf-8");
      return;
    }
    // The pair's first member is used as the content type and the second as the body.
    res.set_content(picture->second, picture->first.c_str());
  });
}

// --- taobao.item.get ---------------------------------------------------------------------------

std::string TTopItems::ItemGet(const TTopCall& call) const {
  const std::string fields = call.Param("fields");
  // The checks run in this order, so a call missing both fields and num_iid is told about fields.
  if (fields.empty()) return Missing("fields");
  if (call.Param("num_iid").empty()) return Missing("num_iid");
  const std::optional<int64_t> numIid = NumIid(call);
  if (!numIid) return Invalid("num_iid", "商品ID必须是数字");
  const std::optional<TTopItemRow> item = store_.Item(*numIid);
  if (!item) return ItemNotExist();
  // Item lookup here is by number alone; no session is required, so any seller's item can be read.
  return TopSuccessReply(call.method, ItemXml(*item, fields));
}

std::string TTopItems::ItemXml(const TTopItemRow& stored, const std::string& fields) const {
  const TTopItemRow* item = &stored;
  // Defaults that stored fields with the same name override in the loop below.
  std::map<std::string, std::string> scalars = {
      {"type", "fixed"},
      {"is_virtual", "false"},
      {"is_timing", "false"},
      {"has_showcase", "false"},
  };
  // Dotted names belong to nested records and are output only through the location-style branch
  // below.
  for (const auto& [name, value] : item->fields)
    if (name.find('.') == std::string::npos) scalars[name] = value;
  // The row's own columns are assigned last, so they win over any same-named entry in fields.
  scalars["num_iid"] = std::to_string(item->numIid);
  scalars["nick"] = item->nick;
  scalars["title"] = item->title;
  scalars["approve_status"] = item->approveStatus;
  scalars["outer_id"] = item->outerId;
  scalars["price"] = item->price;
  scalars["num"] = std::to_string(item->num);
  scalars["pic_url"] = PictureUrl(item->picPath);
  scalars["cid"] = item->cid;
  scalars["created"] = item->created;
  scalars["modified"] = item->modified;
  scalars["list_time"] = item->listTime;
  scalars["delist_time"] = item->delistTime;
  scalars["detail_url"] = "http://item.taobao.com/item.htm?id=" + std::to_string(item->numIid);
  // operator[] yields an empty string when no props were stored, and PropsName of empty text is
  // empty, so TElements then drops props_name.
  scalars["props_name"] = PropsName(scalars["props"]);

  TElements elements;
  // Requested names are handled one by one; unknown names are skipped and the output order comes
  // from TElements, not from the request.
  for (const std::string& field : FieldSet(fields)) {
    if (field == "sku") {
      std::string skus;
      for (const TTopSkuRow& sku : item->skus) {
        TElements e;
        e.Add("created", sku.created);
        e.Add("modified", sku.modified);
        e.Add("outer_id", sku.outerId);
        e.Add("price", sku.price);
        e.Add("properties", sku.properties);
        e.Add("properties_name", PropsName(sku.properties));
        e.Add("quantity", sku.quantity);
        e.Add("sku_id", sku.skuId);
        e.Add("status", "normal");
        skus += e.Wrapped("sku");
      }
      // The element is named "skus" although the field asked for is "sku", and it is left out when
      // the item has no SKUs.
      elements.AddRaw("skus", List("skus", skus));
    } else if (field == "item_img") {
      std::string images;
      for (const TTopItemImgRow& image : item->images) {
        TElements e;
        e.Add("created", image.created);
        e.Add("id", image.id);
        e.Add("position", image.position);
        e.Add("url", PictureUrl(image.path));
        images += e.Wrapped("item_img");
      }
      elements.AddRaw("item_imgs", List("item_imgs", images));
    } else if (field == "prop_img") {
      std::string images;
      for (const TTopPropImgRow& image : item->propImages) {
        TElements e;
        e.Add("created", image.created);
        e.Add("id", image.id);
        e.Add("position", image.position);
        e.Add("properties", image.properties);
        e.Add("url", PictureUrl(image.path));
        images += e.Wrapped("prop_img");
      }
      elements.AddRaw("prop_imgs", List("prop_imgs", images));
    } else if (field == "location" || field == "food_security" || field == "locality_life") {
      // Records whose members the item keeps as "record.member".
      TElements e;
      // For "location" this collects "location.state" and "location.city" as <state> and <city>
      // inside <location>.
      const std::string prefix = field + ".";
      for (const auto& [name, value] : item->fields)
        if (name.starts_with(prefix)) e.Add(name.substr(prefix.size()), value);
      if (!e.Empty()) elements.AddRaw(field, e.Wrapped(field));
    } else if (const auto it = scalars.find(field); it != scalars.end()) {
      // Scalars with empty values are dropped by Add, so requesting an unset field produces no
      // element.
      elements.Add(field, it->second);
    }
  }
  return elements.Wrapped("item");
}

// --- taobao.item.add ---------------------------------------------------------------------------

std::string TTopItems::ItemAdd(const TTopCall& call) {
  // All nine must be non-empty; the first missing one in this list is the one reported.
  for (const char* name :
       {"num", "price", "type", "stuff_status", "title", "desc", "location.state", "location.city", "cid"})
    if (call.Param(name).empty()) return Missing(name);

  TTopItemRow item;
  // The seller is always the session owner; a nick parameter is not used for ownership.
  item.nick = call.session->nick;
  const std::optional<int64_t> num = Count(call.Param("num"), kMaxNum);
  if (!num) return Invalid("num", "商品数量必须是0到999999之间的整数");
  item.num = *num;
  const std::optional<std::string> price = Price(call.Param("price"));
  if (!price) return Invalid("price", "商品价格必须在0.01到100000000之间，最多两位小数");
  item.price = *price;
  const std::string type = call.Param("type");
  if (type != "fixed" && type != "auction") return Invalid("type", "发布类型只能是fixed或auction");
  const std::string stuffStatus = call.Param("stuff_status");
  if (stuffStatus != "new" && stuffStatus != "second" && stuffStatus != "unused")
    return Invalid("stuff_status", "新旧程度只能是new、second或unused");
  item.cid = call.Param("cid");
  // cid must be digits with at least one non-zero digit: "0" and "000" fail, "0012" passes.
  if (!AllDigits(item.cid) || item.cid.find_first_not_of('0') == std::string::npos)
    return Invalid("cid", "类目ID必须是正整数");
  // approve_status defaults to onsale when omitted; anything other than onsale or instock is
  // rejected.
  item.approveStatus = call.Param("approve_status").empty() ? kTopOnSale : call.Param("approve_status");
  if (item.approveStatus != kTopOnSale && item.approveStatus != kTopInStock)
    return Invalid("approve_status", "商品状态只能是onsale或instock");
  if (!call.Param("props").empty() && !PropList(call.Param("props")))
    return Invalid("props", "商品属性格式不正确");
  item.title = call.Param("title");
  item.outerId = call.Param("outer_id");
  item.picPath = call.Param("pic_path");

  // The SKU lists go together, one entry each per SKU, and the SKUs share out the item's num.
  const std::string skuProperties = call.Param("sku_properties");
  const std::string skuQuantities = call.Param("sku_quantities");
  const std::string skuPrices = call.Param("sku_prices");
  const std::string skuOuterIds = call.Param("sku_outer_ids");
  // Sending any one of the four SKU lists switches on SKU checking; then properties, quantities
  // and prices are all required, while outer ids may be omitted.
  if (!skuProperties.empty() || !skuQuantities.empty() || !skuPrices.empty() || !skuOuterIds.empty()) {
    if (skuProperties.empty()) return Missing("sku_properties");
    if (skuQuantities.empty()) return Missing("sku_quantities");
    if (skuPrices.empty()) return Missing("sku_prices");
    const std::vector<std::string> properties = Split(skuProperties, ',');
    const std::vector<std::string> quantities = Split(skuQuantities, ',');
    const std::vector<std::string> prices = Split(skuPrices, ',');
    const std::vector<std::string> outerIds =
        skuOuterIds.empty() ? std::vector<std::string>(properties.size()) : Split(skuOuterIds, ',');
    const char* kCountsDiffer = "sku_properties、sku_quantities、sku_prices和sku_outer_ids的个数必须一致";
    // The lists are compared by comma-separated count: "a,b" against "1" fails on quantities
    // before prices are looked at.
    if (quantities.size() != properties.size()) return Invalid("sku_quantities", kCountsDiffer);
    if (prices.size() != properties.size()) return Invalid("sku_prices", kCountsDiffer);
    if (outerIds.size() != properties.size()) return Invalid("sku_outer_ids", kCountsDiffer);
    std::set<std::vector<std::string>> seen;
    int64_t total = 0;
    for (size_t i = 0; i < properties.size(); ++i) {
      // Each SKU's properties must be a non-empty "pid:vid;..." list.
      if (!PropList(properties[i]) || properties[i].empty())
        return Invalid("sku_properties", "SKU属性格式不正确");
      std::vector<std::string> key = PropEntries(properties[i]);
      // Sorting the entries makes order irrelevant, so "1:2;3:4" and "3:4;1:2" count as the same
      // SKU and the second is rejected as a duplicate.
      std::sort(key.begin(), key.end());
      if (!seen.insert(key).second) return Invalid("sku_properties", "SKU属性重复");
      const std::optional<int64_t> quantity = Count(quantities[i], kMaxNum);
      if (!quantity) return Invalid("sku_quantities", "SKU数量必须是0到999999之间的整数");
      const std::optional<std::string> skuPrice = Price(prices[i]);
      if (!skuPrice) return Invalid("sku_prices", "SKU价格必须在0.01到100000000之间，最多两位小数");
      total += *quantity;
      TTopSkuRow sku;
      sku.properties = properties[i];
      sku.quantity = *quantity;
      sku.price = *skuPrice;
      sku.outerId = outerIds[i];
      item.skus.push_back(std::move(sku));
    }
    // The SKU quantities must add up to num exactly: num 10 with "4,6" passes, with "4,5" fails.
    if (total != item.num) return Invalid("num", "商品数量必须等于所有SKU数量之和");
  }

  // Parameters already stored as item columns or parsed above; they are kept out of the free-form
  // fields map.
  static const std::set<std::string> kOwnColumns = {
      "num",           "price",          "title",          "outer_id",       "pic_path",
      "cid",           "approve_status", "sku_properties", "sku_quantities", "sku_prices",
      "sku_outer_ids", "num_iid"};
  for (const auto& [name, value] : call.params) {
    // Empty values are never stored, so sending a field blank leaves it unset; everything else,
    // such as desc, type and location.city, goes into item.fields for ItemXml to return.
    if (value.empty() || kSystemParams.contains(name) || kOwnColumns.contains(name)) continue;
    if (name == "item_size") {
      // Sent as "bulk:<cubic metres>", answered as the number alone.
      item.fields[name] = value.starts_with("bulk:") ? value.substr(5) : value;
    } else if (name == "sell_point") {
      // TOP keeps the selling point with its markup written as entities, and answers that text
      // escaped once more.
      item.fields[name] = Escape(value);
    } else {
      item.fields[name] = value;
    }
  }
  // The reply reads numIid and created from item after this call; nothing earlier in this method
  // sets them.
  if (!store_.AddItem(item)) return StoreFailure();
  return TopSuccessReply(call.method, "<item>" + Element("iid", std::to_string(item.numIid)) +
                                          Element("created", item.created) + "</item>");
}

// --- taobao.item.update / delete ------------------------------------------------------------

std::string TTopItems::ItemUpdate(const TTopCall& call) {
  if (call.Param("num_iid").empty()) return Missing("num_iid");
  const std::optional<int64_t> numIid = NumIid(call);
  if (!numIid) return Invalid("num_iid", "商品ID必须是数字");
  std::map<std::string, std::string> changes;
  // Only these five fields can change; blank values are treated as not sent, so an update cannot
  // clear a field.
  for (const char* name : {"desc", "title", "outer_id", "approve_status", "list_time"})
    if (!call.Param(name).empty()) changes[name] = call.Param(name);
  // A timed listing: the item stays in the warehouse until then.
  if (changes.contains("list_time") &&
      !QDateTime::fromString(QString::fromStdString(changes["list_time"]), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
           .isValid())
    return Invalid("list_time", "上架时间格式必须是yyyy-MM-dd HH:mm:ss");
  if (changes.contains("approve_status") && changes["approve_status"] != kTopOnSale &&
      changes["approve_status"] != kTopInStock)
    return Invalid("approve_status", "商品状态只能是onsale或instock");
  // The store is given the session's nick along with the number; no result means no such item for
  // this seller and is answered as ItemNotExist.
  const std::optional<std::string> modified = store_.UpdateItem(call.session->nick, *numIid, changes);
  if (!modified) return ItemNotExist();
  TElements e;
  e.Add("modified", *modified);
  e.Add("num_iid", *numIid);
  return TopSuccessReply(call.method, e.Wrapped("item"));
}

std::string TTopItems::ItemDelete(const TTopCall& call) {
  if (call.Param("num_iid").empty()) return Missing("num_iid");
  const std::optional<int64_t> numIid = NumIid(call);
  // Unlike the other handlers, a bad num_iid here answers without a sub_code or reason.
  if (!numIid) return TopErrorReply(kInvalidArguments, "Invalid arguments:num_iid");
  if (!store_.DeleteItem(call.session->nick, *numIid)) return ItemNotExist();
  TElements e;
  // The reply's created is the time of the deletion, not the item's creation time.
  e.Add("created", TopTimeNow());
  e.Add("num_iid", *numIid);
  return TopSuccessReply(call.method, e.Wrapped("item"));
}

// --- pictures ------------------------------------------------------------------------------------

std::string TTopItems::JointImg(const TTopCall& call) {
  if (call.Param("num_iid").empty()) return Missing("num_iid");
  if (call.Param("pic_path").empty()) return Missing("pic_path");
  const std::optional<int64_t> numIid = NumIid(call);
  if (!numIid) return Invalid("num_iid", "商品ID必须是数字");
  if (!call.Param("id").empty() && !AllDigits(call.Param("id"))) return Invalid("id", "图片ID必须是数字");
  // position defaults to 0 and must be a whole number from 0 to 100.
  const std::string positionText = call.Param("position").empty() ? "0" : call.Param("position");
  const std::optional<int64_t> position = Count(positionText, 100);
  if (!position) return Invalid("position", "图片位置必须是0到100之间的整数");
  const std::string major = call.Param("is_major");
  // Only the exact text "true" marks the image as the main one; "false" and an omitted value both
  // pass false.
  if (!major.empty() && major != "true" && major != "false")
    return Invalid("is_major", "is_major只能是true或false");
  const std::string path = call.Param("pic_path");
  // The picture is checked before the item, so a missing picture is reported even when the item is
  // also missing.
  if (!store_.FindPicture(call.session->nick, path)) return PictureNotExist();
  const std::optional<TTopItemImgRow> image =
      store_.JoinItemImage(call.session->nick, *numIid, path, *position, major == "true");
  if (!image) return ItemNotExist();
  TElements e;
  e.Add("created", image->created);
  e.Add("id", image->id);
  e.Add("position", image->position);
  e.Add("url", PictureUrl(image->path));
  return TopSuccessReply(call.method, e.Wrapped("item_img"));
}

std::string TTopItems::JointPropImg(const TTopCall& call) {
  for (const char* name : {"num_iid", "pic_path", "properties"})
    if (call.Param(name).empty()) return Missing(name);
  const std::optional<int64_t> numIid = NumIid(call);
  if (!numIid) return Invalid("num_iid", "商品ID必须是数字");
  if (!call.Param("id").empty() && !AllDigits(call.Param("id"))) return Invalid("id", "图片ID必须是数字");
  const std::string positionText = call.Param("position").empty() ? "0" : call.Param("position");
  const std::optional<int64_t> position = Count(positionText, 100);
  if (!position) return Invalid("position", "图片位置必须是0到100之间的整数");
  const std::string properties = call.Param("properties");
  // Exactly one "pid:vid" pair is accepted here, not a list.
  if (!PropPair(properties)) return Invalid("properties", "属性格式必须是pid:vid");
  const std::string path = call.Param("pic_path");

  const std::optional<TTopItemRow> item = store_.Item(*numIid);
  // Ownership is checked here against the session's nick, and a foreign item answers the same as a
  // missing one.
  if (!item || item->nick != call.session->nick) return ItemNotExist();
  bool known = false;
  const auto fieldProps = item->fields.find("props");
  if (fieldProps != item->fields.end()) {
    const std::vector<std::string> entries = PropEntries(fieldProps->second);
    // The pair must match an entry of the item's props exactly, as text.
    known = std::find(entries.begin(), entries.end(), properties) != entries.end();
  }
  for (const TTopSkuRow& sku : item->skus) {
    const std::vector<std::string> entries = PropEntries(sku.properties);
    // Otherwise it may match any SKU's entries; the first match keeps known true through the
    // remaining SKUs.
    known = known || std::find(entries.begin(), entries.end(), properties) != entries.end();
  }
  if (!known) return Invalid("properties", "该属性值不属于这个商品");
  // The picture check comes after the item and property checks, so those errors take precedence.
  if (!store_.FindPicture(call.session->nick, path)) return PictureNotExist();
  const std::optional<TTopPropImgRow> image =
      store_.JoinPropImage(call.session->nick, *numIid, path, *position, properties);
  if (!image) return ItemNotExist();
  TElements e;
  e.Add("created", image->created);
  e.Add("id", image->id);
  return TopSuccessReply(call.method, e.Wrapped("prop_img"));
}

std::string TTopItems::PictureUpload(const TTopCall& call) {
  if (call.Param("picture_category_id").empty()) return Missing("picture_category_id");
  // The category must be a non-negative whole number that fits int64_t.
  const std::optional<int64_t> category = Count(call.Param("picture_category_id"), INT64_MAX);
  if (!category) return Invalid("picture_category_id", "图片分类ID必须是数字");
  const TTopFile* image = nullptr;
  for (const TTopFile& file : call.files)
    if (file.fieldName == "img") image = &file;
  // An empty upload counts as missing; image_input_title is checked only after the file.
  if (!image || image->content.empty()) return Missing("img");
  if (call.Param("image_input_title").empty()) return Missing("image_input_title");
  if (static_cast<int64_t>(image->content.size()) > kTopMaxPictureBytes)
    return Invalid("img", "图片不能超过3M");
  const std::string_view content = image->content;
  std::string extension;
  // The format is chosen from the file's leading bytes, not from its name or declared content
  // type; any other start is rejected.
  if (content.starts_with("\xFF\xD8\xFF"))
    extension = ".jpg";
  else if (content.starts_with("\x89PNG\r\n\x1A\n"))
    extension = ".png";
  else if (content.starts_with("GIF87a") || content.starts_with("GIF89a"))
    extension = ".gif";
  else if (content.starts_with("BM"))
    extension = ".bmp";
  else
    return Invalid("img", "图片格式只能是jpg、png、gif或bmp");
  // Every extension set above has an entry here, so at() below finds one.
  static const std::map<std::string, std::string> kTypes = {
      {".jpg", "image/jpeg"}, {".png", "image/png"}, {".gif", "image/gif"}, {".bmp", "image/bmp"}};
  const std::string title =
      call.Param("title").empty() ? call.Param("image_input_title") : call.Param("title");
  const std::optional<TTopPicture> picture =
      store_.AddPicture(call.session->nick, *category, title, kTypes.at(extension), extension, content);
  if (!picture) return StoreFailure();
  TElements e;
  e.Add("created", picture->created);
  e.Add("modified", picture->modified);
  // The reply echoes what the store returns, with the path turned into a full URL.
  e.Add("picture_category_id", picture->categoryId);
  e.Add("picture_id", picture->id);
  e.Add("picture_path", PictureUrl(picture->path));
  e.Add("sizes", picture->size);
  e.Add("status", "pass");
  e.Add("title", picture->title);
  return TopSuccessReply(call.method, e.Wrapped("picture"));
}

// --- item lists ------------------------------------------------------------------------------------

namespace {

// One entry of an item list with the requested fields among those the list knows.
std::string ListEntry(const TTopItemRow& item, const std::set<std::string>& fields, const TTopItems& items) {
  // Only these fields are known to lists; other requested names are ignored, and empty values are
  // dropped by TElements.
  const std::map<std::string, std::string> values = {
      {"num_iid", std::to_string(item.numIid)},
      {"title", item.title},
      {"outer_id", item.outerId},
      {"price", item.price},
      {"pic_url", items.PictureUrl(item.picPath)},
      {"num", std::to_string(item.num)},
      {"approve_status", item.approveStatus},
      {"cid", item.cid},
      {"nick", item.nick},
      {"type", "fixed"},
      {"created", item.created},
      {"modified", item.modified},
      {"list_time", item.listTime},
      {"delist_time", item.delistTime},
  };
  TElements e;
  for (const std::string& field : fields)
    if (const auto it = values.find(field); it != values.end()) e.Add(field, it->second);
  return e.Wrapped("item");
}

}  // namespace

std::string TTopItems::ItemsList(const TTopCall& call, const char* status) const {
  const std::string fields = call.Param("fields");
  if (fields.empty()) return Missing("fields");
  const std::string pageNoText = call.Param("page_no").empty() ? "1" : call.Param("page_no");
  const std::optional<int64_t> pageNo = Count(pageNoText, kMaxPageNo);
  // page_no defaults to 1; "0" passes Count but fails the lower bound.
  if (!pageNo || *pageNo < 1) return Invalid("page_no", "页码必须是1到1000000之间的整数");
  // page_size defaults to 40 and must lie between 1 and kTopMaxPageSize.
  const std::string pageSizeText = call.Param("page_size").empty() ? "40" : call.Param("page_size");
  const std::optional<int64_t> pageSize = Count(pageSizeText, kTopMaxPageSize);
  if (!pageSize || *pageSize < 1) return Invalid("page_size", "每页条数必须是1到200之间的整数");

  const std::set<std::string> wanted = FieldSet(fields);
  const std::string& nick = call.session->nick;
  // The total counts every matching item of the seller, not just the current page.
  const int64_t total = store_.CountItems(nick, status);
  std::string entries;
  // Page 3 with page size 40 asks for items starting at offset (3 - 1) * 40 = 80.
  for (const TTopItemRow& item : store_.ListItems(nick, status, (*pageNo - 1) * *pageSize, *pageSize))
    entries += ListEntry(item, wanted, *this);
  TElements e;
  // With no entries on the page the items element is omitted, but total_results is still written.
  e.AddRaw("items", List("items", entries));
  e.Add("total_results", total);
  // The list and count go directly inside the response element, without an item wrapper.
  return TopSuccessReply(call.method, e.Text());
}

std::string TTopItems::ItemsCustom(const TTopCall& call) const {
  const std::string outerId = call.Param("outer_id");
  if (outerId.empty()) return Missing("outer_id");
  const std::string fields = call.Param("fields");
  if (fields.empty()) return Missing("fields");
  const std::vector<std::string> outerIds = Split(outerId, ',');
  // Empty pieces from stray commas still count toward the limit.
  if (outerIds.size() > kMaxOuterIds) return Invalid("outer_id", "最多查询50个商家编码");
  const std::set<std::string> wanted = FieldSet(fields);
  std::string entries;
  for (const TTopItemRow& item : store_.FindByOuterIds(call.session->nick, outerIds))
    entries += ListEntry(item, wanted, *this);
  // No total is returned here; an empty match gives an empty response element.
  return TopSuccessReply(call.method, List("items", entries));
}

// --- the shop's settings ---------------------------------------------------------------------------

std::string TTopItems::SellerCats(const TTopCall& call) const {
  const std::string nick = call.Param("nick");
  // No session is needed: the shop is chosen by the nick parameter alone.
  if (nick.empty()) return Missing("nick");
  std::string entries;
  for (const TTopSellerCat& cat : store_.SellerCats(nick)) {
    TElements e;
    e.Add("cid", cat.cid);
    e.Add("name", cat.name);
    e.Add("parent_cid", cat.parentCid);
    e.Add("pic_url", cat.picUrl);
    e.Add("sort_order", cat.sortOrder);
    e.Add("type", cat.type);
    entries += e.Wrapped("seller_cat");
  }
  return TopSuccessReply(call.method, List("seller_cats", entries));
}

std::string TTopItems::DeliveryTemplates(const TTopCall& call) const {
  const std::string fields = call.Param("fields");
  if (fields.empty()) return Missing("fields");
  const std::set<std::string> wanted = FieldSet(fields);
  const std::vector<TTopDeliveryTemplate> templates = store_.DeliveryTemplates(call.session->nick);
  std::string entries;
  for (const TTopDeliveryTemplate& t : templates) {
    TElements e;
    if (wanted.contains("template_id")) e.Add("template_id", t.templateId);
    // Asking for either template_name or name yields the same <name> element.
    if (wanted.contains("template_name") || wanted.contains("name")) e.Add("name", t.name);
    if (wanted.contains("assumer")) e.Add("assumer", t.assumer);
    if (wanted.contains("valuation")) e.Add("valuation", t.valuation);
    if (wanted.contains("created")) e.Add("created", t.created);
    if (wanted.contains("modified")) e.Add("modified", t.modified);
    // A template is still written as an empty element when none of its requested fields are known
    // or set.
    entries += e.Wrapped("delivery_template");
  }
  TElements e;
  e.AddRaw("delivery_templates", List("delivery_templates", entries));
  // The total is the number of templates the store returned, regardless of which fields were
  // requested.
  e.Add("total_results", static_cast<int64_t>(templates.size()));
  return TopSuccessReply(call.method, e.Text());
}

std::string TTopItems::AddressSearch(const TTopCall& call) const {
  const std::string rdef = call.Param("rdef");
  // An empty rdef means no filter; any other value outside the three flags is rejected.
  if (!rdef.empty() && rdef != "get_def" && rdef != "cancel_def" && rdef != "send_def")
    return Invalid("rdef", "rdef只能是get_def、cancel_def或send_def");
  std::string entries;
  for (const TTopAddress& a : store_.Addresses(call.session->nick)) {
    // With a filter, only addresses that have the matching default flag set are kept.
    if ((rdef == "get_def" && !a.getDef) || (rdef == "cancel_def" && !a.cancelDef) ||
        (rdef == "send_def" && !a.sendDef))
      continue;
    TElements e;
    e.Add("addr", a.addr);
    e.Add("area_id", a.areaId);
    // The flags are always written, since "false" is non-empty text and survives TElements' empty
    // check.
    e.Add("cancel_def", a.cancelDef ? "true" : "false");
    e.Add("city", a.city);
    e.Add("contact_id", a.contactId);
    e.Add("contact_name", a.contactName);
    e.Add("country", a.country);
    e.Add("get_def", a.getDef ? "true" : "false");
    e.Add("memo", a.memo);
    e.Add("mobile_phone", a.mobilePhone);
    e.Add("phone", a.phone);
    e.Add("province", a.province);
    e.Add("seller_company", a.sellerCompany);
    e.Add("send_def", a.sendDef ? "true" : "false");
    e.Add("zip_code", a.zipCode);
    entries += e.Wrapped("address_result");
  }
  return TopSuccessReply(call.method, List("addresses", entries));
}

}  // namespace lumora::sandbox
