/*
 * Keeps the account state in one function-local static created on first use; the accessors return
 * references to it, so callers change it in place.
 */
#include "common/platform/accountstate.h"

namespace lumora {

namespace {

struct TAccountState {
  TUserInfo user;
  TESConfig config;
  TNoticeList notices;
  int cartCount = 0;
};

TAccountState& State() {
  static TAccountState state;
  return state;
}

}  // namespace

TUserInfo& ProgramUser() { return State().user; }
TESConfig& ProgramConfig() { return State().config; }
TNoticeList& ProgramNotices() { return State().notices; }

int CartCount() { return State().cartCount; }
void SetCartCount(int count) { State().cartCount = count; }

}  // namespace lumora
