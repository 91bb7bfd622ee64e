/*
 * Keeps the gateway's items, pictures, seller categories, delivery templates and addresses in
 * SQLite tables next to TTopStore's top_shops, and fills them with fixed demo data. Open rebuilds
 * every table of kItemSchema and reseeds it when asked to reset or when the stored schema version
 * differs from kItemSchemaVersion. Public methods take mutex_ and then run statements on db_.
 * Methods ending in Locked expect the caller to hold mutex_ already; this is how Seed, AddItem and
 * the picture methods share InsertItemLocked, OwnsLocked, UserIdLocked and AddPictureLocked. An
 * item is one top_items row plus rows in top_item_fields, top_item_skus, top_item_imgs and
 * top_prop_imgs, all keyed by num_iid; they are written and removed together inside a transaction.
 */
#include "sandbox/top/topitemstore.h"

#include <sqlite3.h>
#include <zlib.h>

#include <QDateTime>
#include <QString>
#include <random>

#include "sandbox/top/topstore.h"
#include "sandbox/web/webaccounts.h"

namespace lumora::sandbox {

namespace {

// Seed stores this value in top_items_meta, and Open compares the stored value with it. Raising it
// therefore drops, recreates and reseeds every table of kItemSchema on the next start, losing
// everything written to them.
constexpr int kItemSchemaVersion = 3;

// TTopStore's tables (top_shops) are left alone; these are dropped and made again together.
constexpr const char* kItemSchema = R"sql(
DROP TABLE IF EXISTS top_items_meta;
DROP TABLE IF EXISTS top_props;
DROP TABLE IF EXISTS top_items;
DROP TABLE IF EXISTS top_item_fields;
DROP TABLE IF EXISTS top_item_skus;
DROP TABLE IF EXISTS top_item_imgs;
DROP TABLE IF EXISTS top_prop_imgs;
DROP TABLE IF EXISTS top_pictures;
DROP TABLE IF EXISTS top_seller_cats;
DROP TABLE IF EXISTS top_delivery_templates;
DROP TABLE IF EXISTS top_addresses;
CREATE TABLE top_items_meta (version INTEGER NOT NULL);
CREATE TABLE top_props (
  pid TEXT NOT NULL,
  vid TEXT NOT NULL,
  prop_name TEXT NOT NULL,
  value_name TEXT NOT NULL,
  PRIMARY KEY (pid, vid)
);
CREATE TABLE top_items (
  num_iid INTEGER PRIMARY KEY AUTOINCREMENT,
  nick TEXT NOT NULL,
  approve_status TEXT NOT NULL,
  title TEXT NOT NULL,
  outer_id TEXT NOT NULL DEFAULT '',
  price TEXT NOT NULL,
  num INTEGER NOT NULL,
  pic_path TEXT NOT NULL DEFAULT '',
  cid TEXT NOT NULL,
  created TEXT NOT NULL,
  modified TEXT NOT NULL,
  list_time TEXT NOT NULL DEFAULT '',
  delist_time TEXT NOT NULL DEFAULT ''
);
CREATE INDEX top_items_by_shop ON top_items (nick, approve_status, list_time);
CREATE INDEX top_items_by_outer_id ON top_items (nick, outer_id);
CREATE TABLE top_item_fields (
  num_iid INTEGER NOT NULL,
  name TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (num_iid, name)
);
CREATE TABLE top_item_skus (
  sku_id INTEGER PRIMARY KEY AUTOINCREMENT,
  num_iid INTEGER NOT NULL,
  properties TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  price TEXT NOT NULL,
  outer_id TEXT NOT NULL DEFAULT '',
  created TEXT NOT NULL,
  modified TEXT NOT NULL
);
CREATE INDEX top_item_skus_by_item ON top_item_skus (num_iid);
CREATE TABLE top_item_imgs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  num_iid INTEGER NOT NULL,
  path TEXT NOT NULL,
  position INTEGER NOT NULL,
  created TEXT NOT NULL
);
CREATE INDEX top_item_imgs_by_item ON top_item_imgs (num_iid);
CREATE TABLE top_prop_imgs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  num_iid INTEGER NOT NULL,
  properties TEXT NOT NULL,
  path TEXT NOT NULL,
  position INTEGER NOT NULL,
  created TEXT NOT NULL
);
CREATE INDEX top_prop_imgs_by_item ON top_prop_imgs (num_iid);
CREATE TABLE top_pictures (
  picture_id INTEGER PRIMARY KEY AUTOINCREMENT,
  nick TEXT NOT NULL,
  picture_category_id INTEGER NOT NULL,
  title TEXT NOT NULL,
  path TEXT NOT NULL UNIQUE,
  content_type TEXT NOT NULL,
  content TEXT NOT NULL,
  sizes INTEGER NOT NULL,
  created TEXT NOT NULL,
  modified TEXT NOT NULL
);
CREATE TABLE top_seller_cats (
  cid INTEGER PRIMARY KEY,
  nick TEXT NOT NULL,
  name TEXT NOT NULL,
  parent_cid INTEGER NOT NULL,
  pic_url TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL,
  type TEXT NOT NULL
);
CREATE TABLE top_delivery_templates (
  template_id INTEGER PRIMARY KEY,
  nick TEXT NOT NULL,
  name TEXT NOT NULL,
  assumer INTEGER NOT NULL,
  valuation INTEGER NOT NULL,
  created TEXT NOT NULL,
  modified TEXT NOT NULL
);
CREATE TABLE top_addresses (
  contact_id INTEGER PRIMARY KEY,
  nick TEXT NOT NULL,
  contact_name TEXT NOT NULL,
  province TEXT NOT NULL,
  city TEXT NOT NULL,
  country TEXT NOT NULL,
  addr TEXT NOT NULL,
  zip_code TEXT NOT NULL,
  phone TEXT NOT NULL,
  mobile_phone TEXT NOT NULL,
  seller_company TEXT NOT NULL,
  memo TEXT NOT NULL,
  area_id INTEGER NOT NULL,
  get_def INTEGER NOT NULL,
  cancel_def INTEGER NOT NULL,
  send_def INTEGER NOT NULL
);
)sql";

// The column order here is the index order ReadItemColumns reads, so a column added here must be
// added there at the same position.
constexpr const char* kItemColumns =
    "num_iid, nick, approve_status, title, outer_id, price, num, pic_path, cid, created, modified, "
    "list_time, "
    "delist_time";

// Builds a TTopItemRow from a row selected with kItemColumns. Fields, SKUs and images stay empty;
// only Item fills them, from their own tables.
TTopItemRow ReadItemColumns(const TSqliteStatement& q) {
  TTopItemRow item;
  item.numIid = q.Int(0);
  item.nick = q.Text(1);
  item.approveStatus = q.Text(2);
  item.title = q.Text(3);
  item.outerId = q.Text(4);
  item.price = q.Text(5);
  item.num = q.Int(6);
  item.picPath = q.Text(7);
  item.cid = q.Text(8);
  item.created = q.Text(9);
  item.modified = q.Text(10);
  item.listTime = q.Text(11);
  item.delistTime = q.Text(12);
  return item;
}

// Draws length characters from the 62 letters and digits. The generator and its mutex are function
// statics shared by every caller, so the lock keeps concurrent callers from drawing at the same
// time. sizeof kAlphabet counts the terminating NUL, hence the minus one: sizeof is 63, so indices
// run from 0 to 61.
std::string RandomToken(int length) {
  static std::mutex mutex;
  static std::mt19937_64 random(std::random_device{}());
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::lock_guard lock(mutex);
  std::string token;
  for (int i = 0; i < length; ++i) token += kAlphabet[random() % (sizeof kAlphabet - 1)];
  return token;
}

// Writes the four bytes of value most significant first, as PNG needs for chunk lengths, sizes and
// CRCs. For example, 64 becomes 00 00 00 40.
void AppendBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Appends one PNG chunk: the length of data alone, the four-character type, the data, then the
// zlib CRC-32 computed over type plus data. type must point at four characters, because exactly
// four are copied whatever its length.
void AppendPngChunk(std::string& out, const char* type, const std::string& data) {
  AppendBigEndian(out, static_cast<uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  AppendBigEndian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                   static_cast<uInt>(typed.size()))));
}

// --- the demo data ------------------------------------------------------------------------

constexpr const char* kSeedTime = "2014-03-02 10:11:12";

// A picture seeded into a shop's picture space. rgb is the single colour of the solid PNG made for
// it.
struct TSeedPicture {
  const char* nick;
  const char* path;
  const char* title;
  uint8_t rgb[3];
};

// Eight pictures: seven for kTopDemoShop and one for kTopSecondShop. The seed items below use
// these paths as pic_path and image paths, and PictureContent serves the bytes by the same path.
const TSeedPicture kSeedPictures[] = {
    {kTopDemoShop, "i1/2088001/T1demoTeeMain.png", "T恤主图.png", {0x2b, 0x2b, 0x2b}},
    {kTopDemoShop, "i2/2088001/T1demoTeeBack.png", "T恤背面.png", {0x44, 0x44, 0x44}},
    {kTopDemoShop, "i3/2088001/T1demoTeeSide.png", "T恤侧面.png", {0x66, 0x66, 0x66}},
    {kTopDemoShop, "i1/2088001/T1demoTeeBlack.png", "黑色.png", {0x10, 0x10, 0x10}},
    {kTopDemoShop, "i2/2088001/T1demoTeeWhite.png", "白色.png", {0xf5, 0xf5, 0xf0}},
    {kTopDemoShop, "i4/2088001/T1demoTea.png", "龙井.png", {0x3a, 0x7b, 0x3f}},
    {kTopDemoShop, "i1/2088001/T1demoSkirt.png", "半身裙.png", {0xd8, 0x8c, 0xa0}},
    {kTopSecondShop, "i2/2088002/T1demoScarf.png", "围巾.png", {0x8b, 0x1e, 0x2d}},
};

// One name pair for a pid:vid value, read back by PropValueNames and PropName.
struct TSeedProp {
  const char* pid;
  const char* vid;
  const char* propName;
  const char* valueName;
};

// A pid appears once per value, each time with the same property name. PropName relies on this
// when it takes any one row of a pid.
const TSeedProp kSeedProps[] = {
    {"20000", "29534", "品牌", "Lumora"},     {"20000", "3275069", "品牌", "西湖"},
    {"1627207", "28341", "颜色分类", "黑色"}, {"1627207", "28320", "颜色分类", "白色"},
    {"1627207", "28338", "颜色分类", "蓝色"}, {"1627207", "28326", "颜色分类", "红色"},
    {"20509", "28314", "尺码", "S"},          {"20509", "28315", "尺码", "M"},
    {"20509", "28316", "尺码", "L"},          {"20509", "28317", "尺码", "XL"},
};

// The demo shop's on-sale item with SKUs. Its ids are set explicitly, so InsertItemLocked binds
// them instead of letting SQLite pick. Each SKU's properties combine pid:vid pairs listed in the
// item's props field, and each property picture names one colour value.
TTopItemRow SeedSkuItem() {
  TTopItemRow item;
  item.numIid = kTopDemoSkuItem;
  item.nick = kTopDemoShop;
  item.approveStatus = kTopOnSale;
  item.title = "夏季纯棉圆领T恤";
  item.outerId = kTopDemoSkuItemOuterId;
  item.price = "99.00";
  item.num = 23;
  item.picPath = "i1/2088001/T1demoTeeMain.png";
  item.cid = "50000671";
  // Free-form values beside the fixed columns, stored one row each in top_item_fields. Dotted
  // names such as location.state are plain keys, not nested values.
  item.fields = {
      {"desc", "<p>纯棉&nbsp;圆领，夏季透气</p>"},
      {"props", "20000:29534;1627207:28341;1627207:28320;20509:28314;20509:28315"},
      {"property_alias", "1627207:28320:米白色"},
      {"stuff_status", "new"},
      {"location.state", "浙江"},
      {"location.city", "杭州"},
      {"seller_cids", ",1002,"},
      {"sell_point", "纯棉透气"},
      {"freight_payer", "buyer"},
      {"post_fee", "8.00"},
      {"express_fee", "10.00"},
      {"ems_fee", "20.00"},
      {"has_invoice", "true"},
      {"has_warranty", "true"},
      {"has_showcase", "false"},
      {"has_discount", "false"},
      {"valid_thru", "7"},
      {"auction_point", "5"},
      {"is_xinpin", "true"},
      {"sub_stock", "1"},
      {"item_weight", "0.3"},
      {"input_pids", "13021751"},
      {"input_str", "LM-T01"},
      {"is_taobao", "true"},
      {"is_ex", "true"},
      {"is_3D", "false"},
      {"is_lightning_consignment", "false"},
      {"postage_id", "3250001"},
  };
  // SKU rows in TTopSkuRow order: id, properties, quantity, price, outer id, created, modified.
  // The quantities 10 + 5 + 0 + 8 add up to 23, the item's num.
  item.skus = {
      {5500001, "1627207:28341;20509:28314", 10, "99.00", "LM-T01-BS", kSeedTime, kSeedTime},
      {5500002, "1627207:28341;20509:28315", 5, "99.00", "LM-T01-BM", kSeedTime, kSeedTime},
      {5500003, "1627207:28320;20509:28314", 0, "109.00", "LM-T01-WS", kSeedTime, kSeedTime},
      {5500004, "1627207:28320;20509:28315", 8, "109.50", "LM-T01-WM", kSeedTime, kSeedTime},
  };
  // Image rows as id, path, position, created. Position 0 is the main picture and matches picPath.
  item.images = {
      {610001, "i1/2088001/T1demoTeeMain.png", 0, kSeedTime},
      {610002, "i2/2088001/T1demoTeeBack.png", 1, kSeedTime},
      {610003, "i3/2088001/T1demoTeeSide.png", 2, kSeedTime},
  };
  // Property pictures as id, path, properties, position, created; each properties value is one
  // colour pid:vid pair.
  item.propImages = {
      {720001, "i1/2088001/T1demoTeeBlack.png", "1627207:28341", 1, kSeedTime},
      {720002, "i2/2088001/T1demoTeeWhite.png", "1627207:28320", 2, kSeedTime},
  };
  return item;
}

// The supplier shop's items (see the header).
std::vector<TTopItemRow> SeedSupplyItems() {
  // Shared defaults for the supplier shop's items: fifty in stock, on sale, one picture path, and
  // the same location, freight and validity fields. Each call varies only the id, title, price,
  // category and weight.
  const auto make = [](int64_t numIid, const char* title, const char* price, const char* cid,
                       const char* weight) {
    TTopItemRow item;
    item.numIid = numIid;
    item.nick = kTopSupplyShop;
    item.approveStatus = kTopOnSale;
    item.title = title;
    item.price = price;
    item.num = 50;
    item.picPath = "i1/2088001/T1demoSkirt.png";
    item.cid = cid;
    item.fields = {{"desc", std::string("<p>") + title + "</p>"},
                   {"stuff_status", "new"},
                   {"location.state", "广东"},
                   {"location.city", "广州"},
                   {"freight_payer", "seller"},
                   {"valid_thru", "7"},
                   {"item_weight", weight}};
    return item;
  };
  // Only the dress gets SKUs. Its props field lists the two colour values those SKUs use.
  TTopItemRow dress = make(kTopSupplySkuItem, "真丝连衣裙", "100.00", "50010850", "2");
  dress.fields["props"] = "1627207:28341;1627207:28326";
  dress.skus = {
      {5700001, "1627207:28341", 20, "100.00", "SUP-D-B", kSeedTime, kSeedTime},
      {5700002, "1627207:28326", 30, "120.00", "SUP-D-R", kSeedTime, kSeedTime},
  };
  // This item alone gets an outer id, and it is the same one the demo shop's stock item uses.
  // FindByOuterIds filters by nick, so neither shop sees the other's item.
  TTopItemRow platformItem = make(kTopSupplyPlatformItem, "铺货来的围裙", "59.00", "50010850", "1");
  platformItem.outerId = "LMR100003";
  return {dress, make(kTopSupplyLightItem, "羊毛围巾", "100.00", "50010850", "0.3"), platformItem,
          make(kTopSupplyForbiddenItem, "电子烟套装", "80.00", kTopForbiddenCid, "1")};
}

// An on-sale item without SKUs. Its food_security.* keys are stored like any other field row.
TTopItemRow SeedPlainItem() {
  TTopItemRow item;
  item.numIid = kTopDemoPlainItem;
  item.nick = kTopDemoShop;
  item.approveStatus = kTopOnSale;
  item.title = "明前龙井 250g";
  item.outerId = "LMR100002";
  item.price = "168.00";
  item.num = 120;
  item.picPath = "i4/2088001/T1demoTea.png";
  item.cid = "50008618";
  item.fields = {
      {"desc", "<p>明前龙井，250克罐装</p>"},
      {"props", "20000:3275069"},
      {"stuff_status", "new"},
      {"location.state", "浙江"},
      {"location.city", "杭州"},
      {"seller_cids", ",1004,"},
      {"freight_payer", "seller"},
      {"has_showcase", "true"},
      {"food_security.prd_license_no", "QS3301 1401 0001"},
      {"food_security.design_code", "GB/T 18650"},
      {"food_security.factory", "西湖茶厂"},
      {"food_security.factory_site", "杭州市西湖区龙井路1号"},
      {"food_security.contact", "0571-88880000"},
      {"food_security.mix", "龙井茶"},
      {"food_security.plan_storage", "密封避光"},
      {"food_security.period", "540"},
      {"food_security.food_additive", "无"},
      {"food_security.supplier", "西湖茶厂"},
      {"food_security.product_date_start", "2013-04-01"},
      {"food_security.product_date_end", "2013-04-10"},
      {"food_security.stock_date_start", "2013-04-11"},
      {"food_security.stock_date_end", "2013-04-20"},
  };
  item.images = {{610004, "i4/2088001/T1demoTea.png", 0, kSeedTime}};
  return item;
}

// The demo shop's item in stock (kTopInStock), with three size SKUs whose quantities 4 + 6 + 2
// total 12, matching num.
TTopItemRow SeedStockItem() {
  TTopItemRow item;
  item.numIid = kTopDemoStockItem;
  item.nick = kTopDemoShop;
  item.approveStatus = kTopInStock;
  item.title = "碎花半身裙";
  item.outerId = "LMR100003";
  item.price = "128.50";
  item.num = 12;
  item.picPath = "i1/2088001/T1demoSkirt.png";
  item.cid = "50010850";
  item.fields = {
      {"desc", "<p>碎花雪纺半身裙</p>"}, {"props", "20000:29534;20509:28314;20509:28315;20509:28316"},
      {"stuff_status", "new"},           {"location.state", "浙江"},
      {"location.city", "杭州"},         {"seller_cids", ",1005,"},
      {"freight_payer", "buyer"},        {"post_fee", "6.00"},
  };
  item.skus = {
      {5500005, "20509:28314", 4, "128.50", "LMR100003-S", kSeedTime, kSeedTime},
      {5500006, "20509:28315", 6, "128.50", "LMR100003-M", kSeedTime, kSeedTime},
      {5500007, "20509:28316", 2, "128.50", "LMR100003-L", kSeedTime, kSeedTime},
  };
  item.images = {{610005, "i1/2088001/T1demoSkirt.png", 0, kSeedTime}};
  return item;
}

// The only item of kTopSecondShop, with no props or SKUs. OwnsLocked checks nick, so calls made
// for the demo shop cannot update, delete or join pictures to it.
TTopItemRow SeedSecondShopItem() {
  TTopItemRow item;
  item.numIid = kTopSecondShopItem;
  item.nick = kTopSecondShop;
  item.approveStatus = kTopOnSale;
  item.title = "羊毛围巾";
  item.outerId = "LMR200001";
  item.price = "59.00";
  item.num = 30;
  item.picPath = "i2/2088002/T1demoScarf.png";
  item.cid = "50010404";
  item.fields = {{"desc", "<p>羊毛围巾</p>"},
                 {"stuff_status", "new"},
                 {"location.state", "江苏"},
                 {"location.city", "苏州"}};
  item.images = {{610006, "i2/2088002/T1demoScarf.png", 0, kSeedTime}};
  return item;
}

}  // namespace

// Local time as fixed-width text. Every part is zero-padded, so string order equals time order;
// ListItems relies on this when it sorts by list_time.
std::string TopTimeNow() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// Builds an RGB PNG of one colour. Each scanline is a 0 filter byte followed by width RGB triples,
// so a 64 by 64 picture has 64 * (1 + 3 * 64) = 12352 raw bytes before deflate.
std::string SolidPng(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < width; ++x) {
      raw += static_cast<char>(red);
      raw += static_cast<char>(green);
      raw += static_cast<char>(blue);
    }
  }
  // compressBound gives the largest possible deflate output. compress2 at level 9 writes the real
  // size back into packedSize, and the resize keeps just that many bytes.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  packed.resize(packedSize);

  // IHDR data: width and height as big-endian words, then the five single-byte settings.
  std::string header;
  AppendBigEndian(header, static_cast<uint32_t>(width));
  AppendBigEndian(header, static_cast<uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  std::string png("\x89PNG\r\n\x1a\n", 8);
  AppendPngChunk(png, "IHDR", header);
  AppendPngChunk(png, "IDAT", packed);
  AppendPngChunk(png, "IEND", {});
  return png;
}

// Holds mutex_ for the whole open. version starts at 0 and receives what OpenSandboxDb reads with
// the query. Any value other than kItemSchemaVersion, or a reset request, leads to CreateAndSeed,
// which drops and rebuilds only this store's tables.
bool TTopItemStore::Open(const std::string& dataDir, bool reset, std::string* error) {
  std::lock_guard lock(mutex_);
  int version = 0;
  if (!OpenSandboxDb(db_, dataDir, "SELECT version FROM top_items_meta", &version, error)) return false;
  if (reset || version != kItemSchemaVersion) return CreateAndSeed(error);
  return true;
}

// Schema and seed run in one transaction. The && chain stops at the first failure, so Commit is
// reached only when the schema script and every seed insert succeed.
bool TTopItemStore::CreateAndSeed(std::string* error) {
  TSqliteTransaction transaction(db_, error);
  return transaction.IsOpen() && db_.Exec(kItemSchema, error) && Seed(error) && transaction.Commit(error);
}

// Runs with mutex_ held and the transaction open. Each step returns through fail at its first
// failing insert, which adds db_.LastError() to error when error is given.
bool TTopItemStore::Seed(std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + db_.LastError();
    return false;
  };
  // The version row goes in with the data, so a later Open sees the current version only if this
  // transaction commits.
  if (!TSqliteStatement(db_, "INSERT INTO top_items_meta (version) VALUES (?1)")
           .Bind(1, kItemSchemaVersion)
           .Run())
    return fail("cannot write the item schema version");
  for (const TSeedProp& p : kSeedProps) {
    if (!TSqliteStatement(db_,
                          "INSERT INTO top_props (pid, vid, prop_name, value_name) VALUES (?1, ?2, ?3, ?4)")
             .Bind(1, p.pid)
             .Bind(2, p.vid)
             .Bind(3, p.propName)
             .Bind(4, p.valueName)
             .Run())
      return fail("cannot seed the property names");
  }
  // Picture ids are given explicitly, one per seed picture in order: 81000001 to 81000008.
  int64_t pictureId = 81000001;
  for (const TSeedPicture& p : kSeedPictures) {
    // Each seed picture is a 64 by 64 solid PNG, and sizes stores its byte count.
    const std::string content = SolidPng(64, 64, p.rgb[0], p.rgb[1], p.rgb[2]);
    if (!TSqliteStatement(db_,
                          "INSERT INTO top_pictures (picture_id, nick, picture_category_id, title, path, "
                          "content_type, content, sizes, created, modified) "
                          "VALUES (?1, ?2, 0, ?3, ?4, 'image/png', ?5, ?6, ?7, ?7)")
             .Bind(1, pictureId++)
             .Bind(2, p.nick)
             .Bind(3, p.title)
             .Bind(4, p.path)
             .Bind(5, content)
             .Bind(6, static_cast<int64_t>(content.size()))
             .Bind(7, kSeedTime)
             .Run())
      return fail("cannot seed the picture space");
  }
  // Four shop items plus the four supplier items from SeedSupplyItems, eight in all.
  std::vector<TTopItemRow> items = {SeedSkuItem(), SeedPlainItem(), SeedStockItem(), SeedSecondShopItem()};
  for (TTopItemRow& item : SeedSupplyItems()) items.push_back(std::move(item));
  // item is a copy, so InsertItemLocked writes ids back into the copy and leaves the vector
  // unchanged. Every seed item gets the same created, modified and list times, including the
  // in-stock one.
  for (TTopItemRow item : items) {
    item.created = item.modified = item.listTime = kSeedTime;
    item.delistTime = "2014-03-09 10:11:12";
    if (!InsertItemLocked(item)) return fail("cannot seed an item");
  }

  // All categories belong to kTopDemoShop. Parent 0 marks the top level, and 1002 and 1003 sit
  // under 1001.
  const TTopSellerCat cats[] = {
      {1001, "上衣", 0, "", 1, "manual_type"},    {1002, "T恤", 1001, "", 1, "manual_type"},
      {1003, "衬衫", 1001, "", 2, "manual_type"}, {1004, "茶叶", 0, "", 2, "manual_type"},
      {1005, "半身裙", 0, "", 3, "manual_type"},
  };
  for (const TTopSellerCat& c : cats) {
    if (!TSqliteStatement(
             db_,
             "INSERT INTO top_seller_cats (cid, nick, name, parent_cid, pic_url, sort_order, type) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
             .Bind(1, c.cid)
             .Bind(2, kTopDemoShop)
             .Bind(3, c.name)
             .Bind(4, c.parentCid)
             .Bind(5, c.picUrl)
             .Bind(6, c.sortOrder)
             .Bind(7, c.type)
             .Run())
      return fail("cannot seed the seller categories");
  }
  // Template 3250001 is the postage_id in the SKU item's fields.
  const TTopDeliveryTemplate templates[] = {
      {3250001, "包邮模板", 1, 0, kSeedTime, kSeedTime},
      {3250002, "江浙沪包邮", 0, 1, kSeedTime, kSeedTime},
  };
  for (const TTopDeliveryTemplate& t : templates) {
    if (!TSqliteStatement(
             db_,
             "INSERT INTO top_delivery_templates (template_id, nick, name, assumer, valuation, created, "
             "modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
             .Bind(1, t.templateId)
             .Bind(2, kTopDemoShop)
             .Bind(3, t.name)
             .Bind(4, t.assumer)
             .Bind(5, t.valuation)
             .Bind(6, t.created)
             .Bind(7, t.modified)
             .Run())
      return fail("cannot seed the delivery templates");
  }
  // Every seller has an address but the second demo shop, which hosting must send to the
  // address settings first.
  int64_t contactId = 9900001;
  // The VALUES list puts ?2 first, so contact_id takes the counter and nick takes the loop value.
  // This gives contact ids 9900001 to 9900004 in the loop's order.
  for (const char* nick : {kTopDemoShop, kWebNewShop, kWebProtectedShop, kWebVerifyShop}) {
    if (!TSqliteStatement(
             db_,
             "INSERT INTO top_addresses (contact_id, nick, contact_name, province, city, country, addr, "
             "zip_code, phone, mobile_phone, seller_company, memo, area_id, get_def, cancel_def, "
             "send_def) VALUES (?2, ?1, '李店长', '浙江省', '杭州市', '西湖区', '文三路100号', "
             "'310000', '0571-88880000', '13800000000', 'Lumora演示店', '', 330106, 1, 1, 1)")
             .Bind(1, nick)
             .Bind(2, contactId++)
             .Run())
      return fail("cannot seed the address book");
  }
  return true;
}

// Writes one item and its child rows; callers hold mutex_ and have a transaction open. Each id in
// the item, its SKUs, images and property images is replaced with the rowid SQLite used, so a row
// passed with id 0 comes back with its new id. Returns false at the first failed insert without
// undoing the rows already written.
bool TTopItemStore::InsertItemLocked(TTopItemRow& item) {
  TSqliteStatement q(
      db_,
      "INSERT INTO top_items (num_iid, nick, approve_status, title, outer_id, price, num, pic_path, "
      "cid, created, modified, list_time, delist_time) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  // An unbound id is NULL, which makes SQLite pick the next one.
  if (item.numIid > 0) q.Bind(1, item.numIid);
  q.Bind(2, item.nick)
      .Bind(3, item.approveStatus)
      .Bind(4, item.title)
      .Bind(5, item.outerId)
      .Bind(6, item.price)
      .Bind(7, item.num)
      .Bind(8, item.picPath)
      .Bind(9, item.cid)
      .Bind(10, item.created)
      .Bind(11, item.modified)
      .Bind(12, item.listTime)
      .Bind(13, item.delistTime);
  if (!q.Run()) return false;
  // Read after the insert succeeds. It equals item.numIid when that was bound, otherwise it is the
  // id AUTOINCREMENT chose; the child rows below need it.
  item.numIid = sqlite3_last_insert_rowid(db_.Handle());

  // One row per field name. The key (num_iid, name) allows each name once per item, which the map
  // already ensures.
  for (const auto& [name, value] : item.fields) {
    if (!TSqliteStatement(db_, "INSERT INTO top_item_fields (num_iid, name, value) VALUES (?1, ?2, ?3)")
             .Bind(1, item.numIid)
             .Bind(2, name)
             .Bind(3, value)
             .Run())
      return false;
  }
  for (TTopSkuRow& sku : item.skus) {
    TSqliteStatement s(
        db_,
        "INSERT INTO top_item_skus (sku_id, num_iid, properties, quantity, price, outer_id, created, "
        "modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    // Same rule as the item id: an id of 0 or less stays unbound and SQLite picks the next one.
    if (sku.skuId > 0) s.Bind(1, sku.skuId);
    s.Bind(2, item.numIid)
        .Bind(3, sku.properties)
        .Bind(4, sku.quantity)
        .Bind(5, sku.price)
        .Bind(6, sku.outerId)
        .Bind(7, sku.created)
        .Bind(8, sku.modified);
    if (!s.Run()) return false;
    sku.skuId = sqlite3_last_insert_rowid(db_.Handle());
  }
  for (TTopItemImgRow& image : item.images) {
    TSqliteStatement s(
        db_, "INSERT INTO top_item_imgs (id, num_iid, path, position, created) VALUES (?1, ?2, ?3, ?4, ?5)");
    if (image.id > 0) s.Bind(1, image.id);
    s.Bind(2, item.numIid).Bind(3, image.path).Bind(4, image.position).Bind(5, image.created);
    if (!s.Run()) return false;
    image.id = sqlite3_last_insert_rowid(db_.Handle());
  }
  for (TTopPropImgRow& image : item.propImages) {
    TSqliteStatement s(db_,
                       "INSERT INTO top_prop_imgs (id, num_iid, properties, path, position, created) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (image.id > 0) s.Bind(1, image.id);
    s.Bind(2, item.numIid)
        .Bind(3, image.properties)
        .Bind(4, image.path)
        .Bind(5, image.position)
        .Bind(6, image.created);
    if (!s.Run()) return false;
    image.id = sqlite3_last_insert_rowid(db_.Handle());
  }
  return true;
}

// Looks in TTopStore's top_shops, which this store reads but never creates or drops.
bool TTopItemStore::ShopExists(std::string_view nick) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_, "SELECT 1 FROM top_shops WHERE nick = ?1");
  q.Bind(1, nick);
  return q.NextRow();
}

// --- items ---------------------------------------------------------------------------------

int64_t TTopItemStore::CountItems(std::string_view nick, std::string_view status) const {
  // Counts one shop's items with one approve_status; returns 0 if the count row cannot be read.
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_, "SELECT COUNT(*) FROM top_items WHERE nick = ?1 AND approve_status = ?2");
  q.Bind(1, nick).Bind(2, status);
  return q.NextRow() ? q.Int(0) : 0;
}

std::vector<TTopItemRow> TTopItemStore::ListItems(std::string_view nick, std::string_view status,
                                                  int64_t offset, int64_t limit) const {
  // Newest listing first. num_iid DESC orders items that share a list_time, such as the seed
  // items, so consecutive pages do not overlap. With offset 40 and limit 40, rows 41 to 80 come
  // back. Only the top_items columns are read.
  std::lock_guard lock(mutex_);
  const std::string sql = std::string("SELECT ") + kItemColumns +
                          " FROM top_items WHERE nick = ?1 AND approve_status = ?2 "
                          "ORDER BY list_time DESC, num_iid DESC LIMIT ?3 OFFSET ?4";
  TSqliteStatement q(db_, sql.c_str());
  q.Bind(1, nick).Bind(2, status).Bind(3, limit).Bind(4, offset);
  std::vector<TTopItemRow> items;
  while (q.NextRow()) items.push_back(ReadItemColumns(q));
  return items;
}

std::vector<TTopItemRow> TTopItemStore::FindByOuterIds(std::string_view nick,
                                                       const std::vector<std::string>& outerIds) const {
  // Runs one query per outer id, so results come grouped in the order of outerIds, each group by
  // num_iid. A repeated outer id repeats its items, and an unknown one adds nothing.
  std::lock_guard lock(mutex_);
  const std::string sql = std::string("SELECT ") + kItemColumns +
                          " FROM top_items WHERE nick = ?1 AND outer_id = ?2 ORDER BY num_iid";
  std::vector<TTopItemRow> items;
  for (const std::string& outerId : outerIds) {
    TSqliteStatement q(db_, sql.c_str());
    q.Bind(1, nick).Bind(2, outerId);
    while (q.NextRow()) items.push_back(ReadItemColumns(q));
  }
  return items;
}

std::optional<TTopItemRow> TTopItemStore::Item(int64_t numIid) const {
  // No nick filter here: any shop's item is returned for its id, and nullopt only when no row
  // exists.
  std::lock_guard lock(mutex_);
  const std::string sql = std::string("SELECT ") + kItemColumns + " FROM top_items WHERE num_iid = ?1";
  TSqliteStatement q(db_, sql.c_str());
  q.Bind(1, numIid);
  if (!q.NextRow()) return std::nullopt;
  TTopItemRow item = ReadItemColumns(q);

  // Fields fill a map, so a name stored twice could not appear twice, and names come back in key
  // order.
  TSqliteStatement fields(db_, "SELECT name, value FROM top_item_fields WHERE num_iid = ?1");
  fields.Bind(1, numIid);
  while (fields.NextRow()) item.fields[fields.Text(0)] = fields.Text(1);

  // SKUs come back in id order; images and property images come back by position, then id.
  TSqliteStatement skus(
      db_,
      "SELECT sku_id, properties, quantity, price, outer_id, created, modified FROM top_item_skus "
      "WHERE num_iid = ?1 ORDER BY sku_id");
  skus.Bind(1, numIid);
  while (skus.NextRow())
    item.skus.push_back(
        {skus.Int(0), skus.Text(1), skus.Int(2), skus.Text(3), skus.Text(4), skus.Text(5), skus.Text(6)});

  TSqliteStatement images(db_,
                          "SELECT id, path, position, created FROM top_item_imgs WHERE num_iid = ?1 "
                          "ORDER BY position, id");
  images.Bind(1, numIid);
  while (images.NextRow())
    item.images.push_back({images.Int(0), images.Text(1), images.Int(2), images.Text(3)});

  TSqliteStatement props(
      db_,
      "SELECT id, path, properties, position, created FROM top_prop_imgs WHERE num_iid = ?1 "
      "ORDER BY position, id");
  props.Bind(1, numIid);
  while (props.NextRow())
    item.propImages.push_back({props.Int(0), props.Text(1), props.Text(2), props.Int(3), props.Text(4)});
  return item;
}

// Clears the item and SKU ids so SQLite picks new ones, and stamps the current time. An on-sale
// item gets listTime and any other status gets delistTime. Images and property images keep their
// ids, so a nonzero id there is inserted as given.
bool TTopItemStore::AddItem(TTopItemRow& item) {
  std::lock_guard lock(mutex_);
  const std::string now = TopTimeNow();
  item.numIid = 0;
  item.created = item.modified = now;
  if (item.approveStatus == kTopOnSale)
    item.listTime = now;
  else
    item.delistTime = now;
  for (TTopSkuRow& sku : item.skus) {
    sku.skuId = 0;
    sku.created = sku.modified = now;
  }
  TSqliteTransaction transaction(db_);
  return transaction.IsOpen() && InsertItemLocked(item) && transaction.Commit();
}

// Caller holds mutex_. True only for an existing item of nick, so another shop's item looks the
// same as a missing one.
bool TTopItemStore::OwnsLocked(std::string_view nick, int64_t numIid) const {
  TSqliteStatement q(db_, "SELECT 1 FROM top_items WHERE num_iid = ?1 AND nick = ?2");
  q.Bind(1, numIid).Bind(2, nick);
  return q.NextRow();
}

// Returns the new modified time, or nullopt when nick does not own the item, a statement fails or
// the commit fails.
std::optional<std::string> TTopItemStore::UpdateItem(std::string_view nick, int64_t numIid,
                                                     const std::map<std::string, std::string>& changes) {
  std::lock_guard lock(mutex_);
  if (!OwnsLocked(nick, numIid)) return std::nullopt;
  const std::string now = TopTimeNow();
  TSqliteTransaction transaction(db_);
  if (!transaction.IsOpen()) return std::nullopt;
  bool ok = true;
  for (const auto& [name, value] : changes) {
    // Only these literal column names are pasted into the SQL text; every value is bound as a
    // parameter.
    if (name == "title" || name == "outer_id" || name == "list_time") {
      const std::string sql = "UPDATE top_items SET " + name + " = ?1 WHERE num_iid = ?2";
      ok = ok && TSqliteStatement(db_, sql.c_str()).Bind(1, value).Bind(2, numIid).Run();
    } else if (name == "approve_status") {
      // Going on sale stamps list_time with now; any other status stamps delist_time.
      ok = ok &&
           TSqliteStatement(
               db_, value == kTopOnSale
                        ? "UPDATE top_items SET approve_status = ?1, list_time = ?3 WHERE num_iid = ?2"
                        : "UPDATE top_items SET approve_status = ?1, delist_time = ?3 WHERE num_iid = ?2")
               .Bind(1, value)
               .Bind(2, numIid)
               .Bind(3, now)
               .Run();
    } else {
      // Any other name becomes a field row. INSERT OR REPLACE overwrites an existing value under
      // the (num_iid, name) key, so sending desc replaces the item's description field.
      ok = ok && TSqliteStatement(
                     db_, "INSERT OR REPLACE INTO top_item_fields (num_iid, name, value) VALUES (?1, ?2, ?3)")
                     .Bind(1, numIid)
                     .Bind(2, name)
                     .Bind(3, value)
                     .Run();
    }
  }
  // modified is stamped even when changes is empty. After an earlier failure ok is false, so no
  // further statement runs.
  ok = ok && TSqliteStatement(db_, "UPDATE top_items SET modified = ?1 WHERE num_iid = ?2")
                 .Bind(1, now)
                 .Bind(2, numIid)
                 .Run();
  if (!ok) return std::nullopt;
  if (!transaction.Commit()) return std::nullopt;
  return now;
}

// Removes the child rows first, then the item row, all in one transaction. Returns false when nick
// does not own the item.
bool TTopItemStore::DeleteItem(std::string_view nick, int64_t numIid) {
  std::lock_guard lock(mutex_);
  if (!OwnsLocked(nick, numIid)) return false;
  TSqliteTransaction transaction(db_);
  if (!transaction.IsOpen()) return false;
  bool ok = true;
  for (const char* sql :
       {"DELETE FROM top_item_fields WHERE num_iid = ?1", "DELETE FROM top_item_skus WHERE num_iid = ?1",
        "DELETE FROM top_item_imgs WHERE num_iid = ?1", "DELETE FROM top_prop_imgs WHERE num_iid = ?1",
        "DELETE FROM top_items WHERE num_iid = ?1"})
    ok = ok && TSqliteStatement(db_, sql).Bind(1, numIid).Run();
  if (!ok) return false;
  return transaction.Commit();
}

// Bulk-makes count items for nick with the given status. It returns count on success, 0 when count
// is not positive and -1 on failure. The recursive CTE yields i from 1 to count; with base 900 and
// i = 123, the id is 1023, the outer id GEN1023 and the price 10 + 123 % 90 = 43 and 123 % 100 =
// 23, that is 43.23.
int64_t TTopItemStore::AddGeneratedItems(std::string_view nick, int64_t count, std::string_view status) {
  std::lock_guard lock(mutex_);
  if (count <= 0) return 0;
  const std::string now = TopTimeNow();
  TSqliteTransaction transaction(db_);
  if (!transaction.IsOpen()) return -1;
  // base is the AUTOINCREMENT counter for top_items, the largest id ever used there, or 0 before
  // the first insert. The new items take ids base + 1 to base + count.
  int64_t base = 0;
  {
    TSqliteStatement q(db_, "SELECT COALESCE(MAX(seq), 0) FROM sqlite_sequence WHERE name = 'top_items'");
    if (q.NextRow()) base = q.Int(0);
  }
  // One statement for all of them: a shop of many thousand items is made in well under a second.
  bool ok =
      TSqliteStatement(db_,
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
                       "INSERT INTO top_items (num_iid, nick, approve_status, title, outer_id, price, num, "
                       "pic_path, cid, created, modified, list_time, delist_time) "
                       "SELECT ?5 + i, ?1, ?3, '演示商品 ' || (?5 + i), 'GEN' || (?5 + i), "
                       "printf('%d.%02d', 10 + i % 90, i % 100), 10, '', '50000671', ?4, ?4, "
                       "CASE WHEN ?3 = 'onsale' THEN ?4 ELSE '' END, "
                       "CASE WHEN ?3 = 'onsale' THEN '' ELSE ?4 END FROM n")
          .Bind(1, nick)
          .Bind(2, count)
          .Bind(3, status)
          .Bind(4, now)
          .Bind(5, base)
          .Run();
  // Each field goes to every item above base. Those are exactly the rows just made, because no
  // earlier id exceeds the counter.
  for (const auto& [name, value] :
       std::vector<std::pair<const char*, const char*>>{{"desc", "<p>演示商品</p>"},
                                                        {"stuff_status", "new"},
                                                        {"location.state", "浙江"},
                                                        {"location.city", "杭州"},
                                                        {"props", "20000:29534"}}) {
    ok = ok && TSqliteStatement(db_,
                                "INSERT INTO top_item_fields (num_iid, name, value) "
                                "SELECT num_iid, ?2, ?3 FROM top_items WHERE num_iid > ?1")
                   .Bind(1, base)
                   .Bind(2, name)
                   .Bind(3, value)
                   .Run();
  }
  // Any failed statement returns -1 without reaching the commit.
  if (!ok) return -1;
  return transaction.Commit() ? count : -1;
}

// --- pictures --------------------------------------------------------------------------------

std::string TTopItemStore::UserIdLocked(std::string_view nick) const {
  // Caller holds mutex_. A shop missing from top_shops gets the user id "0" in its picture paths.
  TSqliteStatement q(db_, "SELECT user_id FROM top_shops WHERE nick = ?1");
  q.Bind(1, nick);
  return q.NextRow() ? q.Text(0) : std::string("0");
}

// Stamps the picture with the current time under mutex_. Seed inserts its pictures with its own
// statements and fixed ids instead.
std::optional<TTopPicture> TTopItemStore::AddPicture(std::string_view nick, int64_t categoryId,
                                                     std::string_view title, std::string_view contentType,
                                                     std::string_view extension, std::string_view content) {
  std::lock_guard lock(mutex_);
  return AddPictureLocked(nick, categoryId, title, contentType, extension, content, TopTimeNow());
}

// Caller holds mutex_. Stores the bytes and returns the picture's metadata with its new id.
// Returns nullopt when the insert fails, which includes a path that already exists, since path is
// UNIQUE.
std::optional<TTopPicture> TTopItemStore::AddPictureLocked(
    std::string_view nick, int64_t categoryId, std::string_view title, std::string_view contentType,
    std::string_view extension, std::string_view content, const std::string& created) {
  TTopPicture picture;
  picture.nick = nick;
  picture.categoryId = categoryId;
  picture.title = title;
  picture.contentType = contentType;
  picture.size = static_cast<int64_t>(content.size());
  picture.created = picture.modified = created;
  // TOP spreads the picture space over the hosts' folders i1 to i4.
  const std::string token = RandomToken(20);
  // The folder number comes from the token's first character: 'A' is 65, and 65 % 4 = 1 gives i2.
  // extension is appended as given after the token.
  picture.path = "i" + std::to_string(1 + (static_cast<unsigned char>(token[0]) % 4)) + "/" +
                 UserIdLocked(nick) + "/T1" + token + std::string(extension);
  if (!TSqliteStatement(
           db_,
           "INSERT INTO top_pictures (nick, picture_category_id, title, path, content_type, content, "
           "sizes, created, modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)")
           .Bind(1, picture.nick)
           .Bind(2, picture.categoryId)
           .Bind(3, picture.title)
           .Bind(4, picture.path)
           .Bind(5, picture.contentType)
           .Bind(6, content)
           .Bind(7, picture.size)
           .Bind(8, created)
           .Run())
    return std::nullopt;
  picture.id = sqlite3_last_insert_rowid(db_.Handle());
  return picture;
}

// Scoped to nick and never reads content, so only metadata comes back. The TTopPicture initializer
// follows the selected column order.
std::optional<TTopPicture> TTopItemStore::FindPicture(std::string_view nick, std::string_view path) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(
      db_,
      "SELECT picture_id, nick, picture_category_id, title, path, content_type, sizes, created, "
      "modified FROM top_pictures WHERE nick = ?1 AND path = ?2");
  q.Bind(1, nick).Bind(2, path);
  if (!q.NextRow()) return std::nullopt;
  return TTopPicture{q.Int(0),  q.Text(1), q.Int(2),  q.Text(3), q.Text(4),
                     q.Text(5), q.Int(6),  q.Text(7), q.Text(8)};
}

// No nick filter: serves any shop's picture by path, as its content type and bytes.
std::optional<std::pair<std::string, std::string>> TTopItemStore::PictureContent(
    std::string_view path) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_, "SELECT content_type, content FROM top_pictures WHERE path = ?1");
  q.Bind(1, path);
  if (!q.NextRow()) return std::nullopt;
  return std::make_pair(q.Text(0), q.Text(1));
}

// Puts path at one position among the item's pictures, replacing the picture already there instead
// of adding a second. Returns nullopt if nick does not own the item or a statement or the commit
// fails.
std::optional<TTopItemImgRow> TTopItemStore::JoinItemImage(std::string_view nick, int64_t numIid,
                                                           std::string_view path, int64_t position,
                                                           bool isMajor) {
  std::lock_guard lock(mutex_);
  if (!OwnsLocked(nick, numIid)) return std::nullopt;
  // A major picture always goes to position 0, whatever position was passed.
  if (isMajor) position = 0;
  const std::string now = TopTimeNow();
  TSqliteTransaction transaction(db_);
  if (!transaction.IsOpen()) return std::nullopt;
  TTopItemImgRow image{0, std::string(path), position, now};
  bool ok = true;
  {
    TSqliteStatement q(db_, "SELECT id FROM top_item_imgs WHERE num_iid = ?1 AND position = ?2");
    q.Bind(1, numIid).Bind(2, position);
    if (q.NextRow()) image.id = q.Int(0);
  }
  // An existing row keeps its id and gets the new path and time. Otherwise a new row is made and
  // its rowid is read back.
  if (image.id > 0) {
    ok = TSqliteStatement(db_, "UPDATE top_item_imgs SET path = ?1, created = ?2 WHERE id = ?3")
             .Bind(1, path)
             .Bind(2, now)
             .Bind(3, image.id)
             .Run();
  } else {
    ok = TSqliteStatement(
             db_, "INSERT INTO top_item_imgs (num_iid, path, position, created) VALUES (?1, ?2, ?3, ?4)")
             .Bind(1, numIid)
             .Bind(2, path)
             .Bind(3, position)
             .Bind(4, now)
             .Run();
    image.id = sqlite3_last_insert_rowid(db_.Handle());
  }
  // The picture at position 0 is the item's main picture.
  if (ok && position == 0)
    ok = TSqliteStatement(db_, "UPDATE top_items SET pic_path = ?1, modified = ?2 WHERE num_iid = ?3")
             .Bind(1, path)
             .Bind(2, now)
             .Bind(3, numIid)
             .Run();
  if (!ok) return std::nullopt;
  if (!transaction.Commit()) return std::nullopt;
  return image;
}

// Replaces the item's picture for one properties value. The old row for the same properties is
// deleted before the new one is inserted, so each value keeps a single picture whatever position
// it was given.
std::optional<TTopPropImgRow> TTopItemStore::JoinPropImage(std::string_view nick, int64_t numIid,
                                                           std::string_view path, int64_t position,
                                                           std::string_view properties) {
  std::lock_guard lock(mutex_);
  if (!OwnsLocked(nick, numIid)) return std::nullopt;
  const std::string now = TopTimeNow();
  TSqliteTransaction transaction(db_);
  if (!transaction.IsOpen()) return std::nullopt;
  bool ok = TSqliteStatement(db_, "DELETE FROM top_prop_imgs WHERE num_iid = ?1 AND properties = ?2")
                .Bind(1, numIid)
                .Bind(2, properties)
                .Run();
  ok = ok && TSqliteStatement(db_,
                              "INSERT INTO top_prop_imgs (num_iid, properties, path, position, created) "
                              "VALUES (?1, ?2, ?3, ?4, ?5)")
                 .Bind(1, numIid)
                 .Bind(2, properties)
                 .Bind(3, path)
                 .Bind(4, position)
                 .Bind(5, now)
                 .Run();
  // The rowid is read whether or not the insert ran; the ok check below returns nullopt before the
  // image can be used.
  TTopPropImgRow image{sqlite3_last_insert_rowid(db_.Handle()), std::string(path), std::string(properties),
                       position, now};
  if (!ok) return std::nullopt;
  if (!transaction.Commit()) return std::nullopt;
  return image;
}

// --- the shop's settings -------------------------------------------------------------------

std::vector<TTopSellerCat> TTopItemStore::SellerCats(std::string_view nick) const {
  // Top-level categories come first because their parent_cid is 0. For the seed the order is 1001,
  // 1004, 1005, then 1002 and 1003 under 1001.
  std::lock_guard lock(mutex_);
  TSqliteStatement q(
      db_,
      "SELECT cid, name, parent_cid, pic_url, sort_order, type FROM top_seller_cats WHERE nick = ?1 "
      "ORDER BY parent_cid, sort_order, cid");
  q.Bind(1, nick);
  std::vector<TTopSellerCat> cats;
  while (q.NextRow()) cats.push_back({q.Int(0), q.Text(1), q.Int(2), q.Text(3), q.Int(4), q.Text(5)});
  return cats;
}

// All templates of nick in id order; empty for a shop without any.
std::vector<TTopDeliveryTemplate> TTopItemStore::DeliveryTemplates(std::string_view nick) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(
      db_,
      "SELECT template_id, name, assumer, valuation, created, modified FROM top_delivery_templates "
      "WHERE nick = ?1 ORDER BY template_id");
  q.Bind(1, nick);
  std::vector<TTopDeliveryTemplate> templates;
  while (q.NextRow()) templates.push_back({q.Int(0), q.Text(1), q.Int(2), q.Int(3), q.Text(4), q.Text(5)});
  return templates;
}

// The stored 0 and 1 flags for the default get, cancel and send addresses become bools.
// kTopSecondShop has no seeded row, so its list is empty.
std::vector<TTopAddress> TTopItemStore::Addresses(std::string_view nick) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(
      db_,
      "SELECT contact_id, contact_name, province, city, country, addr, zip_code, phone, mobile_phone, "
      "seller_company, memo, area_id, get_def, cancel_def, send_def FROM top_addresses "
      "WHERE nick = ?1 ORDER BY contact_id");
  q.Bind(1, nick);
  std::vector<TTopAddress> addresses;
  while (q.NextRow())
    addresses.push_back({q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5), q.Text(6),
                         q.Text(7), q.Text(8), q.Text(9), q.Text(10), q.Int(11), q.Int(12) != 0,
                         q.Int(13) != 0, q.Int(14) != 0});
  return addresses;
}

// --- property names --------------------------------------------------------------------------

std::optional<std::pair<std::string, std::string>> TTopItemStore::PropValueNames(std::string_view pid,
                                                                                 std::string_view vid) const {
  // Needs the exact pid:vid pair; an unseeded pair gives nullopt.
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_, "SELECT prop_name, value_name FROM top_props WHERE pid = ?1 AND vid = ?2");
  q.Bind(1, pid).Bind(2, vid);
  if (!q.NextRow()) return std::nullopt;
  return std::make_pair(q.Text(0), q.Text(1));
}

// Takes any one row of the pid. That is enough because the seeds give every value of a pid the
// same property name.
std::optional<std::string> TTopItemStore::PropName(std::string_view pid) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(db_, "SELECT prop_name FROM top_props WHERE pid = ?1 LIMIT 1");
  q.Bind(1, pid);
  if (!q.NextRow()) return std::nullopt;
  return q.Text(0);
}

}  // namespace lumora::sandbox
