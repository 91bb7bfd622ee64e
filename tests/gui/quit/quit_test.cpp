// Quitting: each way out of the program ends at once, also while requests wait on platform
// hosts that do not answer, and lets the account go before anything else, so that a new start
// can sign in right away. The program-wide quitting cannot be taken back: each case needs a
// process of its own, as ctest runs them.
#include "common/base/quit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>

#include "app/loginlock.h"
#include "common/platform/platformclient.h"
#include "common/platform/versioncheck.h"
#include "common/settings/programvalues.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/login/frmlogin.h"
#include "forms/main/frmmain.h"
#include "support/signinfixture.h"
#include "system/singleinstance.h"

namespace lumora {
namespace {

using test::kDealer;
using test::kDemoPassword;

// Without the abort these cases would wait for the platform request's own time-out (30 s per
// host); the program's end is meant to take under 2 s. The bound only tells "ends" from "hangs".
constexpr qint64 kEndsAtOnceMs = 4000;

class Quit : public test::SignInFixture {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ProgramQuitting()) << "each case runs in a process of its own";
    test::SignInFixture::SetUp();
  }
  void TearDown() override {
    for (char host : {'a', 'b'}) sandbox_->setLatency(host, 0);
    test::SignInFixture::TearDown();
  }

  // Whether another start of the program could take the account now.
  static bool AccountFree() {
    sys::TSingleInstance other(QStringLiteral("lumora_") + kDealer);
    return other.Acquire();
  }
  // The platform hosts hold every request back for two minutes.
  static void MakeHostsDeaf() {
    for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox_->setLatency(host, 120000));
  }
  static qint64 RequestsSeen() { return sandbox_->requestCount('a') + sandbox_->requestCount('b'); }

  static TFrmLogin* ShownLogin() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* login = qobject_cast<TFrmLogin*>(w); login && login->isVisible()) return login;
    }
    return nullptr;
  }
  static void SendLogin(TFrmLogin* login) {
    login->findChild<QComboBox*>(QStringLiteral("cbbUsername"))->setEditText(kDealer);
    login->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(kDemoPassword);
    QTest::mouseClick(login->findChild<TUiImageButton*>(QStringLiteral("btnLogin")), Qt::LeftButton);
  }
};

TEST_F(Quit, ClosingTheLoginDialogDuringItsStepEndsAtOnceAndLetsTheAccountGo) {
  MakeHostsDeaf();
  auto window = std::make_unique<TFrmMain>();
  const qint64 seenBefore = RequestsSeen();
  QElapsedTimer sinceClose;
  bool heldWhileWaiting = false;
  // Signs in as soon as the dialog shows, then closes it while the version check waits.
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    TFrmLogin* login = ShownLogin();
    if (!login) return;
    if (!login->Logic().Busy()) {
      SendLogin(login);
    } else if (RequestsSeen() > seenBefore) {
      driver.stop();
      heldWhileWaiting = HoldsLoginLock();
      sinceClose.start();
      QTest::mouseClick(login->findChild<TUiImageButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
    }
  });
  driver.start();
  window->show();  // the first showing runs the login and returns when it is over
  const qint64 closedMs = sinceClose.elapsed();
  ASSERT_TRUE(sinceClose.isValid()) << "the dialog was not closed by the test";
  EXPECT_TRUE(heldWhileWaiting) << "the attempt held the account";
  EXPECT_TRUE(window->LoginFailed());

  // The program entry's end: the account is free before the workers are waited for.
  const bool stepStillRunning = TAsyncWorkSyncResultThread::AnyWorkerRunning();
  EXPECT_TRUE(AccountFree()) << "a second start can sign in while the first is still ending";
  EXPECT_FALSE(HoldsLoginLock());
  window.reset();
  app_.reset();
  const qint64 endedMs = sinceClose.elapsed();
  EXPECT_FALSE(TAsyncWorkSyncResultThread::AnyWorkerRunning());
  EXPECT_LT(endedMs, kEndsAtOnceMs) << "closed after " << closedMs << " ms";
  std::printf("login closed after %lld ms, program end after %lld ms (step still running: %d)\n",
              static_cast<long long>(closedMs), static_cast<long long>(endedMs), stepStillRunning);
}

TEST_F(Quit, YesToTheExitQuestionEndsAtOnceWhileRequestsAndWaitsRun) {
  auto window = std::make_unique<TFrmMain>();
  QTimer::singleShot(0, app_.get(), [] {
    if (TFrmLogin* login = ShownLogin()) SendLogin(login);
  });
  MessageBoxes::setNextAnswer(QMessageBox::Ok);  // taken only by an unexpected box
  window->show();
  ASSERT_TRUE(window->SignedIn()) << MessageBoxes::lastText().toStdString();
  MessageBoxes::clearAnswers();
  ASSERT_TRUE(HoldsLoginLock());
  // The signed-in work of the first showing has gone out and come back.
  ASSERT_TRUE(WaitFor([] { return !TAsyncWorkSyncResultThread::AnyWorkerRunning(); }, 20000));

  MakeHostsDeaf();
  const qint64 seenBefore = RequestsSeen();
  // A platform call stuck on the deaf hosts, a worker waiting on its event and one pausing.
  std::atomic<bool> callRaised{false};
  std::atomic<bool> pauseCut{false};
  app_->RunAsync(nullptr,
                 [&callRaised](TMyAnonymousThread&) {
                   qint64 timeMs = 0;
                   TVersionData data;
                   QString message;
                   try {
                     GetServerTimeAndVersion(false, timeMs, data, message);
                   } catch (const std::exception&) {
                     callRaised = true;
                   }
                 },
                 {});
  app_->RunAsync(nullptr,
                 [](TMyAnonymousThread& thread) {
                   while (!thread.Terminated()) thread.WaitSignal(60000);
                 },
                 {});
  app_->RunAsync(nullptr, [&pauseCut](TMyAnonymousThread&) { pauseCut = !WaitUnlessQuitting(60000); }, {});
  ASSERT_TRUE(WaitFor([&] { return RequestsSeen() > seenBefore; }));

  QElapsedTimer sinceYes;
  QTimer::singleShot(0, app_.get(), [&] {
    MessageBoxes::setNextAnswer(QMessageBox::Yes);
    sinceYes.start();
    window->close();
  });
  QTimer::singleShot(20000, app_.get(), [] { QCoreApplication::exit(42); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  const qint64 loopMs = sinceYes.elapsed();
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("确定要退出吗？"));
  EXPECT_TRUE(AccountFree()) << "the account is let go first";

  // A platform call the main thread makes now does not wait for the deaf hosts.
  QElapsedTimer call;
  call.start();
  const QString reply = CallPlatform(QStringLiteral("/es/notice_list"), QByteArray(ClientId), "sign",
                                     QByteArray(), {"username"}, {"dealer@example.com"});
  EXPECT_EQ(reply, PlatformTimeoutReply);
  EXPECT_LT(call.elapsed(), 500);

  window.reset();
  app_.reset();
  const qint64 endedMs = sinceYes.elapsed();
  EXPECT_FALSE(TAsyncWorkSyncResultThread::AnyWorkerRunning());
  EXPECT_TRUE(callRaised) << "the stuck call was aborted";
  EXPECT_TRUE(pauseCut) << "the pause ended with the quitting";
  EXPECT_LT(endedMs, kEndsAtOnceMs) << "event loop left after " << loopMs << " ms";
  std::printf("event loop left after %lld ms, program end after %lld ms\n", static_cast<long long>(loopMs),
              static_cast<long long>(endedMs));
}

}  // namespace
}  // namespace lumora
