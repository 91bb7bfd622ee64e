#pragma once

// The signed-in web sessions of seller accounts: a nick, its sign-in password and an HTTP
// session of its own whose cookies carry the sign-in. The program keeps two lists, Taobao and
// Paipai, alive until it ends; TOP authorisation, hosting and the top-up work with them.
//
// A session is shared (std::shared_ptr): a dialog or worker that holds one keeps it alive
// while the list may drop it. The lists belong to the main thread; a worker uses the
// TWinHttpSession of a session it holds, which is safe from any thread.

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "common/http/winhttpsession.h"

namespace lumora {

class TLoginSession {
 public:
  // The HTTP session gets the program's options (the CA file and the reply limit).
  TLoginSession();
  explicit TLoginSession(THttpSessionOptions options);
  ~TLoginSession();
  TLoginSession(const TLoginSession&) = delete;
  TLoginSession& operator=(const TLoginSession&) = delete;

  QString Nick;
  // The sign-in password in the system code page; empty after a quick sign-in. A secret: never
  // logged or shown.
  QByteArray Password;

  TWinHttpSession& Http() { return *http_; }
  std::shared_ptr<TWinHttpSession> SharedHttp() const { return http_; }

 private:
  std::shared_ptr<TWinHttpSession> http_;
};

using TLoginSessionPtr = std::shared_ptr<TLoginSession>;

class TLoginSessionList {
 public:
  void Add(TLoginSessionPtr session);
  void Delete(int index);
  int Count() const { return static_cast<int>(sessions_.size()); }
  const TLoginSessionPtr& Items(int index) const { return sessions_.at(static_cast<std::size_t>(index)); }
  // Nicks compared as shop nicks are (SameShopNick): system code page, ASCII case ignored.
  int IndexOfNick(const QString& nick) const;
  TLoginSessionPtr FindByNick(const QString& nick) const;
  // The password kept for the nick; empty when there is no session of it.
  QByteArray PasswordOf(const QString& nick) const;
  // Drops every session of session->Nick, then adds session (what a kept sign-in does).
  void Replace(TLoginSessionPtr session);
  void Clear();

 private:
  std::vector<TLoginSessionPtr> sessions_;
};

// The program's two lists (main thread).
TLoginSessionList& TaobaoLoginSessions();
TLoginSessionList& PaipaiLoginSessions();

}  // namespace lumora
