#pragma once

// The entry into publishing: the catalogue's page bridge hands over the product codes.

#include <QByteArray>

namespace lumora {

// Makes sure the current shop has a usable TOP session, then opens a new publishing window
// ("淘宝铺货 - nick") for it with the codes (one, or several joined by ","). Every call opens
// another window.
void OpenPublishing(const QByteArray& codes);

}  // namespace lumora
