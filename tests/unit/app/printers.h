#pragma once

#include <ostream>

#include "common/platform/hostlist.h"

namespace lumora {

// Readable host lists in failure messages.
inline void PrintTo(const TPlatformHost& host, std::ostream* os) {
  *os << host.Host.toStdString() << ':' << host.Port;
}

}  // namespace lumora
