#pragma once

// Making the current shop usable (AuthorizeCurrentShop) without the windows: the steps that
// need a window or a worker are handed in, so tests run it against the sandbox.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "common/shops/shop.h"
#include "common/web/loginsession.h"
#include "common/web/taobaoapiparam.h"

namespace lumora {

// The steps of a binding or an authorisation that belong to windows and workers.
struct TShopAuthSteps {
  // The web sign-in with candidate nicks; null when the user cancelled.
  std::function<TLoginSessionPtr(const QStringList& nicks)> SignIn;
  // The TOP authorisation with the signed-in session; sellerNick gets the nick the seller
  // query returned (empty when none was made). False when it failed or was cancelled.
  std::function<bool(const TLoginSessionPtr& session, TTaobaoAPIParam& param, QString& sellerNick)> Authorize;
  std::function<void(const QString& text)> Warning;  // a warning box
  std::function<void(const QString& text)> Error;    // an error box
  // The platform-synchronised now (local time).
  std::function<QDateTime()> Now;
  // Uploads a shop's session (add or modify) with the shop password; done, when given, runs on
  // the main thread when the upload has ended, with its success and message.
  std::function<void(bool add, bool isDefault, const QString& nick, const TTOPParam& top,
                     const QByteArray& password,
                     std::function<void(bool success, const QString& message)> done)>
      Upload;
  // Announces a change of the shop list (true) or of the current shop (false).
  std::function<void(bool shopsChanged)> Notify;
};

// The program's steps: TaobaoSignIn (kept), AuthorizeTOP, the message boxes, ServerNow,
// TBindOrModifyShopThread and the application's notifications.
TShopAuthSteps ProgramShopAuthSteps();

// The nick a new session belongs to: the seller query's nick, or the signed-in nick when no
// query was made.
QString AuthorisedNick(const TLoginSessionPtr& session, const QString& sellerNick);

// The text shown when the account that was signed in and authorised is another shop than the
// one being authorised.
QString OtherShopText(const QString& authorised, const QString& wanted);

// Stores a new session into a shop: session, refresh token, both expiries from now and the
// lifetimes, session state 1.
void StoreAuthorisation(TMyTaobaoShop& shop, const TTaobaoAPIParam& param, const QDateTime& now);

// AuthorizeCurrentShop with the given steps over the given list and current nick: true when the
// current shop ends with a valid session (at once when it has one). The session goes to the
// shop whose nick the seller query returned, and an authorisation of another shop than the
// current one is refused. Without a current shop, a shop that is not bound yet is bound by an
// add upload and enters the list only when the platform accepts it.
bool AuthorizeCurrentShopWith(const TShopAuthSteps& steps, TMyTaobaoShopList& shops,
                              const QString& currentNick);

}  // namespace lumora
