#include "app/checktopsessionthread.h"

#include "common/platform/platformclient.h"
#include "common/settings/settings.h"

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
  if (completion_ && (!hasOwner_ || owner_)) completion_(*this);
}

}  // namespace lumora
