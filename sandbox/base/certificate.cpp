/*
 * Loads or creates the sandbox's CA key and self-signed certificate as PEM files.
 * EnsureCertificateAuthority first tries the existing pair through ReadCertificate and ReadKey.
 * Otherwise it builds a P-256 key and a CA certificate with OpenSSL, renders both to memory BIOs
 * and writes them with QSaveFile through WriteFile. Errors come back as OpenSslError text or as a
 * "cannot write" message.
 */
#include "sandbox/base/certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QFile>
#include <QSaveFile>
#include <memory>

#include "sandbox/base/openssl.h"

namespace lumora::sandbox {

namespace {

TOwned<X509> ReadCertificate(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray pem = file.readAll();
  TOwned<BIO> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
  // The BIO reads pem in place, so pem stays alive until the parse is done. An unreadable file, or
  // text without a PEM certificate, gives null.
  return TOwned<X509>(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

TOwned<EVP_PKEY> ReadKey(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray pem = file.readAll();
  TOwned<BIO> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
  return TOwned<EVP_PKEY>(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate is both issuer and subject in the context, so the "hash" subject key
  // identifier is computed from its own public key, which must already be set.
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  TOwned<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

QByteArray BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // size counts the BIO's bytes with no terminator, and QByteArray copies them, so the result
  // outlives the BIO.
  return QByteArray(data, static_cast<qsizetype>(size));
}

bool WriteFile(const std::string& path, const QByteArray& content, bool ownerOnly, std::string* error) {
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  // Set before any byte is written, so the key is never readable by others.
  if (ownerOnly) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(content);
  // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
  // leaves any earlier file whole.
  if (!file.commit()) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

std::string CaCertificatePath(const std::string& dataDir) { return dataDir + "/ca.pem"; }

std::string CaKeyPath(const std::string& dataDir) { return dataDir + "/ca.key"; }

bool EnsureCertificateAuthority(const std::string& dataDir, std::string* error) {
  const std::string certPath = CaCertificatePath(dataDir);
  const std::string keyPath = CaKeyPath(dataDir);
  {
    const auto cert = ReadCertificate(certPath);
    const auto key = ReadKey(keyPath);
    if (cert && key && X509_check_private_key(cert.get(), key.get()) == 1) return true;
    // Failed reads queue OpenSSL errors, and without clearing them OpenSslError would report those
    // stale reasons instead of the real failure below.
    ERR_clear_error();
  }

  auto fail = [error](const char* what) {
    if (error) *error = OpenSslError(what);
    return false;
  };

  TOwned<EVP_PKEY> key(EVP_EC_gen("P-256"));
  if (!key) return fail("cannot make the CA key");
  TOwned<X509> cert(X509_new());
  // Version value 2 is X.509 v3, which the extensions added below need.
  if (!cert || X509_set_version(cert.get(), 2) != 1) return fail("cannot make the CA certificate");

  unsigned char serialBytes[16];
  if (RAND_bytes(serialBytes, sizeof serialBytes) != 1) return fail("no random serial number");
  serialBytes[0] &= 0x7f;  // a positive number
  TOwned<BIGNUM> serial(BN_bin2bn(serialBytes, sizeof serialBytes, nullptr));
  if (!serial || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
    return fail("cannot set the serial number");

  constexpr long kDay = 24L * 60 * 60;
  // notBefore is set one day back, so a machine whose clock runs up to a day behind already
  // accepts the certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kDay);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650 * kDay);
  if (X509_set_pubkey(cert.get(), key.get()) != 1) return fail("cannot set the public key");

  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Lumora Sandbox"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Lumora Sandbox Local CA"), -1, -1, 0);
  // Issuer equals subject, which makes the certificate self-signed.
  if (X509_set_issuer_name(cert.get(), name) != 1) return fail("cannot set the issuer");

  if (!AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !AddExtension(cert.get(), NID_subject_key_identifier, "hash"))
    return fail("cannot add the CA extensions");
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return fail("cannot sign the CA certificate");

  TOwned<BIO> keyPem(BIO_new(BIO_s_mem()));
  TOwned<BIO> certPem(BIO_new(BIO_s_mem()));
  if (!keyPem || !certPem ||
      PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_X509(certPem.get(), cert.get()) != 1)
    return fail("cannot write the CA as PEM");

  // The key is written before the certificate. If the second write fails, the files no longer
  // match, and the check at the top remakes both at the next call.
  return WriteFile(keyPath, BioText(keyPem.get()), true, error) &&
         WriteFile(certPath, BioText(certPem.get()), false, error);
}

}  // namespace lumora::sandbox
