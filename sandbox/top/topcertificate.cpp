#include "sandbox/top/topcertificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <QFile>
#include <QString>

#include "sandbox/base/certificate.h"

namespace lumora::sandbox {

namespace {

// BIO_new_mem_buf reads straight from the given buffer without copying it, so holder keeps the
// file's bytes and must outlive the returned BIO. A file that cannot be opened gives null.
TOwned<BIO> ReadPem(const std::string& path, QByteArray& holder) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  holder = file.readAll();
  return TOwned<BIO>(BIO_new_mem_buf(holder.constData(), static_cast<int>(holder.size())));
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The CA certificate is passed as issuer so that extensions such as the authority key identifier
  // can be taken from it.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  TOwned<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

}  // namespace

bool IssueServerCertificate(const std::string& dataDir, TServerCertificate& out, std::string* error) {
  auto fail = [error](const char* what) {
    const std::string text = OpenSslError(what);
    if (error) *error = text;
    return false;
  };

  QByteArray certPem, keyPem;
  auto certBio = ReadPem(CaCertificatePath(dataDir), certPem);
  auto keyBio = ReadPem(CaKeyPath(dataDir), keyPem);
  if (!certBio || !keyBio) return fail("cannot read the sandbox CA");
  TOwned<X509> caCert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
  TOwned<EVP_PKEY> caKey(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  if (!caCert || !caKey) return fail("cannot read the sandbox CA");

  TOwned<EVP_PKEY> key(EVP_EC_gen("P-256"));
  TOwned<X509> cert(X509_new());
  if (!key || !cert || X509_set_version(cert.get(), 2) != 1)
    return fail("cannot make the TOP server certificate");

  unsigned char serialBytes[16];
  if (RAND_bytes(serialBytes, sizeof serialBytes) != 1) return fail("no random serial number");
  // Clearing the top bit keeps the 128-bit serial positive when it is read as an ASN.1 INTEGER.
  serialBytes[0] &= 0x7f;
  TOwned<BIGNUM> serial(BN_bin2bn(serialBytes, sizeof serialBytes, nullptr));
  if (!serial || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
    return fail("cannot set the serial number");

  constexpr long kDay = 24L * 60 * 60;
  // With kDay seconds a day, notBefore is one day before now and notAfter 365 days after now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kDay);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365 * kDay);
  if (X509_set_pubkey(cert.get(), key.get()) != 1) return fail("cannot set the public key");
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Lumora Sandbox"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  if (X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get())) != 1)
    return fail("cannot set the issuer");
  if (!AddExtension(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(cert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature") ||
      !AddExtension(cert.get(), caCert.get(), NID_ext_key_usage, "serverAuth") ||
      !AddExtension(cert.get(), caCert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
      !AddExtension(cert.get(), caCert.get(), NID_authority_key_identifier, "keyid:always"))
    return fail("cannot add the server certificate's extensions");
  if (X509_sign(cert.get(), caKey.get(), EVP_sha256()) == 0)
    return fail("cannot sign the server certificate");

  out.cert = std::move(cert);
  out.key = std::move(key);
  return true;
}

}  // namespace lumora::sandbox
