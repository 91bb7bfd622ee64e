/*
 * The worker fills a copy of the user record, so it never touches the shared one. The main-thread
 * result step is the only place that writes back, and only after a success.
 */
#include "app/getuserinfothread.h"

#include "app/application.h"
#include "common/base/report.h"
#include "common/platform/accountcalls.h"
#include "common/platform/accountstate.h"

namespace lumora {

TGetUserInfoThread::TGetUserInfoThread(QObject* owner, TCompletion completion)
    : Completion(std::move(completion)),
      UserCopy(ProgramUser()),
      hasOwner_(owner != nullptr),
      owner_(owner) {}

TGetUserInfoThread* TGetUserInfoThread::Run(QObject* owner, TCompletion completion) {
  auto* thread = new TGetUserInfoThread(owner, std::move(completion));
  thread->Start();
  return thread;
}

void TGetUserInfoThread::DoWork() {
  try {
    Success = LoadUserInfo(UserCopy.UserName, UserCopy.PassDigest, Message, CartCount, UserCopy);
  } catch (const std::exception& e) {
    Success = false;
    // A throw counts as a failure, so the result step leaves the cart count and user record alone
    // and only runs the completion.
    Message = QStringLiteral("获取用户信息失败：") + ExceptionMessage(e);
  }
}

void TGetUserInfoThread::DoResult() {
  if (Success) {
    TMyApplication* app = TMyApplication::Instance();
    SetCartCount(CartCount);
    if (app) app->Notify(mmtCartChanged);
    ProgramUser().Assign(UserCopy);
    if (app) app->Notify(mmtUserInfoChanged);
  }
  if (Completion && (!hasOwner_ || owner_)) Completion(*this);
}

}  // namespace lumora
