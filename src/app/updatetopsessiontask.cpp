/*
 * Delivers a TOP session refreshed inside a call to the shop list on the main thread. The sink
 * queues a task for each refresh. Run keeps the values in the local pending record, writes them
 * into the shop's record and uploads them.
 */
#include "app/updatetopsessiontask.h"

#include "app/application.h"
#include "app/shopthreads.h"
#include "common/base/files.h"
#include "common/platform/platformclient.h"
#include "common/settings/settings.h"
#include "common/shops/pendingsession.h"
#include "common/shops/shopsession.h"
#include "common/shops/shopstate.h"
#include "common/text/codepage.h"
#include "common/top/sessionstore.h"

namespace lumora {

namespace {

// Expiries count from the platform's clock rather than the local one.
QDateTime PlatformNowPlus(qint64 seconds) { return Platform().Clock().Now().addSecs(seconds); }

}  // namespace

TUpdateTopSessionTask::TUpdateTopSessionTask(QString nick, const TTOPSessionParam& param)
    : Nick(std::move(nick)),
      Session(param.Session),
      RefreshToken(param.RefreshToken),
      SessionExpires(PlatformNowPlus(param.ExpiresIn)),
      RefreshExpires(PlatformNowPlus(param.ReExpiresIn)) {}

void TUpdateTopSessionTask::KeepLocally() const {
  QByteArray text = EncodeShopSession(WideToSys(ProgramSettings().ReadString(TSetting::TOPAppKey)), Session,
                                      RefreshToken, SessionExpires, RefreshExpires);
  // The session this renewal replaced tells a later load whether the platform's copy is older.
  const TMyTaobaoShop* shop = ProgramShops().FindByNick(Nick);
  // With no shop of that nick, the replaced session is passed as empty.
  KeepPendingShopSession(Nick, text, shop ? shop->TOPParam.Session : QByteArray());
  WipeText(text);
}

void TUpdateTopSessionTask::Run(TMyApplication&) {
  TMyTaobaoShop* shop = ProgramShops().FindByNick(Nick);
  // A nick no longer in the shop list drops the refresh without keeping it locally.
  if (!shop) return;
  // This must come before TOPParam is overwritten, because KeepLocally reads the old session from
  // it.
  KeepLocally();
  shop->TOPParam.Session = Session;
  shop->TOPParam.RefreshToken = RefreshToken;
  shop->TOPParam.SessionExpires = SessionExpires;
  shop->TOPParam.RefreshExpires = RefreshExpires;
  UploadCurrentShopSession(shop->Nick, shop->TOPParam);
}

void InstallRefreshedSessionSink() {
  SetRefreshedSessionSink([](const QString& nick, const TTOPSessionParam& param) {
    // When no application instance exists, the refresh is dropped.
    if (TMyApplication* app = TMyApplication::Instance())
      app->RunOnMainThread(new TUpdateTopSessionTask(nick, param));
  });
}

// An empty sink stops refreshes from being handed on.
void RemoveRefreshedSessionSink() { SetRefreshedSessionSink({}); }

}  // namespace lumora
