/*
 * Serves the delivery-address page on the TaobaoMember host. A request signed in to kTaobaoRealm
 * gets a page headed with the account's HTML-escaped name and an empty post form; any other
 * request is redirected to the login page on the TaobaoLogin host.
 */
#include "sandbox/web/memberpages.h"

#include <httplib.h>

#include "sandbox/web/websandbox.h"

namespace lumora::sandbox {

void RegisterMemberPages(TWebSandbox& web) {
  web.Server(TWebHost::TaobaoMember)
      .Get("/member/fresh/deliver_address.htm", [&web](const httplib::Request& req, httplib::Response& res) {
        const auto account = web.Accounts().SignedInAccount(req, kTaobaoRealm);
        // The redirect carries this page's own path, percent-encoded, as redirectURL, so the login
        // knows where to come back to.
        if (!account)
          return res.set_redirect(web.Url(TWebHost::TaobaoLogin) +
                                  "/member/login.jhtml?redirectURL=%2Fmember%2Ffresh%2Fdeliver_address.htm");
        res.set_content(
            WebPage("收货地址", "<h2>" + HtmlEscape(*account) +
                                    " 的收货/退货地址</h2>\n"
                                    "<form method=\"post\" action=\"/member/fresh/deliver_address.htm\">"
                                    "<p>请填写您的收货/退货地址。</p></form>"),
            "text/html; charset=utf-8");
      });
}

}  // namespace lumora::sandbox
