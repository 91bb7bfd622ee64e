#pragma once

// The demo dealer signed in against the executable's shared lumora-sandbox, with Taobao web
// sessions signed in through the sandbox's test-only route (the web sign-in has tests of its
// own), the container's switches and counters back at their start, and no authorisations of
// the accounts these tests authorise.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "common/platform/accountcalls.h"
#include "common/shops/shopcalls.h"
#include "common/web/loginsession.h"
#include "forms/taobao/authorizeshop.h"
#include "forms/taobao/taobaoapiauthlogic.h"
#include "sandbox/top/topstore.h"
#include "sandbox/web/webaccounts.h"
#include "support/signinfixture.h"

namespace lumora::test {

namespace sb = lumora::sandbox;

class TaobaoFixture : public SignInFixture {
 protected:
  void SetUp() override {
    SignInFixture::SetUp();
    ASSERT_TRUE(SharedSandbox::ResetShops());
    ASSERT_TRUE(
        SandboxSql("DELETE FROM top_authorizations WHERE nick IN ('lumora_new_shop', 'lumora_verify_shop', "
                   "'lumora_protected_shop', 'lumora_buyer')"));
    SharedSandbox::Admin("/admin/top/container", {{"reset", QStringLiteral("1")}});
    QString message;
    ASSERT_TRUE(Login(QByteArray(AppVersion), "dealer@example.com", "demo1234", message, ProgramUser()))
        << message.toStdString();
    appKey_ = ProgramSettings().ReadString(TSetting::TOPAppKey).toUtf8();
    secret_ = ProgramSettings().ReadString(TSetting::TOPAppSecret).toUtf8();
  }

  // A web session of the account, signed in by the sandbox's test route: its cookie comes back
  // on the session's own cookie store (loopback cookies hold for every port).
  static TLoginSessionPtr SignedIn(const QString& nick) {
    auto session = std::make_shared<TLoginSession>();
    session->Nick = nick;
    session->Password = sb::kWebDemoPassword;
    session->Http().PostText(
        QStringLiteral("http://127.0.0.1:%1/admin/web/signin_for_test").arg(sandbox_->adminPort()), {}, {},
        "nick=" + nick.toUtf8());
    return session;
  }

  // "container gets=N posts=N quote=..."
  static QByteArray ContainerStats() {
    return LoopbackRequest(sandbox_->adminPort(), "GET", "/admin/top/container").body.trimmed();
  }

  // The account's shops as the platform lists them now.
  static QStringList PlatformShops() {
    TMyTaobaoShopList shops;
    QString message;
    EXPECT_TRUE(ListShopSellers(ProgramUser().UserName, ProgramUser().PassDigest, shops, message))
        << message.toStdString();
    QStringList nicks;
    for (int i = 0; i < shops.Count(); ++i) nicks << shops.Items(i)->Nick;
    return nicks;
  }

  static QString SessionOnPlatform(const QString& nick) {
    TMyTaobaoShopList shops;
    QString message;
    EXPECT_TRUE(ListShopSellers(ProgramUser().UserName, ProgramUser().PassDigest, shops, message));
    const TMyTaobaoShop* shop = shops.FindByNick(nick);
    return shop ? QString::fromLatin1(shop->TOPParam.Session) : QString();
  }

  // The nick TOP's seller query gives for a session, or the failure.
  QString SellerOf(const QByteArray& session) {
    QString nick;
    return TopSellerCheck(appKey_, secret_, session, nick) ? nick : QStringLiteral("<refused>");
  }

  // The program's steps with the sign-in replaced by the test route and the authorisation run
  // in place (the verification in the real window); boxes are written down.
  TShopAuthSteps Steps() {
    TShopAuthSteps steps = ProgramShopAuthSteps();
    steps.SignIn = [this](const QStringList&) {
      ++signIns_;
      return signInNick_.isEmpty() ? nullptr : SignedIn(signInNick_);
    };
    steps.Authorize = [this](const TLoginSessionPtr& session, TTaobaoAPIParam& param, QString& sellerNick) {
      TTaobaoApiAuthLogic logic(session, appKey_, secret_);
      if (!logic.RunHere({},
                         [this](const QString& message) { boxes_ << QStringLiteral("error: ") + message; }))
        return false;
      param = logic.Param();
      sellerNick = logic.SellerNick();
      return true;
    };
    steps.Warning = [this](const QString& text) { boxes_ << QStringLiteral("warning: ") + text; };
    steps.Error = [this](const QString& text) { boxes_ << QStringLiteral("error: ") + text; };
    return steps;
  }

  QByteArray appKey_, secret_;
  QString signInNick_;
  int signIns_ = 0;
  QStringList boxes_;
};

}  // namespace lumora::test
