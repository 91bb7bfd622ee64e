#pragma once

// The certificate the TOP listener presents: a fresh key and a certificate for 127.0.0.1 and
// localhost issued at every start by the sandbox's CA, held in memory only.

#include <string>

#include "sandbox/base/openssl.h"

namespace lumora::sandbox {

struct TServerCertificate {
  TOwned<X509> cert;
  TOwned<EVP_PKEY> key;
};

// Reads the CA from dataDir (see certificate.h) and issues the certificate. False with *error
// when the CA cannot be read or signing fails.
bool IssueServerCertificate(const std::string& dataDir, TServerCertificate& out, std::string* error);

}  // namespace lumora::sandbox
