#pragma once

// The TOP container's authorisation of the application, driven over HTTP with a signed-in
// Taobao web session: ask for the authorisation, accept the agreement when the container shows
// it, hand a demanded second verification to the caller (it needs a browser), and read the
// session, the refresh token and their lifetimes from the container's final redirect; then
// confirm with the seller query that the account owns a shop.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "common/web/taobaoapiparam.h"

namespace lumora {

class TWinHttpSession;

// What the user is shown when the authorisation fails.
extern const QString TopAuthNoAgreementSign;  // "API授权失败：没有找到agreementsign！"
extern const QString TopAuthFailed;           // "API授权失败！"
extern const QString TopAuthUnexpectedPrefix;  // "API授权失败：非预期的重定向：" + the redirect text
extern const QString TopAuthNoShop;            // "该帐号没有开店！"

// Where the container and the verification pages are.
struct TTopAuthorizeHosts {
  QString ContainerUrl;  // [top] TOPAuthContainerURL, "https://host[:port]"
  QString VerifyHost;    // [web] TaobaoVerifyHost, a bare "host[:port]"
};
// From the program's settings.
TTopAuthorizeHosts ProgramTopAuthorizeHosts();

// The container's requests, without following redirects where the exchange reads them. Errors
// are raised (lumora::Exception).
class TContainerTransport {
 public:
  virtual ~TContainerTransport() = default;
  virtual QString GetNoRedirect(const QString& url, const QString& referrer, QString& location) = 0;
  virtual QString Get(const QString& url, const QString& referrer) = 0;
  virtual QString PostFormNoRedirect(const QString& url, const QString& referrer, QString& location,
                                     const QByteArray& body) = 0;
};
// Through a web session's HTTP session (its cookies carry the sign-in).
std::unique_ptr<TContainerTransport> HttpContainerTransport(std::shared_ptr<TWinHttpSession> http);

// The seller query with a new session: true with the shop's nick, false when it fails.
using TSellerCheck = std::function<bool(const QByteArray& appKey, const QByteArray& secret,
                                        const QByteArray& session, QString& nick)>;
// taobao.user.seller.get through TOPCall, without a refresh token.
bool TopSellerCheck(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                    QString& nick);

// --- the readings, each on its own for the tests ------------------------------------------

// The value of the hidden field agreementsign: name='agreementsign' value='…', else the same
// written with double quotes; empty when neither is there.
QString FindAgreementSign(const QString& page);

// A link to the verification host in the page: a quoted "http://" + verifyHost, else the same
// in double quotes, else "https://" in single, else in double quotes. The link's parsed host
// and port must be the verification host's, exactly (a longer host that only begins with it is
// no link of it). Empty when there is none.
QString FindSecondVerifyUrl(const QString& page, const QString& verifyHost);

// Reads the container's redirect (or a page that carries one): top_session up to the next "&"
// and cut at the first character a session cannot hold; the Base64 top_parameters split into
// name=value pairs, of which refresh_token, expires_in and re_expires_in count by their exact
// names. False when the session is missing or empty. A lifetime that is missing, not a number
// or outside 1 .. 2^31 - 1 raises lumora::Exception with the conversion's message.
bool ReadTopRedirect(const QString& text, TTaobaoAPIParam& param);

// --- the exchange -------------------------------------------------------------------------

// One authorisation: what the steps keep between them and hand back.
struct TTopAuthorizeState {
  QString AgreementSign;  // from the agreement page, for the POST after a verification
  QString VerifyUrl;      // the demanded second verification; empty when none
  TTaobaoAPIParam Param;
  QString SellerNick;  // the nick the seller query gave; empty without a secret
  QString Message;     // why it failed
};

class TTopAuthorizer {
 public:
  // secret may be empty: then no seller check is made.
  TTopAuthorizer(TContainerTransport& transport, TTopAuthorizeHosts hosts, QByteArray appKey,
                 QByteArray secret, TSellerCheck sellerCheck);

  // Asks for the authorisation and accepts the agreement. True with the session read and
  // checked. False with state.Message, or, when the container demands a second verification,
  // with state.VerifyUrl set (and no message): the caller shows it and then calls
  // AfterVerification. Any thread.
  bool Authorize(TTopAuthorizeState& state);
  // After a completed verification: tells the container and accepts the agreement again.
  bool AfterVerification(TTopAuthorizeState& state);

 private:
  QString ContainerPath(const QString& path) const;
  QString FirstUrl() const;
  QByteArray AgreementBody(const QString& sign) const;
  bool Finish(const QString& redirect, TTopAuthorizeState& state);

  TContainerTransport& transport_;
  TTopAuthorizeHosts hosts_;
  QByteArray appKey_;
  QByteArray secret_;
  TSellerCheck sellerCheck_;
};

}  // namespace lumora
