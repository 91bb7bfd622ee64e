#pragma once

// Whether a server's certificate chain ends in a certificate authority of the program's CA
// file ([network] CAFile), the only authority beside the system's own that the embedded
// browser may trust.

#include <QByteArrayList>
#include <QString>

namespace lumora {

// chain: the certificates as the server sent them (DER), the server's own first. True when
// each one is signed by the next, the last one is a certificate of the PEM file at caFile or
// is signed by one, every certificate on the way is within its validity period, and none is
// unreadable. An empty chain, a missing or unreadable file: false.
bool ChainEndsInCaFile(const QByteArrayList& chain, const QString& caFile);

}  // namespace lumora
