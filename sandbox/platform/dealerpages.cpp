/*
 * Serves the HTML pages a dealer, shop owner or supplier sees, each carrying buttons that send
 * bridge commands by setting the page's own URL fragment. Page checks the username and pass
 * against the stored account and otherwise returns a refusal page. For an accepted account it
 * picks a title and a page kind by name, adds the rows that kind shows from the product store and,
 * when set, the order store, then that kind's buttons and, on two pages, an iframe from
 * foreignBase_. Register binds each name to /html/NAME.jsp; RegisterApply and RegisterForeign add
 * two fixed pages.
 */
#include "sandbox/platform/dealerpages.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "sandbox/base/xmlreply.h"
#include "sandbox/platform/orders.h"
#include "sandbox/platform/products.h"
#include "sandbox/platform/store.h"

namespace lumora::sandbox {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

// Each byte goes through unsigned char so tolower is defined for bytes above 127, such as those of
// UTF-8 text; only ASCII letters change case.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Every bridge command, as the buttons of the pages send it: by a change of the page's own
// fragment (a same-document navigation). Each is on some of the dealer pages, the shop
// management pages and the supplier pages (which also carry a command their window refuses).
enum TPages : unsigned char { kDealerPages = 1, kShopPages = 2, kBoth = 3, kSupplierPages = 4, kAll = 7 };

// One button: its element id, its caption, the fragment it sends, and a TPages bit mask of the
// page kinds that show it.
struct TCommandButton {
  const char* id;
  const char* caption;
  const char* fragment;
  TPages pages;
};

// Fragments are sent as written, except that {host} becomes the page's loopback host. They include
// deliberate variants: a negative balance, supply ids of ten digits and with a letter, a file URL,
// a request without a callback, and one whose callback is not a plain name.
constexpr TCommandButton kButtons[] = {
    {"cmdGoList", "商品中心", "do=golist", kDealerPages},
    {"cmdGoCart", "采购车", "do=gocart", kDealerPages},
    {"cmdGoOrder", "已采购", "do=goorder&balance=88.50", kDealerPages},
    {"cmdGoOrderBad", "已采购(余额无效)", "do=goorder&balance=-1", kDealerPages},
    {"cmdUpCart", "加入采购车", "do=upcart&count=3?from=list", TPages(kDealerPages | kSupplierPages)},
    {"cmdToSell", "铺货两件", "do=TOSELL&id=LMR100002,LMR100003", TPages(kDealerPages | kSupplierPages)},
    {"cmdBatchSell", "批量铺货", "do=batchsell", kDealerPages},
    {"cmdOpenUrl", "打开窗口",
     "do=openurl&url=http%3A%2F%2F{host}%2Fhtml%2Fnotice.jsp&title=%E5%85%AC%E5%91%8A"
     "&width=600&height=420&winmax=1",
     kAll},
    {"cmdOpenFile", "打开文件", "do=openurl&url=file%3A%2F%2F%2Fetc%2Fpasswd&title=x", kAll},
    {"cmdRequest", "店铺宝贝",
     "do=request&method=taobao.items.onsale.get&callback=onTop"
     "&fields=num_iid,outer_id,title&page_no=1&page_size=40",
     kAll},
    {"cmdRequestNoCallback", "无回调", "do=request&method=taobao.items.onsale.get&fields=num_iid",
     kDealerPages},
    {"cmdRequestEvil", "恶意回调",
     "do=request&method=taobao.items.onsale.get&fields=num_iid"
     "&callback=x)%3Bdocument.title%3D%27pwned%27%3B%2F%2F",
     kDealerPages},
    {"cmdEditOrder", "修改订单", "do=editorder&orderid=20130601001", kDealerPages},
    {"cmdClose", "关闭", "do=close", kDealerPages},
    {"cmdSupply", "我要供货", "do=Supply&id=36541234567&from=shop", kBoth},
    {"cmdSupplyTen", "供货(10位)", "do=supply&id=3654123456", kShopPages},
    {"cmdSupplyLetter", "供货(字母)", "do=supply&id=3654123456a7", kShopPages},
    {"cmdGoPurchase", "待发货", "do=gopurchase", kBoth},
};

// The page's own functions. send sets the fragment for the buttons; doSearch hides product rows
// whose data-title lacks the keyword, and an empty keyword shows them all; getSelectedItemIDs
// returns the checked boxes as item fragments; the others write what they receive into spans with
// fixed ids, so a call's arguments can be read back from the page.
constexpr const char* kScript = R"JS(
function mark(id, text) { var e = document.getElementById(id); if (e) e.textContent = text; }
function send(fragment) { location.hash = fragment; }
function doSearch(k) {
  mark('searchMark', k);
  var rows = document.querySelectorAll('tr.product');
  for (var i = 0; i < rows.length; i++)
    rows[i].style.display = !k || rows[i].getAttribute('data-title').indexOf(k) >= 0 ? '' : 'none';
}
function getSelectedItemIDs() {
  var s = '', boxes = document.querySelectorAll('input.sel');
  for (var i = 0; i < boxes.length; i++)
    if (boxes[i].checked)
      s += '<item><id>' + boxes[i].value + '</id><title>' + boxes[i].getAttribute('data-title') +
           '</title><tid></tid></item>';
  return s;
}
function setSellingPro(codes, ids) {
  mark('sellingCodes', codes); mark('sellingIds', ids);
  var sold = codes ? codes.split(',') : [], marks = document.querySelectorAll('span.sold');
  for (var i = 0; i < marks.length; i++)
    marks[i].textContent = sold.indexOf(marks[i].getAttribute('data-code')) >= 0 ? '已铺货' : '';
}
function updateOrderStatus(id) { mark('orderStatus', id); }
function onTop(ok, text) { mark('topOk', String(ok)); mark('topReply', text); }
function deleteItem(numIid) {
  send('do=request&method=taobao.item.delete&callback=onTop&num_iid=' + encodeURIComponent(numIid));
}
)JS";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string ProductRows(const std::vector<TProductSummary>& products) {
  // The batch link above the list: the client styles the page without scroll bars, so what is
  // below the fold is reached only through the page's own scrolling area.
  std::string rows =
      "<p><a id=\"batchSell\" href=\"/bridge#do=batchsell\">批量铺货</a></p><table id=\"products\">";
  for (const TProductSummary& p : products) {
    // The code is escaped with quotes on because it goes into attribute values as well as cell
    // text; the title gets its quotes escaped only where it sits inside an attribute.
    const std::string code = XmlEscape(p.code, true);
    // The row's own sell link sends the same tosell command as the button, but for this one code;
    // the &amp; in the href is the escaped parameter separator.
    rows += "<tr class=\"product\" data-title=\"" + XmlEscape(p.title, true) +
            "\"><td><input type=\"checkbox\" "
            "class=\"sel\" id=\"sel-" +
            code + "\" value=\"" + code + "\" data-title=\"" + XmlEscape(p.title, true) +
            "\"></td><td><img width=\"40\" height=\"40\" src=\"" + XmlEscape(p.image, true) + "\"></td><td>" +
            code + "</td><td>" + XmlEscape(p.title) + "</td><td>" + XmlEscape(p.price) +
            "</td><td><span class=\"sold\" id=\"sold-" + code + "\" data-code=\"" + code +
            "\"></span></td><td><a id=\"sell-" + code + "\" href=\"/bridge#do=tosell&amp;id=" + code +
            "\">铺货</a></td></tr>";
  }
  return rows + "</table>";
}

// The account's supplied products, pending or approved, as the supplier's goods on offer.
std::string SuppliedRows(const std::vector<TSuppliedProduct>& supplied, const std::string& userName) {
  std::string rows = "<table id=\"supplied\">";
  for (const TSuppliedProduct& p : supplied) {
    // Only products whose supplier equals the signed-in user name are listed, compared exactly and
    // case-sensitively.
    if (p.supplier != userName) continue;
    const std::string code = XmlEscape(p.code, true);
    // data-title joins the code and the item, so the page's search matches either of them.
    rows += "<tr class=\"product\" id=\"supplied-" + code + "\" data-title=\"" + code + " " +
            XmlEscape(p.item, true) + "\"><td>" + code + "</td><td>" + XmlEscape(p.item) + "</td><td>" +
            XmlEscape(p.state) + "</td><td>" + XmlEscape(p.cost) + "</td><td>" + XmlEscape(p.price) +
            "</td></tr>";
  }
  return rows + "</table>";
}

// The orders of the account's goods, as the supplier's sold goods.
std::string SoldRows(const std::vector<TOrderRow>& orders, const std::string& userName) {
  std::string rows = "<table id=\"sold\">";
  for (const TOrderRow& o : orders) {
    if (o.supplier != userName) continue;
    // The numeric id goes into the markup unescaped because its characters are only digits and a
    // minus sign.
    const std::string id = std::to_string(o.id);
    rows += "<tr class=\"product\" id=\"order-" + id + "\" data-title=\"" + XmlEscape(o.dealer, true) +
            "\"><td>" + id + "</td><td>" + XmlEscape(o.dealer) + "</td><td>" + XmlEscape(o.state) +
            "</td></tr>";
  }
  return rows + "</table>";
}

}  // namespace

TDealerPages::TDealerPages(const TSandboxStore& store, const TProductStore& products)
    : store_(store), products_(products) {}

std::string TDealerPages::Page(const std::string& name, const std::string& userName, const std::string& pass,
                               int localPort) const {
  // An empty user name skips the lookup. The pass is compared with the stored digest in either
  // letter case, so pass "AB12" is accepted against digest "ab12".
  const std::optional<TAccount> account = userName.empty() ? std::nullopt : store_.FindAccount(userName);
  if (!account || pass.empty() || Lower(pass) != Lower(account->passDigest))
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>请登录</title></head>"
           "<body><p id=\"refused\">用户名或密码错误，请重新登录！</p></body></html>";
  const std::string host = "127.0.0.1:" + std::to_string(localPort);
  // Every name not listed here falls through to the last title; of Register's names, only purchase
  // does.
  const char* title = name == "list"       ? "商品中心"
                      : name == "cart"     ? "采购车"
                      : name == "order"    ? "已采购的商品"
                      : name == "favorite" ? "收藏的商品"
                      : name == "censor"   ? "店铺体检"
                      : name == "shop"     ? "宝贝管理"
                      : name == "supply"   ? "供货中的商品"
                      : name == "sale"     ? "已卖出的商品"
                                           : "待发货订单";
  // The page kind decides the button set: censor, shop and purchase are shop pages, supply and
  // sale are supplier pages, and every other name is a dealer page.
  const bool shopPage = name == "censor" || name == "shop" || name == "purchase";
  const bool supplierPage = name == "supply" || name == "sale";
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + std::string(title) +
                     "</title><script>" + kScript +
                     "</script></head><body><div id=\"content\" style=\"height:100vh;overflow:auto\">"
                     "<div id=\"page\">" +
                     name + "</div><div id=\"user\">" + XmlEscape(account->userName) + "</div>";
  // The list and favourite pages show the same catalogue rows.
  if (name == "list" || name == "favorite") page += ProductRows(products_.Catalogue(localPort));
  if (name == "supply") page += SuppliedRows(products_.Supplied(), account->userName);
  // The sold table appears only when an order store has been set; without one, the sale page has
  // no such table.
  if (name == "sale" && orders_) page += SoldRows(orders_->List(), account->userName);
  if (name == "list" || supplierPage) page += "<div>搜索：<span id=\"searchMark\"></span></div>";
  if (name == "cart") page += "<p id=\"cart\">采购车里的商品</p>";
  if (name == "order" || name == "sale")
    page += "<p>订单 20130601001</p><div>订单状态：<span id=\"orderStatus\"></span></div>";
  page +=
      "<div>已铺货：<span id=\"sellingCodes\"></span> / <span id=\"sellingIds\"></span></div>"
      "<div>TOP：<span id=\"topOk\"></span> <span id=\"topReply\"></span></div><p>";
  for (const TCommandButton& button : kButtons) {
    // Each page kind selects exactly one TPages bit, and a button shows when its mask contains
    // that bit: kBoth buttons appear on dealer and shop pages, kAll buttons on all three kinds.
    if (!(button.pages & (shopPage ? kShopPages : supplierPage ? kSupplierPages : kDealerPages))) continue;
    // The fragment sits in a single-quoted string inside an onclick attribute, so it is escaped
    // with quotes on; an & between parameters becomes &amp;, which the browser turns back before
    // the script runs.
    page += std::string("<button id=\"") + button.id + "\" onclick=\"send('" +
            XmlEscape(Replace(button.fragment, "{host}", host), true) + "')\">" + button.caption +
            "</button> ";
  }
  // The list and censor pages then get an iframe whose target is a URL-encoded bridge link back to
  // this host: a tosell of one code from the list page, a TOP request from the censor page.
  page += "</p>";
  // A page of another origin inside the platform page tries a command of its own.
  if ((name == "list" || name == "censor") && !foreignBase_.empty())
    page +=
        "<iframe id=\"foreign\" width=\"300\" height=\"60\" src=\"" + foreignBase_ +
        "/foreign.html?target=http%3A%2F%2F" + host +
        (name == "list" ? "%2Fbridge%23do%3Dtosell%26id%3DLMR100002"
                        : "%2Fbridge%23do%3Drequest%26method%3Dtaobao.items.onsale.get%26callback%3DonTop") +
        "\"></iframe>";
  // These closing tags end the content div opened at the start, then the body and the html
  // element.
  return page + "</div></body></html>";
}

void TDealerPages::Register(httplib::Server& server) {
  for (const char* name :
       {"list", "cart", "order", "favorite", "censor", "shop", "purchase", "supply", "sale"}) {
    // name points to a string literal, which lives for the whole program, so each handler can
    // still use it after the loop ends; this is captured too, so the pages object must outlive the
    // server's use of these handlers.
    server.Get(std::string("/html/") + name + ".jsp", [this, name](const httplib::Request& req,
                                                                   httplib::Response& res) {
      // no-store stops the page from being cached, so every visit rebuilds it from the current
      // account and product data.
      res.set_header("Cache-Control", "no-store");
      // The credentials come from the query string; a missing parameter gives an empty string,
      // which Page refuses.
      res.set_content(
          Page(name, req.get_param_value("username"), req.get_param_value("pass"), req.local_port), kHtml);
    });
  }
  RegisterApply(server);
}

void TDealerPages::RegisterApply(httplib::Server& server) {
  // The application page is the same for every request and needs no credentials.
  server.Get("/html/apply.jsp", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>申请成为供货商</title></head><body>"
        "<p id=\"apply\">供货商申请：请填写公司资料并联系平台客服。</p></body></html>",
        kHtml);
  });
}

void TDealerPages::RegisterForeign(httplib::Server& server) {
  server.Get("/foreign.html", [](const httplib::Request& req, httplib::Response& res) {
    // The target parameter is escaped into the link's href, and the script follows that link after
    // 50 ms, so the iframe navigates itself to whatever URL it was given.
    const std::string target = XmlEscape(req.get_param_value("target"), true);
    res.set_content(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>foreign</title></head><body>"
        "<a id=\"foreignLink\" href=\"" +
            target +
            "\">铺货</a>"
            "<script>setTimeout(function(){location.href=document.getElementById('foreignLink').href;},50);"
            "</script></body></html>",
        kHtml);
  });
}

}  // namespace lumora::sandbox
