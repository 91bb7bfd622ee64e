/*
 * Binds or re-authorises the current shop through a set of steps, so the flow itself touches no
 * window or thread. ProgramShopAuthSteps wires those steps to the sign-in dialog, TOP
 * authorisation with the configured app key and secret, message boxes, server time, the
 * bind-or-modify worker and the application's notifications. AuthorizeCurrentShopWith runs
 * sign-in, authorisation, the nick check, storing of the session and the upload, in that order.
 * The small helpers pick the nick, word the mismatch and fill the stored fields.
 */
#include "forms/taobao/authorizeshop.h"

#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "app/shopthreads.h"
#include "common/platform/platformclient.h"
#include "common/settings/settings.h"
#include "forms/taobao/taobaoauth.h"
#include "forms/weblogin/taobaosignin.h"

namespace lumora {

TShopAuthSteps ProgramShopAuthSteps() {
  TShopAuthSteps steps;
  steps.SignIn = [](const QStringList& nicks) { return TaobaoSignIn(nicks, true); };
  steps.Authorize = [](const TLoginSessionPtr& session, TTaobaoAPIParam& param, QString& sellerNick) {
    const TSettings settings = ProgramSettings();
    return AuthorizeTOP(session, settings.ReadString(TSetting::TOPAppKey).toUtf8(),
                        settings.ReadString(TSetting::TOPAppSecret).toUtf8(), param, &sellerNick);
  };
  steps.Warning = [](const QString& text) { WarningBox(text); };
  steps.Error = [](const QString& text) { ErrorBox(text); };
  steps.Now = [] { return ServerNow(); };
  steps.Upload = [](bool add, bool isDefault, const QString& nick, const TTOPParam& top,
                    const QByteArray& password, std::function<void(bool, const QString&)> done) {
    TBindOrModifyShopThread::TCompletion completion;
    // A null done leaves the completion empty, so the worker reports nothing back.
    if (done) completion = [done](TBindOrModifyShopThread& thread) { done(thread.Success, thread.Message); };
    TBindOrModifyShopThread::Run(add, nullptr, std::move(completion), isDefault, top, password, nick);
  };
  steps.Notify = [](bool shopsChanged) {
    if (TMyApplication* app = TMyApplication::Instance())
      app->Notify(shopsChanged ? mmtMyShopsChanged : mmtCurrentShopChanged);
  };
  return steps;
}

QString AuthorisedNick(const TLoginSessionPtr& session, const QString& sellerNick) {
  if (!sellerNick.isEmpty()) return sellerNick;
  return session ? session->Nick : QString();
}

QString OtherShopText(const QString& authorised, const QString& wanted) {
  return QStringLiteral("授权的淘宝账号“") + authorised + QStringLiteral("”不是店铺“") + wanted +
         QStringLiteral("”，请用该店铺的账号登录后重新授权！");
}

void StoreAuthorisation(TMyTaobaoShop& shop, const TTaobaoAPIParam& param, const QDateTime& now) {
  shop.TOPParam.Session = param.Session;
  shop.TOPParam.RefreshToken = param.RefreshToken;
  // Expiries become absolute times: with now at 10:00 and ExpiresIn 3600, SessionExpires is 11:00;
  // RefreshExpires follows the same rule with ReExpiresIn.
  shop.TOPParam.SessionExpires = now.addSecs(param.ExpiresIn);
  shop.TOPParam.RefreshExpires = now.addSecs(param.ReExpiresIn);
  shop.SessionState = ShopSessionValid;
}

bool AuthorizeCurrentShopWith(const TShopAuthSteps& steps, TMyTaobaoShopList& shops,
                              const QString& currentNick) {
  TMyTaobaoShop* shop = currentNick.isEmpty() ? nullptr : shops.FindByNick(currentNick);
  // A shop whose session is still valid needs no sign-in, so the function ends at once.
  if (shop && shop->EffectiveSessionState() == ShopSessionValid) return true;

  // The sign-in is offered the current shop's nick as its only candidate, or none when no current
  // nick is set or it names no shop in the list.
  const TLoginSessionPtr session = steps.SignIn(shop ? QStringList{shop->Nick} : QStringList{});
  if (!session) return false;
  TTaobaoAPIParam param;
  QString sellerNick;
  if (!steps.Authorize(session, param, sellerNick)) return false;
  const QString nick = AuthorisedNick(session, sellerNick);
  // The comparison comes before anything is stored, so a session of another account never lands in
  // the current shop.
  if (shop && !SameShopNick(nick, shop->Nick)) {
    steps.Warning(OtherShopText(nick, shop->Nick));
    return false;
  }
  // Without a current shop the session goes to the shop of that nick. A shop that is not bound
  // yet enters the list only when the platform accepts it (the upload's result step adds it).
  if (!shop) shop = shops.FindByNick(nick);
  if (!shop) {
    TMyTaobaoShop fresh;
    fresh.Nick = nick;
    StoreAuthorisation(fresh, param, steps.Now());
    const auto error = steps.Error;
    // Only a failed add is reported, through the error box. The true returned below comes as soon
    // as the upload is handed over, before the platform has answered.
    steps.Upload(true, true, nick, fresh.TOPParam, session->Password,
                 [error](bool success, const QString& message) {
                   if (!success) error(message);
                 });
    return true;
  }
  StoreAuthorisation(*shop, param, steps.Now());
  steps.Notify(false);
  try {
    steps.Upload(false, true, shop->Nick, shop->TOPParam, session->Password, {});
  } catch (const std::exception&) {
    // The shop keeps its new session; the next upload or renewal brings the platform's copy up to date.
  }
  return true;
}

}  // namespace lumora
