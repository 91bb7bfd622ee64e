// lumora-cli publish: placeholder until the command is built.
#include "cli/clicommon.h"

namespace lumora::cli {

int RunPublish(const QStringList&) { throw TUsageError{QStringLiteral("publish is not available yet")}; }

}  // namespace lumora::cli
