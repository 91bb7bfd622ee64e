// The Taobao web sign-in against lumora-sandbox: the page with its retries, the captcha after
// wrong passwords, aliases, login protection, the cookie step and the signed-in test.

#include "common/web/taobaologin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <vector>

#include "common/settings/programvalues.h"
#include "integration/web/taobaosandbox.h"
#include "sandbox/web/taobaologin.h"
#include "sandbox/web/webaccounts.h"
#include "support/tempdir.h"
#include "system/ownerfiles.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using test::TaobaoSandbox;

class TaobaoLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TaobaoSandbox::Start()) << test::SharedSandbox::StartError().toStdString();
    TaobaoSandbox::Reset();
    savedHome_ = qgetenv("LUMORA_HOME");
    const QString home = dir_.file(QStringLiteral("home/"));
    QDir().mkpath(home);
    qputenv("LUMORA_HOME", QFile::encodeName(home));
    InitProgramPaths(home + QStringLiteral("lumora"));
    http_ = std::make_unique<TWinHttpSession>(TaobaoSandbox::Options());
    login_ = std::make_unique<TTaobaoLogin>(*http_, TaobaoSandbox::Hosts());
    login_->Sleep = [this](int ms) { waits_.push_back(ms); };
  }
  void TearDown() override { qputenv("LUMORA_HOME", savedHome_); }

  TTaobaoLoginPage Prepare(const QString& nick) {
    TTaobaoLoginPage page;
    QString message;
    EXPECT_TRUE(login_->PreparePage(nick, {}, page, message)) << message.toStdString();
    return page;
  }
  TTaobaoSignInOutcome SignIn(const QString& nick, const QByteArray& password, const QString& code = {}) {
    const TTaobaoLoginPage page = Prepare(nick);
    return login_->SignIn(page, nick, password, code, {});
  }

  test::TempDir dir_;
  QByteArray savedHome_;
  std::unique_ptr<TWinHttpSession> http_;
  std::unique_ptr<TTaobaoLogin> login_;
  std::vector<int> waits_;
};

TEST_F(TaobaoLogin, PasswordSignInLeavesTheSessionSignedIn) {
  EXPECT_FALSE(login_->IsSignedIn());
  const TTaobaoLoginPage page = Prepare(QString::fromLatin1(sb::kWebNewShop));
  EXPECT_FALSE(page.NeedCode);
  EXPECT_FALSE(page.Umto.isEmpty());
  const TTaobaoSignInOutcome outcome =
      login_->SignIn(page, QString::fromLatin1(sb::kWebNewShop), sb::kWebDemoPassword, {}, {});
  EXPECT_EQ(outcome.Result, TTaobaoSignInResult::SignedIn) << outcome.Message.toStdString();
  QString account;
  EXPECT_TRUE(login_->IsSignedIn(&account));
  EXPECT_TRUE(account.contains(QLatin1String("data-nick=\"lumora_new_shop\"")));
  EXPECT_TRUE(waits_.empty());
  // Another session has no cookie of it.
  TWinHttpSession other(TaobaoSandbox::Options());
  EXPECT_FALSE(TTaobaoLogin(other, TaobaoSandbox::Hosts()).IsSignedIn());
}

TEST_F(TaobaoLogin, APhoneAliasSignsInAsTheNick) {
  const TTaobaoSignInOutcome outcome =
      SignIn(QString::fromLatin1(sb::kWebNewShopPhone), sb::kWebDemoPassword);
  ASSERT_EQ(outcome.Result, TTaobaoSignInResult::SignedIn) << outcome.Message.toStdString();
  QString account;
  EXPECT_TRUE(login_->IsSignedIn(&account));
  EXPECT_TRUE(account.contains(QLatin1String("data-nick=\"lumora_new_shop\"")));
}

TEST_F(TaobaoLogin, WrongPasswordsBringTheCaptchaWhoseCodeSignsIn) {
  const QString nick = QString::fromLatin1(sb::kWebBuyer);
  for (int i = 0; i < sb::kCaptchaAfterFailures; ++i) {
    const TTaobaoSignInOutcome wrong = SignIn(nick, "wrong-password");
    EXPECT_EQ(wrong.Result, TTaobaoSignInResult::Failed);
    EXPECT_EQ(wrong.Message, QString::fromUtf8(sb::kTaobaoWrongPassword));
  }
  // The right password alone no longer does.
  TTaobaoLoginPage page = Prepare(nick);
  EXPECT_TRUE(page.NeedCode);
  EXPECT_EQ(page.CaptchaFormat, QStringLiteral("bmp"));
  const QString firstCode = TaobaoSandbox::CaptchaCode(nick);
  ASSERT_EQ(firstCode.size(), 4);
  TTaobaoSignInOutcome outcome = login_->SignIn(page, nick, sb::kWebDemoPassword, {}, {});
  EXPECT_EQ(outcome.Message, QString::fromUtf8(sb::kTaobaoCaptchaMissing));
  // A wrong code spends the picture; the next preparation brings a new one.
  page = Prepare(nick);
  const QString code = TaobaoSandbox::CaptchaCode(nick);
  outcome = login_->SignIn(page, nick, sb::kWebDemoPassword, code == u"0000" ? u"1111"_qs : u"0000"_qs, {});
  EXPECT_EQ(outcome.Message, QString::fromUtf8(sb::kTaobaoCaptchaWrong));
  EXPECT_TRUE(TaobaoSandbox::CaptchaCode(nick).isEmpty());
  outcome = login_->SignIn(page, nick, sb::kWebDemoPassword, code, {});
  EXPECT_EQ(outcome.Message, QString::fromUtf8(sb::kTaobaoCaptchaWrong)) << "a code serves once";
  page = Prepare(nick);
  ASSERT_TRUE(page.NeedCode);
  EXPECT_FALSE(page.CaptchaImage.isEmpty());
  outcome = login_->SignIn(page, nick, sb::kWebDemoPassword, TaobaoSandbox::CaptchaCode(nick), {});
  EXPECT_EQ(outcome.Result, TTaobaoSignInResult::SignedIn) << outcome.Message.toStdString();
  EXPECT_TRUE(login_->IsSignedIn());
  // Signed in, the nick starts afresh.
  EXPECT_FALSE(Prepare(nick).NeedCode);
}

TEST_F(TaobaoLogin, TheCaptchaSwitchForcesOneForTheNextCheck) {
  TaobaoSandbox::Switch("login", "captcha", 1);
  const TTaobaoLoginPage page = Prepare(QString::fromLatin1(sb::kWebNewShop));
  EXPECT_TRUE(page.NeedCode);
  EXPECT_EQ(PictureFormat(page.CaptchaImage), QStringLiteral("bmp"));
  const TTaobaoSignInOutcome outcome =
      login_->SignIn(page, QString::fromLatin1(sb::kWebNewShop), sb::kWebDemoPassword,
                     TaobaoSandbox::CaptchaCode(QString::fromLatin1(sb::kWebNewShop)), {});
  EXPECT_EQ(outcome.Result, TTaobaoSignInResult::SignedIn) << outcome.Message.toStdString();
}

TEST_F(TaobaoLogin, PageFailuresAreTriedThreeTimes2000msApart) {
  const struct {
    const char* fault;
    int count;
    bool loads;
    std::vector<int> waits;
  } cases[] = {
      {"fail", 1, true, {2000}},
      {"bad_gateway", 2, true, {2000, 2000}},
      {"fail", 3, false, {2000, 2000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + std::to_string(c.count));
    TaobaoSandbox::Reset();
    waits_.clear();
    TaobaoSandbox::Switch("login", c.fault, c.count);
    TTaobaoLoginPage page;
    QString message;
    EXPECT_EQ(login_->PreparePage(QString::fromLatin1(sb::kWebNewShop), {}, page, message), c.loads);
    EXPECT_EQ(waits_, c.waits);
    EXPECT_EQ(message, c.loads ? QString() : QString::fromUtf16(kTaobaoPageLoadFailed));
  }
}

TEST_F(TaobaoLogin, LoginProtectionCompletesOnlyAfterTheVerificationPage) {
  const QString nick = QString::fromLatin1(sb::kWebProtectedShop);
  const TTaobaoLoginPage page = Prepare(nick);
  const TTaobaoSignInOutcome outcome = login_->SignIn(page, nick, sb::kWebDemoPassword, {}, {});
  ASSERT_EQ(outcome.Result, TTaobaoSignInResult::VerifyDemanded) << outcome.Message.toStdString();
  EXPECT_EQ(QUrl(outcome.VerifyUrl).authority(), TaobaoSandbox::Hosts().Verify);
  EXPECT_FALSE(outcome.UserNumId.isEmpty());
  EXPECT_FALSE(login_->IsSignedIn());

  // Before the page was done login_by_safe signs nobody in; its page goes to the file.
  QString message;
  EXPECT_FALSE(login_->LoginBySafe(nick, outcome.UserNumId, page.PageUrl, message));
  ASSERT_TRUE(message.startsWith(QString::fromUtf16(kTaobaoSignInFailedFile)));
  const QString path = message.mid(QString::fromUtf16(kTaobaoSignInFailedFile).size());
  EXPECT_TRUE(path.startsWith(LogDir()));
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith(nick + QStringLiteral("FastLogin")));
  EXPECT_EQ(QFile::permissions(path) &
                (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());

  ASSERT_TRUE(TaobaoSandbox::CompleteVerification(outcome.VerifyUrl));
  // The number must be the account's.
  EXPECT_FALSE(login_->LoginBySafe(nick, outcome.UserNumId + u'9', page.PageUrl, message));
  EXPECT_TRUE(login_->LoginBySafe(nick, outcome.UserNumId, page.PageUrl, message)) << message.toStdString();
  EXPECT_TRUE(login_->IsSignedIn());
}

TEST_F(TaobaoLogin, ACookieStepWithoutSessionIsAFailureWithItsFile) {
  TaobaoSandbox::Switch("login", "cookie_fail", 1);
  const TTaobaoSignInOutcome outcome = SignIn(QString::fromLatin1(sb::kWebNewShop), sb::kWebDemoPassword);
  EXPECT_EQ(outcome.Result, TTaobaoSignInResult::Failed);
  ASSERT_TRUE(outcome.Message.startsWith(QString::fromUtf16(kTaobaoSignInFailedFile)));
  const QString path = outcome.Message.mid(QString::fromUtf16(kTaobaoSignInFailedFile).size());
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_FALSE(login_->IsSignedIn());
  // The switch spent, the next sign-in works.
  EXPECT_EQ(SignIn(QString::fromLatin1(sb::kWebNewShop), sb::kWebDemoPassword).Result,
            TTaobaoSignInResult::SignedIn);
}

TEST_F(TaobaoLogin, AnErrorPageOfTheAccountHostIsNotSignedIn) {
  ASSERT_EQ(SignIn(QString::fromLatin1(sb::kWebNewShop), sb::kWebDemoPassword).Result,
            TTaobaoSignInResult::SignedIn);
  for (const char* fault : {"bad_gateway", "fail"}) {
    TaobaoSandbox::Switch("account", fault, 1);
    EXPECT_FALSE(login_->IsSignedIn()) << fault;
  }
  EXPECT_TRUE(login_->IsSignedIn());
}

TEST_F(TaobaoLogin, AnUnknownNickGetsTheMismatchMessage) {
  const TTaobaoSignInOutcome outcome = SignIn(QStringLiteral("no_such_nick"), sb::kWebDemoPassword);
  EXPECT_EQ(outcome.Result, TTaobaoSignInResult::Failed);
  EXPECT_EQ(outcome.Message, QString::fromUtf8(sb::kTaobaoWrongPassword));
}

TEST_F(TaobaoLogin, TheUaTokenMustComeFromAPageOfTheLoginHost) {
  const QString nick = QString::fromLatin1(sb::kWebNewShop);
  const auto ua = [](const QString& umto) -> QString {
    return QStringLiteral("121#") + QString::fromLatin1((umto + QStringLiteral("|58")).toUtf8().toBase64());
  };
  const TTaobaoLoginPage other = Prepare(nick);  // the hidden browser's page
  const struct {
    QString ua;
    bool signedIn;
  } cases[] = {
      {ua(other.Umto), true},
      {ua(QStringLiteral("forged+umto=")), false},
      {QStringLiteral("121#not base64!"), false},
      {QStringLiteral("something"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ua.toStdString());
    const TTaobaoLoginPage page = Prepare(nick);
    const TTaobaoSignInOutcome outcome = login_->SignIn(page, nick, sb::kWebDemoPassword, {}, c.ua);
    EXPECT_EQ(outcome.Result == TTaobaoSignInResult::SignedIn, c.signedIn) << outcome.Message.toStdString();
  }
}

TEST_F(TaobaoLogin, TheDiagnosticFileKeepsThePageWithoutTokensInTheLogsFolder) {
  const QString page = QStringLiteral(
      "<a href=\"https://h/member/vst.htm?st=S3cr3t&x=1\">a</a>"
      "<script>var r = {\"token\":\"T0k3n\",\"nick\":\"n\"};</script>"
      "<form action=\"/x?_tb_token_=F0rm&TPL_password=P4ss\"></form>");
  const QString path = WriteDiagnosticFile(QStringLiteral("../../evil/nick"), page);
  ASSERT_FALSE(path.isEmpty());
  EXPECT_EQ(QFileInfo(path).absolutePath() + u'/', QDir(LogDir()).absolutePath() + u'/');
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("_._.._evil_nickFastLogin")));
  EXPECT_EQ(
      QFile::permissions(path) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
      QFile::Permissions());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  for (const char* secret : {"S3cr3t", "T0k3n", "F0rm", "P4ss"})
    EXPECT_FALSE(content.contains(secret)) << secret;
  EXPECT_TRUE(content.contains("\"nick\":\"n\"")) << "the rest of the page stays";
}

TEST_F(TaobaoLogin, AQuickSignInThatLeavesNoSessionNamesItsFile) {
  QString message;
  EXPECT_FALSE(login_->QuickSignIn(QString::fromLatin1(sb::kWebNewShop),
                                   TaobaoSandbox::Hosts().Login + QStringLiteral("/member/login.jhtml"),
                                   message));
  ASSERT_TRUE(message.startsWith(QString::fromUtf16(kTaobaoQuickSignInFailedFile))) << message.toStdString();
  QFile file(message.mid(QString::fromUtf16(kTaobaoQuickSignInFailedFile).size()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("getUA")) << "the page it got";
}

// The sandbox's own strictness, with requests made by hand: an unencoded umto, a token or an st
// used twice, an st for another nick.
TEST_F(TaobaoLogin, TheLoginHostsTakeEachTokenOnceAndOnlyEncodedValues) {
  const TTaobaoLoginHosts hosts = TaobaoSandbox::Hosts();
  const TTaobaoLoginPage page = Prepare(QString::fromLatin1(sb::kWebNewShop));
  ASSERT_TRUE(page.Umto.contains(u'+'));
  const auto post = [&](const QByteArray& umto) {
    const QByteArray body =
        "TPL_username=lumora_new_shop&TPL_password=demo1234&TPL_checkcode=&need_check_code="
        "&action=Authenticator&event_submit_do_login=anything&tid=0001&loginType=3&ua=&umto=" +
        umto;
    return ReadJsonReply(http_->PostText(page.PageUrl, page.PageUrl, {}, body));
  };
  // "+" sent as it is reads as a blank: not the page's umto.
  EXPECT_FALSE(JsonFlag(post(page.Umto.toLatin1()), u"state"_qs));
  const auto applySt = [&](const QString& token) {
    return JsonField(
        ReadJsonReply(http_->GetText(hosts.Alipay + u"/mini_apply_st.js?site=0&token="_qs +
                                     QString::fromLatin1(EncodeLoginValue(token)) + u"&callback=cb"_qs)),
        u"st"_qs);
  };
  const auto vst = [&](const QString& st, const QString& nick) {
    return JsonFlag(ReadJsonReply(http_->GetText(
                        hosts.Login + u"/member/vst.htm?st="_qs + QString::fromLatin1(EncodeLoginValue(st)) +
                        u"&params=TPL_username%3D"_qs + nick + u"&_ksTS=1_1&callback=jsonp1"_qs)),
                    u"state"_qs);
  };
  const QString nick = QString::fromLatin1(sb::kWebNewShop);

  QJsonObject login = post(EncodeLoginValue(page.Umto));
  ASSERT_TRUE(JsonFlag(login, u"state"_qs));
  const QString token = JsonField(login, u"token"_qs);
  QString st = applySt(token);
  ASSERT_FALSE(st.isEmpty());
  EXPECT_TRUE(applySt(token).isEmpty()) << "a token serves once";
  EXPECT_FALSE(vst(st, QString::fromLatin1(sb::kWebBuyer))) << "an st of another nick";
  EXPECT_FALSE(login_->IsSignedIn());

  login = post(EncodeLoginValue(page.Umto));
  st = applySt(JsonField(login, u"token"_qs));
  EXPECT_TRUE(vst(st, nick));
  EXPECT_TRUE(login_->IsSignedIn());
  EXPECT_FALSE(vst(st, nick)) << "an st serves once";
}

}  // namespace
}  // namespace lumora
