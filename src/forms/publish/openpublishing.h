#pragma once

// The entry into publishing: the catalogue's page bridge hands over the product codes.

#include <QByteArray>

#include "common/distribution/publishrun.h"

namespace lumora {

class TFrmTaobaoAddItem;

// Makes sure the current shop has a usable TOP session, then opens a new publishing window
// ("淘宝铺货 - nick") for it with the codes (one, or several joined by ","). Every call opens
// another window.
void OpenPublishing(const QByteArray& codes);

// The same, returning the window (null when the authorisation failed or there is no current
// shop). Main thread.
TFrmTaobaoAddItem* OpenPublishingWindow(const QByteArray& codes);

// The signed-in account as a run needs it: name, password digest and the account's folder.
TPublishAccount PublishingAccount();

}  // namespace lumora
