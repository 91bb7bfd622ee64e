/*
 * Keeps the platform's product catalogue in a SQLite database and serves it as XML replies, PNG
 * pictures and loopback-only admin routes. Open checks the stored schema version, and on a reset
 * or a mismatch CreateAndSeed rebuilds every table and fills it with categories, brands and demo
 * products. Each demo product is built as a TOP item row whose XML document is stored with it.
 * Picture URLs are written with placeholder hosts, and WithAddresses rewrites them for each reply.
 * Suppliers add products through SupplyReply as pending rows, which stay hidden from the catalogue
 * and product replies until Approve clears the flag. Every method that touches db_ holds mutex_;
 * the Locked variant expects its caller to hold it already.
 */
#include "sandbox/platform/products.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "sandbox/base/adminreply.h"
#include "sandbox/base/xmlreply.h"
#include "sandbox/top/topitems.h"
#include "sandbox/top/topitemstore.h"
#include "sandbox/top/topstore.h"

namespace lumora::sandbox {

namespace {

// When the stored version differs from this, Open drops and reseeds every product table, so a
// change to kSchema needs a new number.
constexpr int kSchemaVersion = 5;

// Each table is dropped before it is created, so running this again discards all products, SKUs,
// pictures and distribution records. Product codes are NOCASE, so "lmr100010" finds "LMR100010" in
// every lookup and in the UNIQUE pair of distributions.
constexpr const char* kSchema = R"sql(
DROP TABLE IF EXISTS products_meta;
DROP TABLE IF EXISTS product_types;
DROP TABLE IF EXISTS product_brands;
DROP TABLE IF EXISTS products;
DROP TABLE IF EXISTS product_skus;
DROP TABLE IF EXISTS product_pictures;
DROP TABLE IF EXISTS distributions;
CREATE TABLE products_meta (version INTEGER NOT NULL);
CREATE TABLE product_types (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  parent TEXT NOT NULL DEFAULT '',
  sort INTEGER NOT NULL
);
CREATE TABLE product_brands (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  sort INTEGER NOT NULL
);
CREATE TABLE products (
  code TEXT PRIMARY KEY COLLATE NOCASE,
  type_big TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL DEFAULT '',
  price TEXT NOT NULL DEFAULT '',
  weight INTEGER NOT NULL DEFAULT 0,
  image TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 1,
  shop INTEGER NOT NULL DEFAULT 1,
  shop_product_id TEXT NOT NULL DEFAULT '',
  all_data TEXT NOT NULL DEFAULT '',
  image_new TEXT NOT NULL DEFAULT '',
  raw_xml TEXT NOT NULL DEFAULT '',
  -- listed by a supplier: its user name and whether the platform has still to approve it
  supplier TEXT NOT NULL DEFAULT '',
  cost TEXT NOT NULL DEFAULT '',
  pending INTEGER NOT NULL DEFAULT 0,
  listed INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE product_skus (
  code TEXT NOT NULL COLLATE NOCASE,
  position INTEGER NOT NULL,
  sku_code TEXT NOT NULL,
  props TEXT NOT NULL,
  names TEXT NOT NULL,
  cost TEXT NOT NULL,
  price TEXT NOT NULL,
  PRIMARY KEY (code, position)
);
CREATE TABLE product_pictures (
  name TEXT PRIMARY KEY,
  rgb INTEGER NOT NULL,
  extra_bytes INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE distributions (
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL COLLATE NOCASE,
  code TEXT NOT NULL COLLATE NOCASE,
  time TEXT NOT NULL,
  UNIQUE (username, code)
);
)sql";

// The nick of every generated TOP item, and the <n> of every product reply.
constexpr const char* kSourceShop = "lumora_supplier";
constexpr const char* kSeedTime = "2014-03-02 10:11:12";
// Upper limits for the admin route's parameters; the SKU limit is four colours times four sizes.
constexpr int kMaxSkus = 16;
constexpr int kMaxItemPictures = 5;
constexpr int kMaxPictureLatencyMs = 10000;

// Every field taobao.item.get can give the client's item reader.
constexpr const char* kDocumentFields =
    "num_iid,title,nick,type,cid,seller_cids,props,props_name,input_pids,input_str,desc,pic_url,num,"
    "valid_thru,list_time,delist_time,stuff_status,location,price,post_fee,express_fee,ems_fee,"
    "has_discount,freight_payer,has_invoice,has_warranty,has_showcase,modified,created,approve_status,"
    "postage_id,outer_id,is_virtual,is_taobao,is_ex,is_timing,sub_stock,sku,item_img,prop_img,"
    "property_alias,item_weight,sell_point,food_security,is_xinpin,auction_point,is_lightning_consignment,"
    "is_3D";

struct TType {
  const char* id;
  const char* name;
  const char* parent;
};

// An empty parent marks a first-level category. Array order becomes the sort column, so TypesReply
// lists them in this order.
const TType kTypes[] = {
    {"1", "服装", ""},    {"101", "女装", "1"},     {"102", "男装", "1"}, {"103", "T恤", "1"},
    {"2", "食品", ""},    {"201", "茶叶", "2"},     {"202", "零食", "2"}, {"3", "家居", ""},
    {"301", "餐厨", "3"}, {"302", "床上用品", "3"}, {"4", "配饰", ""},
};

const std::pair<const char*, const char*> kBrands[] = {
    {"29534", "Lumora"}, {"3275069", "西湖"}, {"3300001", "Lumora Home"}};

// The TOP property values the demo products' SKUs use (TOP's item store knows their names).
struct TPropValue {
  const char* vid;
  const char* name;
};
// Each SKU's props pair a pid with a vid, as in "1627207:28341"; names pair the property name with
// the value name in the same way.
constexpr const char* kColourPid = "1627207";
constexpr const char* kColourName = "颜色分类";
constexpr TPropValue kColours[] = {
    {"28341", "黑色"}, {"28320", "白色"}, {"28338", "蓝色"}, {"28326", "红色"}};
constexpr const char* kSizePid = "20509";
constexpr const char* kSizeName = "尺码";
constexpr TPropValue kSizes[] = {{"28314", "S"}, {"28315", "M"}, {"28316", "L"}, {"28317", "XL"}};

// Two decimals, rounded by printf: 88.5 gives "88.50", 49.9 gives "49.90".
std::string Money(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string PlatformPicture(const std::string& name) {
  return std::string("http://") + kPlatformPictureHost + "/pic/" + name;
}

// A colour of its own for every picture name, so that the pictures differ.
uint32_t ColourOf(std::string_view name) {
  // The low 24 bits of the name's CRC-32 become the RGB value, so a given name always gets the
  // same colour.
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name.data()), name.size())) & 0xffffff;
}

void AppendBigEndian(std::string& out, uint32_t value) {
  // PNG stores chunk lengths and CRCs big-endian, most significant byte first.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// A PNG of one colour; extraBytes pads it with a private chunk (a reader skips it) to reach a
// size.
std::string PicturePng(uint32_t rgb, int64_t extraBytes) {
  // The padding chunk's length field counts only its data (the chunk text minus its four-byte
  // type). Its CRC covers the type and the data, as PNG requires. With extraBytes = 100 the file
  // grows by 4 + 4 + 100 + 4 = 112 bytes.
  std::string png = SolidPng(64, 64, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                             static_cast<uint8_t>(rgb));
  if (extraBytes <= 0) return png;
  std::string chunk = "lmRp" + std::string(static_cast<size_t>(extraBytes), '\x5a');
  std::string encoded;
  AppendBigEndian(encoded, static_cast<uint32_t>(chunk.size() - 4));
  encoded += chunk;
  AppendBigEndian(encoded, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()),
                                                       static_cast<uInt>(chunk.size()))));
  // Before IEND, the last 12 bytes.
  png.insert(png.size() - 12, encoded);
  return png;
}

// Trims spaces from each comma-separated code, drops empty ones, and keeps only the first of any
// repeat, in order: " LMR1, LMR2,LMR1," gives LMR1 and LMR2. The comparison is case-sensitive.
std::vector<std::string> SplitCodes(std::string_view text) {
  std::vector<std::string> codes;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view code = text.substr(start, end - start);
    while (!code.empty() && code.front() == ' ') code.remove_prefix(1);
    while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
    if (!code.empty() && std::find(codes.begin(), codes.end(), code) == codes.end()) codes.emplace_back(code);
    start = end + 1;
  }
  return codes;
}

// "LMR" followed by at least one digit and nothing else; "LMR" alone and "lmr1" are refused.
bool IsProductCode(std::string_view code) {
  return code.size() > 3 && code.substr(0, 3) == "LMR" &&
         std::all_of(code.begin() + 3, code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not scanned again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// One row of product_skus before its position is assigned; cost and price are money texts.
struct TSkuRow {
  std::string code;
  std::string props;
  std::string names;
  std::string cost;
  std::string price;
};

// The demo products and what each is for (see the header).
// The first count of the demo shop's own pictures, in its picture space.
std::vector<std::string> DemoShopPictures(size_t count) {
  std::vector<std::string> urls;
  for (const char* path : {"i1/2088001/T1demoTeeMain.png", "i1/2088001/T1demoTeeBlack.png",
                           "i2/2088001/T1demoTeeWhite.png", "i2/2088001/T1demoTeeBack.png"})
    urls.push_back(std::string(kTopPictureBase) + path);
  // Truncates only: a count above four still yields all four addresses.
  urls.resize(std::min(count, urls.size()));
  return urls;
}

// Each plan describes one product that AddProductLocked builds. Fields left out keep the plan's
// defaults, and the plans with missingPicture, bigPictureBytes, a short imageNew or trickyDesc
// carry the unusual cases named in their titles.
std::vector<TProductPlan> DemoPlans() {
  return {
      {.code = "LMR100010", .title = "纯棉条纹衬衫", .colours = 2, .sizes = 2, .cost = 59, .price = 119},
      {.code = "LMR100011",
       .title = "亚麻休闲裤",
       .colours = 3,
       .sizes = 1,
       .itemPictures = 1,
       .cost = 88.5,
       .price = 168,
       .type = "102",
       .httpsDescPicture = true},
      {.code = "LMR100012",
       .title = "手工陶瓷马克杯 & 杯垫",
       .cost = 25,
       .price = 49.9,
       .weight = 400,
       .typeBig = "3",
       .type = "301",
       .cid = "50016348"},
      // Its pictures already lie in the demo shop's picture space, one for each of its own.
      {.code = "LMR100013",
       .title = "夏季纯棉圆领T恤（图片已在店铺图片空间）",
       .colours = 2,
       .sizes = 2,
       .itemPictures = 1,
       .type = "103",
       .imageNew = DemoShopPictures(4)},
      {.code = "LMR100014",
       .title = "帆布手提包（缺一张图片）",
       .typeBig = "4",
       .type = "",
       .missingPicture = "LMR100014-gone.png"},
      {.code = "LMR100015",
       .title = "羊绒披肩（一张超大图片）",
       .typeBig = "4",
       .type = "",
       .bigPictureBytes = 3 * 1024 * 1024 + 200 * 1024},
      // One replacement picture short: the platform's pictures are copied instead.
      {.code = "LMR100016",
       .title = "夏季纯棉圆领T恤（替换图片不全）",
       .colours = 2,
       .sizes = 2,
       .itemPictures = 1,
       .type = "103",
       .imageNew = DemoShopPictures(3)},
      {.code = "LMR100017",
       .title = "陶瓷茶具套装（描述图片重复）",
       .typeBig = "3",
       .type = "301",
       .cid = "50016348",
       .trickyDesc = true},
  };
}

// The SKUs of a plan with their TOP counterparts.
void MakeSkus(const TProductPlan& plan, std::vector<TSkuRow>& skus, TTopItemRow& item) {
  // Only as many colours and sizes as the value tables hold are used. A zero count on one axis
  // still allows one pass through that loop, and that pass adds no property for that axis.
  const int colours = std::min<int>(plan.colours, std::size(kColours));
  const int sizes = std::min<int>(plan.sizes, std::size(kSizes));
  const int colourCount = std::max(colours, 1);
  const int sizeCount = std::max(sizes, 1);
  // With neither colours nor sizes there are no SKUs and no props here; AddProductLocked then
  // fills in the brand-only props.
  if (colours == 0 && sizes == 0) return;
  int n = 0;
  for (int c = 0; c < colourCount; ++c) {
    for (int s = 0; s < sizeCount; ++s) {
      std::string props, names;
      const auto add = [&](const char* pid, const char* propName, const TPropValue& value) {
        if (!props.empty()) {
          props += ';';
          names += ';';
        }
        props += std::string(pid) + ":" + value.vid;
        names += std::string(propName) + ":" + value.name;
      };
      if (colours > 0) add(kColourPid, kColourName, kColours[c]);
      if (sizes > 0) add(kSizePid, kSizeName, kSizes[s]);
      // SKUs are numbered from 1 in colour-major order. For colours = 2, sizes = 2, cost 59 and
      // price 119 this gives suffixes -01 to -04, costs 59.00, 64.00, 69.00, 74.00 and prices
      // 119.00 to 134.00.
      ++n;
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "-%02d", n);
      // Later SKUs cost a little more, so that the prices tell them apart.
      const double step = 5.0 * (n - 1);
      skus.push_back({plan.code + suffix, props, names, Money(plan.cost + step), Money(plan.price + step)});
      TTopSkuRow sku;
      sku.skuId = 5600000 + n;
      sku.properties = props;
      sku.quantity = 100;
      sku.price = Money(plan.price + step);
      sku.created = sku.modified = kSeedTime;
      item.skus.push_back(sku);
    }
  }
  // The item's props start with the brand pair 20000:29534 and list every colour and size value
  // once, not once per SKU.
  std::string allProps = "20000:29534";
  for (int c = 0; c < colours; ++c) allProps += std::string(";") + kColourPid + ":" + kColours[c].vid;
  for (int s = 0; s < sizes; ++s) allProps += std::string(";") + kSizePid + ":" + kSizes[s].vid;
  item.fields["props"] = allProps;
  // Each colour gets a prop image named after the product code and the colour vid;
  // AddProductLocked registers these names with the picture host.
  for (int c = 0; c < colours; ++c) {
    item.propImages.push_back({0, PlatformPicture(plan.code + "-c" + kColours[c].vid + ".png"),
                               std::string(kColourPid) + ":" + kColours[c].vid, c + 1, kSeedTime});
  }
}

// Positions count from 1 in vector order, and ProductsReply and Supplied read the rows back in
// that order. The first failed insert stops the loop; the caller's transaction holds the rows
// written so far.
bool InsertSkus(const TSqliteDb& db, std::string_view code, const std::vector<TSkuRow>& skus) {
  int position = 0;
  for (const TSkuRow& sku : skus) {
    if (!TSqliteStatement(db,
                          "INSERT INTO product_skus (code, position, sku_code, props, names, cost, price) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
             .Bind(1, code)
             .Bind(2, ++position)
             .Bind(3, sku.code)
             .Bind(4, sku.props)
             .Bind(5, sku.names)
             .Bind(6, sku.cost)
             .Bind(7, sku.price)
             .Run())
      return false;
  }
  return true;
}

// OR REPLACE lets a name stored again take its new padding. The colour depends only on the name.
bool InsertPicture(const TSqliteDb& db, const std::string& name, int64_t extraBytes = 0) {
  return TSqliteStatement(
             db, "INSERT OR REPLACE INTO product_pictures (name, rgb, extra_bytes) VALUES (?1, ?2, ?3)")
      .Bind(1, name)
      .Bind(2, static_cast<int64_t>(ColourOf(name)))
      .Bind(3, extraBytes)
      .Run();
}

}  // namespace

// The TOP item store must outlive this object, because seeding, AddProduct and SupplyReply read
// items from it.
bool TProductStore::Open(const std::string& dataDir, bool reset, TTopItemStore& top, std::string* error) {
  std::lock_guard lock(mutex_);
  top_ = &top;
  int version = 0;
  if (!OpenSandboxDb(db_, dataDir, "SELECT version FROM products_meta", &version, error)) return false;
  if (reset || version != kSchemaVersion) return CreateAndSeed(error);
  return true;
}

// The replacement bases for the web and TOP picture placeholders in WithAddresses.
void TProductStore::SetPictureBases(std::string webBase, std::string topBase) {
  std::lock_guard lock(mutex_);
  webBase_ = std::move(webBase);
  topBase_ = std::move(topBase);
}

// All of the seeding runs in one transaction, and any failure returns before Commit. A failure
// message is the step's description followed by the database's last error.
bool TProductStore::CreateAndSeed(std::string* error) {
  TSqliteTransaction transaction(db_, error);
  if (!transaction.IsOpen() || !db_.Exec(kSchema, error)) return false;
  const auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + db_.LastError();
    return false;
  };
  if (!TSqliteStatement(db_, "INSERT INTO products_meta (version) VALUES (?1)").Bind(1, kSchemaVersion).Run())
    return fail("cannot write the product schema version");
  // One counter runs through categories and then brands: the 11 categories take 1 to 11 and the
  // brands 12 to 14. Each list is sorted only among itself, so only their relative order matters.
  int sort = 0;
  for (const TType& type : kTypes) {
    if (!TSqliteStatement(db_, "INSERT INTO product_types (id, name, parent, sort) VALUES (?1, ?2, ?3, ?4)")
             .Bind(1, type.id)
             .Bind(2, type.name)
             .Bind(3, type.parent)
             .Bind(4, ++sort)
             .Run())
      return fail("cannot store a product category");
  }
  for (const auto& [id, name] : kBrands) {
    if (!TSqliteStatement(db_, "INSERT INTO product_brands (id, name, sort) VALUES (?1, ?2, ?3)")
             .Bind(1, id)
             .Bind(2, name)
             .Bind(3, ++sort)
             .Run())
      return fail("cannot store a brand");
  }

  // The products the demo shop already sells, made from its items, with the pictures moved
  // to the platform's picture host.
  TTopItems writer(*top_);
  struct TDemoItem {
    int64_t numIid;
    const char* code;
    const char* typeBig;
  };
  // The two demo items must already exist in TOP's store; without them seeding fails.
  for (const TDemoItem& demo :
       {TDemoItem{kTopDemoPlainItem, "LMR100002", "2"}, TDemoItem{kTopDemoStockItem, "LMR100003", "1"}}) {
    const auto [numIid, code, typeBig] = demo;
    std::optional<TTopItemRow> item = top_->Item(numIid);
    if (!item) return fail("TOP has no demo item for " + std::string(code));
    const std::string main = PlatformPicture(std::string(code) + "-main.png");
    const std::string detail = PlatformPicture(std::string(code) + "-desc1.png");
    const std::string back = PlatformPicture(std::string(code) + "-2.png");
    // The stored copy points at platform pictures, and the description gains one more picture.
    // Only this copy changes, not TOP's own item.
    item->picPath = main;
    item->images = {{0, main, 0, kSeedTime}, {0, back, 1, kSeedTime}};
    item->fields["desc"] += "<p><img src=\"" + detail + "\"></p>";
    std::vector<TSkuRow> skus;
    for (const TTopSkuRow& sku : item->skus) {
      // Takes the value after the first colon, so it expects properties of one "pid:vid" pair. A
      // vid outside the size table leaves an empty value name. Every SKU gets a fixed cost of
      // 80.00.
      const std::string size = sku.properties.substr(sku.properties.find(':') + 1);
      const auto value = std::find_if(std::begin(kSizes), std::end(kSizes),
                                      [&](const TPropValue& v) { return size == v.vid; });
      skus.push_back({sku.outerId, sku.properties,
                      std::string(kSizeName) + ":" + (value != std::end(kSizes) ? value->name : ""), "80.00",
                      sku.price});
    }
    if (!TSqliteStatement(
             db_,
             "INSERT INTO products (code, type_big, title, weight, image, shop_product_id, all_data, price) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
             .Bind(1, code)
             .Bind(2, typeBig)
             .Bind(3, item->title)
             .Bind(4, 300)
             .Bind(5, main)
             .Bind(6, std::to_string(numIid))
             .Bind(7, writer.ItemXml(*item, kDocumentFields))
             .Bind(8, item->price)
             .Run())
      return fail("cannot store " + std::string(code));
    if (!InsertSkus(db_, code, skus)) return fail("cannot store a SKU of " + std::string(code));
    // All three names used above are registered, so every picture these two products name is
    // served.
    for (const std::string& name :
         {std::string(code) + "-main.png", std::string(code) + "-2.png", std::string(code) + "-desc1.png"}) {
      if (!InsertPicture(db_, name)) return fail("cannot store a picture");
    }
  }
  // The demo plans go into the same transaction, so a failure in any of them discards the whole
  // seed.
  for (const TProductPlan& plan : DemoPlans()) {
    if (!AddProductLocked(plan, error)) return false;
  }
  return transaction.Commit(error);
}

// Takes the lock and its own transaction; a plan that fails leaves nothing behind.
bool TProductStore::AddProduct(const TProductPlan& plan, std::string* error) {
  std::lock_guard lock(mutex_);
  TSqliteTransaction transaction(db_, error);
  return transaction.IsOpen() && AddProductLocked(plan, error) && transaction.Commit(error);
}

// The caller holds mutex_ and an open transaction.
bool TProductStore::AddProductLocked(const TProductPlan& plan, std::string* error) {
  const auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + db_.LastError();
    return false;
  };
  TTopItemRow item;
  // The digits after "LMR", kept below one billion, are added to 42000000000: LMR100010 becomes
  // item 42000100010.
  item.numIid = 42000000000 + std::stoll(plan.code.substr(3)) % 1000000000;
  item.nick = kSourceShop;
  item.approveStatus = kTopOnSale;
  item.title = plan.title;
  item.price = Money(plan.price);
  item.cid = plan.cid;
  item.created = item.modified = item.listTime = kSeedTime;
  std::vector<TSkuRow> skus;
  MakeSkus(plan, skus, item);
  // One hundred per SKU, the quantity MakeSkus gives each, or 200 for a product without SKUs.
  item.num = item.skus.empty() ? 200 : 100 * static_cast<int64_t>(item.skus.size());

  // Pictures: the item pictures (the first is the main one), one per colour, one in the
  // description; the failure products put their odd picture among the item pictures.
  std::vector<std::string> itemPictures;
  // At least one item picture exists, so front() below always has an element and the main picture
  // is always "-main.png".
  const int itemCount = std::clamp(plan.itemPictures, 1, kMaxItemPictures);
  for (int k = 1; k <= itemCount; ++k)
    itemPictures.push_back(plan.code + (k == 1 ? "-main" : "-" + std::to_string(k)) + ".png");
  // Names added here are stored in product_pictures and served. The missing picture is listed
  // among the item pictures but never stored, so the host answers 404 for it.
  std::vector<std::string> pictures = itemPictures;  // the names the picture host has
  if (!plan.missingPicture.empty()) itemPictures.push_back(plan.missingPicture);
  std::string bigPicture;
  if (plan.bigPictureBytes > 0) {
    bigPicture = plan.code + "-big.png";
    itemPictures.push_back(bigPicture);
    pictures.push_back(bigPicture);
  }
  // Picture positions follow list order from 0, so the main picture is at position 0 and any odd
  // picture comes after the regular ones.
  for (size_t k = 0; k < itemPictures.size(); ++k)
    item.images.push_back({0, PlatformPicture(itemPictures[k]), static_cast<int64_t>(k), kSeedTime});
  item.picPath = PlatformPicture(itemPictures.front());
  // Keeps only the file name after the last slash of each prop image address.
  for (const TTopPropImgRow& image : item.propImages)
    pictures.push_back(image.path.substr(image.path.rfind('/') + 1));
  const std::string descPicture = plan.code + "-desc1.png";
  pictures.push_back(descPicture);
  std::string desc =
      "<p>" + XmlEscape(plan.title) + "</p><p><img src=\"" + PlatformPicture(descPicture) + "\"></p>";
  // The second description picture uses the web picture base instead of the platform host; it
  // names the same file.
  if (plan.httpsDescPicture)
    desc += "<p><img src=\"" + std::string(kWebPictureBase) + "/pic/" + descPicture + "\"></p>";
  // The "-upper.JPG" name is never stored, so the picture route answers 404 for it. The "?v=2"
  // query is not part of the route's matched path, so it fetches the same picture.
  if (plan.trickyDesc) {
    // The same picture once more, then with a query (the first address is a prefix of this
    // one), and one whose upper-case extension is not a picture suffix.
    desc += "<p><img src=\"" + PlatformPicture(descPicture) + "\"><img src=\"" +
            PlatformPicture(descPicture) + "?v=2\"><img src=\"" + PlatformPicture(plan.code + "-upper.JPG") +
            "\"></p>";
  }
  item.fields["desc"] = desc;
  // MakeSkus sets props only when there are SKUs; otherwise the brand pair stands alone.
  if (!item.fields.contains("props")) item.fields["props"] = "20000:29534";
  item.fields["stuff_status"] = "new";
  item.fields["location.state"] = "浙江";
  item.fields["location.city"] = "杭州";
  item.fields["freight_payer"] = "seller";
  item.fields["has_invoice"] = "false";
  item.fields["has_warranty"] = "false";
  item.fields["valid_thru"] = "7";
  // Weight divided by 1000 with two decimals: 400 becomes "0.40".
  item.fields["item_weight"] = Money(plan.weight / 1000.0);
  item.fields["sub_stock"] = "0";

  std::string imageNew;
  // The replacement pictures joined with commas; an empty plan list leaves image_new empty.
  for (const std::string& url : plan.imageNew) imageNew += (imageNew.empty() ? "" : ",") + url;

  // Deleting the old SKUs first and then replacing the row lets the same code be added again.
  // REPLACE writes a new row, so columns not listed here, such as raw_xml, supplier, pending and
  // listed, go back to their defaults.
  if (!TSqliteStatement(db_, "DELETE FROM product_skus WHERE code = ?1").Bind(1, plan.code).Run() ||
      !TSqliteStatement(
           db_,
           "INSERT OR REPLACE INTO products (code, type_big, title, weight, image, shop_product_id, "
           "all_data, image_new, price) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
           .Bind(1, plan.code)
           .Bind(2, plan.typeBig)
           .Bind(3, plan.title)
           .Bind(4, plan.weight)
           .Bind(5, item.picPath)
           .Bind(6, std::to_string(item.numIid))
           .Bind(7, TTopItems(*top_).ItemXml(item, kDocumentFields))
           .Bind(8, imageNew)
           .Bind(9, item.price)
           .Run())
    return fail("cannot store " + plan.code);
  if (!InsertSkus(db_, plan.code, skus)) return fail("cannot store a SKU of " + plan.code);
  for (const std::string& name : pictures) {
    // Only the big picture carries padding; every other name is stored with zero extra bytes.
    if (!InsertPicture(db_, name, name == bigPicture ? plan.bigPictureBytes : 0))
      return fail("cannot store a picture of " + plan.code);
  }
  return true;
}

// Stores a product as a ready XML fragment. REPLACE resets every other column to its default, so
// title, image and price are empty and ProductsReply sends the fragment unchanged.
bool TProductStore::AddRawProduct(std::string_view code, std::string_view xml, std::string* error) {
  std::lock_guard lock(mutex_);
  TSqliteTransaction transaction(db_, error);
  if (!transaction.IsOpen()) return false;
  if (!TSqliteStatement(db_, "DELETE FROM product_skus WHERE code = ?1").Bind(1, code).Run() ||
      !TSqliteStatement(db_, "INSERT OR REPLACE INTO products (code, raw_xml) VALUES (?1, ?2)")
           .Bind(1, code)
           .Bind(2, xml)
           .Run()) {
    if (error) *error = "cannot store the product: " + db_.LastError();
    return false;
  }
  return transaction.Commit(error);
}

std::string TProductStore::WithAddresses(std::string text, int localPort) const {
  ReplaceAll(text, kPlatformPictureHost, "127.0.0.1:" + std::to_string(localPort));
  ReplaceAll(text, kWebPictureBase, webBase_);
  ReplaceAll(text, kTopPictureBase, topBase_);
  return text;
}

// Brands in sort order, then each first-level category with its second-level ones, both inside one
// success reply.
std::string TProductStore::TypesReply() const {
  std::lock_guard lock(mutex_);
  std::string brands = "<brand>";
  TSqliteStatement brand(db_, "SELECT id, name FROM product_brands ORDER BY sort");
  while (brand.NextRow())
    brands += "<li><i>" + XmlEscape(brand.Text(0)) + "</i><n>" + XmlEscape(brand.Text(1)) + "</n></li>";
  brands += "</brand>";

  std::string types = "<types>";
  TSqliteStatement top(db_, "SELECT id, name FROM product_types WHERE parent = '' ORDER BY sort");
  while (top.NextRow()) {
    const std::string id = top.Text(0);
    types += "<type><id>" + XmlEscape(id) + "</id><name>" + XmlEscape(top.Text(1)) + "</name>";
    TSqliteStatement sub(db_, "SELECT id, name FROM product_types WHERE parent = ?1 ORDER BY sort");
    sub.Bind(1, id);
    std::string list;
    while (sub.NextRow())
      list += "<l><i>" + XmlEscape(sub.Text(0)) + "</i><n>" + XmlEscape(sub.Text(1)) + "</n></l>";
    // A category without second-level ones has no <list> at all.
    if (!list.empty()) types += "<list>" + list + "</list>";
    types += "</type>";
  }
  types += "</types>";
  TXmlReply reply;
  reply.AddRaw(brands).AddRaw(types);
  return reply.Success("");
}

// Duplicates and blanks are removed first; a list with no codes left is refused before the lock is
// taken.
std::string TProductStore::ProductsReply(std::string_view codes, int localPort) const {
  const std::vector<std::string> wanted = SplitCodes(codes);
  if (wanted.empty()) return FailureReply(kTipsNoProductChosen);
  std::lock_guard lock(mutex_);
  std::string list = "<list>";
  for (const std::string& code : wanted) {
    TSqliteStatement product(db_,
                             "SELECT code, type_big, title, weight, image, status, shop, shop_product_id, "
                             "all_data, image_new, raw_xml FROM products WHERE code = ?1 AND pending = 0");
    product.Bind(1, code);
    // A single unknown or still pending code refuses the whole request, even when the other codes
    // exist.
    if (!product.NextRow()) return FailureReply("商品" + code + kTipsUnknownProduct);
    // A raw product's stored XML replaces every other field; it gets no SKU list and no address
    // rewriting beyond the final pass over the list.
    if (!product.Text(10).empty()) {
      list += "<l>" + product.Text(10) + "</l>";
      continue;
    }
    // The platform writes the item document as it is, between the product's other tags, and
    // the SKUs last.
    list += "<l><i>" + product.Text(0) + "</i><n>" + kSourceShop + "</n><y>" + product.Text(1) + "</y><t>" +
            XmlEscape(product.Text(2)) + "</t><w>" + std::to_string(product.Int(3)) + "</w><all_data>" +
            product.Text(8) + "</all_data><m>" + product.Text(4) + "</m><s>" +
            std::to_string(product.Int(5)) + "</s><h>" + std::to_string(product.Int(6)) + "</h><p>" +
            product.Text(7) + "</p><r>0</r><a>浙江杭州</a><f>0.00</f><e></e><image_new>" + product.Text(9) +
            "</image_new>";
    // SKUs come after the product's own tags, in insertion order; a product without SKUs ends with
    // image_new.
    TSqliteStatement sku(db_,
                         "SELECT sku_code, props, names, cost, price FROM product_skus WHERE code = ?1 "
                         "ORDER BY position");
    sku.Bind(1, code);
    while (sku.NextRow()) {
      list += "<li><d>" + XmlEscape(sku.Text(0)) + "</d><v>" + sku.Text(1) + "</v><b>" +
              XmlEscape(sku.Text(2)) + "</b><c>" + sku.Text(3) + "</c><p>" + sku.Text(4) + "</p></li>";
    }
    list += "</l>";
  }
  list += "</list>";
  TXmlReply reply;
  // Addresses are rewritten once over the whole list, raw fragments included.
  reply.AddRaw(WithAddresses(std::move(list), localPort));
  return reply.Success("");
}

// Records that a user distributed a product. The time is stored as given.
std::string TProductStore::DistributionReply(std::string_view userName, std::string_view code,
                                             std::string_view time) {
  std::lock_guard lock(mutex_);
  TSqliteStatement product(db_, "SELECT code FROM products WHERE code = ?1");
  product.Bind(1, code);
  // An empty code is refused with the same message as an unknown one.
  if (code.empty() || !product.NextRow())
    return FailureReply(std::string("商品") + std::string(code) + kTipsUnknownProduct);
  // A repeat of the same record (a reply lost on its way back) adds nothing.
  if (!TSqliteStatement(db_, "INSERT OR IGNORE INTO distributions (username, code, time) VALUES (?1, ?2, ?3)")
           .Bind(1, userName)
           .Bind(2, product.Text(0))
           .Bind(3, time)
           .Run())
    return FailureReply("铺货记录保存失败，请稍后再试！");
  return TXmlReply().Success("铺货记录已保存！");
}

// Lists only products built from a plan or seeded: raw and pending ones are left out. Picture
// addresses point at the given port.
std::vector<TProductSummary> TProductStore::Catalogue(int localPort) const {
  std::lock_guard lock(mutex_);
  std::vector<TProductSummary> rows;
  TSqliteStatement select(db_,
                          "SELECT code, title, image, price FROM products WHERE raw_xml = '' AND pending = 0 "
                          "ORDER BY code");
  while (select.NextRow())
    rows.push_back(
        {select.Text(0), select.Text(1), WithAddresses(select.Text(2), localPort), select.Text(3)});
  return rows;
}

// Every distribution record in insertion order.
std::vector<TDistribution> TProductStore::Distributions() const {
  std::lock_guard lock(mutex_);
  std::vector<TDistribution> rows;
  TSqliteStatement select(db_, "SELECT username, code, time FROM distributions ORDER BY id");
  while (select.NextRow()) rows.push_back({select.Text(0), select.Text(1), select.Text(2)});
  return rows;
}

// Serves the pictures stored in product_pictures, built on each request. A fault handler that
// returns true has already answered, and the lookup is skipped.
void TProductStore::RegisterPictures(httplib::Server& server, TPictureFault fault) {
  server.Get(R"(/pic/([A-Za-z0-9_.-]+))", [this, fault](const httplib::Request& req, httplib::Response& res) {
    if (fault && fault(req, res)) return;
    // The delay is taken before the lock, so a slow picture does not hold back other store calls.
    if (const int ms = pictureLatencyMs_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    std::optional<std::pair<uint32_t, int64_t>> picture;
    {
      std::lock_guard lock(mutex_);
      TSqliteStatement select(db_, "SELECT rgb, extra_bytes FROM product_pictures WHERE name = ?1");
      select.Bind(1, req.matches[1].str());
      if (select.NextRow()) picture.emplace(static_cast<uint32_t>(select.Int(0)), select.Int(1));
    }
    if (!picture) {
      res.status = 404;
      res.set_content("<html><body>404 Not Found</body></html>", "text/html");
      return;
    }
    // The PNG is built after the lock is released.
    res.set_content(PicturePng(picture->first, picture->second), "image/png");
  });
}

// Every route answers 403 unless the caller's address begins with "127.".
void TProductStore::RegisterAdmin(httplib::Server& admin) {
  admin.Get("/admin/supplied", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    std::string text;
    for (const TSuppliedProduct& p : Supplied())
      text += p.code + " " + p.supplier + " " + p.item + " " + p.state + " " + p.cost + " " + p.price + "\n";
    res.set_content(text, "text/plain; charset=utf-8");
  });
  admin.Post("/admin/supplied/approve", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    if (!Approve(req.get_param_value("code"))) return Refuse(res, 404, "no pending product of that code");
    res.set_content("approved\n", "text/plain; charset=utf-8");
  });
  admin.Post("/admin/products", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    const std::string code = req.get_param_value("code");
    if (!IsProductCode(code)) return Refuse(res, 400, "code must be LMR and digits");
    std::string error;
    // With an xml parameter the product is stored raw, and every other parameter is ignored.
    if (req.has_param("xml")) {
      if (!AddRawProduct(code, req.get_param_value("xml"), &error)) return Refuse(res, 500, error);
      return res.set_content("code=" + code + "\n", "text/plain; charset=utf-8");
    }
    TProductPlan plan;
    plan.code = code;
    plan.title = req.get_param_value("title");
    if (plan.title.empty()) return Refuse(res, 400, "a product needs a title (or xml)");
    if (req.has_param("skus")) {
      // Colours times sizes, each up to four.
      const int skus = ParseCount(req.get_param_value("skus"), kMaxSkus);
      // Tries colour counts from 4 down and keeps the first that divides the count with at most
      // four sizes. skus = 6 gives 3 colours by 2 sizes; skus = 5 fits no split and is refused.
      // skus = 0 skips the loop and adds a product without SKUs.
      for (int colours = 4; skus > 0 && colours >= 1 && plan.colours == 0; --colours) {
        if (skus % colours == 0 && skus / colours <= 4) {
          plan.colours = colours;
          plan.sizes = skus / colours;
        }
      }
      if (skus < 0 || (skus > 0 && plan.colours == 0))
        return Refuse(res, 400, "skus must be 0 or colours (1-4) times sizes (1-4)");
    }
    if (req.has_param("pictures")) {
      plan.itemPictures = ParseCount(req.get_param_value("pictures"), kMaxItemPictures);
      if (plan.itemPictures < 1) return Refuse(res, 400, "pictures must be 1 to 5");
    }
    for (const auto& [name, target] :
         {std::pair<const char*, double*>{"price", &plan.price}, {"cost", &plan.cost}}) {
      if (!req.has_param(name)) continue;
      // Price and cost take whole yuan only, and must be above zero.
      const int yuan = ParseCount(req.get_param_value(name), 100000000);
      if (yuan <= 0) return Refuse(res, 400, std::string(name) + " must be a whole number of yuan");
      *target = yuan;
    }
    if (!AddProduct(plan, &error)) return Refuse(res, 500, error);
    res.set_content("code=" + code + "\n", "text/plain; charset=utf-8");
  });

  admin.Post("/admin/pictures", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    // The delay applies to every later picture request until it is set again; 0 turns it off.
    const int ms = ParseCount(req.get_param_value("latency_ms"), kMaxPictureLatencyMs);
    if (ms < 0) return Refuse(res, 400, "latency_ms must be 0 to " + std::to_string(kMaxPictureLatencyMs));
    pictureLatencyMs_ = ms;
    res.set_content("pictures latency_ms=" + std::to_string(ms) + "\n", "text/plain; charset=utf-8");
  });

  admin.Get("/admin/distributions", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.remote_addr.starts_with("127.")) return Refuse(res, 403, "forbidden");
    std::string text;
    for (const TDistribution& row : Distributions())
      text += row.userName + " " + row.code + " " + row.time + "\n";
    res.set_content(text, "text/plain; charset=utf-8");
  });
}

}  // namespace lumora::sandbox

namespace lumora::sandbox {

namespace {

// The comma-separated parts of a list parameter; an empty text has none.
std::vector<std::string> ListParts(const std::string& text) {
  // Unlike SplitCodes, keeps empty and repeated parts without trimming: "a,,b" gives "a", "", "b",
  // and "a," gives "a" and "".
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(',', start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// A money text as fen, or -1 for anything but digits with at most two decimals.
int64_t Fen(std::string_view text) {
  // "12" gives 1200, "12.5" gives 1250 and "12.05" gives 1205. "12.", ".5", "-1", "1.234" and a
  // whole part of more than nine digits give -1. The nine-digit limit keeps the product within
  // int64.
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() || whole.size() > 9 || fraction.size() > 2 || !digits(whole) || !digits(fraction) ||
      (point != std::string_view::npos && fraction.empty()))
    return -1;
  int64_t fen = std::stoll(std::string(whole)) * 100;
  if (!fraction.empty()) fen += (fraction[0] - '0') * 10;
  if (fraction.size() > 1) fen += fraction[1] - '0';
  return fen;
}

// Exact, case-sensitive match against one comma-separated part; an empty list matches nothing.
bool InList(const std::string& list, std::string_view value) {
  const std::vector<std::string> parts = ListParts(list);
  return std::find(parts.begin(), parts.end(), value) != parts.end();
}

}  // namespace

// Checks a supplier's offer of one TOP item in a fixed order, and the first failed check gives the
// refusal. Only then does it take the lock, assign the next supplier code and store the product
// pending, with its SKUs, in one transaction.
std::string TProductStore::SupplyReply(const TSupplyRequest& request) {
  const auto value = [&](std::string_view name) { return request.value(name).value_or(""); };
  if (value("do") != "add") return FailureReply("不支持的操作！");
  const std::string typeBig = value("type_big"), type = value("type");
  const std::string itemText = value("shop_product_id");
  int64_t numIid = 0;
  // The item id must be 1 to 20 digits. stoll can still overflow on long inputs, and that
  // exception gives the same refusal.
  if (itemText.empty() || itemText.size() > 20 ||
      !std::all_of(itemText.begin(), itemText.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return FailureReply("商品不存在！");
  try {
    numIid = std::stoll(itemText);
  } catch (...) {
    return FailureReply("商品不存在！");
  }
  const std::optional<TTopItemRow> item = top_->Item(numIid);
  if (!item) return FailureReply("商品不存在！");
  // The item's shop must be one of the caller's bound shops.
  if (std::none_of(request.boundNicks.begin(), request.boundNicks.end(),
                   [&](const std::string& nick) { return nick == item->nick; }))
    return FailureReply("只能供货您已绑定店铺的商品！");
  if (InList(request.forbidCategories, item->cid)) return FailureReply("该类目商品禁止供货！");
  // Refuses items whose outer id is a product code of this platform, with "LMR" in any letter
  // case.
  if (item->outerId.size() > 3 && (item->outerId[0] | 0x20) == 'l' && (item->outerId[1] | 0x20) == 'm' &&
      (item->outerId[2] | 0x20) == 'r' && IsProductCode("LMR" + item->outerId.substr(3)))
    return FailureReply("Lumora铺货商品禁止二次供货！");
  if (value("title").empty()) return FailureReply("商品标题不能为空！");

  const std::vector<std::string> props = ListParts(value("style_value"));
  const std::vector<std::string> names = ListParts(value("style_text"));
  const std::vector<std::string> costs = ListParts(value("cost"));
  const std::vector<std::string> prices = ListParts(value("price"));
  // The style lists must have one entry per TOP SKU, or none when the item has none. Cost and
  // price lists need at least one entry, so an item without SKUs is priced by a single pair.
  const size_t rows = std::max<size_t>(item->skus.size(), 1);
  if (props.size() != item->skus.size() || names.size() != item->skus.size() || costs.size() != rows ||
      prices.size() != rows)
    return FailureReply("商品规格数据不一致！");
  // Each cost must be above zero and below the item's market price in fen. An item price Fen
  // cannot read gives -1, and then every cost is refused.
  const int64_t market = Fen(item->price);
  for (const std::string& cost : costs) {
    const int64_t fen = Fen(cost);
    if (fen <= 0 || fen >= market) return FailureReply("供货价必须大于0且小于市场价！");
  }

  std::lock_guard lock(mutex_);
  {
    // The type must be a second-level category whose parent is the given type_big.
    TSqliteStatement sub(db_, "SELECT 1 FROM product_types WHERE id = ?1 AND parent = ?2 AND parent != ''");
    sub.Bind(1, type).Bind(2, typeBig);
    if (!sub.NextRow()) return FailureReply("商品分类不存在！");
  }
  {
    // Each TOP item can be supplied once, pending or approved.
    TSqliteStatement listed(db_, "SELECT 1 FROM products WHERE listed = 1 AND shop_product_id = ?1");
    listed.Bind(1, itemText);
    if (listed.NextRow()) return FailureReply("该商品已经供货，请勿重复提交！");
  }
  int64_t count = 0;
  {
    TSqliteStatement q(db_, "SELECT COUNT(*) FROM products WHERE listed = 1");
    if (q.NextRow()) count = q.Int(0);
  }
  // Codes count on from the number of supplied products: with none yet the first is LMR200001,
  // with two it is LMR200003.
  const std::string code = "LMR" + std::to_string(200001 + count);
  std::string error;
  TSqliteTransaction transaction(db_, &error);
  if (!transaction.IsOpen()) return FailureReply("供货失败，请稍后再试！");
  std::vector<TSkuRow> skus;
  for (size_t k = 0; k < item->skus.size(); ++k)
    skus.push_back({std::to_string(item->skus[k].skuId), props[k], names[k], costs[k], prices[k]});
  // The product row holds the single cost and price only when there are no SKUs. Otherwise the SKU
  // rows carry them, with the TOP sku id as each SKU code. pending = 1 keeps the product out of
  // ProductsReply and Catalogue until approved.
  const bool stored =
      TSqliteStatement(db_,
                       "INSERT INTO products (code, type_big, title, weight, image, status, shop, "
                       "shop_product_id, all_data, price, supplier, cost, pending, listed) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 1, 1)")
          .Bind(1, code)
          .Bind(2, typeBig)
          .Bind(3, value("title"))
          .Bind(4, static_cast<int64_t>(std::atoll(value("weight").c_str())))
          .Bind(5, value("image"))
          .Bind(6, static_cast<int64_t>(std::atoll(value("status").c_str())))
          .Bind(7, static_cast<int64_t>(std::atoll(value("shop").c_str())))
          .Bind(8, itemText)
          .Bind(9, TTopItems(*top_).ItemXml(*item, kDocumentFields))
          .Bind(10, item->skus.empty() ? prices.front() : item->price)
          .Bind(11, request.userName)
          .Bind(12, item->skus.empty() ? costs.front() : std::string())
          .Run() &&
      InsertSkus(db_, code, skus) && transaction.Commit(&error);
  if (!stored) return FailureReply("供货失败，请稍后再试！");
  TXmlReply reply;
  reply.Add("id", code);
  return reply.Success("供货成功，等待审核！");
}

// Supplied products in insertion order, each with its state and its cost and price lists.
std::vector<TSuppliedProduct> TProductStore::Supplied() const {
  std::lock_guard lock(mutex_);
  std::vector<TSuppliedProduct> rows;
  TSqliteStatement select(db_,
                          "SELECT code, supplier, shop_product_id, pending, cost, price FROM products "
                          "WHERE listed = 1 ORDER BY rowid");
  while (select.NextRow()) {
    // Without SKUs the product's own cost and price are the lists.
    TSuppliedProduct row{select.Text(0), select.Text(1),
                         select.Text(2), select.Int(3) ? "pending" : "approved",
                         select.Text(4), select.Text(4).empty() ? "" : select.Text(5)};
    TSqliteStatement sku(db_, "SELECT cost, price FROM product_skus WHERE code = ?1 ORDER BY position");
    sku.Bind(1, row.code);
    while (sku.NextRow()) {
      row.cost += (row.cost.empty() ? "" : ",") + sku.Text(0);
      row.price += (row.price.empty() ? "" : ",") + sku.Text(1);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Only a supplied product that is still pending can be approved; an unknown or already approved
// code gives false.
bool TProductStore::Approve(std::string_view code) {
  std::lock_guard lock(mutex_);
  TSqliteStatement pending(db_, "SELECT 1 FROM products WHERE code = ?1 AND listed = 1 AND pending = 1");
  pending.Bind(1, code);
  if (!pending.NextRow()) return false;
  return TSqliteStatement(db_, "UPDATE products SET pending = 0 WHERE code = ?1").Bind(1, code).Run();
}

}  // namespace lumora::sandbox
