#pragma once

// The TOP call of a platform page (the bridge's "request" command): the current shop's TOP
// session calls the method the page named, in TOP's JSON format, and the reply goes back to
// the page's callback. The work step makes the call; the result step, on the main thread,
// marks a shop whose session TOP refused (code 27 after any refresh) and otherwise hands
// the outcome to the completion, which the page's window turns into the callback.

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "app/threads.h"
#include "common/top/topcall.h"

namespace lumora {

class TTaobaoAPIThread : public TAsyncWorkSyncResultThread {
 public:
  enum class TOutcome { NotStarted, Done, Failed };
  using TCompletion = std::function<void(TTaobaoAPIThread& thread)>;

  // Call on the main thread, then Start(). The completion runs only while browser (the page
  // that asked) exists; the session's state is recorded whether or not it does.
  TTaobaoAPIThread(QObject* browser, QByteArray refreshToken, QByteArray session, QString nick,
                   QByteArray method, QString callback, QByteArrayList names, QByteArrayList values,
                   TCompletion completion);
  static TTaobaoAPIThread* Run(QObject* browser, QByteArray refreshToken, QByteArray session, QString nick,
                               QByteArray method, QString callback, QByteArrayList names,
                               QByteArrayList values, TCompletion completion);

  const QString Nick;
  const QByteArray Method;
  const QString Callback;
  const QByteArrayList Names;
  const QByteArrayList Values;

  TTOPSessionParam SessionParam;  // a refresh made during the call
  TTOPError Error;
  QString Reply;  // the reply text, or the error's message when the call failed
  TOutcome Outcome = TOutcome::NotStarted;

  // A delete counts as done only with the gateway's delete reply: the item id to announce
  // with mmtTaobaoItemDeleted, else empty.
  static QByteArray DeletedItem(const QByteArray& method, const QByteArrayList& names,
                                const QByteArrayList& values, const QString& reply);

 protected:
  void DoWork() override;
  void DoResult() override;

 private:
  QByteArray appKey_;
  QByteArray secret_;
  QByteArray session_;
  QByteArray refreshToken_;
  TCompletion completion_;
  QPointer<QObject> browser_;
};

}  // namespace lumora
