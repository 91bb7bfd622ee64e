#pragma once

#include <QtGlobal>

namespace lumora::sys {

// The processor identification of this machine: EAX, EDX and ECX of the identification
// instruction's function 1 (version and feature flags; EBX is left out because it names the
// core the call happened to run on).
struct TProcessorId {
  quint32 eax = 0;
  quint32 edx = 0;
  quint32 ecx = 0;
};

// On processors without that instruction the three words are derived from the machine's
// unique id instead, so they still stay the same from run to run.
TProcessorId ProcessorId();

}  // namespace lumora::sys
