#pragma once

// The platform's dealer pages on the platform hosts: /html/list.jsp (the product centre),
// /html/cart.jsp, /html/order.jsp and /html/favorite.jsp, and the shop management pages
// /html/censor.jsp (the shop check), /html/shop.jsp (the items) and /html/purchase.jsp (the
// orders waiting for shipment), and the supplier pages /html/supply.jsp (the account's supplied
// products) and /html/sale.jsp (the orders of its goods), with the commands of their window,
// for the account named by
// "username" whose password digest is "pass". They drive the client through the page
// bridge (links and buttons for every command) and offer the functions the client calls
// (doSearch, getSelectedItemIDs, setSellingPro, updateOrderStatus, and onTop as the callback
// of their TOP requests); each function leaves its mark in an element that tests read:
//   #searchMark   the last search text        #sellingCodes, #sellingIds  the selling marks
//   #topOk        the last callback's ok      #topReply                   its reply text
//   #orderStatus  the last updated order      #sold-<code>                "已铺货" when sold
// The product centre and the shop check hold an iframe with a page of another origin (the
// admin listener's /foreign.html) that tries a command of its own (tosell, request).

#include <string>

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

class TSandboxStore;
class TProductStore;
class TOrderStore;

class TDealerPages {
 public:
  // The products come from the platform's product store.
  TDealerPages(const TSandboxStore& store, const TProductStore& products);
  // "http://127.0.0.1:PORT" of the listener that serves /foreign.html.
  void SetForeignBase(std::string base) { foreignBase_ = std::move(base); }
  // The orders that sale.jsp lists.
  void SetOrders(const TOrderStore* orders) { orders_ = orders; }

  // The pages on a platform host (before the host's catch-all), with the supplier application
  // page /html/apply.jsp (public, opened in the user's own browser).
  void Register(httplib::Server& server);
  // /foreign.html?target=ADDRESS: a page of another origin that navigates to ADDRESS and
  // links to it.
  static void RegisterForeign(httplib::Server& server);
  static void RegisterApply(httplib::Server& server);

  // The page for the query, or the refusal page when username and pass do not match.
  std::string Page(const std::string& name, const std::string& userName, const std::string& pass,
                   int localPort) const;

 private:
  const TSandboxStore& store_;
  const TProductStore& products_;
  const TOrderStore* orders_ = nullptr;
  std::string foreignBase_;
};

}  // namespace lumora::sandbox
