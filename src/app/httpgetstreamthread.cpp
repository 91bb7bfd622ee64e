/*
 * Fetches one address into memory through a given or shared HTTP session. DoWork fills Stream,
 * Success and Message off the main thread. DoResult calls the completion only when no owner was
 * given or the owner still exists. The head-picture subclass builds its address from a nick and
 * the current time.
 */
#include "app/httpgetstreamthread.h"

#include <QDateTime>
#include <mutex>

#include "common/base/report.h"
#include "common/platform/platformclient.h"
#include "common/settings/settings.h"
#include "common/text/url.h"
#include "common/web/webget.h"

namespace lumora {

THttpGetStreamThread::THttpGetStreamThread(const QString& url, QObject* owner, TCompletion completion,
                                           std::shared_ptr<TWinHttpSession> session)
    : Url(url),
      Completion(std::move(completion)),
      session_(session ? std::move(session) : DownloadHttpSession()),
      hasOwner_(owner != nullptr),
      owner_(owner) {}

void THttpGetStreamThread::DoWork() {
  try {
    THttpResponseInfo response;
    Stream = WebGet(*session_, Url, {}, true, response);  // gzip and deflate replies are inflated
    // An error page is no download.
    Success = response.StatusCode == 200;
    if (!Success) {
      // A non-200 body is dropped, so Stream holds bytes only after a success; for example, status
      // 404 leaves it empty with Message "HTTP 404".
      Stream.clear();
      Message = QStringLiteral("HTTP %1").arg(response.StatusCode);
    }
  } catch (const std::exception& e) {
    Stream.clear();
    Success = false;
    Message = ExceptionMessage(e);
  }
}

void THttpGetStreamThread::DoResult() {
  if (Completion && (!hasOwner_ || owner_)) Completion(*this);
}

QString TaobaoHeadImageUrl(const QString& host, const QString& nick, qint64 utcMs) {
  QString base = host;
  while (base.endsWith(u'/')) base.chop(1);
  return base + QStringLiteral("/wangwang/headshow.htm?longId=cntaobao") +
         QString::fromLatin1(UrlEncode(nick.toUtf8(), "*._-")) + QStringLiteral("&d=") +
         QString::number(utcMs);
}

TGetTaobaoHeadImgThread::TGetTaobaoHeadImgThread(const QString& nick, QObject* owner, TCompletion completion,
                                                 std::shared_ptr<TWinHttpSession> session)
    : THttpGetStreamThread(TaobaoHeadImageUrl(ProgramSettings().ReadString(TSetting::WangWangHeadHost), nick,
                                              QDateTime::currentMSecsSinceEpoch()),
                           owner, std::move(completion), std::move(session)),
      Nick(nick) {}

TGetTaobaoHeadImgThread* TGetTaobaoHeadImgThread::Run(const QString& nick, QObject* owner,
                                                      TCompletion completion,
                                                      std::shared_ptr<TWinHttpSession> session) {
  auto* thread = new TGetTaobaoHeadImgThread(nick, owner, std::move(completion), std::move(session));
  thread->Start();
  return thread;
}

std::shared_ptr<TWinHttpSession> DownloadHttpSession() {
  static std::once_flag once;
  static std::shared_ptr<TWinHttpSession> session;
  // call_once makes the first caller build the session from the program settings even when threads
  // race; later callers get the same object.
  std::call_once(
      once, [] { session = std::make_shared<TWinHttpSession>(PlatformSessionOptions(ProgramSettings())); });
  return session;
}

}  // namespace lumora
