#pragma once

// The certificate the TOP listener presents: a fresh key and a certificate for 127.0.0.1 and
// localhost issued at every start by the sandbox's CA, held in memory only.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace lumora::sandbox {

struct TX509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct TEvpPkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};

struct TServerCertificate {
  std::unique_ptr<X509, TX509Free> cert;
  std::unique_ptr<EVP_PKEY, TEvpPkeyFree> key;
};

// Reads the CA from dataDir (see certificate.h) and issues the certificate. False with *error
// when the CA cannot be read or signing fails.
bool IssueServerCertificate(const std::string& dataDir, TServerCertificate& out, std::string* error);

}  // namespace lumora::sandbox
