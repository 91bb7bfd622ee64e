#pragma once

// A TOP session refreshed in the middle of a call, on its way from the worker that made the
// call to the shop list: the expiries are fixed when the task is made (the lifetimes count
// from then); Run, on the main thread, stores the values into the shop's record and uploads
// them to the platform. Until the platform has them they are kept in the local record too.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "app/refcounted.h"
#include "common/top/topcall.h"

namespace lumora {

class TUpdateTopSessionTask : public TRunnable {
 public:
  TUpdateTopSessionTask(QString nick, const TTOPSessionParam& param);

  void Run(TMyApplication& app) override;
  // Keeps the values in the account's local record of renewals the platform has not stored
  // (common/shops/pendingsession.h): Run does it before the upload, and the application does
  // it for a task that the program's end leaves undelivered, so that the next run uploads it.
  void KeepLocally() const;

  const QString Nick;
  const QByteArray Session;
  const QByteArray RefreshToken;
  const QDateTime SessionExpires;
  const QDateTime RefreshExpires;
};

// The program's sink for refreshed sessions (see common/top/sessionstore.h): hands each one
// to the main thread as a TUpdateTopSessionTask.
void InstallRefreshedSessionSink();
void RemoveRefreshedSessionSink();

}  // namespace lumora
