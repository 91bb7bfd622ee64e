#pragma once

// The demo dealer signed in against the shared lumora-sandbox with the shops loaded, and a
// TMyShopsLogic whose web sign-in and TOP authorisation come from the sandbox's admin
// listener (the windows of those steps are tested on their own), with a clock the test sets
// and the message boxes written down.

#include <QList>
#include <QPair>

#include "app/shopthreads.h"
#include "common/settings/programvalues.h"
#include "common/shops/shopsession.h"
#include "forms/shops/myshopslogic.h"
#include "integration/hosting/hostingsandbox.h"
#include "sandbox/top/topstore.h"
#include "support/signinfixture.h"

namespace lumora::test {

namespace sb = lumora::sandbox;

class HostingFixture : public SignInFixture {
 protected:
  void SetUp() override {
    SignInFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SharedSandbox::ResetShops());
    QString message;
    ASSERT_TRUE(
        Login(QByteArray(AppVersion), kDealer.toUtf8(), kDemoPassword.toUtf8(), message, ProgramUser()))
        << message.toStdString();
    TaobaoLoginSessions().Clear();
    clock_ = QDateTime::currentDateTime();
  }

  void TearDown() override {
    SharedSandbox::Admin("/admin/config", {{"hosting_quota", QString()}});
    TaobaoLoginSessions().Clear();
    SignInFixture::TearDown();
  }

  // Loads the program's shop list from the platform.
  static void LoadShops() {
    bool done = false;
    ASSERT_TRUE(LoadMyShops(nullptr, [&](TLoadMyShopsThread&) { done = true; }));
    ASSERT_TRUE(WaitFor([&] { return done; }));
    ASSERT_TRUE(ShopsLoaded());
  }

  void Wire(TMyShopsLogic& logic) {
    logic.SignIn = [this](const QString& nick) {
      signIns_ << nick;
      TLoginSessionPtr session = SignedInWebSession(nick);
      TaobaoLoginSessions().Replace(session);
      return session;
    };
    logic.Authorize = [this](const TLoginSessionPtr& session, const QByteArray& key, const QByteArray&,
                             TTaobaoAPIParam& result) {
      const TMyTaobaoShop* shop = ProgramShops().FindByNick(session->Nick);
      stateAtAuthorize_ = shop ? shop->EffectiveSessionState() : -1;
      EXPECT_EQ(key, QByteArray(sb::kTopDemoAppKey));
      const bool ok = IssueAuthorization(session->Nick, result);
      issued_ = result;
      return ok;
    };
    logic.Clock = [this] { return clock_; };
    logic.ShowBox = [this](TBoxKind kind, const QString& text) { boxes_ << qMakePair(kind, text); };
  }

  // Runs a request to its result; false when it did not end.
  static bool Finish(TMyShopsLogic& logic) {
    const bool ended = WaitFor([&] { return !logic.Busy(); }, 60000);
    DrainEvents();
    return ended;
  }

  static QByteArray PlatformValue(const char* column, const char* nick) {
    return SharedSandbox::Value(QByteArray("SELECT ") + column + " FROM shops WHERE nick = '" + nick + "'");
  }
  // The TOP session in the platform's copy of the shop's session string.
  static QByteArray PlatformSession(const char* nick) {
    TTOPParam top;
    DecodeShopSession(PlatformValue("session", nick), top);
    return top.Session;
  }
  // Waits until the platform holds session for the shop (the upload runs on its own).
  static bool PlatformGets(const char* nick, const QByteArray& session) {
    return WaitFor([&] { return PlatformSession(nick) == session; });
  }

  QDateTime clock_;
  QStringList signIns_;
  int stateAtAuthorize_ = -1;
  TTaobaoAPIParam issued_;
  QList<QPair<TBoxKind, QString>> boxes_;
};

}  // namespace lumora::test
