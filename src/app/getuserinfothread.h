#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "app/threads.h"
#include "common/platform/userinfo.h"

namespace lumora {

// Refreshes the signed-in user's profile. The work step loads it into a copy of the program's
// user record taken at creation; the result step, on the main thread, stores the cart count,
// announces mmtCartChanged, makes the copy the program's user record, announces
// mmtUserInfoChanged, and then runs the completion.
class TGetUserInfoThread : public TAsyncWorkSyncResultThread {
 public:
  using TCompletion = std::function<void(TGetUserInfoThread& thread)>;

  // Call on the main thread, then Start(). The completion runs only while owner exists (a
  // completion without owner always runs); the shared state is updated either way.
  explicit TGetUserInfoThread(QObject* owner = nullptr, TCompletion completion = {});
  // Creates and starts a worker; the application object frees it after its result step.
  static TGetUserInfoThread* Run(QObject* owner = nullptr, TCompletion completion = {});

  TCompletion Completion;
  TUserInfo UserCopy;
  int CartCount = 0;

 protected:
  void DoWork() override;
  void DoResult() override;

 private:
  bool hasOwner_;
  QPointer<QObject> owner_;
};

}  // namespace lumora
