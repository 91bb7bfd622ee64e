/*
 * Tests the enciphered secrets. Protect turns a value, a check text and a machine key into
 * hexadecimal text, and Unprotect gives the value back only when all three match, otherwise empty.
 * The Save and Saved pairs build on them: login passwords go in program settings under a digest of
 * the account, pay and web-login passwords go in the open account file, and certificates go in the
 * registry store. MachineKey derives the key from processor words and a suffix setting, so
 * changing the suffix makes every stored value read empty.
 */
#include "common/settings/protected.h"

#include <gtest/gtest.h>

#include "common/settings/settings.h"
#include "common/text/codepage.h"
#include "homefixture.h"
#include "system/registry.h"

namespace lumora {
namespace {

// Check text passed to Protect and Unprotect for login values; a value protected with it does not
// unprotect with another check text.
const QByteArray kLoginCheck("mDlcLMNF#YEcU+*A");

class ProtectedTest : public test::HomeFixture {
 protected:
  QString StoredLoginText(const QString& account) const {
    return ProgramSettings().ReadString(QStringLiteral("RecentLogins"), LoginPasswordKeyName(account),
                                        QStringLiteral("<none>"));
  }
};

TEST(MachineKeyTest, FollowsTheProcessorIdAndTheSuffix) {
  const sys::TProcessorId id{0x000906EA, 0xBFEBFBFF, 0x7FFAFBFF};
  EXPECT_EQ(MachineKey(id, "y1I!"), "911A83");
  EXPECT_NE(MachineKey(id, "y1I?"), "911A83");
  EXPECT_NE(MachineKey({0x000906EB, 0xBFEBFBFF, 0x7FFAFBFF}, "y1I!"), "911A83");
  // Swapping the first two words gives a different key, so the words are not combined in a way
  // that ignores their order.
  EXPECT_NE(MachineKey({0xBFEBFBFF, 0x000906EA, 0x7FFAFBFF}, "y1I!"), "911A83") << "word order matters";
}

TEST(KeyNameTest, DigestTheNamesAsTheStoredFilesExpect) {
  EXPECT_EQ(LoginPasswordKeyName(QStringLiteral("Seller@Example.com")),
            QStringLiteral("F9BB86FB1732A094D4C99232E4069CB7"));
  // The login key digests the account in the system code page, the web-login key in UTF-16.
  EXPECT_EQ(LoginPasswordKeyName(QStringLiteral("卖家@x.com")),
            QStringLiteral("8DCBDBEF229127DA3500F9741DD4D6FE"));
  EXPECT_EQ(PayPasswordKeyName(), QStringLiteral("5AADFDA396C0F11CD8D1D492DA622735"));
  EXPECT_EQ(WebLoginPasswordKeyName(QStringLiteral("淘宝nick")),
            QStringLiteral("69FBFCBBAEA88ED299E814834AB38976"));
}

TEST(ProtectTest, KnownAnswerAndRoundTrip) {
  const QByteArray stored = Protect("secret1", kLoginCheck, "911A83");
  // Seven input bytes give 80 hex digits, which is 40 bytes of stored data.
  EXPECT_EQ(stored, "c7f178f007fac831c2193e646b6e394a7cc74be40b88c3be43cc64d30104054c96493ead980b3698");
  EXPECT_EQ(Unprotect(stored, kLoginCheck, "911A83"), "secret1");
  EXPECT_TRUE(Protect({}, kLoginCheck, "911A83").isEmpty());
}

TEST(ProtectTest, AnythingButTheOriginalReadsEmpty) {
  const QByteArray good = Protect("secret1", kLoginCheck, "911A83");
  QByteArray flipped = good;
  // Digit 5 is swapped between 0 and 1, so the text stays valid hexadecimal and only the check can
  // catch the change.
  flipped[5] = flipped[5] == '0' ? '1' : '0';
  struct Case {
    const char* name;
    QByteArray stored, check, key;
  };
  const Case cases[] = {
      {"one hex digit changed", flipped, kLoginCheck, "911A83"},
      {"another machine", good, kLoginCheck, "911A84"},
      {"another kind's check text", good, "8sqT*6r7EWE5IgQ1-4", "911A83"},
      {"not hexadecimal", "zz" + good.mid(2), kLoginCheck, "911A83"},
      {"plain text", "secret1", kLoginCheck, "911A83"},
      {"cut short", good.left(good.size() - 16), kLoginCheck, "911A83"},
      {"empty", QByteArray(), kLoginCheck, "911A83"},
      {"five-byte value", Protect("12345", kLoginCheck, "911A83"), kLoginCheck, "911A83"},
  };
  // Every case must read empty, including a properly protected five-byte value, because the
  // shortest value that round-trips is six bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Unprotect(c.stored, c.check, c.key).isEmpty());
  }
  EXPECT_EQ(Unprotect(Protect("123456", kLoginCheck, "911A83"), kLoginCheck, "911A83"), "123456")
      << "six bytes is the shortest value that survives";
}

TEST_F(ProtectedTest, LoginPasswordsRoundTripPerAccount) {
  const struct {
    const char* name;
    QString account;
    QByteArray password;
  } cases[] = {
      {"plain", QStringLiteral("a@example.com"), "pass-word_1"},
      {"system code page text", QStringLiteral("卖家@x.com"), WideToSys(QStringLiteral("密码密码"))},
      {"characters the file format cares about", QStringLiteral("b@example.com"), "  \"quoted\" = ;x[y]  "},
      {"long", QStringLiteral("c@example.com"), QByteArray(200, 'p')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveLoginPassword(c.account, c.password);
    const QString stored = StoredLoginText(c.account);
    // The stored text must not contain the password's first six bytes read as Latin-1.
    EXPECT_FALSE(stored.contains(QString::fromLatin1(c.password.left(6)))) << "stored in the clear";
    EXPECT_EQ(SavedLoginPassword(c.account), c.password);
  }
}

TEST_F(ProtectedTest, AccountsDifferingInCaseKeepSeparatePasswords) {
  SaveLoginPassword(QStringLiteral("Shop@Example.com"), "upper-pass");
  SaveLoginPassword(QStringLiteral("shop@example.com"), "lower-pass");
  EXPECT_NE(LoginPasswordKeyName(QStringLiteral("Shop@Example.com")),
            LoginPasswordKeyName(QStringLiteral("shop@example.com")));
  EXPECT_EQ(SavedLoginPassword(QStringLiteral("Shop@Example.com")), "upper-pass");
  EXPECT_EQ(SavedLoginPassword(QStringLiteral("shop@example.com")), "lower-pass");
}

TEST_F(ProtectedTest, SwitchingRememberOffWritesAnEmptyValue) {
  const QString account = QStringLiteral("a@example.com");
  SaveLoginPassword(account, "remembered");
  ASSERT_EQ(SavedLoginPassword(account), "remembered");
  SaveLoginPassword(account, {});
  EXPECT_EQ(StoredLoginText(account), QString()) << "the key stays, with an empty value";
  EXPECT_TRUE(SavedLoginPassword(account).isEmpty());
}

TEST_F(ProtectedTest, AnotherMachineConstantOrHandEditReadsEmpty) {
  const QString account = QStringLiteral("a@example.com");
  SaveLoginPassword(account, "remembered");
  TSettings settings = ProgramSettings();
  // A different suffix changes the machine key, so the saved value fails to unprotect; writing the
  // default back restores the original key and the value reads again.
  ASSERT_TRUE(settings.WriteString(TSetting::MachineKeySuffix, QStringLiteral("Zq9#")));
  EXPECT_TRUE(SavedLoginPassword(account).isEmpty());
  ASSERT_TRUE(settings.WriteString(TSetting::MachineKeySuffix,
                                   QString::fromUtf8(SettingKey(TSetting::MachineKeySuffix).defaultValue)));
  EXPECT_EQ(SavedLoginPassword(account), "remembered");

  QString edited = StoredLoginText(account);
  // The first character is swapped between a and b, both hex digits, so the edit keeps the text
  // hexadecimal.
  edited[0] = edited[0] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
  settings.WriteString(QStringLiteral("RecentLogins"), LoginPasswordKeyName(account), edited);
  EXPECT_TRUE(SavedLoginPassword(account).isEmpty());
}

TEST_F(ProtectedTest, AccountSecretsNeedTheAccountFileAndStayInTheirKind) {
  SavePayPassword("pay-secret");
  // Before OpenUserSettings names an account, saving and then reading a pay password gives nothing
  // back.
  EXPECT_TRUE(SavedPayPassword().isEmpty()) << "no account file is open yet";

  ASSERT_TRUE(OpenUserSettings(QStringLiteral("a@example.com")));
  SavePayPassword("pay-secret");
  SaveWebLoginPassword(QStringLiteral("淘宝nick"), "web-secret");
  EXPECT_EQ(SavedPayPassword(), "pay-secret");
  EXPECT_EQ(SavedWebLoginPassword(QStringLiteral("淘宝nick")), "web-secret");
  EXPECT_TRUE(SavedWebLoginPassword(QStringLiteral("other")).isEmpty());

  // A value of one kind copied under another kind's key fails that kind's check.
  TSettings user = UserSettings();
  const QString payText = user.ReadString(QStringLiteral("main"), PayPasswordKeyName());
  ASSERT_FALSE(payText.isEmpty());
  // The copied text is real output of Protect, so only the web-login kind's own check can make it
  // read empty.
  user.WriteString(QStringLiteral("TaobaoLogins"), WebLoginPasswordKeyName(QStringLiteral("淘宝nick")),
                   payText);
  EXPECT_TRUE(SavedWebLoginPassword(QStringLiteral("淘宝nick")).isEmpty());

  // Opening another account's file hides the first account's pay password.
  ASSERT_TRUE(OpenUserSettings(QStringLiteral("b@example.com")));
  EXPECT_TRUE(SavedPayPassword().isEmpty()) << "another account's file";
}

TEST_F(ProtectedTest, CertificateRoundTripsEncipheredInTheRegistry) {
  const QByteArray cert("MIIC-certificate-text-0123456789");
  WriteCertKey(QStringLiteral("a@example.com"), cert);
  EXPECT_EQ(ReadCertKey(QStringLiteral("a@example.com")), cert);
  EXPECT_TRUE(ReadCertKey(QStringLiteral("b@example.com")).isEmpty());

  sys::TRegistry reg(registryFile());
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\corvex"), false));
  // The certificate is stored under the account name followed by _CertKey, and its plain text must
  // not show through.
  const QString stored = reg.ReadString(QStringLiteral("a@example.com_CertKey"));
  EXPECT_FALSE(stored.isEmpty());
  EXPECT_FALSE(stored.contains(QStringLiteral("certificate")));

  // A value that is not hexadecimal reads as no certificate, not as itself.
  ASSERT_TRUE(reg.WriteString(QStringLiteral("a@example.com_CertKey"), QStringLiteral("not hex")));
  EXPECT_TRUE(ReadCertKey(QStringLiteral("a@example.com")).isEmpty());

  // Writing an empty certificate keeps the value name in the store, but it reads as no
  // certificate.
  WriteCertKey(QStringLiteral("a@example.com"), {});  // removing the certificate
  EXPECT_TRUE(reg.ValueExists(QStringLiteral("a@example.com_CertKey")));
  EXPECT_TRUE(ReadCertKey(QStringLiteral("a@example.com")).isEmpty());
}

}  // namespace
}  // namespace lumora
