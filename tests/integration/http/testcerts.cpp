#include "testcerts.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QDir>
#include <memory>
#include <stdexcept>

namespace lumora::test {

namespace {

// Deleters that let std::unique_ptr release OpenSSL objects with the matching free call.
struct TKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TCertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct TBioFree {
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TCert = std::unique_ptr<X509, TCertFree>;
using TBio = std::unique_ptr<BIO, TBioFree>;

// Turns any failed OpenSSL step into std::runtime_error carrying the step's name; the unique_ptr
// owners clean up during unwinding.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

TKey NewKey() {
  // EVP_EC_gen creates a fresh EC key on the named curve; it returns null on failure.
  TKey key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "EVP_EC_gen");
  return key;
}

// Builds one extension from its text form, such as "critical,CA:TRUE", and appends it to cert.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Passing the issuer lets "keyid:always" find the issuer's subject key identifier when the
  // authority key identifier is built.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr, "X509V3_EXT_conf_nid");
  // X509_add_ext stores its own copy, so the extension is freed here whether or not the add
  // succeeded.
  const int added = X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
  Check(added == 1, "X509_add_ext");
}

// issuer == nullptr makes a self-signed certificate.
TCert NewCert(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey, bool ca,
              const char* altNames = "IP:127.0.0.1,DNS:localhost") {
  TCert cert(X509_new());
  Check(cert != nullptr, "X509_new");
  // Version numbers are zero-based, so 2 marks an X.509 v3 certificate, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from one hour ago to seven days (604800 s) ahead, so a verifier whose clock runs
  // slightly behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Lumora tests"),
                             -1, -1, 0);
  // A self-signed certificate names itself as issuer.
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(cert.get(), key);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  // The subject key identifier goes first: for a self-signed certificate the signer is cert
  // itself, and the authority key identifier on the next line reads it.
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  // CAs get certificate-signing usage and no alternative names; only leaf certificates get
  // serverAuth and the altNames list.
  if (ca) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), signer, NID_subject_alt_name, altNames);
  }
  // Signed with the issuer's key when one is given, otherwise with the certificate's own key.
  Check(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
  return cert;
}

void WriteCert(const QString& path, X509* cert) {
  // BIO_free_all in the deleter flushes and closes the file when bio leaves scope.
  TBio bio(BIO_new_file(path.toLocal8Bit().constData(), "w"));
  Check(bio != nullptr && PEM_write_bio_X509(bio.get(), cert) == 1, "PEM_write_bio_X509");
}

void WriteKey(const QString& path, EVP_PKEY* key) {
  TBio bio(BIO_new_file(path.toLocal8Bit().constData(), "w"));
  // No cipher and no password, so the key is written unencrypted for the server to load directly.
  Check(
      bio != nullptr && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
      "PEM_write_bio_PrivateKey");
}

}  // namespace

// Throws std::runtime_error on any OpenSSL failure; files already written by then remain in the
// folder.
TTestCertificates MakeTestCertificates(const QString& folder) {
  const QDir dir(folder);
  TTestCertificates files{
      dir.filePath(QStringLiteral("ca.pem")),     dir.filePath(QStringLiteral("server.pem")),
      dir.filePath(QStringLiteral("server.key")), dir.filePath(QStringLiteral("other-ca.pem")),
      dir.filePath(QStringLiteral("wrong.pem")),  dir.filePath(QStringLiteral("wrong.key"))};
  const TKey caKey = NewKey();
  const TCert ca = NewCert(caKey.get(), "Lumora Test CA", 1, nullptr, nullptr, true);
  const TKey serverKey = NewKey();
  const TCert server = NewCert(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get(), false);
  const TKey otherKey = NewKey();
  // otherKey only self-signs this CA; its key is never written, so nothing can chain to it.
  const TCert other = NewCert(otherKey.get(), "Unrelated Test CA", 3, nullptr, nullptr, true);
  const TKey wrongKey = NewKey();
  const TCert wrong =
      NewCert(wrongKey.get(), "wrong.example", 4, ca.get(), caKey.get(), false, "DNS:wrong.example");
  WriteCert(files.CaFile, ca.get());
  WriteCert(files.WrongNameCertFile, wrong.get());
  WriteKey(files.WrongNameKeyFile, wrongKey.get());
  WriteCert(files.CertFile, server.get());
  WriteKey(files.KeyFile, serverKey.get());
  WriteCert(files.OtherCaFile, other.get());
  return files;
}

}  // namespace lumora::test
