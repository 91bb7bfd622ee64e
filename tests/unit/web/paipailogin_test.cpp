// The Paipai sign-in's pure rules: the password cipher, the input checks and the replies.

#include "common/web/paipailogin.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QStringList>

namespace lumora {
namespace {

// MD5 through OpenSSL, so that the cipher is checked against another implementation.
QByteArray OpenSslMd5(const QByteArray& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &size, EVP_md5(), nullptr);
  return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(size));
}

QByteArray Expected(const QByteArray& password, quint64 uin, const QByteArray& code) {
  QByteArray salted = OpenSslMd5(password);
  for (int shift = 56; shift >= 0; shift -= 8) salted += static_cast<char>((uin >> shift) & 0xff);
  return OpenSslMd5(OpenSslMd5(salted).toHex().toUpper() + code.toUpper()).toHex().toUpper();
}

TEST(PaipaiPassword, MatchesTheSchemeComputedWithOpenSsl) {
  struct Case {
    QByteArray password;
    quint64 uin;
    QByteArray code;
  };
  // The uin goes in as 8 bytes big-endian: a number above 2^32 and one with zero bytes
  // inside catch a short or little-endian write; a lower-case code must be upper-cased.
  const Case cases[] = {
      {"demo1234pp", 10001234, "!ABC"},
      {"demo1234pp", 10005678, "!xyz"},
      {"p@ss word+", 123456789012ULL, "abcd"},
      {"1234567", 65536, ""},
  };
  for (const Case& c : cases) {
    const QByteArray got = PaipaiEncryptPassword(c.password, c.uin, c.code);
    EXPECT_EQ(got, Expected(c.password, c.uin, c.code)) << c.password.constData() << " " << c.uin;
    EXPECT_EQ(got.size(), 32);
  }
  // A fixed vector, worked out once with Python's hashlib, guards the helper above too.
  EXPECT_EQ(PaipaiEncryptPassword("demo1234pp", 10001234, "!ABC"),
            QByteArray("037013F4D5D7CACE5B6330830B873E83"));
  EXPECT_NE(PaipaiEncryptPassword("demo1234pp", 10001234, "!ABC"),
            PaipaiEncryptPassword("demo1234pp", 10001235, "!ABC"));
}

TEST(PaipaiInput, ChecksAccountPasswordAndCodeInOrder) {
  struct Case {
    QString uin, password;
    bool codeShown;
    QString code;
    TPaipaiField field;
  };
  const Case cases[] = {
      {"10001234", "demo1234pp", false, "", TPaipaiField::None},
      {"12345", "1234567", false, "", TPaipaiField::None},
      {"123456789012", "1234567", true, "abcd", TPaipaiField::None},
      {"1234", "demo1234pp", false, "", TPaipaiField::Account},              // 4 digits
      {"1234567890123", "demo1234pp", false, "", TPaipaiField::Account},     // 13 digits
      {"1000a234", "demo1234pp", false, "", TPaipaiField::Account},          // a letter
      {"１０００１２３４", "demo1234pp", false, "", TPaipaiField::Account},  // wide digits
      {"", "demo1234pp", false, "", TPaipaiField::Account},
      {"10001234", "123456", false, "", TPaipaiField::Password},  // six is too short
      {"10001234", "1234567", true, "abc", TPaipaiField::Code},
      {"1234", "1", true, "", TPaipaiField::Account},  // the first failing check speaks
  };
  for (const Case& c : cases) {
    const TPaipaiInputCheck check = CheckPaipaiInput(c.uin, c.password, c.codeShown, c.code);
    EXPECT_EQ(check.field, c.field) << c.uin.toStdString() << " " << c.password.toStdString();
    const QString expected = c.field == TPaipaiField::Account ? QStringLiteral("请输入正确的账号！")
                             : c.field == TPaipaiField::Password ? QStringLiteral("请输入正确的密码！")
                             : c.field == TPaipaiField::Code ? QStringLiteral("验证码输入不完整！")
                                                             : QString();
    EXPECT_EQ(check.message, expected);
  }
}

TEST(PaipaiReplies, ReadsTheLoginSignature) {
  EXPECT_EQ(ReadLoginSig(R"(var pt={ptui:"1",login_sig:"a*b+/c=",appid:"17000101"};)"),
            QByteArray("a*b+/c="));
  EXPECT_EQ(ReadLoginSig(R"(var pt={ptui:"1"};)"), QByteArray());
  EXPECT_EQ(ReadLoginSig(R"(login_sig:"unterminated)"), QByteArray());
}

TEST(PaipaiReplies, ReadsTheVerifyCodeOrAsksForACaptcha) {
  const struct {
    const char* reply;
    const char* code;
  } cases[] = {
      {R"(ptui_checkVC('0','!ABC','\x00\x00');)", "!ABC"},
      {R"(ptui_checkVC('0','!ABCDEFG','\x00');)", "!ABCDEFG"},  // 8 characters
      {R"(ptui_checkVC('0','!ABCDEFGH','\x00');)", ""},         // 9: a captcha
      {R"(ptui_checkVC('0','!AB','\x00');)", ""},               // 3: a captcha
      {R"(ptui_checkVC('1','a0b1c2d3e4f5','\x00');)", ""},
      {"<html>500</html>", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadVerifyCode(QString::fromLatin1(c.reply)), QByteArray(c.code)) << c.reply;
}

TEST(PaipaiReplies, FindsTheSignatureCheckOnlyOnTheSecondLoginHost) {
  const QString host = QStringLiteral("https://127.0.0.1:4431");
  const struct {
    QString reply;
    QString link;
  } cases[] = {
      {"ptuiCB('0','0','https://127.0.0.1:4431/check_sig?uin=1&ptsig=x','0','登录成功！', 'n');",
       "https://127.0.0.1:4431/check_sig?uin=1&ptsig=x"},
      {R"(ptuiCB("0","0","https://127.0.0.1:4431/check_sig?a=1","0","ok", "n");)",
       "https://127.0.0.1:4431/check_sig?a=1"},
      // Another port, another host, a host that only begins like it, another path.
      {"ptuiCB('0','0','https://127.0.0.1:4432/check_sig?uin=1','0','x', '');", ""},
      {"ptuiCB('0','0','https://127.0.0.1.evil.example:4431/check_sig?u=1','0','x', '');", ""},
      {"ptuiCB('0','0','https://127.0.0.1:4431/check_sigx?u=1','0','x', '');", ""},
      {"ptuiCB('0','0','http://127.0.0.1:4431/check_sig?u=1','0','x', '');", ""},
      {"ptuiCB('3','0','','0','您输入的帐号或密码不正确，请重新输入。', '');", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FindCheckSigLink(c.reply, host), c.link) << c.reply.toStdString();
}

TEST(PaipaiReplies, FailureMessageIsTheMessageFieldOrTheProtectionText) {
  const struct {
    QString reply;
    QString message;
  } cases[] = {
      {"ptuiCB('3','0','','0','您输入的帐号或密码不正确，请重新输入。', '');",
       "您输入的帐号或密码不正确，请重新输入。"},
      {"ptuiCB('4','0','','0','您输入的验证码不正确，请重新输入。', '');",
       "您输入的验证码不正确，请重新输入。"},
      {"ptuiCB('10','0','https://h/cgi-bin/mibao_vry?uin=1','0','请先验证。', '');",
       "请关闭您拍拍帐号的登陆保护后进行登录！"},
      {"<html>502 Bad Gateway</html>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PaipaiFailureMessage(c.reply), c.message) << c.reply.toStdString();
  EXPECT_EQ(ReplyFields("ptuiCB('0','0','', '0','m', 'n');"), (QStringList{"0", "0", "", "0", "m", "n"}));
}

}  // namespace
}  // namespace lumora
