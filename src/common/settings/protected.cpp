/*
 * Turns secrets into stored hexadecimal texts and back, and keeps them in the settings files or
 * the registry. Protect appends a digest of check text and value and DES-enciphers the whole with
 * the machine key; Unprotect deciphers, splits off the last 32 characters and accepts the rest
 * only when the digest matches. The kind-based overloads take the check text from the settings and
 * recompute MachineKey on each call. The certificate goes through DES with the certificate key
 * alone, with no digest.
 */
#include "common/settings/protected.h"

#include "common/base/exception.h"
#include "common/crypto/des.h"
#include "common/crypto/md5.h"
#include "common/settings/settings.h"
#include "common/text/codepage.h"
#include "system/registry.h"

namespace lumora {

namespace {

constexpr qsizetype kDigestLength = 32;
constexpr qsizetype kMachineKeyStart = 19;  // characters 20 to 25
constexpr qsizetype kMachineKeyLength = 6;

const QString kRecentLoginsSection = QStringLiteral("RecentLogins");
const QString kPayPasswordSection = QStringLiteral("main");
const QString kWebLoginSection = QStringLiteral("TaobaoLogins");
const QString kCertificateKey = QStringLiteral("Software\\corvex");

QByteArray SettingBytes(TSetting setting) { return WideToSys(ProgramSettings().ReadString(setting)); }

QByteArray CheckText(TProtectedKind kind) {
  switch (kind) {
    case TProtectedKind::LoginPassword:
      return SettingBytes(TSetting::LoginPasswordCheckText);
    case TProtectedKind::PayPassword:
      return SettingBytes(TSetting::PayPasswordCheckText);
    case TProtectedKind::WebLoginPassword:
      return SettingBytes(TSetting::WebLoginPasswordCheckText);
  }
  // Reached only for a value outside the enum; an empty check text then goes into the digest.
  return {};
}

// Eight uppercase hexadecimal digits, zero-padded on the left: 0x306A9 gives "000306A9".
QByteArray Hex8(quint32 word) { return QByteArray::number(word, 16).toUpper().rightJustified(8, '0'); }

void Wipe(QByteArray& secret) {
  if (!secret.isEmpty()) secret.fill('\0');
}

QByteArray ReadProtected(const TSettings& settings, const QString& section, const QString& key,
                         TProtectedKind kind) {
  return Unprotect(WideToSys(settings.ReadString(section, key)), kind);
}

void WriteProtected(TSettings settings, const QString& section, const QString& key, const QByteArray& value,
                    TProtectedKind kind) {
  // The protected text is hexadecimal, so Latin-1 maps it to the same characters.
  settings.WriteString(section, key, QString::fromLatin1(Protect(value, kind)));
}

}  // namespace

QByteArray MachineKey(const sys::TProcessorId& processor, const QByteArray& suffix) {
  // The three processor words give 24 digits before the suffix; the digest is taken twice, the
  // second time over the first digest's 32-character text, and characters 20 to 25 of that form
  // the key.
  const QByteArray id = Hex8(processor.eax) + Hex8(processor.edx) + Hex8(processor.ecx) + suffix;
  return Md5Hex(Md5Hex(id, true), true).mid(kMachineKeyStart, kMachineKeyLength);
}

QByteArray MachineKey() { return MachineKey(sys::ProcessorId(), SettingBytes(TSetting::MachineKeySuffix)); }

QByteArray Protect(const QByteArray& value, const QByteArray& checkText, const QByteArray& machineKey) {
  if (value.isEmpty()) return {};
  // For an 8-character value the plain text is 40 characters: the value, then 32 lowercase
  // hexadecimal digits.
  QByteArray plain = value + Md5Hex(checkText + value);
  QByteArray result;
  try {
    result = DesEncryptHex(plain, machineKey);
  } catch (const Exception&) {
    // Cannot happen (the text ends in a hexadecimal digit); an empty value is the safe answer.
  }
  // Overwrites the plain text holding the secret before it goes out of scope; only the enciphered
  // text leaves this function.
  Wipe(plain);
  return result;
}

QByteArray Unprotect(const QByteArray& stored, const QByteArray& checkText, const QByteArray& machineKey) {
  if (stored.isEmpty()) return {};
  QByteArray plain;
  try {
    plain = DesDecryptHex(stored, machineKey);
  } catch (const Exception&) {
    // A text that is not hexadecimal or cannot be deciphered reads as empty rather than raising.
    return {};
  }
  QByteArray value;
  // The deciphered text must hold the 32-digit digest plus at least 6 more characters, so only
  // values of 6 characters or more read back; shorter ones, and any digest mismatch from another
  // machine key or check text, give empty.
  if (plain.size() >= kDigestLength + 6) {
    const QByteArray candidate = plain.left(plain.size() - kDigestLength);
    if (Md5Hex(checkText + candidate) == plain.right(kDigestLength)) value = candidate;
  }
  Wipe(plain);
  return value;
}

QByteArray Protect(const QByteArray& value, TProtectedKind kind) {
  // Returning early keeps an empty value from reading the settings and the processor id at all.
  if (value.isEmpty()) return {};
  return Protect(value, CheckText(kind), MachineKey());
}

QByteArray Unprotect(const QByteArray& stored, TProtectedKind kind) {
  if (stored.isEmpty()) return {};
  return Unprotect(stored, CheckText(kind), MachineKey());
}

QString LoginPasswordKeyName(const QString& account) {
  // The account as typed: names differing in letter case get keys of their own.
  return QString::fromLatin1(Md5Hex("connection refused!" + WideToSys(account), true));
}

// One fixed key name for every account; the accounts stay apart because the value lives in each
// account's own file.
QString PayPasswordKeyName() { return QString::fromLatin1(Md5Hex("internal server error", true)); }

QString WebLoginPasswordKeyName(const QString& webAccount) {
  // Unlike the login key, the web account is digested in its wide form through Md5HexWide, without
  // first converting it to the system code page.
  return QString::fromLatin1(Md5HexWide(QStringLiteral("302 Found") + webAccount, true));
}

QByteArray SavedLoginPassword(const QString& account) {
  return ReadProtected(ProgramSettings(), kRecentLoginsSection, LoginPasswordKeyName(account),
                       TProtectedKind::LoginPassword);
}

void SaveLoginPassword(const QString& account, const QByteArray& password) {
  WriteProtected(ProgramSettings(), kRecentLoginsSection, LoginPasswordKeyName(account), password,
                 TProtectedKind::LoginPassword);
}

QByteArray SavedPayPassword() {
  return ReadProtected(UserSettings(), kPayPasswordSection, PayPasswordKeyName(),
                       TProtectedKind::PayPassword);
}

void SavePayPassword(const QByteArray& password) {
  WriteProtected(UserSettings(), kPayPasswordSection, PayPasswordKeyName(), password,
                 TProtectedKind::PayPassword);
}

QByteArray SavedWebLoginPassword(const QString& webAccount) {
  return ReadProtected(UserSettings(), kWebLoginSection, WebLoginPasswordKeyName(webAccount),
                       TProtectedKind::WebLoginPassword);
}

void SaveWebLoginPassword(const QString& webAccount, const QByteArray& password) {
  WriteProtected(UserSettings(), kWebLoginSection, WebLoginPasswordKeyName(webAccount), password,
                 TProtectedKind::WebLoginPassword);
}

void WriteCertKey(const QString& account, const QByteArray& certificate) {
  QByteArray data;
  try {
    data = DesEncryptHex(certificate, SettingBytes(TSetting::CertKey));
  } catch (const Exception&) {
    return;  // a certificate ending in a zero byte cannot be stored
  }
  sys::TRegistry registry;
  // When the key cannot be opened nothing is written, and the failure is not reported.
  if (registry.OpenKey(kCertificateKey, true)) {
    registry.WriteString(account + QStringLiteral("_CertKey"), QString::fromLatin1(data));
  }
}

QByteArray ReadCertKey(const QString& account) {
  sys::TRegistry registry;
  if (!registry.OpenKey(kCertificateKey, true)) return {};
  // The stored text is hexadecimal, so UTF-8 gives back the same bytes.
  const QByteArray stored = registry.ReadString(account + QStringLiteral("_CertKey")).toUtf8();
  if (stored.isEmpty()) return {};
  try {
    // No digest guards the certificate, so whatever deciphers without an exception is returned as
    // it comes out.
    return DesDecryptHex(stored, SettingBytes(TSetting::CertKey));
  } catch (const Exception&) {
    return {};
  }
}

}  // namespace lumora
