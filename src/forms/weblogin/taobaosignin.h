#pragma once

// The web sign-in of a seller account: the dialogs "淘宝登录" and "拍拍登录" shown modally.

#include <QString>
#include <QStringList>

#include "common/web/loginsession.h"

namespace lumora {

// Shows the sign-in dialog with the candidate nicks (may be empty); the signed-in session, or
// null when the user closed the dialog. With keep, the session replaces any session of the same
// nick in the program's list. Main thread.
TLoginSessionPtr TaobaoSignIn(const QStringList& nicks, bool keep = true);
TLoginSessionPtr PaipaiSignIn(const QStringList& nicks, bool keep = true);

}  // namespace lumora
