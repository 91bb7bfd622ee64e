/*
 * Carries out the rules behind the window "我的店铺": which panel shows, how each shop's panel looks,
 * and the start and stop of hosting. A start signs in to Taobao for the shop, checks the signed-in
 * nick, renews and authorises a TOP session, stores it on the shop record and uploads it, then
 * hands a shared THostingRequest to RunWorker. A stop goes straight to the worker. Both share
 * busy_, which drops new requests while one runs, and times_, which keeps HostingWaitSeconds
 * between requests per shop. The result steps run on the main thread, update the record found by
 * nick and emit ShopChanged.
 */
#include "forms/shops/myshopslogic.h"

#include <exception>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "app/shopthreads.h"
#include "common/base/exception.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/accountstate.h"
#include "common/platform/platformclient.h"
#include "common/settings/settings.h"
#include "common/shops/shopcalls.h"
#include "common/shops/shopstate.h"
#include "forms/taobao/taobaoauth.h"
#include "forms/weblogin/taobaosignin.h"
#include "system/shell.h"

namespace lumora {

namespace {

// One start or stop request as its worker carries it. Secrets are wiped when it goes.
struct THostingRequest {
  QString nick;
  QByteArray appKey;
  QByteArray appSecret;
  QByteArray userName;
  QByteArray passDigest;
  QByteArray password;
  TTOPParam top;
  bool success = false;
  bool noAddress = false;
  QString message;

  // Runs when the last closure holding this request is destroyed.
  ~THostingRequest() {
    WipeText(passDigest);
    WipeText(password);
    WipeText(top.Session);
    WipeText(top.RefreshToken);
  }
};

// The start's work: the address check, then the platform.
void StartWork(THostingRequest& r) {
  // An exception leaves noAddress false, so the result step shows it in an error box and does not
  // open the address page.
  try {
    const THostingStart start =
        StartHostingWithSession(r.userName, r.passDigest, r.nick, r.password, r.appKey, r.appSecret, r.top);
    r.success = start.Success;
    r.noAddress = start.NoAddress;
    r.message = start.Message;
  } catch (const std::exception& e) {
    r.success = false;
    r.message = ExceptionMessage(e);
  }
}

void StopWork(THostingRequest& r) {
  try {
    r.success = StopShopHosting(r.userName, r.passDigest, r.nick, r.message);
  } catch (const std::exception& e) {
    r.success = false;
    r.message = ExceptionMessage(e);
  }
}

// The default ShowBox: each box kind goes to the program's matching message box.
void DefaultBox(TBoxKind kind, const QString& text) {
  switch (kind) {
    case TBoxKind::Info:
      return InfoBox(text);
    case TBoxKind::Warning:
      return WarningBox(text);
    case TBoxKind::Error:
      return ErrorBox(text);
  }
}

// Copies the program user's name and password digest on the main thread. The worker writes to this
// one shared object and the result step reads from it.
std::shared_ptr<THostingRequest> NewRequest(const QString& nick) {
  auto r = std::make_shared<THostingRequest>();
  r->nick = nick;
  r->userName = ProgramUser().UserName;
  r->passDigest = ProgramUser().PassDigest;
  return r;
}

}  // namespace

TMyShopsView MyShopsView(bool loading, bool loaded) {
  // Loading takes precedence over the loaded flag, so a reload of an already loaded list shows the
  // loading panel and not the old shops.
  if (loading) return TMyShopsView::Loading;
  return loaded ? TMyShopsView::Shops : TMyShopsView::LoadError;
}

TShopPanelLook ShopPanelLook(qint32 state, const QDateTime& expires, const QDateTime& now) {
  TShopPanelLook look;
  // Only states 10 and -10 count as hosted. Any other value shows the offline picture and the
  // start button, including the -9 that a stop sets.
  if (state != -10 && state != 10) {
    look.Picture = QStringLiteral("WWOFFLINE");
    look.Status = QStringLiteral("未启动托管");
    look.Hint = QStringLiteral("未启动离线托管");
    return look;
  }
  look.Hosted = true;
  look.Picture = QStringLiteral("WWONLINE");
  // An expiry at or before the Unix epoch is treated like an invalid one.
  if (!expires.isValid() || expires.toSecsSinceEpoch() <= 0) {
    look.Status = QStringLiteral("正在离线托管");
    look.Hint = QStringLiteral("到期时间未知，请重新启动托管！");
    return look;
  }
  look.Hint =
      QStringLiteral("离线托管到期时间\r\n") + expires.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  // Example: an expiry 3 days 5 hours after now gives 277200 seconds, and 277200 / 86400 = 3, so
  // the status is "3天后需重启". With 23 hours left it reads "0天后需重启".
  const qint64 seconds = now.secsTo(expires);
  if (seconds <= 0)
    look.Status = QStringLiteral("托管已到期，需重启");
  else
    look.Status = QString::number(seconds / 86400) + QStringLiteral("天后需重启");
  return look;
}

bool THostingRequestTimes::Allowed(const QString& nick, const QDateTime& now) const {
  const auto it = times_.constFind(HostingNick(nick));
  // Example: after a request marked at 10:00:00, a new one is refused at 10:00:19 and allowed from
  // 10:00:20 on, because the test is >=.
  return it == times_.cend() || now >= it->addSecs(HostingWaitSeconds);
}

void THostingRequestTimes::Mark(const QString& nick, const QDateTime& now) {
  times_[HostingNick(nick)] = now;
}

// Installs the production steps. Tests overwrite these public members after construction.
TMyShopsLogic::TMyShopsLogic(QObject* parent) : QObject(parent) {
  SignIn = [](const QString& nick) { return TaobaoSignIn(QStringList{nick}, true); };
  RenewAuthorization = [](TLoginSession& session) { return RenewHostingAuthorization(session.Http()); };
  Authorize = [](const TLoginSessionPtr& session, const QByteArray& key, const QByteArray& secret,
                 TTaobaoAPIParam& result) { return AuthorizeTOP(session, key, secret, result); };
  UploadSession = [](const QString& nick, bool isDefault, const TTOPParam& top, const QByteArray& password) {
    TBindOrModifyShopThread::Run(false, nullptr, {}, isDefault, top, password, nick);
  };
  // Passes this as the context, so the result step is skipped once this object has gone. With no
  // application object it throws, and RunRequest catches that.
  RunWorker = [this](std::function<void()> work, std::function<void()> result) {
    TMyApplication* app = TMyApplication::Instance();
    if (!app) throw Exception(QStringLiteral("no application object"));
    app->RunAsync(
        this, [work = std::move(work)](TMyAnonymousThread&) { work(); },
        [result = std::move(result)](TMyAnonymousThread&) { result(); });
  };
  Clock = [] { return QDateTime::currentDateTime(); };
  ServerClock = [] { return ServerNow(); };
  ShowBox = DefaultBox;
  OpenUrl = [](const QString& url) { return sys::OpenWebAddress(url); };
}

TMyShopsView TMyShopsLogic::View() const { return MyShopsView(ShopsLoading(), ShopsLoaded()); }

void TMyShopsLogic::Reload() { LoadMyShops(); }

void TMyShopsLogic::BindShopClick() {
  if (BindShop)
    BindShop();
  else
    DebugOutput(QStringLiteral("myshops: the binding of a shop is not wired"));
}

void TMyShopsLogic::SetBusy(bool busy) {
  busy_ = busy;
  emit BusyChanged(busy);
}

// busy_ is set before the worker starts and is cleared before result runs, so Busy() is already
// false inside result.
void TMyShopsLogic::RunRequest(std::function<void()> work, std::function<void()> result) {
  SetBusy(true);
  try {
    RunWorker(std::move(work), [this, result = std::move(result)] {
      SetBusy(false);
      result();
    });
  } catch (const std::exception& e) {
    // No worker could be made: the page control comes back at once.
    SetBusy(false);
    Box(TBoxKind::Error, ExceptionMessage(e));
  }
}

void TMyShopsLogic::Box(TBoxKind kind, const QString& text) const {
  if (ShowBox) ShowBox(kind, text);
}

// Returns false without a box when the sign-in is cancelled. The caller then stops without
// touching the shop record.
bool TMyShopsLogic::FreshSession(const QString& nick, TLoginSessionPtr& session, TTaobaoAPIParam& param) {
  session = SignIn(nick);
  if (!session) return false;
  // The sign-in dialog lets the user change the nick: another account's session would be
  // stored and hosted as this shop's.
  if (!SameShopNick(session->Nick, nick)) {
    Box(TBoxKind::Error,
        QStringLiteral("登录的淘宝账号“%1”不是店铺“%2”，请用该店铺的账号登录！").arg(session->Nick, nick));
    return false;
  }
  // An authorisation close to its end is cancelled first, so that the new one runs a full
  // term; until the new session is stored the shop's old one is of no use any more.
  if (RenewAuthorization(*session) == TAuthRenewal::Cancelled)
    SetShopSessionState(nick, ShopSessionNeedsAuthorisation);
  // The secret is read into a local copy so that it can be wiped right after Authorize returns.
  const TSettings settings = ProgramSettings();
  QByteArray secret = settings.ReadString(TSetting::TOPAppSecret).toUtf8();
  const bool authorised =
      Authorize(session, settings.ReadString(TSetting::TOPAppKey).toUtf8(), secret, param);
  WipeText(secret);
  return authorised;
}

// now is the platform's time, so an ExpiresIn of 86400 gives an expiry one day after the
// platform's now. A nick with no record is ignored, and then nothing is uploaded.
void TMyShopsLogic::StoreFreshSession(const QString& nick, const TTaobaoAPIParam& param, const QDateTime& now,
                                      const QByteArray& password) {
  TMyTaobaoShop* shop = ProgramShops().FindByNick(nick);
  if (!shop) return;
  shop->TOPParam.Session = param.Session;
  shop->TOPParam.RefreshToken = param.RefreshToken;
  shop->TOPParam.SessionExpires = now.addSecs(param.ExpiresIn);
  shop->TOPParam.RefreshExpires = now.addSecs(param.ReExpiresIn);
  shop->SessionState = ShopSessionValid;
  // mmtCurrentShopChanged is broadcast only when the updated shop is the current one.
  if (SameShopNick(shop->Nick, CurrentShopNick()))
    if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtCurrentShopChanged);
  if (UploadSession) UploadSession(shop->Nick, shop->IsDefault, shop->TOPParam, password);
}

void TMyShopsLogic::StartHosting(const QString& panelNick) {
  // The panel's nick is normalised once, so the wait check, the sign-in, the record lookup and the
  // later Mark all use the same key.
  const QString nick = HostingNick(panelNick);
  // A click while another request runs is dropped without a box.
  if (busy_) return;
  if (!times_.Allowed(nick, Clock())) {
    Box(TBoxKind::Warning, QStringLiteral("申请停止托管后%1秒才能启动！").arg(HostingWaitSeconds));
    return;
  }
  TLoginSessionPtr session;
  TTaobaoAPIParam param;
  if (!FreshSession(nick, session, param)) return;

  auto r = NewRequest(nick);
  // The password kept by the program's login sessions is preferred. The one from this sign-in is
  // used only when none is kept.
  r->password = TaobaoLoginSessions().PasswordOf(nick);
  if (r->password.isEmpty()) r->password = session->Password;
  const TSettings settings = ProgramSettings();
  r->appKey = settings.ReadString(TSetting::TOPAppKey).toUtf8();
  r->appSecret = settings.ReadString(TSetting::TOPAppSecret).toUtf8();
  const QDateTime now = ServerClock();
  r->top.Session = param.Session;
  r->top.RefreshToken = param.RefreshToken;
  r->top.SessionExpires = now.addSecs(param.ExpiresIn);
  r->top.RefreshExpires = now.addSecs(param.ReExpiresIn);
  // The platform gets the new session whatever becomes of the start.
  StoreFreshSession(nick, param, now, r->password);
  WipeText(param.Session);
  WipeText(param.RefreshToken);

  RunRequest([r] { StartWork(*r); },
             [this, r] {
               if (r->success) {
                 // The wait is marked only on success, so a failed start can be retried at once.
                 times_.Mark(r->nick, Clock());
                 // A rebuild may have replaced the record's panel since: both are found by nick.
                 if (TMyTaobaoShop* shop = ProgramShops().FindByNick(r->nick)) {
                   shop->State = 10;
                   // The panel's hosting expiry is set to the refresh token's expiry, not to the
                   // session's.
                   shop->HostingExpires = r->top.RefreshExpires;
                 }
                 emit ShopChanged(r->nick);
               } else if (r->noAddress) {
                 Box(TBoxKind::Warning, r->message);
                 // After the warning, the browser opens the delivery address page on the
                 // configured member host.
                 if (OpenUrl)
                   OpenUrl(DeliverAddressUrl(ProgramSettings().ReadString(TSetting::TaobaoMemberHost),
                                             QDateTime::currentMSecsSinceEpoch()));
               } else {
                 Box(TBoxKind::Error, r->message);
               }
             });
}

// A stop needs no sign-in. It goes straight to the worker with the program user's credentials.
void TMyShopsLogic::StopHosting(const QString& nick) {
  if (busy_) return;
  if (!times_.Allowed(nick, Clock())) {
    Box(TBoxKind::Warning, QStringLiteral("启动托管后%1秒才能停止！").arg(HostingWaitSeconds));
    return;
  }
  auto r = NewRequest(nick);
  RunRequest([r] { StopWork(*r); },
             [this, r] {
               if (!r->success) {
                 Box(TBoxKind::Error, r->message);
                 return;
               }
               times_.Mark(r->nick, Clock());
               // -9 makes ShopPanelLook show the shop as not hosted, with the start button.
               if (TMyTaobaoShop* shop = ProgramShops().FindByNick(r->nick)) shop->State = -9;
               emit ShopChanged(r->nick);
               // On success the platform's own message is shown in an info box.
               Box(TBoxKind::Info, r->message);
             });
}

}  // namespace lumora
