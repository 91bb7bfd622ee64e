/*
 * Keeps the signed-in seller sessions. Each TLoginSession owns a shared HTTP session and wipes its
 * password bytes when destroyed. TLoginSessionList holds shared pointers in a vector and finds
 * them by nick through SameShopNick; Replace keeps one session per nick as long as sessions are
 * put in through it. The two program lists are function-local statics, created on their first
 * call.
 */
#include "common/web/loginsession.h"

#include "common/platform/platformclient.h"
#include "common/settings/settings.h"
#include "common/shops/shop.h"

namespace lumora {

// Delegates with options built from the program settings.
TLoginSession::TLoginSession() : TLoginSession(PlatformSessionOptions(ProgramSettings())) {}

TLoginSession::TLoginSession(THttpSessionOptions options)
    : http_(std::make_shared<TWinHttpSession>(std::move(options))) {}

// Zeroes the password bytes before the member itself is destroyed.
TLoginSession::~TLoginSession() { Password.fill('\0'); }

void TLoginSessionList::Add(TLoginSessionPtr session) {
  // A null pointer is dropped without a trace.
  if (session) sessions_.push_back(std::move(session));
}

// The index must lie in 0 .. Count() - 1.
void TLoginSessionList::Delete(int index) {
  sessions_.erase(sessions_.begin() + static_cast<std::ptrdiff_t>(index));
}

int TLoginSessionList::IndexOfNick(const QString& nick) const {
  for (int i = 0; i < Count(); ++i) {
    // A linear search: with duplicate nicks, the earliest-added session is the one found.
    if (SameShopNick(sessions_[static_cast<std::size_t>(i)]->Nick, nick)) return i;
  }
  return -1;
}

TLoginSessionPtr TLoginSessionList::FindByNick(const QString& nick) const {
  const int index = IndexOfNick(nick);
  return index < 0 ? nullptr : Items(index);
}

QByteArray TLoginSessionList::PasswordOf(const QString& nick) const {
  const TLoginSessionPtr session = FindByNick(nick);
  return session ? session->Password : QByteArray();
}

void TLoginSessionList::Replace(TLoginSessionPtr session) {
  if (!session) return;
  // Walking backwards keeps the indices not yet visited valid while Delete shifts the later
  // entries down.
  for (int i = Count() - 1; i >= 0; --i) {
    if (SameShopNick(sessions_[static_cast<std::size_t>(i)]->Nick, session->Nick)) Delete(i);
  }
  Add(std::move(session));
}

void TLoginSessionList::Clear() { sessions_.clear(); }

TLoginSessionList& TaobaoLoginSessions() {
  // A function-local static is initialised once, even when several threads call at the same time,
  // and lives until the program ends.
  static TLoginSessionList list;
  return list;
}

TLoginSessionList& PaipaiLoginSessions() {
  static TLoginSessionList list;
  return list;
}

}  // namespace lumora
