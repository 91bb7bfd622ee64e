#pragma once

// The platform's products as the sandbox keeps them: the category and brand catalogue, the
// products with their SKUs and the Taobao item document each was made from, the pictures the
// products show and the records of published products, in sandbox.db beside the platform's
// other tables (a connection and schema version of their own). Every method may be called
// from any server thread.
//
// Picture addresses are stored with placeholders and written with the live ports when they
// are answered: kPlatformPictureHost becomes "127.0.0.1:PORT" of the listener that answers,
// kWebPictureBase the https picture host, kTopPictureBase TOP's picture space.
//
// Demo products (the demo shop already sells LMR100002 and LMR100003 under these outer ids):
//   LMR100002  明前龙井, no SKUs, 3 pictures             LMR100003  碎花半身裙, 3 SKUs (sizes), 3 pictures
//   LMR100010  4 SKUs, 2 property pictures, 5 pictures  LMR100011  3 SKUs, property pictures,
//                                                                  an https description picture
//   LMR100012  no SKUs, "&" in the title, 3 pictures    LMR100013  <image_new> with the demo
//                                                                  shop's own pictures
//   LMR100014  an item picture that answers 404         LMR100015  an item picture over 3 MiB
//   LMR100016  <image_new> one short of its pictures    LMR100017  a description naming its
//                                                                  picture twice, with a query
//                                                                  and as ".JPG"
//
// Admin routes (loopback only; answers are plain text):
//   POST /admin/products?code=LMR..&title=..[&skus=N][&pictures=N][&price=P][&cost=C]
//        a product made like the demo ones: N SKUs (0 to 16, colours times sizes), N item
//        pictures (1 to 5) plus a property picture per colour and a description picture;
//        an existing code is replaced. Answers "code=LMR...".
//   POST /admin/products?code=LMR..&xml=...
//        a product whose <l> element holds exactly the given text (malformed ones too).
//   GET  /admin/distributions   "user code time" per record, oldest first.
//   GET  /admin/supplied   "code supplier item state cost price" per listed product ("pending"
//        or "approved"; the cost and price lists as sent), oldest first.
//   POST /admin/supplied/approve?code=LMR..   approves a pending product: the catalogue and
//        /kd/product_all_data show it from then on.
//   POST /admin/pictures?latency_ms=MS   delay every picture reply (0 to 10000 ms); the
//        platform hosts' own fault switches apply to their pictures as well.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/base/sqlite.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace lumora::sandbox {

class TTopItemStore;

inline constexpr const char* kPlatformPictureHost = "{platform_pictures}";
inline constexpr const char* kWebPictureBase = "{web_pictures}";
inline constexpr const char* kTopPictureBase = "{top_pictures}";

// Follows "商品" and the code.
inline constexpr const char* kTipsUnknownProduct = "不存在或已下架！";
inline constexpr const char* kTipsNoProductChosen = "请选择要铺货的商品！";

// What the admin route and the demo data make a product from.
struct TProductPlan {
  std::string code;
  std::string title;
  int colours = 0;  // SKUs: colours x sizes (either alone when the other is 0)
  int sizes = 0;
  int itemPictures = 2;  // the main picture among them
  double cost = 60;
  double price = 99;
  int weight = 500;  // grams
  std::string typeBig = "1";
  std::string type = "101";
  std::string cid = "50000671";
  bool httpsDescPicture = false;
  std::string missingPicture{};  // an item picture the picture host does not have
  int64_t bigPictureBytes = 0;   // an item picture of about that size
  std::vector<std::string> imageNew{};
  // The description names its picture twice, once more with a query, and a ".JPG" address.
  bool trickyDesc = false;
};

// A product as the catalogue pages show it.
struct TProductSummary {
  std::string code;
  std::string title;  // UTF-8, as entered
  std::string image;  // the main picture's address
  std::string price;  // the market price, "99.00"
};

// What /kd/product_edit is judged by besides its parameters.
struct TSupplyRequest {
  std::string userName;
  std::vector<std::string> boundNicks;  // the shops bound to the account
  std::string forbidCategories;         // the platform's forbid_category setting
  std::function<std::optional<std::string>(std::string_view)> value;  // a decoded parameter
};

struct TSuppliedProduct {
  std::string code;
  std::string supplier;
  std::string item;
  std::string state;
  std::string cost;
  std::string price;
};

struct TDistribution {
  std::string userName;
  std::string code;
  std::string time;
};

class TProductStore {
 public:
  // Opens dataDir/sandbox.db; the tables are made and seeded when missing, of another version,
  // or when reset is set. The products' item documents are written by TOP's item writer, with
  // TOP's property names.
  bool Open(const std::string& dataDir, bool reset, TTopItemStore& top, std::string* error);

  // The https picture host ("https://127.0.0.1:PORT") and TOP's picture space base
  // ("https://127.0.0.1:PORT/imgextra/"), once their listeners are bound.
  void SetPictureBases(std::string webBase, std::string topBase);

  // The replies of /kd/product_type and /kd/product_all_data (codes as the client sends them,
  // pictures on the listener at localPort).
  std::string TypesReply() const;
  std::string ProductsReply(std::string_view codes, int localPort) const;
  // /kd/distribution_add: one record per user and code however often it is sent.
  std::string DistributionReply(std::string_view userName, std::string_view code, std::string_view time);

  // /kd/product_edit "add" by a supplier: a pending product made from a TOP item of one of its
  // shops, with its platform code in <id>.
  std::string SupplyReply(const TSupplyRequest& request);
  std::vector<TSuppliedProduct> Supplied() const;
  bool Approve(std::string_view code);

  bool AddProduct(const TProductPlan& plan, std::string* error);
  bool AddRawProduct(std::string_view code, std::string_view xml, std::string* error);
  std::vector<TDistribution> Distributions() const;
  // The products made by plan (not the raw ones), by code, with picture addresses as the
  // platform listener at localPort answers them.
  std::vector<TProductSummary> Catalogue(int localPort) const;

  // True when the request was answered before reaching the pictures (a host's fault).
  using TPictureFault = std::function<bool(const httplib::Request&, httplib::Response&)>;
  // GET /pic/<name> on a platform listener (before its catch-all) and on the https host.
  void RegisterPictures(httplib::Server& server, TPictureFault fault = {});
  void RegisterAdmin(httplib::Server& admin);

 private:
  bool CreateAndSeed(std::string* error);
  bool AddProductLocked(const TProductPlan& plan, std::string* error);
  std::string WithAddresses(std::string text, int localPort) const;

  mutable std::mutex mutex_;
  TSqliteDb db_;
  TTopItemStore* top_ = nullptr;
  std::string webBase_;
  std::string topBase_;
  std::atomic<int> pictureLatencyMs_{0};
};

}  // namespace lumora::sandbox
