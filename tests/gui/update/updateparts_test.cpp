// The pieces of the self-update that need no server: the download addresses, the version
// text, the manifest, and the signature check with both kinds of key.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QMap>
#include <QRegularExpression>
#include <memory>

#include "common/crypto/base64.h"
#include "forms/update/autoupdate.h"
#include "forms/update/updatemanifest.h"
#include "forms/update/updatesignature.h"

namespace lumora {
namespace {

// Commas split the setting into addresses, each is trimmed of blanks, and empty entries such as
// the one between ",," are dropped; an empty setting gives an empty list.
TEST(DownloadAddresses, SplitAtCommasAndTrimmed) {
  EXPECT_EQ(DownloadAddresses(QStringLiteral(" http://a/x , http://b/x,,http://c/x ")),
            (QStringList{"http://a/x", "http://b/x", "http://c/x"}));
  EXPECT_TRUE(DownloadAddresses(QString()).isEmpty());
}

// PickDownloadAddress returns one of the addresses with "?" and the given number appended as its
// query, so each of the 300 picks must match this pattern with "?4242" on the end.
TEST(DownloadAddresses, RepeatedPicksSpreadOverAllOfThem) {
  const QStringList addresses{"http://a/lumora-1.10", "http://b/lumora-1.10", "http://c/lumora-1.10"};
  QMap<QString, int> picks;
  static const QRegularExpression shape(QStringLiteral(R"(^(http://[abc]/lumora-1\.10)\?4242$)"));
  for (int i = 0; i < 300; ++i) {
    const QString address = PickDownloadAddress(addresses, 4242);
    const QRegularExpressionMatch match = shape.match(address);
    ASSERT_TRUE(match.hasMatch()) << address.toStdString();
    // Counts are keyed by the address without its query, so all three hosts should appear.
    ++picks[match.captured(1)];
  }
  // Uniform picks give each about 100; below 50 happens by chance about once in 10^10 runs.
  ASSERT_EQ(picks.size(), 3);
  for (auto it = picks.cbegin(); it != picks.cend(); ++it)
    EXPECT_GE(it.value(), 50) << it.key().toStdString();
  // An empty list gives an empty address instead of a pick.
  EXPECT_TRUE(PickDownloadAddress({}, 1).isEmpty());
}

// ".manifest" and ".manifest.sig" go onto the path, before any "?query", so "lumora-1.10?123"
// becomes "lumora-1.10.manifest?123"; without a query they are simply appended.
TEST(DownloadAddresses, ManifestAndItsSignatureSitBeforeTheQuery) {
  EXPECT_EQ(ManifestAddress(QStringLiteral("http://h/lumora-1.10?123")),
            QStringLiteral("http://h/lumora-1.10.manifest?123"));
  EXPECT_EQ(ManifestSignatureAddress(QStringLiteral("http://h/lumora-1.10?123")),
            QStringLiteral("http://h/lumora-1.10.manifest.sig?123"));
  EXPECT_EQ(ManifestSignatureAddress(QStringLiteral("http://h/lumora-1.10")),
            QStringLiteral("http://h/lumora-1.10.manifest.sig"));
}

// A valid manifest has version, file, size and sha256 lines, and LF and CRLF line ends both parse.
TEST(UpdateManifest, ReadsOnlyTheFourLinesEachOnce) {
  const QByteArray digest(64, 'a');
  const QByteArray good = "version=1.10\nfile=lumora-1.10\nsize=50000\nsha256=" + digest + "\n";
  TUpdateManifest manifest;
  QString reason;
  ASSERT_TRUE(ParseUpdateManifest(good, manifest, reason)) << reason.toStdString();
  EXPECT_EQ(manifest.Version, QStringLiteral("1.10"));
  EXPECT_EQ(manifest.File, QStringLiteral("lumora-1.10"));
  EXPECT_EQ(manifest.Size, 50000);
  // The digest is hex: 64 lowercase 'a' digits decode to 32 bytes of 0xaa.
  EXPECT_EQ(manifest.Sha256, QByteArray(32, char(0xaa)));
  EXPECT_TRUE(ParseUpdateManifest(QByteArray(good).replace("\n", "\r\n"), manifest, reason));

  // Each text is rejected: empty; sha256 missing; version given twice; an unknown key; a line
  // without '='; a negative size; 62 hex digits, which decode to 31 bytes; and uppercase hex
  // digits.
  const QByteArray bad[] = {
      "",
      "version=1.10\nfile=lumora-1.10\nsize=50000\n",
      good + "version=1.20\n",
      good + "must=2\n",
      good + "no equals sign\n",
      "version=1.10\nfile=lumora-1.10\nsize=-5\nsha256=" + digest,
      "version=1.10\nfile=lumora-1.10\nsize=50000\nsha256=" + digest.left(62),
      "version=1.10\nfile=lumora-1.10\nsize=50000\nsha256=" + QByteArray(64, 'A'),
  };
  for (const QByteArray& text : bad) {
    SCOPED_TRACE(text.toStdString());
    // A failed parse must give a reason and leave the caller's manifest as it was, so a half-read
    // manifest never reaches the caller.
    TUpdateManifest untouched;
    untouched.Version = QStringLiteral("kept");
    reason.clear();
    EXPECT_FALSE(ParseUpdateManifest(text, untouched, reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(untouched.Version, QStringLiteral("kept"));
  }
}

// CheckUpdateManifest accepts only a manifest whose version is the offered one, is newer than the
// running 1.09 and is safe as file text. Its file must match the downloaded address, here
// "lumora-1.10", and its size must lie within kMinUpdateSize..kMaxUpdateSize.
TEST(UpdateManifest, MustNameTheOfferedNewerVersionAndTheDownloadedFile) {
  struct Case {
    const char* name;
    const char* version;
    const char* file;
    qint64 size;
    const char* offered;
    bool accepted;
  };
  const Case cases[] = {
      {"the offer", "1.10", "lumora-1.10", 50000, "1.10", true},
      {"an older build", "1.05", "lumora-1.05", 50000, "1.05", false},
      {"the running build", "1.09", "lumora-1.09", 50000, "1.09", false},
      {"an older build under a newer offer", "1.05", "lumora-1.10", 50000, "1.10", false},
      {"another version than offered", "1.20", "lumora-1.10", 50000, "1.10", false},
      {"another file", "1.10", "lumora-1.11", 50000, "1.10", false},
      {"no version", "1.10/..", "lumora-1.10", 50000, "1.10/..", false},
      {"too small", "1.10", "lumora-1.10", kMinUpdateSize - 1, "1.10", false},
      {"too large", "1.10", "lumora-1.10", kMaxUpdateSize + 1, "1.10", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TUpdateManifest manifest;
    manifest.Version = QString::fromLatin1(c.version);
    manifest.File = QString::fromLatin1(c.file);
    manifest.Size = c.size;
    QString reason;
    EXPECT_EQ(CheckUpdateManifest(manifest, QStringLiteral("http://h:81/download/lumora-1.10?77"),
                                  QString::fromLatin1(c.offered), QStringLiteral("1.09"), reason),
              c.accepted)
        << reason.toStdString();
  }
}

// Safe text is one or more digit groups joined by single dots. An empty string, a trailing dot, a
// sign, an exponent, a slash, "../" and a trailing blank are all refused.
TEST(VersionText, OnlyDigitsAndDotsNameAFile) {
  struct Case {
    const char* text;
    bool safe;
  };
  const Case cases[] = {{"1.10", true}, {"2", true},      {"1.2.3", true}, {"", false},    {"1.", false},
                        {"+2", false},  {"1.1e3", false}, {"../1", false}, {"1/2", false}, {"1.1 ", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsSafeVersionText(QString::fromLatin1(c.text)), c.safe);
  }
  // The target is the directory, which already ends in '/', followed by "lumora-" and the version.
  EXPECT_EQ(UpdateTargetFile(QStringLiteral("/opt/lumora/"), QStringLiteral("1.10")),
            QStringLiteral("/opt/lumora/lumora-1.10"));
}

// Lets std::unique_ptr release generated keys with EVP_PKEY_free.
struct TKeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;

// Signs in two passes: the first EVP_DigestSign call with no output buffer reports the size the
// signature can take, and the second writes it and sets the real length. The buffer is then cut to
// that length. Returns an empty array if the set-up or the size query fails.
QByteArray Sign(EVP_PKEY* key, const QByteArray& data) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // RSA signs a SHA-256 digest; Ed25519 takes no separate digest, so a null one must be passed for
  // it.
  const EVP_MD* digest = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA ? EVP_sha256() : nullptr;
  size_t length = 0;
  QByteArray signature;
  if (EVP_DigestSignInit(context, nullptr, digest, nullptr, key) == 1 &&
      EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(data.constData()),
                     size_t(data.size())) == 1) {
    signature.resize(qsizetype(length));
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
    signature.resize(qsizetype(length));
  }
  EVP_MD_CTX_free(context);
  return signature;
}

// Encodes the public half as DER SubjectPublicKeyInfo, the body of a PEM "PUBLIC KEY", then
// Base64. This is the key text the update setting holds.
QString KeyBase64(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  // With der null, i2d_PUBKEY allocates the buffer itself, so it is freed with OPENSSL_free below.
  const int length = i2d_PUBKEY(key, &der);
  const QByteArray bytes(reinterpret_cast<const char*>(der), length);
  OPENSSL_free(der);
  return QString::fromLatin1(Base64Encode(bytes));
}

// Runs once per key kind. The untouched program must verify with the key given as bare Base64, as
// PEM, and as PEM with its newlines turned to spaces. Then one changed program byte, one flipped
// signature bit, and an empty signature must each fail.
TEST(UpdateSignature, GenuineDownloadsPassAndAnyChangeFails) {
  struct Case {
    const char* name;
    TKey key;
  };
  // The RSA variant of EVP_PKEY_Q_keygen takes the key size in bits as a size_t.
  Case cases[] = {{"Ed25519", TKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))},
                  {"RSA", TKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048)))}};
  const QByteArray program = QByteArray(60000, 'p') + "end";
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.key);
    const QString base64 = KeyBase64(c.key.get());
    const QByteArray signature = Sign(c.key.get(), program);
    ASSERT_FALSE(signature.isEmpty());
    QString reason;
    EXPECT_TRUE(VerifyUpdateSignature(base64, program, signature, reason)) << reason.toStdString();
    // The PEM text of the key, also on one line, is the same key.
    const QString pem = QStringLiteral("-----BEGIN PUBLIC KEY-----\n") + base64 +
                        QStringLiteral("\n-----END PUBLIC KEY-----\n");
    EXPECT_TRUE(VerifyUpdateSignature(pem, program, signature, reason)) << reason.toStdString();
    EXPECT_TRUE(VerifyUpdateSignature(QString(pem).replace(u'\n', u' '), program, signature, reason));

    QByteArray changed = program;
    changed[30000] = 'q';
    reason.clear();
    EXPECT_FALSE(VerifyUpdateSignature(base64, changed, signature, reason));
    EXPECT_FALSE(reason.isEmpty());
    QByteArray badSignature = signature;
    badSignature[0] = char(badSignature[0] ^ 1);
    EXPECT_FALSE(VerifyUpdateSignature(base64, program, badSignature, reason));
    EXPECT_FALSE(VerifyUpdateSignature(base64, program, QByteArray(), reason));
  }
}

// Each setting is refused both by IsUsableUpdateKey and by VerifyUpdateSignature, with a reason
// either way. The last case is a well-formed public key of a kind other than Ed25519 or RSA.
TEST(UpdateSignature, KeysThatCannotCheckAnything) {
  // The EC variant of EVP_PKEY_Q_keygen takes the curve name.
  const TKey ecKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  ASSERT_TRUE(ecKey);
  struct Case {
    const char* name;
    QString setting;
  };
  const Case cases[] = {
      {"empty", QString()},
      {"blanks", QStringLiteral("  ")},
      {"not Base64", QStringLiteral("not a key!")},
      {"Base64 of no key", QStringLiteral("aGVsbG8gd29ybGQh")},
      {"a kind updates are not signed with", KeyBase64(ecKey.get())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString reason;
    EXPECT_FALSE(IsUsableUpdateKey(c.setting, reason));
    EXPECT_FALSE(reason.isEmpty());
    reason.clear();
    EXPECT_FALSE(VerifyUpdateSignature(c.setting, "data", "sig", reason));
    EXPECT_FALSE(reason.isEmpty());
  }
}

}  // namespace
}  // namespace lumora
