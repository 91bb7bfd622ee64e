#pragma once

// Taobao's member host: the delivery-address settings page a shop without an address is sent
// to before hosting can start.
//   GET /member/fresh/deliver_address.htm?t=MS   the page for a signed-in account (kTaobaoCookie);
//                                                 otherwise a redirect to the login host

namespace lumora::sandbox {

class TWebSandbox;

void RegisterMemberPages(TWebSandbox& web);

}  // namespace lumora::sandbox
