#pragma once

// Taobao's web sign-in as the client meets it, on the web sandbox's listeners:
//
// login host
//   GET  /member/login.jhtml                 the login page: hidden fields, the umto input and a
//                                            script defining getUA()
//   POST /member/request_nick_check.do       {"needcode":false} or {"needcode":true,"url":...}
//   GET  /member/checkcode.htm?sid=          the captcha picture (BMP) of a nick check
//   POST /member/login.jhtml                 the login form: {"state":true,"data":{"token":...}}
//                                            or {"state":false,"message":...}
//   GET  /member/vst.htm?st=&params=         takes the single-use st and sets the cookie session
//                                            (kTaobaoCookie); for an account with login protection
//                                            answers with the login_unusual url instead
//   GET  /member/login_unusual.htm           the page linking to the verification on the verify host
//   GET  /member/login_by_safe.htm           completes a protected login once it was verified
// Alipay host
//   GET  /mini_apply_st.js?token=            turns a single-use login token into an st
// account host
//   GET  /user/baseInfoSet.htm               200 with the account page when signed in, otherwise a
//                                            redirect to the login host
// verify host
//   GET  /login_protect.htm?pid=             the login-protection page with its button
//   POST /login_protect.htm                  the button: marks the login verified and redirects to
//                                            /login_protect.htm?type=success
//
// A nick needs a captcha after kCaptchaAfterFailures wrong passwords, or when the login host's
// switch "captcha" is on at its nick check. The login host's switch "cookie_fail" makes vst.htm
// answer success without setting the cookie session. Admin routes:
//   GET  /admin/web/captcha?nick=N           the code of N's current captcha picture (404: none)
//   POST /admin/web/captcha?reset=1          forgets every failure count, captcha, token and st

#include <string>

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

class TWebSandbox;

inline constexpr int kCaptchaAfterFailures = 3;
// Lifetimes of the single-use login token and st, and of a protected login awaiting its
// verification.
inline constexpr int kLoginTokenSeconds = 60;
inline constexpr int kLoginPendingSeconds = 600;
// The text only the account page carries (the client's signed-in test looks for it).
inline constexpr const char* kTaobaoAccountPageMarker = "J_BaseInfoSet";
// Messages of the login form.
inline constexpr const char* kTaobaoWrongPassword = "你输入的密码和账户名不匹配，请重新输入。";
inline constexpr const char* kTaobaoCaptchaMissing = "请输入验证码";
inline constexpr const char* kTaobaoCaptchaWrong = "验证码错误，请重新输入";

void RegisterTaobaoLogin(TWebSandbox& web, httplib::Server& admin);

}  // namespace lumora::sandbox
