/*
 * Makes one TOP call for a page on a worker thread and hands the outcome back on the main thread.
 * The constructor copies the app key and secret from the settings. Run builds and starts the
 * worker. DoWork makes the call, announces a confirmed delete and wipes the session and refresh
 * token. DoResult either marks the shop as needing authorisation or passes the thread to the
 * completion while the page still exists.
 */
#include "app/taobaoapithread.h"

#include <exception>

#include "app/application.h"
#include "app/refcounted.h"
#include "app/shopthreads.h"
#include "common/base/files.h"
#include "common/settings/settings.h"
#include "common/shops/shop.h"

namespace lumora {

namespace {

// The TOP error code that DoResult takes as a session no refresh could save.
constexpr int kInvalidSession = 27;

}  // namespace

TTaobaoAPIThread::TTaobaoAPIThread(QObject* browser, QByteArray refreshToken, QByteArray session,
                                   QString nick, QByteArray method, QString callback, QByteArrayList names,
                                   QByteArrayList values, TCompletion completion)
    : Nick(std::move(nick)),
      Method(std::move(method)),
      Callback(std::move(callback)),
      Names(std::move(names)),
      Values(std::move(values)),
      session_(std::move(session)),
      refreshToken_(std::move(refreshToken)),
      completion_(std::move(completion)),
      browser_(browser) {
  // The settings are read here, on the main thread; the work step uses the copies.
  const TSettings settings = ProgramSettings();
  appKey_ = settings.ReadString(TSetting::TOPAppKey).toUtf8();
  secret_ = settings.ReadString(TSetting::TOPAppSecret).toUtf8();
  // TOPCall stores any refreshed session under this nick.
  SessionParam.ShopNick = Nick;
}

TTaobaoAPIThread* TTaobaoAPIThread::Run(QObject* browser, QByteArray refreshToken, QByteArray session,
                                        QString nick, QByteArray method, QString callback,
                                        QByteArrayList names, QByteArrayList values, TCompletion completion) {
  auto* thread = new TTaobaoAPIThread(browser, std::move(refreshToken), std::move(session), std::move(nick),
                                      std::move(method), std::move(callback), std::move(names),
                                      std::move(values), std::move(completion));
  thread->Start();
  return thread;
}

QByteArray TTaobaoAPIThread::DeletedItem(const QByteArray& method, const QByteArrayList& names,
                                         const QByteArrayList& values, const QString& reply) {
  // Any other method, an error reply, or a reply without the delete response gives an empty id, so
  // nothing is announced.
  if (method != "taobao.item.delete" || IsTOPErrorReply(reply) ||
      !reply.contains(QLatin1String("item_delete_response")))
    return {};
  const qsizetype at = names.indexOf("num_iid");
  // The id is the value at the same position as num_iid; a missing num_iid gives empty.
  return at < 0 ? QByteArray() : values[at];
}

void TTaobaoAPIThread::DoWork() {
  // Outcome then stays NotStarted and Success false, and DoResult still hands that to the
  // completion.
  if (Method.isEmpty() || Callback.isEmpty()) return;
  try {
    // A refresh is stored under the shop's nick by the call itself (SessionParam.ShopNick).
    Reply = TOPCall(appKey_, secret_, session_, refreshToken_, Method, "json", Names, Values, &Error,
                    &SessionParam);
    // Done only means TOPCall returned; a TOP error reply is still Done, with its code in Error.
    Outcome = TOutcome::Done;
    Success = true;
    const QByteArray deleted = DeletedItem(Method, Names, Values, Reply);
    if (!deleted.isEmpty())
      if (TMyApplication* app = TMyApplication::Instance())
        app->Notify(mmtTaobaoItemDeleted, new TUnicodeStringParam(QString::fromUtf8(deleted)));
  } catch (const std::exception& e) {
    // Success is left false here, and the exception text becomes the reply for the callback.
    Reply = QString::fromUtf8(e.what());
    Outcome = TOutcome::Failed;
  }
  // The credentials are wiped on both paths, since the main-thread step never uses them.
  WipeText(session_);
  WipeText(refreshToken_);
}

void TTaobaoAPIThread::DoResult() {
  // The code is checked only after a finished call, and the completion is skipped in that case.
  if (Outcome == TOutcome::Done && Error.Code == kInvalidSession) {
    // No refresh could save the session: the shop needs a new authorisation, and the page
    // hears nothing.
    SetShopSessionState(Nick, ShopSessionNeedsAuthorisation);
    return;
  }
  // browser_ is a QPointer, so it reads null once the page is destroyed.
  if (completion_ && browser_) completion_(*this);
}

}  // namespace lumora
