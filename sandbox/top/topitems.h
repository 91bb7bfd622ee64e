#pragma once

// The gateway's item, picture, category and logistics methods over TTopItemStore, answered
// in TOP's XML shapes (elements in alphabetical order, lists marked list="true", empty
// values left out), and the picture space's files under /imgextra/ on the TOP listener:
//   taobao.item.get                 no session; the requested fields of any item
//   taobao.item.add                 required arguments (40) and values and SKU lists (41)
//   taobao.item.update              desc, title, outer_id, approve_status
//   taobao.item.delete              the shop's item; any other is "isv.item-not-exist"
//   taobao.item.joint.img           a picture of the shop's picture space, by its path
//   taobao.item.joint.propimg       the same for a property value of the item
//   taobao.picture.upload           multipart "img": JPEG, PNG, GIF or BMP up to 3 MB
//   taobao.items.onsale.get         paging by page_no and page_size (at most 200)
//   taobao.items.inventory.get
//   taobao.items.custom.get         the shop's items with the outer ids
//   taobao.sellercats.list.get      no session; by nick
//   taobao.delivery.templates.get
//   taobao.logistics.address.search
// Items belong to the shop of the session: another shop's item does not exist for it.

#include <mutex>
#include <string>

#include "sandbox/top/topgateway.h"
#include "sandbox/top/topitemstore.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

inline constexpr int64_t kTopMaxPageSize = 200;
inline constexpr int64_t kTopMaxPictureBytes = 3 * 1024 * 1024;

class TTopItems {
 public:
  explicit TTopItems(TTopItemStore& store);

  // Adds the methods to the gateway; taobao.item.delete replaces the gateway's own.
  void Register(TTopGateway& gateway);
  // GET /imgextra/<path>: the picture space's files.
  void RegisterPictures(httplib::Server& server);
  // "https://127.0.0.1:PORT": picture paths are answered as base + "/imgextra/" + path.
  void SetPictureBase(const std::string& base);
  std::string PictureUrl(const std::string& path) const;

  std::string ItemGet(const TTopCall& call) const;
  // The <item> element taobao.item.get answers for the item with the fields asked for (a
  // comma list): the item document the platform's products carry.
  std::string ItemXml(const TTopItemRow& item, const std::string& fields) const;
  std::string ItemAdd(const TTopCall& call);
  std::string ItemUpdate(const TTopCall& call);
  std::string ItemDelete(const TTopCall& call);
  std::string JointImg(const TTopCall& call);
  std::string JointPropImg(const TTopCall& call);
  std::string PictureUpload(const TTopCall& call);
  std::string ItemsList(const TTopCall& call, const char* status) const;
  std::string ItemsCustom(const TTopCall& call) const;
  std::string SellerCats(const TTopCall& call) const;
  std::string DeliveryTemplates(const TTopCall& call) const;
  std::string AddressSearch(const TTopCall& call) const;

 private:
  // "pid:vid:property name:value name" entries joined by ";", from the property names.
  std::string PropsName(const std::string& props) const;

  TTopItemStore& store_;
  mutable std::mutex baseMutex_;
  std::string pictureBase_;
};

}  // namespace lumora::sandbox
