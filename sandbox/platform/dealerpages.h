#pragma once

// The platform's dealer pages on the platform hosts: /html/list.jsp (the product centre),
// /html/cart.jsp, /html/order.jsp and /html/favorite.jsp, for the account named by
// "username" whose password digest is "pass". They drive the client through the page
// bridge (links and buttons for every command) and offer the functions the client calls
// (doSearch, getSelectedItemIDs, setSellingPro, updateOrderStatus, and onTop as the callback
// of their TOP requests); each function leaves its mark in an element that tests read:
//   #searchMark   the last search text        #sellingCodes, #sellingIds  the selling marks
//   #topOk        the last callback's ok      #topReply                   its reply text
//   #orderStatus  the last updated order      #sold-<code>                "已铺货" when sold
// The product centre holds an iframe with a page of another origin (the admin listener's
// /foreign.html) that tries a command of its own.

#include <functional>
#include <string>
#include <vector>

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

class TSandboxStore;

struct TPageProduct {
  std::string code;
  std::string title;
  std::string price;
};

class TDealerPages {
 public:
  using TProducts = std::function<std::vector<TPageProduct>()>;

  explicit TDealerPages(const TSandboxStore& store);

  // Where the pages' products come from (a small list of its own until set).
  void SetProducts(TProducts products) { products_ = std::move(products); }
  // "http://127.0.0.1:PORT" of the listener that serves /foreign.html.
  void SetForeignBase(std::string base) { foreignBase_ = std::move(base); }

  // The four pages on a platform host (before the host's catch-all).
  void Register(httplib::Server& server);
  // /foreign.html?target=ADDRESS: a page of another origin that navigates to ADDRESS and
  // links to it.
  static void RegisterForeign(httplib::Server& server);

  // The page for the query, or the refusal page when username and pass do not match.
  std::string Page(const std::string& name, const std::string& userName, const std::string& pass,
                   int localPort) const;

 private:
  const TSandboxStore& store_;
  TProducts products_;
  std::string foreignBase_;
};

}  // namespace lumora::sandbox
