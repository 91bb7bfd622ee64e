#pragma once

// Protected values: secrets the user asked the program to remember. The saved passwords are
// enciphered with a key derived from this machine's processor and carry a digest checked on
// reading, so a value copied to another machine or edited by hand reads back as empty. The
// digital certificate is enciphered with the certificate key and kept in the registry.
//
// Names (accounts) are UTF-16; the secrets themselves are byte texts in the system code page,
// so that callers can wipe them after use.

#include <QByteArray>
#include <QString>

#include "system/cpuid.h"

namespace lumora {

enum class TProtectedKind { LoginPassword, PayPassword, WebLoginPassword };

// 6 characters derived from the processor id and the machine-key suffix; recomputed on every
// use, never stored.
QByteArray MachineKey(const sys::TProcessorId& processor, const QByteArray& suffix);
QByteArray MachineKey();  // this machine, the suffix from the program-wide settings

// Enciphering with explicit keys: the value followed by the lowercase MD5 of checkText +
// value, DES-enciphered with machineKey, as lowercase hexadecimal. Empty stays empty.
QByteArray Protect(const QByteArray& value, const QByteArray& checkText, const QByteArray& machineKey);
// Empty when the text is empty, not hexadecimal, too short or fails the digest check.
QByteArray Unprotect(const QByteArray& stored, const QByteArray& checkText, const QByteArray& machineKey);

// The same with this machine's key and the kind's check text from the program-wide settings.
QByteArray Protect(const QByteArray& value, TProtectedKind kind);
QByteArray Unprotect(const QByteArray& stored, TProtectedKind kind);

// Key names of the saved passwords (uppercase MD5 hexadecimal).
QString LoginPasswordKeyName(const QString& account);
QString PayPasswordKeyName();
QString WebLoginPasswordKeyName(const QString& webAccount);

// Saved login passwords: program-wide file, section RecentLogins. Saving an empty password
// writes an empty value, which is how remembering is switched off.
QByteArray SavedLoginPassword(const QString& account);
void SaveLoginPassword(const QString& account, const QByteArray& password);

// Saved payment password: the account file, section main.
QByteArray SavedPayPassword();
void SavePayPassword(const QByteArray& password);

// Saved Taobao and Paipai web-login passwords: the account file, section TaobaoLogins.
QByteArray SavedWebLoginPassword(const QString& webAccount);
void SaveWebLoginPassword(const QString& webAccount, const QByteArray& password);

// The account's digital certificate in the registry ("Software\corvex", value account +
// "_CertKey"), enciphered with the certificate key. A stored text that cannot be deciphered
// reads as empty; registry errors are swallowed.
void WriteCertKey(const QString& account, const QByteArray& certificate);
QByteArray ReadCertKey(const QString& account);

}  // namespace lumora
