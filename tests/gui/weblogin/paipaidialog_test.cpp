// The dialog "拍拍登录" and its logic against the sandbox's QQ login: the opening, the checks
// made before any request, the sign-in with "记住密码", a wrong password, the captcha and the
// protected account; PaipaiSignIn keeping the session.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCommandLinkButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/settings/protected.h"
#include "common/settings/settings.h"
#include "forms/weblogin/frmloginpaipai.h"
#include "forms/weblogin/taobaosignin.h"
#include "gui/app/waitfor.h"
#include "integration/web/websandbox.h"
#include "sandbox/web/webaccounts.h"
#include "support/sandboxprocess.h"

namespace lumora {
namespace {

// Both constants are converted once, so every case and expectation compares against the same
// QString; results and saved passwords are checked as bytes through kPassword.toLatin1().
const QString kUin = QString::fromLatin1(sandbox::kWebPaipaiUin);
const QString kPassword = QString::fromLatin1(sandbox::kWebPaipaiPassword);

// Requests each web host has answered, from the admin listener.
long HostRequests(const char* host) {
  // Reads the admin listener's stats page and returns the number after "web <host> requests=" up
  // to the end of its line, so a line "web qq_login requests=12" gives 12 for "qq_login"; a host
  // that is not on the page gives -1.
  const test::LoopbackReply reply =
      test::LoopbackRequest(test::SharedSandbox::Process().adminPort(), "GET", "/admin/web/stats");
  const QByteArray key = QByteArray("web ") + host + " requests=";
  const qsizetype at = reply.body.indexOf(key);
  return at < 0 ? -1 : reply.body.mid(at + key.size()).split('\n').first().toLong();
}

// Each test gets its own application object and session; SetUp opens a separate user settings
// store, clears any saved password for kUin and empties the program's Paipai session list, so a
// remembered password or kept session from one test cannot reach another.
class PaipaiDialog : public test::WebSandboxTest {
 protected:
  void SetUp() override {
    test::WebSandboxTest::SetUp();
    ASSERT_TRUE(OpenUserSettings(QStringLiteral("paipai_dialog_test")));
    SaveWebLoginPassword(kUin, {});
    PaipaiLoginSessions().Clear();
  }

  // Reads session_ when called, so reassigning session_ first gives the new logic the new session;
  // the int callback does nothing, and the fixture records every Error and Warning message and any
  // Accepted, dropping the Warning's field.
  std::unique_ptr<TPaipaiLoginLogic> Logic(const QStringList& candidates = {}) {
    auto logic = std::make_unique<TPaipaiLoginLogic>(session_, candidates, nullptr, [](int) {});
    QObject::connect(logic.get(), &TPaipaiLoginLogic::Error, [this](const QString& m) { errors_ << m; });
    QObject::connect(logic.get(), &TPaipaiLoginLogic::Warning,
                     [this](const QString& m, TPaipaiLoginLogic::TField) { warnings_ << m; });
    QObject::connect(logic.get(), &TPaipaiLoginLogic::Accepted, [this] { accepted_ = true; });
    return logic;
  }
  static bool Idle(const TPaipaiLoginLogic& logic) {
    return WaitFor([&] { return !logic.Busy(); }, 20000);
  }
  // Types the account, leaves the box and waits for the preparation.
  static bool Prepared(TPaipaiLoginLogic& logic, const QString& uin) {
    logic.SetAccount(uin);
    logic.AccountLeft();
    return Idle(logic);
  }

  TMyApplication app_;
  TLoginSessionPtr session_ = std::make_shared<TLoginSession>();
  QStringList errors_;
  QStringList warnings_;
  bool accepted_ = false;
};

// The cases are an account with a letter, one of four digits, one of thirteen digits, and a
// six-character password; each must be refused with one warning, stay not busy and leave the
// qq_login and qq_check counts unchanged.
TEST_F(PaipaiDialog, RefusedInputMakesNoRequest) {
  const struct {
    QString uin, password;
    QString message;
  } cases[] = {
      {"1000a234", kPassword, "请输入正确的账号！"},
      {"1234", kPassword, "请输入正确的账号！"},
      {"1234567890123", kPassword, "请输入正确的账号！"},
      {kUin, "123456", "请输入正确的密码！"},
  };
  for (const auto& c : cases) {
    auto logic = Logic();
    logic->SetAccount(c.uin);
    logic->SetPassword(c.password);
    // The count is taken right before Login, so only requests made by Login itself could change
    // it.
    const long before = HostRequests("qq_login") + HostRequests("qq_check");
    warnings_.clear();
    logic->Login();
    EXPECT_FALSE(logic->Busy());
    EXPECT_EQ(warnings_, QStringList{c.message}) << c.uin.toStdString();
    EXPECT_EQ(HostRequests("qq_login") + HostRequests("qq_check"), before);
  }
}

// The first round ticks the box and the second does not; a fresh session and a reset accepted_
// each round make the second sign-in independent, and its empty saved password shows an unticked
// sign-in removes the one saved by the first round.
TEST_F(PaipaiDialog, SignsInAndRemembersThePasswordThenForgetsIt) {
  for (const bool remember : {true, false}) {
    session_ = std::make_shared<TLoginSession>();
    accepted_ = false;
    auto logic = Logic();
    ASSERT_TRUE(Prepared(*logic, kUin));
    EXPECT_FALSE(logic->CodeRowShown());
    logic->SetPassword(kPassword);
    logic->SetRemember(remember);
    logic->Login();
    ASSERT_TRUE(WaitFor([&] { return accepted_; }, 20000)) << errors_.join(u'|').toStdString();
    EXPECT_EQ(logic->ResultNick(), kUin);
    EXPECT_EQ(logic->ResultPassword(), kPassword.toLatin1());
    EXPECT_EQ(SavedWebLoginPassword(kUin), remember ? kPassword.toLatin1() : QByteArray());
    EXPECT_TRUE(TPaipaiLogin(session_->Http()).IsSignedIn());
    // A candidate with a saved password comes with it and the box ticked.
    if (remember) {
      auto next = Logic({kUin});
      next->Open();
      EXPECT_EQ(next->Password(), kPassword);
      EXPECT_TRUE(next->Remember());
      EXPECT_TRUE(Idle(*next));
    }
  }
}

TEST_F(PaipaiDialog, WrongPasswordClearsItAndKeepsTheDialogOpen) {
  auto logic = Logic();
  ASSERT_TRUE(Prepared(*logic, kUin));
  logic->SetPassword(QStringLiteral("not-the-password"));
  logic->Login();
  ASSERT_TRUE(WaitFor([&] { return !errors_.isEmpty(); }, 20000));
  EXPECT_EQ(errors_, QStringList{QStringLiteral("您输入的帐号或密码不正确，请重新输入。")});
  EXPECT_TRUE(logic->Password().isEmpty());
  EXPECT_FALSE(accepted_);
  // Another attempt with the right password signs in (a new check is made for it).
  ASSERT_TRUE(Idle(*logic));
  logic->SetPassword(kPassword);
  logic->Login();
  EXPECT_TRUE(WaitFor([&] { return accepted_; }, 20000)) << errors_.join(u'|').toStdString();
}

TEST_F(PaipaiDialog, CaptchaRowWithPictureAndTheFourthCharacterSignsIn) {
  // The sandbox switches make the check ask for a captcha and fix its code at 4821, so the code
  // typed below is known to be wrong.
  Switch("qq_check", "captcha", 2);
  Switch("qq_captcha", "code", 4821);
  auto logic = Logic();
  ASSERT_TRUE(Prepared(*logic, kUin));
  ASSERT_TRUE(logic->CodeRowShown());
  EXPECT_TRUE(logic->CaptchaPicture().startsWith("\x89PNG"));
  logic->SetPassword(kPassword);
  // Enter in the password moves to the shown check code; a short code is refused before any
  // request.
  QList<TPaipaiLoginLogic::TField> focus;
  QObject::connect(logic.get(), &TPaipaiLoginLogic::FocusWanted,
                   [&focus](TPaipaiLoginLogic::TField field) { focus << field; });
  // With the code row shown, Enter in the password box asks for focus on the code and sends
  // nothing.
  logic->PasswordReturnPressed();
  EXPECT_EQ(focus, QList<TPaipaiLoginLogic::TField>{TPaipaiLoginLogic::TField::Code});
  EXPECT_FALSE(logic->Busy());
  logic->Login();
  EXPECT_EQ(warnings_, QStringList{QStringLiteral("验证码输入不完整！")});
  // A wrong code: the service refuses it and a new picture comes.
  logic->SetCode(QStringLiteral("482"));
  logic->SetCode(QStringLiteral("4822"));
  ASSERT_TRUE(WaitFor([&] { return !errors_.isEmpty(); }, 20000));
  EXPECT_EQ(errors_, QStringList{QStringLiteral("您输入的验证码不正确，请重新输入。")});
  EXPECT_TRUE(logic->Code().isEmpty());
  ASSERT_TRUE(Idle(*logic));
  ASSERT_TRUE(logic->CodeRowShown()) << "a fresh picture";
  EXPECT_FALSE(accepted_);
  // Resetting the code switch and fixing 5739 before CaptchaClicked makes the freshly fetched
  // picture's code known; typing its four characters submits and signs in.
  Switch("qq_captcha", "code", 0);
  // The fresh picture's code was random: the test fixes the next one and asks for it.
  Switch("qq_check", "captcha", 1);
  Switch("qq_captcha", "code", 5739);
  logic->CaptchaClicked();
  ASSERT_TRUE(Idle(*logic));
  logic->SetCode(QStringLiteral("5739"));
  EXPECT_TRUE(WaitFor([&] { return accepted_; }, 20000)) << errors_.join(u'|').toStdString();
}

TEST_F(PaipaiDialog, ProtectedAccountSaysToTurnTheProtectionOff) {
  auto logic = Logic();
  ASSERT_TRUE(Prepared(*logic, QString::fromLatin1(sandbox::kWebPaipaiProtectedUin)));
  logic->SetPassword(kPassword);
  logic->Login();
  ASSERT_TRUE(WaitFor([&] { return !errors_.isEmpty(); }, 20000));
  EXPECT_EQ(errors_, QStringList{QStringLiteral("请关闭您拍拍帐号的登陆保护后进行登录！")});
  EXPECT_FALSE(accepted_);
}

TEST_F(PaipaiDialog, LoginPageThatNeverLoadsSaysSo) {
  // The login frame fails on every try here; Prepared still returns true because Busy ends, and
  // errors_ must hold the load-failure message.
  Switch("qq_frame", "fail", 3);
  auto logic = Logic();
  ASSERT_TRUE(Prepared(*logic, kUin));
  EXPECT_EQ(errors_, QStringList{QStringLiteral("加载拍拍登录页面失败！")});
}

TEST_F(PaipaiDialog, WindowShowsTheTabsAndSignsInThroughPaipaiSignIn) {
  // One candidate: the one-key tab shows, disabled with its hint, and the normal tab opens;
  // the quick-login list is empty and says that no QQ runs.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<TFrmLoginPaipai*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("pageControl"));
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("拍拍登录"));
      EXPECT_EQ(tabs->currentIndex(), 0);
      EXPECT_FALSE(tabs->isTabVisible(1));
      EXPECT_TRUE(tabs->isTabVisible(2));
      auto* oneKey = dialog->findChild<QCommandLinkButton*>(QStringLiteral("btnOneKey"));
      EXPECT_EQ(oneKey->text(), kUin);
      EXPECT_FALSE(oneKey->isEnabled());
      EXPECT_EQ(oneKey->toolTip(), QStringLiteral("QQ尚未登录"));
      EXPECT_EQ(dialog->findChild<QTreeWidget*>(QStringLiteral("lvQQ"))->topLevelItemCount(), 0);
      EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lblNoQQ"))->text(),
                QStringLiteral("没有检测到正在运行的QQ，请使用普通登录。"));
      EXPECT_TRUE(WaitFor([dialog] { return !dialog->Logic().Busy(); }, 20000));
      dialog->Logic().SetPassword(kPassword);
      dialog->findChild<QPushButton*>(QStringLiteral("btnLogin"))->click();
      // If the sign-in never completes, the dialog is rejected after 30 s so PaipaiSignIn returns
      // and the assertion on the session fails instead of hanging.
      QTimer::singleShot(30000, dialog, [dialog] { dialog->reject(); });
    }
  });
  const TLoginSessionPtr session = PaipaiSignIn({kUin});
  ASSERT_TRUE(session);
  EXPECT_EQ(session->Nick, kUin);
  EXPECT_EQ(session->Password, kPassword.toLatin1());
  // The program's session list must hold the very pointer PaipaiSignIn returned, not a copy.
  EXPECT_EQ(PaipaiLoginSessions().FindByNick(kUin), session);
  EXPECT_TRUE(TPaipaiLogin(session->Http()).IsSignedIn());
}

}  // namespace
}  // namespace lumora
