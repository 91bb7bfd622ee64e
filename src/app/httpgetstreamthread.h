#pragma once

// Downloads one address into memory on a worker thread and hands the bytes, or the error's
// message, to a completion on the main thread. TGetTaobaoHeadImgThread fetches a shop's
// WangWang head picture with it.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "app/threads.h"
#include "common/http/winhttpsession.h"

namespace lumora {

class THttpGetStreamThread : public TAsyncWorkSyncResultThread {
 public:
  using TCompletion = std::function<void(THttpGetStreamThread& thread)>;

  // Call on the main thread, then Start(). The completion runs only while owner exists (a
  // completion without owner always runs). session is the HTTP session of the download
  // (the program's download session when null).
  THttpGetStreamThread(const QString& url, QObject* owner, TCompletion completion,
                       std::shared_ptr<TWinHttpSession> session = nullptr);

  QString Url;
  TCompletion Completion;
  // The reply body (inflated) after a success: a reply with status 200. Another status fails
  // with the message "HTTP <status>".
  QByteArray Stream;

 protected:
  void DoWork() override;
  void DoResult() override;

 private:
  std::shared_ptr<TWinHttpSession> session_;
  bool hasOwner_;
  QPointer<QObject> owner_;
};

// The head picture of a shop's WangWang account: WangWangHeadHost +
// "/wangwang/headshow.htm?longId=cntaobao" + the nick (UTF-8, URL-encoded keeping "*._-") +
// "&d=" + the Unix time in milliseconds.
class TGetTaobaoHeadImgThread : public THttpGetStreamThread {
 public:
  TGetTaobaoHeadImgThread(const QString& nick, QObject* owner, TCompletion completion,
                          std::shared_ptr<TWinHttpSession> session = nullptr);
  // Creates and starts a worker; the application object frees it after its result step.
  static TGetTaobaoHeadImgThread* Run(const QString& nick, QObject* owner, TCompletion completion,
                                      std::shared_ptr<TWinHttpSession> session = nullptr);

  QString Nick;
};

// The head picture's address of a nick at host (no trailing slash) and time utcMs.
QString TaobaoHeadImageUrl(const QString& host, const QString& nick, qint64 utcMs);

// The program's session for general downloads (pictures), with the program's options.
std::shared_ptr<TWinHttpSession> DownloadHttpSession();

}  // namespace lumora
