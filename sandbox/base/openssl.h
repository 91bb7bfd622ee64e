#pragma once

// Owners of the OpenSSL objects the sandbox makes (keys, certificates, buffers) and the text
// of OpenSSL's last error.

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>
#include <string_view>

namespace lumora::sandbox {

struct TOpenSslFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
};
// An OpenSSL object freed with its own free function.
template <class T>
using TOwned = std::unique_ptr<T, TOpenSslFree>;

// "what: <OpenSSL's reason>" for the oldest error of the thread (just "what" when there is
// none); the thread's error queue is cleared.
std::string OpenSslError(std::string_view what);

}  // namespace lumora::sandbox
