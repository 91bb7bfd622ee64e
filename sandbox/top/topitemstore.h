#pragma once

// The shops' goods as TOP keeps them for the sandbox: items with their SKUs, item pictures and
// property pictures, the picture space, seller categories, delivery templates and the address
// books, and the property names that TOP knows for property and value ids. The tables live
// in sandbox.db beside the shops and sessions of TTopStore, through a connection of their
// own, and carry their own version. Every method may be called from any server thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sandbox/base/sqlite.h"

namespace lumora::sandbox {

// The demo data the tests name. The demo shop sells an item with four SKUs and property
// pictures and an item without SKUs, and keeps an item with three SKUs in its warehouse; the
// second shop sells one item and has no address, no seller categories and no templates.
inline constexpr int64_t kTopDemoSkuItem = 41000000001;
inline constexpr const char* kTopDemoSkuItemOuterId = "LMR100001";
inline constexpr int64_t kTopDemoPlainItem = 41000000002;
inline constexpr int64_t kTopDemoStockItem = 41000000003;
inline constexpr int64_t kTopSecondShopItem = 41000000004;
inline constexpr int kTopDemoOnSaleCount = 2;
// The supplier's shop (kTopSupplyShop): a dress with SKUs of different prices weighing "2"
// kilograms, a scarf without SKUs weighing "0.3", an item whose outer id is a platform code and
// one in a category the platform forbids (kTopForbiddenCid).
inline constexpr int64_t kTopSupplySkuItem = 43000000001;
inline constexpr int64_t kTopSupplyLightItem = 43000000002;
inline constexpr int64_t kTopSupplyPlatformItem = 43000000003;
inline constexpr int64_t kTopSupplyForbiddenItem = 43000000004;
inline constexpr const char* kTopForbiddenCid = "50023725";
inline constexpr int kTopDemoInventoryCount = 1;

inline constexpr const char* kTopOnSale = "onsale";
inline constexpr const char* kTopInStock = "instock";

struct TTopSkuRow {
  int64_t skuId = 0;
  std::string properties;  // "pid:vid;pid:vid"
  int64_t quantity = 0;
  std::string price;  // as TOP writes it, "99.00"
  std::string outerId;
  std::string created;
  std::string modified;
};

struct TTopItemImgRow {
  int64_t id = 0;
  std::string path;  // a picture-space path ("i1/2088001/T1....png") or a whole URL
  int64_t position = 0;
  std::string created;
};

struct TTopPropImgRow {
  int64_t id = 0;
  std::string path;
  std::string properties;  // "pid:vid"
  int64_t position = 0;
  std::string created;
};

struct TTopItemRow {
  int64_t numIid = 0;
  std::string nick;
  std::string approveStatus;  // kTopOnSale or kTopInStock
  std::string title;
  std::string outerId;
  std::string price;
  int64_t num = 0;
  std::string picPath;  // as TTopItemImgRow::path
  std::string cid;
  std::string created;
  std::string modified;
  std::string listTime;
  std::string delistTime;
  // Every other field by its TOP name ("desc", "props", "location.state",
  // "food_security.factory", ...). Filled only by Item().
  std::map<std::string, std::string> fields;
  std::vector<TTopSkuRow> skus;
  std::vector<TTopItemImgRow> images;  // by position
  std::vector<TTopPropImgRow> propImages;
};

struct TTopPicture {
  int64_t id = 0;
  std::string nick;
  int64_t categoryId = 0;
  std::string title;
  std::string path;
  std::string contentType;
  int64_t size = 0;
  std::string created;
  std::string modified;
};

struct TTopSellerCat {
  int64_t cid = 0;
  std::string name;
  int64_t parentCid = 0;
  std::string picUrl;
  int64_t sortOrder = 0;
  std::string type;
};

struct TTopDeliveryTemplate {
  int64_t templateId = 0;
  std::string name;
  int64_t assumer = 0;    // 0 buyer pays, 1 seller pays
  int64_t valuation = 0;  // 0 by piece, 1 by weight, 3 by volume
  std::string created;
  std::string modified;
};

struct TTopAddress {
  int64_t contactId = 0;
  std::string contactName;
  std::string province;
  std::string city;
  std::string country;  // the district, as TOP names it
  std::string addr;
  std::string zipCode;
  std::string phone;
  std::string mobilePhone;
  std::string sellerCompany;
  std::string memo;
  int64_t areaId = 0;
  bool getDef = false;
  bool cancelDef = false;
  bool sendDef = false;
};

// "yyyy-MM-dd HH:mm:ss" of the local time, as TOP writes times.
std::string TopTimeNow();
// A small picture of one colour, as PNG.
std::string SolidPng(int width, int height, uint8_t red, uint8_t green, uint8_t blue);

class TTopItemStore {
 public:
  // Opens dataDir/sandbox.db; the tables are made and seeded when missing, of another
  // version, or when reset is set. TTopStore must have made its tables first: the seeds
  // refer to its shops.
  bool Open(const std::string& dataDir, bool reset, std::string* error);

  bool ShopExists(std::string_view nick) const;

  // --- items ---
  int64_t CountItems(std::string_view nick, std::string_view status) const;
  // A page of the shop's items of that status, newest listing first: the item's own columns
  // only (no fields, SKUs or pictures).
  std::vector<TTopItemRow> ListItems(std::string_view nick, std::string_view status, int64_t offset,
                                     int64_t limit) const;
  // The shop's items with one of the outer ids, both statuses; own columns only.
  std::vector<TTopItemRow> FindByOuterIds(std::string_view nick,
                                          const std::vector<std::string>& outerIds) const;
  // The whole item, whichever shop it belongs to.
  std::optional<TTopItemRow> Item(int64_t numIid) const;
  // Stores a new item with its fields and SKUs; ids and times are given here and written
  // back into item. False when the database refused it.
  bool AddItem(TTopItemRow& item);
  // Changes the item's fields (own columns "title", "outer_id" and "approve_status" among
  // them) when the shop has it; the new modification time comes back.
  std::optional<std::string> UpdateItem(std::string_view nick, int64_t numIid,
                                        const std::map<std::string, std::string>& changes);
  // Removes the shop's item with everything that belongs to it; false when the shop has no
  // such item.
  bool DeleteItem(std::string_view nick, int64_t numIid);
  // Adds count generated items without SKUs to the shop; the number added, -1 on failure.
  int64_t AddGeneratedItems(std::string_view nick, int64_t count, std::string_view status);

  // --- pictures ---
  // Stores an uploaded picture under a new path in the shop's picture space.
  std::optional<TTopPicture> AddPicture(std::string_view nick, int64_t categoryId, std::string_view title,
                                        std::string_view contentType, std::string_view extension,
                                        std::string_view content);
  std::optional<TTopPicture> FindPicture(std::string_view nick, std::string_view path) const;
  // The content type and bytes of the picture at path, whichever shop it belongs to.
  std::optional<std::pair<std::string, std::string>> PictureContent(std::string_view path) const;
  // Puts the picture at position among the item's pictures (replacing one already there),
  // or makes it the main picture at position 0. Nothing when the shop has no such item.
  std::optional<TTopItemImgRow> JoinItemImage(std::string_view nick, int64_t numIid, std::string_view path,
                                              int64_t position, bool isMajor);
  // Sets the picture of a property value (replacing the one it had).
  std::optional<TTopPropImgRow> JoinPropImage(std::string_view nick, int64_t numIid, std::string_view path,
                                              int64_t position, std::string_view properties);

  // --- the shop's settings ---
  std::vector<TTopSellerCat> SellerCats(std::string_view nick) const;
  std::vector<TTopDeliveryTemplate> DeliveryTemplates(std::string_view nick) const;
  std::vector<TTopAddress> Addresses(std::string_view nick) const;

  // --- property names ---
  // The names TOP knows for a property and one of its values; nothing for an unknown pair.
  std::optional<std::pair<std::string, std::string>> PropValueNames(std::string_view pid,
                                                                    std::string_view vid) const;
  std::optional<std::string> PropName(std::string_view pid) const;

 private:
  bool CreateAndSeed(std::string* error);
  bool Seed(std::string* error);
  std::string UserIdLocked(std::string_view nick) const;
  bool OwnsLocked(std::string_view nick, int64_t numIid) const;
  std::optional<TTopPicture> AddPictureLocked(std::string_view nick, int64_t categoryId,
                                              std::string_view title, std::string_view contentType,
                                              std::string_view extension, std::string_view content,
                                              const std::string& created);
  bool InsertItemLocked(TTopItemRow& item);

  mutable std::mutex mutex_;
  TSqliteDb db_;
};

}  // namespace lumora::sandbox
