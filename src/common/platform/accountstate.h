#pragma once

// The account state of this run that every window reads: the signed-in user, the client
// configuration, the platform's notices and the number of products in the purchase cart.
// They belong to the main thread: workers copy what they need when they are created and
// hand their results back to the main thread, which assigns them here and then announces
// the change (mmtUserInfoChanged, mmtSoftConfigChanged, mmtCartChanged).

#include "common/platform/userinfo.h"

namespace lumora {

TUserInfo& ProgramUser();
TESConfig& ProgramConfig();
TNoticeList& ProgramNotices();

int CartCount();
void SetCartCount(int count);

}  // namespace lumora
