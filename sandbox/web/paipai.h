#pragma once

// Paipai's side of the QQ web login, on the Paipai hosts of the web sandbox:
//   member      /                     the home page
//               /cgi-bin/login_entry  the member login entry (links the login frame)
//               /cgi-bin/login_ok     where the login sends the browser back
//               /cgi-bin/trade_deal_list/soldentry  the seller's sold items; a redirect to the
//                                     login frame unless the skey cookie names a session
//   qq_frame    /cgi-bin/xlogin       the login frame with its login_sig (the logins from the
//                                     page must bring one the frame issued)
//               /cgi-bin/login        the login form; /cgi-bin/mibao_vry the protection check
//   qq_check    /check                ptui_checkVC('0','!ABC',...) with a single-use verify
//                                     code, or ptui_checkVC('1',...) when a captcha is needed
//   qq_captcha  /getimage             the captcha picture (its code is single-use)
//   qq_login    /login                the password check (login_sig form and the older form)
//   qq_login2   /check_sig            the single-use signature that sets the skey cookie
//
// The login checks the enciphered password p = MD5(MD5(MD5(password) + uin as 8 bytes
// big-endian) in upper hex + verify code in upper case), all digests in upper hex.
// A captcha is needed after kPaipaiCaptchaAfter wrong passwords of an account, or while the
// switch captcha=N of qq_check is on. Switches: no_sig=N on qq_frame serves the frame without
// login_sig (the client then logs in with the older form); code=NNNN on qq_captcha fixes the
// code of the next captcha picture (tests), otherwise codes are random.

#include <string>

namespace lumora::sandbox {

class TWebSandbox;

inline constexpr int kPaipaiCaptchaAfter = 3;
inline constexpr const char* kPaipaiAppId = "17000101";

void RegisterPaipaiRoutes(TWebSandbox& web);

// The enciphered password the login expects (the verify code as sent, upper-cased here).
std::string PaipaiExpectedP(const std::string& password, unsigned long long uin,
                            const std::string& verifyCode);

}  // namespace lumora::sandbox
