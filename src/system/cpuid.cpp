/*
 * Fills the processor identification on x86 from function 1 of the CPUID instruction. Elsewhere it
 * uses the first twelve bytes of a SHA-1 of the machine's unique id, read as three big-endian
 * words.
 */
#include "system/cpuid.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#else
#include <QCryptographicHash>
#include <QSysInfo>
#include <QtEndian>
#endif

namespace lumora::sys {

TProcessorId ProcessorId() {
  TProcessorId id;
#if defined(__i386__) || defined(__x86_64__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  // When function 1 is unavailable, __get_cpuid returns false and all three words stay zero.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    id.eax = eax;
    id.edx = edx;
    id.ecx = ecx;
  }
#else
  const QByteArray digest = QCryptographicHash::hash(QSysInfo::machineUniqueId(), QCryptographicHash::Sha1);
  id.eax = qFromBigEndian<quint32>(digest.constData());
  id.edx = qFromBigEndian<quint32>(digest.constData() + 4);
  id.ecx = qFromBigEndian<quint32>(digest.constData() + 8);
#endif
  return id;
}

}  // namespace lumora::sys
