#include "forms/publish/openpublishing.h"

namespace lumora {

// Placeholder until the publishing window is built.
void OpenPublishing(const QByteArray& codes) { (void)codes; }

}  // namespace lumora
