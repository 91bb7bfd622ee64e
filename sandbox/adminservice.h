#pragma once

// The sandbox's own control listener, for tests and for trying the client by hand:
//   POST /admin/fault?host=a&latency_ms=200   delay every reply of host a by 200 ms
//   POST /admin/fault?host=b&mode=drop        close host b's connections without a reply
//   POST /admin/fault?host=a&mode=html        answer with a 502 HTML page
//   POST /admin/fault?host=a&mode=none        answer normally again
//   POST /admin/refuse?path=/kd/shop_seller_edit&on=1
//                                             the platform refuses every call of the path
//                                             with its failure reply (its store switched
//                                             off), on both hosts; on=0 serves it again
//   GET  /admin/stats                         one line per host:
//                                             "a requests=N latency_ms=MS mode=MODE"
//   POST /admin/config?taobao=..&paipai=..&forbid_category=..
//                                             the client configuration's comma lists (each
//                                             optional; an empty value empties the list)
//   POST /admin/config?hosting_quota=N        the platform refuses to start hosting a shop
//                                             while the account hosts N others (empty: no
//                                             limit)
//   POST /admin/notice?title=..&content=..    publishes a notice; answers "id=N"
// Parameters may also come as a form body. Answers are plain text; a bad request gets 400.

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

class TFaultSwitches;
class TSandboxStore;

class TAdminService {
 public:
  TAdminService(TFaultSwitches& faults, TSandboxStore& store) : faults_(faults), store_(store) {}

  void Register(httplib::Server& server);

 private:
  TFaultSwitches& faults_;
  TSandboxStore& store_;
};

}  // namespace lumora::sandbox
