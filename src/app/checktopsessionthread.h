#pragma once

// The session check of one shop, started by the main window for the current shop whose
// session state is not yet known. The work step probes TOP (and refreshes at the container
// when it must); the completion, on the main thread, applies the result to the shop list.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "app/threads.h"
#include "common/shops/shop.h"
#include "common/top/sessioncheck.h"

namespace lumora {

class TCheckTOPSessionThread : public TAsyncWorkSyncResultThread {
 public:
  using TCompletion = std::function<void(TCheckTOPSessionThread& thread)>;

  // Call on the main thread, then Start(). The completion runs only while owner exists (a
  // completion without owner always runs); without it, a renewed session still goes to
  // StoreRefreshedSession.
  TCheckTOPSessionThread(QObject* owner, QString nick, const TTOPParam& top, TCompletion completion);
  static TCheckTOPSessionThread* Run(QObject* owner, QString nick, const TTOPParam& top,
                                     TCompletion completion);

  const QString Nick;
  const QByteArray Session;
  const QByteArray RefreshToken;
  const QDateTime SessionExpires;  // local time
  const QDateTime RefreshExpires;

  // The outcome: a TTOPSessionCheckCode, and the new values when it is tscRefreshed.
  int Result = tscFailed;
  QByteArray NewSession;
  QByteArray NewRefreshToken;
  QDateTime NewSessionExpires;
  QDateTime NewRefreshExpires;

 protected:
  void DoWork() override;
  void DoResult() override;

 private:
  QByteArray appKey_;
  QByteArray secret_;
  TCompletion completion_;
  bool hasOwner_;
  QPointer<QObject> owner_;
};

}  // namespace lumora
