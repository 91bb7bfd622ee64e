#pragma once

// How a publishing run answers a TOP error: one table classes every error reply, and the run
// acts on the class (repeat, wait out a short ban, stop for re-authorisation or a long ban,
// show the row's sub-message, give up).

#include <QString>

#include "common/top/topcall.h"

namespace lumora {

enum class TTOPErrorClass {
  None,          // no error
  Retry,         // a transient fault of TOP (isp.*): the same call again, a few times
  Wait,          // the call frequency (code 7) with a ban TOP states of at most TOPMaxBanWaitSeconds
  StopRun,       // the call frequency with a longer ban, or none stated: the run stops
  Reauthorise,   // the session is no longer authorised (27, 53, 12): the run stops
  NeedsEditing,  // the item itself is refused (isv.*): the row shows TOP's sub-message
  Permanent,     // anything else
};

// The longest ban the run waits out.
inline constexpr int TOPMaxBanWaitSeconds = 60;
// How often the run repeats a call after Retry.
inline constexpr int TOPTransientRetries = 2;

struct TTOPErrorAction {
  TTOPErrorClass Class = TTOPErrorClass::None;
  int WaitSeconds = 0;  // with Wait
};

// The ban length TOP states in a call-frequency sub-message ("This ban will last for 12 more
// seconds"), -1 when it states none.
int TOPBanSeconds(const QString& subMsg);

TTOPErrorAction ClassifyTOPError(const TTOPError& error);

}  // namespace lumora
