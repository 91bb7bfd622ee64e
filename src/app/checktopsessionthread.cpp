#include "app/checktopsessionthread.h"

#include "common/base/files.h"
#include "common/platform/platformclient.h"
#include "common/settings/settings.h"
#include "common/shops/pendingsession.h"
#include "common/shops/shopsession.h"
#include "common/top/sessionstore.h"

namespace lumora {

TCheckTOPSessionThread::TCheckTOPSessionThread(QObject* owner, QString nick, const TTOPParam& top,
                                               TCompletion completion)
    : Nick(std::move(nick)),
      Session(top.Session),
      RefreshToken(top.RefreshToken),
      SessionExpires(top.SessionExpires),
      RefreshExpires(top.RefreshExpires),
      completion_(std::move(completion)),
      hasOwner_(owner != nullptr),
      owner_(owner) {
  // The settings are read here, on the main thread; the work step uses the copies.
  const TSettings settings = ProgramSettings();
  appKey_ = settings.ReadString(TSetting::TOPAppKey).toUtf8();
  secret_ = settings.ReadString(TSetting::TOPAppSecret).toUtf8();
}

TCheckTOPSessionThread* TCheckTOPSessionThread::Run(QObject* owner, QString nick, const TTOPParam& top,
                                                    TCompletion completion) {
  auto* thread = new TCheckTOPSessionThread(owner, std::move(nick), top, std::move(completion));
  thread->Start();
  return thread;
}

void TCheckTOPSessionThread::DoWork() {
  const TTOPSessionCheckResult result = CheckTOPSession(
      appKey_, secret_, Session, RefreshToken, RefreshExpires, [] { return Platform().Clock().Now(); });
  Result = result.Code;
  Message = result.Message;
  Success = result.Code != tscFailed;
  NewSession = result.NewSession;
  NewRefreshToken = result.NewRefreshToken;
  NewSessionExpires = result.NewSessionExpires;
  NewRefreshExpires = result.NewRefreshExpires;
}

void TCheckTOPSessionThread::DoResult() {
  if (Result == tscRefreshed) {
    // The old session is spent: until the platform has the new one, the local record keeps it.
    QByteArray text =
        EncodeShopSession(appKey_, NewSession, NewRefreshToken, NewSessionExpires, NewRefreshExpires);
    KeepPendingShopSession(Nick, text, Session);
    WipeText(text);
  }
  if (completion_ && (!hasOwner_ || owner_)) {
    completion_(*this);
    return;
  }
  // Nobody applies the result (the window closed meanwhile), but a renewal has spent the old
  // session: it goes to the shop list and the platform like any renewal made during a call.
  if (Result == tscRefreshed) {
    const QDateTime now = Platform().Clock().Now();
    TTOPSessionParam param;
    param.Session = NewSession;
    param.RefreshToken = NewRefreshToken;
    param.ExpiresIn = now.secsTo(NewSessionExpires);
    param.ReExpiresIn = now.secsTo(NewRefreshExpires);
    StoreRefreshedSession(Nick, param);
  }
}

}  // namespace lumora
