// The hidden sign-on browser's UA token from the sandbox's login page, and TaobaoSignIn from
// its modal dialog to the kept session.

#include "forms/weblogin/taobaosignin.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>

#include "common/web/taobaologin.h"
#include "forms/weblogin/alisso.h"
#include "forms/weblogin/frmlogintaobao.h"
#include "gui/app/waitfor.h"
#include "gui/weblogin/dialogdriver.h"
#include "gui/weblogin/weblogintest.h"
#include "sandbox/web/webaccounts.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using test::TaobaoSandbox;

// The hidden browser trusts the sandbox's certificates through the program's CA file, which the
// home's config.ini names, as in the program.
using TaobaoSignInTest = test::WebLoginHome;

TEST_F(TaobaoSignInTest, TheHiddenBrowserGivesTheLoginPagesUaToken) {
  // The engine's first start may take longer than GetUA waits on a busy machine.
  ASSERT_TRUE(WaitFor([] { return TAliSSO::Instance().Ready(); }, 60000));
  const QString ua = TAliSSO::Instance().GetUA();
  ASSERT_TRUE(ua.startsWith(QStringLiteral("121#"))) << ua.toStdString();
  EXPECT_TRUE(TAliSSO::Instance().Ready());
  EXPECT_TRUE(TAliSSO::Instance().LoggedInUsers().isEmpty());
  EXPECT_TRUE(TAliSSO::Instance().QuickLoginUrl(QString::fromLatin1(sb::kWebNewShop)).isEmpty());
  // The login host takes it with a sign-in.
  TWinHttpSession http(TaobaoSandbox::Options());
  TTaobaoLogin login(http, TaobaoSandbox::Hosts());
  TTaobaoLoginPage page;
  QString message;
  ASSERT_TRUE(login.PreparePage(QString::fromLatin1(sb::kWebNewShop), ua, page, message));
  const TTaobaoSignInOutcome outcome =
      login.SignIn(page, QString::fromLatin1(sb::kWebNewShop), sb::kWebDemoPassword, {}, ua);
  EXPECT_EQ(outcome.Result, TTaobaoSignInResult::SignedIn) << outcome.Message.toStdString();
}

TEST_F(TaobaoSignInTest, AWorkerGetsTheUaTokenThroughTheMainThread) {
  TAliSSO& sso = TAliSSO::Instance();
  // The browser's start-up is not what this is about: the page is loaded first.
  ASSERT_TRUE(WaitFor([&sso] { return sso.Ready(); }, 60000));
  QString ua;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    ua = sso.GetUA();
    done = true;
  });
  // The main thread runs its event loop as the program's does (not a pumping loop).
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done) loop.quit();
  });
  poll.start(20);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  loop.exec();
  const bool ended = done;
  worker.join();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ua.startsWith(QStringLiteral("121#"))) << ua.toStdString();
}

TEST_F(TaobaoSignInTest, ASignInInTheDialogIsKeptInTheProgramsList) {
  TaobaoLoginSessions().Clear();
  // Acts in the dialog once it is up with its page prepared; gives up (closing it) after 30 s.
  bool driven = false;
  test::TaobaoDialogDriver driver([&driven](TFrmLoginTaobao& dialog) {
    driven = true;
    dialog.Logic().PasswordEdited(QString::fromLatin1(sb::kWebDemoPassword));
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    dialog.Logic().Login();
    return true;
  });
  driver.Start();
  const TLoginSessionPtr session = TaobaoSignIn({QString::fromLatin1(sb::kWebNewShop)});
  ASSERT_TRUE(driven);
  ASSERT_NE(session, nullptr) << MessageBoxes::lastText().toStdString();
  EXPECT_EQ(session->Nick, QString::fromLatin1(sb::kWebNewShop));
  EXPECT_EQ(session->Password, QByteArray(sb::kWebDemoPassword));
  EXPECT_EQ(TaobaoLoginSessions().FindByNick(session->Nick), session);
  EXPECT_TRUE(IsTaobaoSignedIn(session->Http()));
  TaobaoLoginSessions().Clear();
}

}  // namespace
}  // namespace lumora
