/*
 * Checks a server's DER certificate chain against a PEM file of certificate authorities with
 * OpenSSL. The file's certificates are read, and each chain certificate is parsed and checked for
 * its dates. Each link is then checked by issuer name and signature. The last certificate must
 * equal one of the file's certificates or be signed by one that is in its period. X509_free inside
 * the unique_ptrs frees every certificate on each early return.
 */
#include "forms/taobao/certtrust.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QFile>
#include <memory>
#include <vector>

namespace lumora {

namespace {

struct TX509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
using TX509Ptr = std::unique_ptr<X509, TX509Free>;

TX509Ptr FromDer(const QByteArray& der) {
  const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
  return TX509Ptr(d2i_X509(nullptr, &data, der.size()));
}

std::vector<TX509Ptr> ReadPemFile(const QString& path) {
  std::vector<TX509Ptr> certs;
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return certs;
  const QByteArray pem = file.readAll();
  BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
  if (!bio) return certs;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) certs.emplace_back(cert);
  BIO_free(bio);
  return certs;
}

// Both bounds are strict: X509_cmp_current_time is negative for a time before now, so notBefore
// must be past and notAfter still ahead.
bool InPeriod(X509* cert) {
  return X509_cmp_current_time(X509_get0_notBefore(cert)) < 0 &&
         X509_cmp_current_time(X509_get0_notAfter(cert)) > 0;
}

// cert names issuer as its issuer and carries issuer's signature.
bool SignedBy(X509* cert, X509* issuer) {
  if (X509_NAME_cmp(X509_get_issuer_name(cert), X509_get_subject_name(issuer)) != 0) return false;
  EVP_PKEY* key = X509_get0_pubkey(issuer);
  return key && X509_verify(cert, key) == 1;
}

}  // namespace

bool ChainEndsInCaFile(const QByteArrayList& chain, const QString& caFile) {
  if (chain.isEmpty()) return false;
  const std::vector<TX509Ptr> authorities = ReadPemFile(caFile);
  if (authorities.empty()) return false;
  std::vector<TX509Ptr> certs;
  for (const QByteArray& der : chain) {
    certs.push_back(FromDer(der));
    if (!certs.back() || !InPeriod(certs.back().get())) return false;
  }
  for (size_t i = 0; i + 1 < certs.size(); ++i) {
    if (!SignedBy(certs[i].get(), certs[i + 1].get())) return false;
  }
  X509* last = certs.back().get();
  for (const TX509Ptr& authority : authorities) {
    if (X509_cmp(last, authority.get()) == 0 ||
        (InPeriod(authority.get()) && SignedBy(last, authority.get())))
      return true;
  }
  return false;
}

}  // namespace lumora
