#pragma once

// Taobao's authorisation manager on the TOP container: the applications a signed-in account
// has authorised, with the time each authorisation has left, and the cancel of one of them.
// Hosting cancels the program's own authorisation when fewer than HostingRenewDays are left,
// so that the authorisation that follows starts a full term.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace lumora {

class TWinHttpSession;

// One entry of the manager.
struct TTOPAuthApp {
  QByteArray AppId;
  QByteArray AppKey;  // from the entry's link "/container/transform?appkey="
  int Days = 0;
  int Hours = 0;
  int Minutes = 0;
};

// An authorisation with fewer days left than this is cancelled before hosting starts.
inline constexpr int HostingRenewDays = 15;
// The pages the scan reads at most.
inline constexpr int AuthManagerMaxPages = 4;

// The entries of one manager page, in page order. An entry starts at each
// `<li class="J_Authapp" data-id="`; its fields are searched up to the next entry.
QList<TTOPAuthApp> ReadAuthManagerPage(const QString& page);
// The value of the hidden input named "_tb_token_", or empty.
QString ReadTbToken(const QString& page);
// True when a cancel reply says "state":1.
bool AuthCancelSucceeded(const QString& reply);

// Reads pages 1 .. AuthManagerMaxPages through fetchPage(n) until the entry of appId; stops
// after a page without entries. nullopt when the application is not listed.
std::optional<TTOPAuthApp> FindAuthApp(const QByteArray& appId,
                                       const std::function<QString(int page)>& fetchPage);

// The network steps over a signed-in web session. containerUrl is [top] TOPAuthContainerURL,
// accountHost [web] TaobaoAccountHost. Network errors are raised.
std::optional<TTOPAuthApp> ScanAuthManager(TWinHttpSession& http, const QString& containerUrl,
                                           const QByteArray& appId);
// Fetches a fresh manager page for its token and cancels appId with it; false when the page
// had no token or the reply did not confirm the cancel.
bool CancelAuthApp(TWinHttpSession& http, const QString& containerUrl, const QString& accountHost,
                   const QByteArray& appId);

enum class TAuthRenewal {
  NotListed,  // the application is not in the manager
  KeptTerm,   // HostingRenewDays or more are left
  Cancelled,  // fewer were left and the authorisation was cancelled
  Failed,     // a step failed (written to the debugger output)
};

// Before hosting starts: scans the manager for the program's application ([top] TOPAppId)
// and cancels its authorisation when fewer than HostingRenewDays are left. Errors go to the
// debugger output and give Failed; they never stop the start.
TAuthRenewal RenewHostingAuthorization(TWinHttpSession& http);

}  // namespace lumora
