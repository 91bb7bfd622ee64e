// lumora-cli products: placeholder until the command is built.
#include "cli/clicommon.h"

namespace lumora::cli {

int RunProducts(const QStringList&) { throw TUsageError{QStringLiteral("products is not available yet")}; }

}  // namespace lumora::cli
