/*
 * Checks a detached update signature with OpenSSL. ReadKey turns the key setting, either PEM text
 * or bare Base64 of the DER form, into an Ed25519 or RSA public key. Both public functions go
 * through ReadKey, so an unusable setting fails the same way in each. VerifyUpdateSignature then
 * runs a one-shot verification over the whole data, hashing with SHA-256 only for RSA. Every
 * failure leaves a reason, and OpenSSL's queued error text is appended wherever OpenSSL took part.
 */
#include "forms/update/updatesignature.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <QRegularExpression>
#include <memory>

#include "common/crypto/base64.h"

namespace lumora {

namespace {

// Lets std::unique_ptr free OpenSSL objects with their own free functions, so every early return
// releases the key and the context.
struct TOpenSslFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
template <class T>
using TOwned = std::unique_ptr<T, TOpenSslFree>;

// Appends only the oldest queued OpenSSL error, then empties the queue so stale errors cannot show
// up in a later, unrelated reason.
QString OpenSslReason(const QString& what) {
  QString text = what;
  if (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += QStringLiteral(": ") + QString::fromLatin1(buffer);
  }
  ERR_clear_error();
  return text;
}

// Removing the armour lines and all whitespace makes a multi-line PEM block and a one-line Base64
// string end up as the same text. That also holds when BEGIN, the Base64 and END share one line.
TOwned<EVP_PKEY> ReadKey(const QString& keySetting, QString& reason) {
  QString text = keySetting;
  static const QRegularExpression armour(QStringLiteral("-----(BEGIN|END) PUBLIC KEY-----"));
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  text.remove(armour).remove(blanks);
  if (text.isEmpty()) {
    reason = QStringLiteral("no update key is configured ([update] UpdatePublicKey)");
    return nullptr;
  }
  static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));
  // Only Base64 characters are allowed, with at most two '=' at the very end, and the length must
  // be a multiple of 4. For example, a 45-character string is refused even when each character is
  // valid.
  if (!base64.match(text).hasMatch() || text.size() % 4 != 0) {
    reason = QStringLiteral("the update key is not Base64");
    return nullptr;
  }
  const QByteArray der = Base64Decode(text.toLatin1());
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
  TOwned<EVP_PKEY> key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size())));
  if (!key) {
    reason = OpenSslReason(QStringLiteral("the update key cannot be read"));
    return nullptr;
  }
  // Any other key kind is refused here, even when it is well-formed, so a key of another kind
  // never reaches verification.
  const int type = EVP_PKEY_get_base_id(key.get());
  if (type != EVP_PKEY_ED25519 && type != EVP_PKEY_RSA) {
    reason = QStringLiteral("the update key is neither Ed25519 nor RSA");
    return nullptr;
  }
  return key;
}

}  // namespace

bool IsUsableUpdateKey(const QString& keySetting, QString& reason) {
  return ReadKey(keySetting, reason) != nullptr;
}

bool VerifyUpdateSignature(const QString& keySetting, QByteArrayView data, const QByteArray& signature,
                           QString& reason) {
  // The key is read again from the setting on every call, so a changed setting applies to the next
  // check.
  const TOwned<EVP_PKEY> key = ReadKey(keySetting, reason);
  if (!key) return false;
  TOwned<EVP_MD_CTX> context(EVP_MD_CTX_new());
  // Ed25519 signs the message itself; RSA signs its SHA-256 digest.
  const EVP_MD* digest = EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA ? EVP_sha256() : nullptr;
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key.get()) != 1) {
    reason = OpenSslReason(QStringLiteral("the signature check cannot start"));
    return false;
  }
  // EVP_DigestVerify gives 1 only for a match; a mismatch (0) and an error (negative) both end up
  // as the same failure.
  const int verdict =
      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                       static_cast<size_t>(signature.size()),
                       reinterpret_cast<const unsigned char*>(data.data()), static_cast<size_t>(data.size()));
  if (verdict != 1) {
    reason = OpenSslReason(QStringLiteral("the signature does not match the download"));
    return false;
  }
  return true;
}

}  // namespace lumora
