#include "forms/weblogin/taobaosignin.h"

// PLACEHOLDER until the sign-in dialogs land: refuses every sign-in.

namespace lumora {

TLoginSessionPtr TaobaoSignIn(const QStringList&, bool) { return nullptr; }

}  // namespace lumora
