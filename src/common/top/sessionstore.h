#pragma once

// Where a TOP session refreshed in the middle of a call goes. The TOP calls run on worker
// threads and must not touch the shop list; they hand the new values to the program-wide
// sink, which the application sets to a task that stores them into the shop record and
// uploads them to the platform on the main thread.

#include <QString>
#include <functional>

#include "common/top/topcall.h"

namespace lumora {

using TRefreshedSessionSink = std::function<void(const QString& nick, const TTOPSessionParam& param)>;

// Returns the previous sink; an empty one drops refreshed sessions (a program without a
// shop list, such as a test of the calls alone).
TRefreshedSessionSink SetRefreshedSessionSink(TRefreshedSessionSink sink);

// Hands the values to the sink when param.Session is not empty; any thread.
void StoreRefreshedSession(const QString& nick, const TTOPSessionParam& param);

}  // namespace lumora
