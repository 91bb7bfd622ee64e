// The sign-in dialog's logic against lumora-sandbox: wrong passwords, the captcha after them,
// login protection completed or cancelled, page failures retried, "记住密码", the input checks
// and the opening rules of the tabs.

#include "forms/weblogin/logintaobaologic.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/settings/protected.h"
#include "gui/app/waitfor.h"
#include "gui/weblogin/weblogintest.h"
#include "sandbox/web/taobaologin.h"
#include "sandbox/web/webaccounts.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using test::TaobaoSandbox;
using TTab = TLoginTaobaoLogic::TTab;
using TField = TLoginTaobaoLogic::TField;

class LoginTaobaoLogic : public test::WebLoginHome {
 protected:
  void SetUp() override {
    WebLoginHome::SetUp();
    if (HasFatalFailure()) return;
    session_ = std::make_shared<TLoginSession>(TaobaoSandbox::Options());
    MakeLogic();
  }
  void TearDown() override {
    logic_.reset();
    WebLoginHome::TearDown();
  }

  void MakeLogic() {
    focus_.clear();
    TTaobaoLoginServices services;
    services.Sleep = [this](int ms) { waits_.push_back(ms); };
    services.ShowVerify = [this](const QString& url, const QString& caption) {
      verifyCaptions_ << caption;
      return verify_(url);
    };
    services.LoggedInUsers = [this] { return chatUsers_; };
    services.IsUserLoggedIn = [this](const QString& nick) { return chatUsers_.contains(nick); };
    logic_ = std::make_unique<TLoginTaobaoLogic>(session_, TaobaoSandbox::Hosts(), services, result_);
    QObject::connect(logic_.get(), &TLoginTaobaoLogic::Accepted, [this] { ++accepted_; });
    QObject::connect(logic_.get(), &TLoginTaobaoLogic::Rejected, [this] { ++rejected_; });
    QObject::connect(logic_.get(), &TLoginTaobaoLogic::FocusWanted,
                     [this](TField field) { focus_.push_back(field); });
  }

  bool Idle() {
    return WaitFor([this] { return !logic_->Preparing() && !logic_->Busy(); }, 20000);
  }

  // Types the nick into the free box and leaves it: the page is prepared.
  void EnterNick(const char* nick) {
    logic_->Open({});
    logic_->NickEdited(QString::fromUtf8(nick));
    logic_->NickLeft();
    ASSERT_TRUE(Idle());
  }
  // The password and the login button, to the end of the sign-in.
  void SignIn(const QString& password, const QString& code = {}) {
    logic_->PasswordEdited(password);
    if (!code.isEmpty()) logic_->CheckCodeEdited(code);
    AnswerBoxes();
    logic_->Login();
    ASSERT_TRUE(Idle());
  }
  // "requests=N" of the login host on the admin listener.
  static QByteArray LoginRequests() {
    const test::LoopbackReply reply =
        test::LoopbackRequest(test::SharedSandbox::Process().adminPort(), "GET", "/admin/web/stats");
    const qsizetype at = reply.body.indexOf("web login requests=");
    return at < 0 ? QByteArray() : reply.body.mid(at + 19, reply.body.indexOf('\n', at) - at - 19);
  }
  bool SignedIn() { return TTaobaoLogin(session_->Http(), TaobaoSandbox::Hosts()).IsSignedIn(); }

  TLoginSessionPtr session_;
  TTaobaoLoginParam result_;
  std::unique_ptr<TLoginTaobaoLogic> logic_;
  std::vector<int> waits_;
  std::function<bool(const QString&)> verify_ = [](const QString&) { return false; };
  QStringList verifyCaptions_;
  QStringList chatUsers_;
  std::vector<TField> focus_;
  int accepted_ = 0;
  int rejected_ = 0;
};

TEST_F(LoginTaobaoLogic, AWrongPasswordKeepsTheDialogWithThePasswordCleared) {
  EnterNick(sb::kWebNewShop);
  SignIn(u"not-the-password"_qs);
  EXPECT_EQ(accepted_, 0);
  EXPECT_EQ(rejected_, 0);
  EXPECT_TRUE(logic_->Password().isEmpty());
  EXPECT_EQ(focus_.back(), TField::Password);
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTaobaoWrongPassword));
  EXPECT_FALSE(logic_->CheckCodeShown());
  // The same dialog signs in with the right one.
  SignIn(QString::fromLatin1(sb::kWebDemoPassword));
  EXPECT_EQ(accepted_, 1);
  EXPECT_EQ(result_.Nick, QString::fromLatin1(sb::kWebNewShop));
  EXPECT_EQ(result_.Password, QByteArray(sb::kWebDemoPassword));
  EXPECT_TRUE(SignedIn());
  EXPECT_TRUE(waits_.empty());
}

TEST_F(LoginTaobaoLogic, AfterThreeWrongPasswordsTheCaptchaComesAndItsCodeSignsIn) {
  EnterNick(sb::kWebBuyer);
  for (int i = 0; i < sb::kCaptchaAfterFailures; ++i) SignIn(u"wrong-pass"_qs);
  EXPECT_FALSE(logic_->CheckCodeShown());
  // The next attempt is refused for the code: the row appears with a picture.
  SignIn(QString::fromLatin1(sb::kWebDemoPassword));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTaobaoCaptchaMissing));
  ASSERT_TRUE(Idle());
  EXPECT_TRUE(logic_->CheckCodeShown());
  EXPECT_EQ(PictureFormat(logic_->CaptchaImage()), u"bmp"_qs);
  EXPECT_EQ(focus_.back(), TField::CheckCode);
  const QString code = TaobaoSandbox::CaptchaCode(QString::fromLatin1(sb::kWebBuyer));
  ASSERT_EQ(code.size(), 4);

  // A wrong code: a new picture is fetched, with a new code.
  logic_->PasswordEdited(QString::fromLatin1(sb::kWebDemoPassword));
  AnswerBoxes();
  logic_->CheckCodeEdited(code == u"0000" ? u"1111"_qs : u"0000"_qs);  // the fourth character signs in
  ASSERT_TRUE(Idle());
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTaobaoCaptchaWrong));
  EXPECT_TRUE(logic_->CheckCode().isEmpty());
  // The wrong code spent the old picture's code: a code now is the new picture's.
  const QString newCode = TaobaoSandbox::CaptchaCode(QString::fromLatin1(sb::kWebBuyer));
  ASSERT_EQ(newCode.size(), 4);
  EXPECT_TRUE(logic_->CheckCodeShown());
  EXPECT_EQ(PictureFormat(logic_->CaptchaImage()), u"bmp"_qs);

  // The admin's code signs in.
  logic_->PasswordEdited(QString::fromLatin1(sb::kWebDemoPassword));
  AnswerBoxes();
  logic_->CheckCodeEdited(newCode);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(accepted_, 1) << MessageBoxes::lastText().toStdString();
  EXPECT_TRUE(SignedIn());
}

TEST_F(LoginTaobaoLogic, LoginProtectionCompletedInTheVerificationWindowSignsIn) {
  verify_ = [](const QString& url) { return TaobaoSandbox::CompleteVerification(url); };
  EnterNick(sb::kWebProtectedShop);
  SignIn(QString::fromLatin1(sb::kWebDemoPassword));
  EXPECT_EQ(verifyCaptions_, QStringList{QString::fromUtf16(kTaobaoVerifyCaption)});
  EXPECT_EQ(accepted_, 1) << MessageBoxes::lastText().toStdString();
  EXPECT_EQ(rejected_, 0);
  EXPECT_TRUE(SignedIn());
}

TEST_F(LoginTaobaoLogic, ClosingTheVerificationWindowCancelsTheDialog) {
  EnterNick(sb::kWebProtectedShop);
  SignIn(QString::fromLatin1(sb::kWebDemoPassword));
  EXPECT_EQ(verifyCaptions_.size(), 1);
  EXPECT_EQ(accepted_, 0);
  EXPECT_EQ(rejected_, 1);
  EXPECT_FALSE(SignedIn());
}

TEST_F(LoginTaobaoLogic, PageFailuresAreRetriedWithTheInjectedWait) {
  TaobaoSandbox::Switch("login", "fail", 2);
  EnterNick(sb::kWebNewShop);
  EXPECT_EQ(waits_, (std::vector<int>{2000, 2000}));
  SignIn(QString::fromLatin1(sb::kWebDemoPassword));
  EXPECT_EQ(accepted_, 1) << MessageBoxes::lastText().toStdString();

  // Three failures: the message, and the dialog stays.
  waits_.clear();
  session_ = std::make_shared<TLoginSession>(TaobaoSandbox::Options());
  MakeLogic();
  TaobaoSandbox::Switch("login", "fail", 3);
  AnswerBoxes();
  EnterNick(sb::kWebNewShop);
  EXPECT_EQ(waits_, (std::vector<int>{2000, 2000}));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf16(kTaobaoPageLoadFailed));
  EXPECT_EQ(rejected_, 0);
}

TEST_F(LoginTaobaoLogic, RememberPasswordSavesItAndUntickedRemovesIt) {
  const QString nick = QString::fromLatin1(sb::kWebNewShop);
  EnterNick(sb::kWebNewShop);
  logic_->SetRemember(true);
  SignIn(QString::fromLatin1(sb::kWebDemoPassword));
  ASSERT_EQ(accepted_, 1);
  EXPECT_EQ(SavedWebLoginPassword(nick), QByteArray(sb::kWebDemoPassword));

  // A new dialog with the nick as candidate brings the password and the tick.
  session_ = std::make_shared<TLoginSession>(TaobaoSandbox::Options());
  MakeLogic();
  logic_->Open({nick});
  EXPECT_EQ(logic_->Password(), QString::fromLatin1(sb::kWebDemoPassword));
  EXPECT_TRUE(logic_->Remember());
  ASSERT_TRUE(Idle());
  logic_->SetRemember(false);
  AnswerBoxes();
  logic_->Login();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(accepted_, 2);
  EXPECT_FALSE(result_.RememberPassword);
  EXPECT_TRUE(SavedWebLoginPassword(nick).isEmpty());
}

TEST_F(LoginTaobaoLogic, ShortInputIsRefusedBeforeAnyRequest) {
  const struct {
    const char* nick;
    const char* password;
    QString message;
    TField focus;
  } cases[] = {
      {"a", "demo1234", QString::fromUtf16(kTaobaoBadNick), TField::Nick},
      {"lumora_new_shop", "demo", QString::fromUtf16(kTaobaoBadPassword), TField::Password},
  };
  EnterNick(sb::kWebNewShop);
  const QByteArray before = LoginRequests();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nick);
    logic_->NickEdited(QString::fromLatin1(c.nick));
    logic_->PasswordEdited(QString::fromLatin1(c.password));
    AnswerBoxes(1);
    logic_->Login();
    EXPECT_FALSE(logic_->Busy());
    EXPECT_EQ(MessageBoxes::lastText(), c.message);
    EXPECT_EQ(focus_.back(), c.focus);
  }
  // With the check-code row shown, a short code.
  TaobaoSandbox::Switch("login", "captcha", 1);
  logic_->NickEdited(QString::fromLatin1(sb::kWebBuyer));
  logic_->NickLeft();
  ASSERT_TRUE(Idle());
  ASSERT_TRUE(logic_->CheckCodeShown());
  logic_->PasswordEdited(QString::fromLatin1(sb::kWebDemoPassword));
  logic_->CheckCodeEdited(u"12"_qs);
  AnswerBoxes(1);
  logic_->Login();
  EXPECT_FALSE(logic_->Busy());
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf16(kTaobaoShortCode));
  EXPECT_EQ(focus_.back(), TField::CheckCode);
  EXPECT_EQ(accepted_, 0);
  // Only the new nick's preparation (page, nick check, picture) reached the login host.
  EXPECT_EQ(LoginRequests().toInt(), before.toInt() + 3);
}

TEST_F(LoginTaobaoLogic, TheTabsOpenAsTheChatClientAllows) {
  // No chat client: the list tab is there but empty, the normal tab prepares the page.
  logic_->Open({});
  EXPECT_TRUE(logic_->QuickListShown());
  EXPECT_TRUE(logic_->QuickUsers().isEmpty());
  EXPECT_FALSE(logic_->OneKeyShown());
  EXPECT_EQ(logic_->Tab(), TTab::Normal);
  // It opens ready for typing the nick.
  EXPECT_EQ(focus_, std::vector<TField>{TField::Nick});

  // One candidate whose chat user is not signed in: the one-key button disabled, the normal
  // tab selected and the page loading at once.
  MakeLogic();
  logic_->Open({QString::fromLatin1(sb::kWebNewShop)});
  EXPECT_TRUE(logic_->OneKeyShown());
  EXPECT_FALSE(logic_->OneKeyEnabled());
  EXPECT_EQ(logic_->OneKeyHint(), QString::fromUtf16(kWangWangNotSignedIn));
  EXPECT_EQ(logic_->Tab(), TTab::Normal);
  EXPECT_TRUE(logic_->Preparing());
  EXPECT_EQ(focus_, std::vector<TField>{TField::Password});
  ASSERT_TRUE(Idle());

  // A chat client's users: sub-accounts and non-candidates are left out.
  chatUsers_ = {u"shop_a"_qs, u"shop_a:service"_qs, u"shop_b"_qs};
  MakeLogic();
  logic_->Open({u"shop_a"_qs, u"shop_c"_qs});
  EXPECT_EQ(logic_->QuickUsers(), QStringList{u"shop_a"_qs});
  EXPECT_EQ(logic_->Tab(), TTab::QuickList);
  MakeLogic();
  logic_->Open({u"shop_a"_qs});
  EXPECT_TRUE(logic_->OneKeyEnabled());
  EXPECT_EQ(logic_->OneKeyHint(), QString::fromUtf16(kWangWangSignedIn));
  EXPECT_EQ(logic_->Tab(), TTab::OneKey);
}

}  // namespace
}  // namespace lumora
