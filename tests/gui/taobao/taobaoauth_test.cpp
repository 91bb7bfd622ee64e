// The TOP authorisation against lumora-sandbox: the container's agreement in both quotings, an
// application authorised already, the single-use signature, the member without a shop, the
// second verification through the embedded browser, and the current shop's authorisation.

#include "forms/taobao/taobaoauth.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "common/web/topauthorize.h"
#include "forms/taobao/frmtaobaocert.h"
#include "sandbox/platform/platformservice.h"
#include "taobaofixture.h"

namespace lumora {
namespace {

using test::TaobaoFixture;
namespace sb = lumora::sandbox;

// The tests run the program's authorisation steps directly against the sandbox container, whose
// counters ContainerStats reads back.
class TopContainer : public TaobaoFixture {
 protected:
  // The whole authorisation of the account without windows; its error boxes go to boxes_.
  bool Authorize(const QString& nick, TTaobaoAPIParam& param, QString& sellerNick) {
    signInNick_ = nick;
    // Steps().Authorize runs TTaobaoApiAuthLogic in place and writes its error messages into
    // boxes_ as "error: ...".
    return Steps().Authorize(SignedIn(nick), param, sellerNick);
  }
};

TEST_F(TopContainer, BothQuotingsOfTheAgreementGiveASessionTopKnows) {
  for (const char* quote : {"single", "double"}) {
    SCOPED_TRACE(quote);
    // Without this deletion, the second round would find the application already authorised and
    // skip the agreement post, so its counters would not read gets=1 posts=1.
    ASSERT_TRUE(SandboxSql("DELETE FROM top_authorizations WHERE nick = 'lumora_new_shop'"));
    // The reset comes before the quote switch, so each round starts from zero counters with only
    // the quoting changed.
    test::SharedSandbox::Admin("/admin/top/container", {{"reset", QStringLiteral("1")}});
    test::SharedSandbox::Admin("/admin/top/container", {{"quote", QString::fromLatin1(quote)}});
    TTaobaoAPIParam param;
    QString sellerNick;
    ASSERT_TRUE(Authorize(QString::fromUtf8(sb::kWebNewShop), param, sellerNick))
        << boxes_.join(u'\n').toStdString();
    // One GET of the agreement page and one POST of the agreement, tagged with the round's
    // quoting, for example "container gets=1 posts=1 quote=double".
    EXPECT_EQ(ContainerStats(), QByteArray("container gets=1 posts=1 quote=") + quote);
    EXPECT_EQ(sellerNick, QString::fromUtf8(sb::kWebNewShop));
    EXPECT_EQ(SellerOf(param.Session), QString::fromUtf8(sb::kWebNewShop));
    EXPECT_EQ(param.ExpiresIn, sb::kTopSessionLifetime);
    EXPECT_EQ(param.ReExpiresIn, sb::kTopRefreshLifetime);
    EXPECT_FALSE(param.RefreshToken.isEmpty());
  }
}

// The second authorisation of the same account is redirected on its GET, so posts stays at 1,
// while TOP still issues a fresh session.
TEST_F(TopContainer, AnAuthorisedApplicationIsRedirectedAtOnceWithoutAgreementPost) {
  TTaobaoAPIParam first, second;
  QString nick;
  ASSERT_TRUE(Authorize(QString::fromUtf8(sb::kWebNewShop), first, nick));
  EXPECT_EQ(ContainerStats(), "container gets=1 posts=1 quote=single");
  ASSERT_TRUE(Authorize(QString::fromUtf8(sb::kWebNewShop), second, nick));
  EXPECT_EQ(ContainerStats(), "container gets=2 posts=1 quote=single");
  EXPECT_NE(second.Session, first.Session);
  EXPECT_EQ(SellerOf(second.Session), QString::fromUtf8(sb::kWebNewShop));
}

TEST_F(TopContainer, TheAgreementSignatureServesOnce) {
  const TLoginSessionPtr session = SignedIn(QString::fromUtf8(sb::kWebNewShop));
  // The container's base URL is taken from the program's own host settings, the same ones the
  // logic uses.
  const TTopAuthorizeHosts hosts = ProgramTopAuthorizeHosts();
  QString location;
  const QString page =
      session->Http().GetTextNoRedirect(hosts.ContainerUrl + "/container?appkey=" + appKey_, {}, location);
  const QString sign = FindAgreementSign(page);
  // A signature holding '+', '/' and '=' is needed for the unencoded post below to be changed by
  // form decoding at all.
  ASSERT_TRUE(sign.contains(u'+') && sign.contains(u'/') && sign.contains(u'=')) << sign.toStdString();
  const QByteArray body =
      "appkey=" + appKey_ + "&agreement=true&agreementsign=" + QUrl::toPercentEncoding(sign);
  session->Http().PostFormNoRedirect(hosts.ContainerUrl + "/container", {}, location, {}, body);
  EXPECT_TRUE(location.contains(QLatin1String("top_session="))) << location.toStdString();
  location.clear();
  // The same body posted a second time: an empty location shows that the signature is refused once
  // it has been used.
  session->Http().PostFormNoRedirect(hosts.ContainerUrl + "/container", {}, location, {}, body);
  EXPECT_TRUE(location.isEmpty());
  // Unencoded, "+" arrives as a blank: no signature the container issued.
  ASSERT_TRUE(SandboxSql("DELETE FROM top_authorizations WHERE nick = 'lumora_new_shop'"));
  // After the authorisation is deleted, a new GET issues a new signature; if it came back empty,
  // the container had redirected and the location says where.
  const QString other = FindAgreementSign(
      session->Http().GetTextNoRedirect(hosts.ContainerUrl + "/container?appkey=" + appKey_, {}, location));
  ASSERT_FALSE(other.isEmpty()) << "authorised already: " << location.toStdString();
  session->Http().PostFormNoRedirect(
      hosts.ContainerUrl + "/container", {}, location, {},
      "appkey=" + appKey_ + "&agreement=true&agreementsign=" + other.toLatin1());
  EXPECT_TRUE(location.isEmpty());
}

TEST_F(TopContainer, AMemberWithoutShopIsRefusedBySellerCheck) {
  TTaobaoAPIParam param;
  QString nick;
  // The buyer account has no shop, so the seller check refuses it and no session is handed back.
  EXPECT_FALSE(Authorize(QString::fromUtf8(sb::kWebBuyer), param, nick));
  EXPECT_EQ(boxes_, QStringList{QStringLiteral("error: 该帐号没有开店！")});
  EXPECT_TRUE(param.Session.isEmpty());
}

TEST_F(TopContainer, ASessionNotSignedInIsSentToTheLoginHost) {
  // A default-constructed TLoginSession carries no sign-in cookie, so the container sends it to
  // the login host. The message must begin with TopAuthUnexpectedPrefix, the configured login host
  // and /member/login.jhtml, and only one GET is counted.
  TTaobaoApiAuthLogic logic(std::make_shared<TLoginSession>(), appKey_, secret_);
  QString shown;
  EXPECT_FALSE(logic.RunHere({}, [&shown](const QString& message) { shown = message; }));
  EXPECT_TRUE(shown.startsWith(TopAuthUnexpectedPrefix +
                               ProgramSettings().ReadString(TSetting::TaobaoLoginHost) +
                               QStringLiteral("/member/login.jhtml")))
      << shown.toStdString();
  EXPECT_EQ(ContainerStats(), "container gets=1 posts=0 quote=single");
}

// The window "淘宝API授权" runs the same steps as workers and ends with OK or with an error box.
TEST_F(TopContainer, TheWindowEndsWithTheSessionOrWithItsErrorBox) {
  // The count of message boxes is taken before the call, so the success path can be checked for
  // showing none.
  const int boxes = MessageBoxes::shownCount();
  TTaobaoAPIParam param;
  QString sellerNick;
  ASSERT_TRUE(
      AuthorizeTOP(SignedIn(QString::fromUtf8(sb::kWebNewShop)), appKey_, secret_, param, &sellerNick));
  EXPECT_EQ(sellerNick, QString::fromUtf8(sb::kWebNewShop));
  EXPECT_EQ(SellerOf(param.Session), sellerNick);
  EXPECT_EQ(MessageBoxes::shownCount(), boxes);

  // Queues the answer for the error box that the refused authorisation below shows, so the modal
  // box returns at once.
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  TTaobaoAPIParam refused;
  EXPECT_FALSE(AuthorizeTOP(SignedIn(QString::fromUtf8(sb::kWebBuyer)), appKey_, secret_, refused));
  EXPECT_EQ(MessageBoxes::shownCount(), boxes + 1);
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_EQ(MessageBoxes::lastText(), TopAuthNoShop);
  EXPECT_TRUE(refused.Session.isEmpty());
}

// --- the second verification in the embedded browser -----------------------------------------

class SecondVerification : public TaobaoFixture {
 protected:
  // Answers the verification window when its page has loaded: closes it (confirm false) or
  // first waits for two of its timer's ticks on the page that names the outcome in its text,
  // then presses the page's button.
  void DriveVerification(bool confirm) {
    // The timer is parented to app_, so it is freed with the application even when its page never
    // reports success; it polls every 100 ms.
    auto* timer = new QTimer(app_.get());
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, [this, timer, confirm] {
      TFrmTaobaoCert1& window = TaobaoCertWindow();
      // Ticks do nothing until the verification window is visible and showing /verify/second.htm.
      if (!window.isVisible() ||
          !window.Browser()->url().path().endsWith(QLatin1String("/verify/second.htm")))
        return;
      // toPlainText answers asynchronously, so the check on the next line sees text fetched by an
      // earlier tick; the first matching tick therefore comes at least one tick after the page has
      // the text.
      window.Browser()->page()->toPlainText([this](const QString& text) { pageText_ = text; });
      if (!pageText_.contains(QLatin1String("type=success"))) return;
      // The timer stops and schedules its own deletion from inside its timeout; deleteLater defers
      // the deletion until control is back in the event loop.
      timer->stop();
      timer->deleteLater();
      if (!confirm) {
        window.close();
        return;
      }
      // The window is the context object, so the functor is dropped if the window is destroyed
      // first. After 2.5 s, a window that is still visible shows that the success text alone did
      // not end the verification; only then is the page's confirm button clicked.
      QTimer::singleShot(2500, &window, [this, &window] {
        stillOpenAfterTicks_ = window.isVisible();
        window.Browser()->page()->runJavaScript(
            QStringLiteral("document.getElementById('confirm').click();"));
      });
    });
    timer->start();
  }

  QString pageText_;
  bool stillOpenAfterTicks_ = false;
};

TEST_F(SecondVerification, CompletesOnlyAfterTheUserConfirmsInTheBrowser) {
  // kWebVerifyShop is the account whose authorisation the sandbox answers with a second
  // verification.
  TTaobaoApiAuthLogic logic(SignedIn(QString::fromUtf8(sb::kWebVerifyShop)), appKey_, secret_);
  DriveVerification(true);
  QString shown;
  // ShowTaobaoVerify opens the real window, and the timer from DriveVerification answers it while
  // RunHere is running.
  const bool ok = logic.RunHere(ShowTaobaoVerify, [&shown](const QString& message) { shown = message; });
  ASSERT_TRUE(ok) << shown.toStdString();
  EXPECT_TRUE(stillOpenAfterTicks_) << "the page's text closed the window";
  EXPECT_EQ(logic.SellerNick(), QString::fromUtf8(sb::kWebVerifyShop));
  EXPECT_EQ(SellerOf(logic.Param().Session), QString::fromUtf8(sb::kWebVerifyShop));
  // The agreement went in twice: once demanding the verification, once after it.
  EXPECT_EQ(ContainerStats(), "container gets=1 posts=2 quote=single");
}

// Closing the window ends the run with no message to the callback, no session and only the first
// agreement post counted.
TEST_F(SecondVerification, ClosingTheWindowEndsWithoutMessageOrSession) {
  TTaobaoApiAuthLogic logic(SignedIn(QString::fromUtf8(sb::kWebVerifyShop)), appKey_, secret_);
  DriveVerification(false);
  int shown = 0;
  EXPECT_FALSE(logic.RunHere(ShowTaobaoVerify, [&shown](const QString&) { ++shown; }));
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(logic.Param().Session.isEmpty());
  EXPECT_EQ(ContainerStats(), "container gets=1 posts=1 quote=single");
}

TEST_F(SecondVerification, TheBrowserRefusesAServerOutsideTheConfiguredCa) {
  // Another authority than the sandbox's: its servers' chains end nowhere the browser trusts.
  const QString otherCa = dir_.file(QStringLiteral("other-ca.pem"));
  QFile file(otherCa);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QFile system(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
  ASSERT_TRUE(system.open(QIODevice::ReadOnly));
  const QByteArray all = system.readAll();
  // Keeps only the first certificate of the system bundle. The end marker is 25 characters long,
  // and the 26 also takes in the newline after it. The test needs this Debian-style bundle path to
  // exist.
  file.write(all.left(all.indexOf("-----END CERTIFICATE-----") + 26));
  file.close();

  // The container's callback page is served over TLS by the sandbox, so whether it loads depends
  // only on which CA file the window trusts.
  const QUrl url(ProgramTopAuthorizeHosts().ContainerUrl + QStringLiteral("/callback"));
  // Each window browses with a profile of its own, which remembers no decision of another.
  auto loads = [&url](const QString& caFile) {
    TFrmTaobaoCert1 window;
    window.SetCaFile(caFile);
    bool finished = false, loaded = false;
    QObject::connect(window.Browser()->page(), &QWebEnginePage::loadFinished, [&](bool ok) {
      finished = true;
      loaded = ok;
    });
    window.Browser()->load(url);
    // A refused server chain ends the load with loadFinished(false) rather than hanging; the 30 s
    // limit only guards against no answer at all.
    EXPECT_TRUE(WaitFor([&] { return finished; }, 30000));
    return loaded;
  };
  EXPECT_FALSE(loads(otherCa));
  // The sandbox's own CA file lets the same page load.
  EXPECT_TRUE(loads(ProgramSettings().ReadString(TSetting::CAFile)));
}

// Only a query item named type with the exact value success counts; a path segment, a fragment, a
// longer name or a longer value does not.
TEST(VerifyDoneUrl, OnlyTheQueryItemCounts) {
  EXPECT_TRUE(VerifyDoneUrl(QUrl(QStringLiteral("https://c.test/second_verify_mid.html?type=success"))));
  EXPECT_TRUE(VerifyDoneUrl(QUrl(QStringLiteral("https://c.test/x?a=1&type=success"))));
  EXPECT_FALSE(VerifyDoneUrl(QUrl(QStringLiteral("https://c.test/x?subtype=success"))));
  EXPECT_FALSE(VerifyDoneUrl(QUrl(QStringLiteral("https://c.test/type=success"))));
  EXPECT_FALSE(VerifyDoneUrl(QUrl(QStringLiteral("https://c.test/x#type=success"))));
  EXPECT_FALSE(VerifyDoneUrl(QUrl(QStringLiteral("https://c.test/x?type=successful"))));
}

// --- the current shop ----------------------------------------------------------------------------

class CurrentShopAuthorisation : public TaobaoFixture {
 protected:
  // Unlike BindShop, no count is asserted here, because the last test reloads the list itself
  // after resetting the shops.
  void SetUp() override {
    TaobaoFixture::SetUp();
    QString message;
    ASSERT_TRUE(ListShopSellers(ProgramUser().UserName, ProgramUser().PassDigest, ProgramShops(), message));
  }
};

TEST_F(CurrentShopAuthorisation, AValidSessionNeedsNoSignIn) {
  // A shop whose session is already valid is authorised with no sign-in and no container request.
  ProgramShops().FindByNick(QString::fromUtf8(sb::kTopDemoShop))->SessionState = ShopSessionValid;
  EXPECT_TRUE(AuthorizeCurrentShopWith(Steps(), ProgramShops(), QString::fromUtf8(sb::kTopDemoShop)));
  EXPECT_EQ(signIns_, 0);
  EXPECT_EQ(ContainerStats(), "container gets=0 posts=0 quote=single");
}

TEST_F(CurrentShopAuthorisation, AnotherAccountsSessionIsRefused) {
  // The shop is marked as needing authorisation, but the sign-in comes back as a different nick.
  // The result is a warning, and the stored session and state stay untouched.
  TMyTaobaoShop& second = *ProgramShops().FindByNick(QString::fromUtf8(sb::kTopSecondShop));
  second.SessionState = ShopSessionNeedsAuthorisation;
  const QByteArray before = second.TOPParam.Session;
  signInNick_ = QString::fromUtf8(sb::kWebNewShop);
  EXPECT_FALSE(AuthorizeCurrentShopWith(Steps(), ProgramShops(), second.Nick));
  EXPECT_EQ(boxes_, QStringList{QStringLiteral("warning: ") + OtherShopText(signInNick_, second.Nick)});
  EXPECT_EQ(second.TOPParam.Session, before);
  EXPECT_EQ(second.SessionState, ShopSessionNeedsAuthorisation);
}

// The renewed session is stored at once and marked valid; its upload to the platform is waited for
// separately.
TEST_F(CurrentShopAuthorisation, TheCurrentShopGetsItsNewSessionStoredAndUploaded) {
  TMyTaobaoShop& second = *ProgramShops().FindByNick(QString::fromUtf8(sb::kTopSecondShop));
  second.SessionState = ShopSessionNeedsAuthorisation;
  signInNick_ = second.Nick;
  ASSERT_TRUE(AuthorizeCurrentShopWith(Steps(), ProgramShops(), second.Nick))
      << boxes_.join(u'\n').toStdString();
  EXPECT_EQ(second.SessionState, ShopSessionValid);
  EXPECT_EQ(SellerOf(second.TOPParam.Session), second.Nick);
  EXPECT_TRUE(WaitFor(
      [&] { return SessionOnPlatform(second.Nick) == QString::fromLatin1(second.TOPParam.Session); }));
}

// Each case runs the whole flow with no current shop: the nick of the sign-in becomes the
// candidate new shop.
TEST_F(CurrentShopAuthorisation, WithoutCurrentShopANewShopEntersTheListOnlyWhenThePlatformTakesIt) {
  const QString newShop = QString::fromUtf8(sb::kWebNewShop);
  const struct {
    const char* name;
    bool boundElsewhere;
    QStringList boxes;
    int shops;
  } cases[] = {
      {"taken", false, {}, 3},
      {"bound to another account",
       true,
       {QStringLiteral("error: ") + QString::fromUtf8(sb::kTipsShopBoundElsewhere)},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case binds lumora_new_shop on the platform, so each round starts again from the
    // sandbox's demo shops.
    ASSERT_TRUE(test::SharedSandbox::ResetShops());
    if (c.boundElsewhere) {
      ASSERT_TRUE(
          SandboxSql("INSERT INTO shops (account_id, nick) SELECT id, 'lumora_new_shop' FROM accounts "
                     "WHERE username = 'supplier@example.com'"));
    }
    // The local list is cleared and reloaded so that it matches the platform after the reset.
    ProgramShops().Clear();
    QString message;
    ASSERT_TRUE(ListShopSellers(ProgramUser().UserName, ProgramUser().PassDigest, ProgramShops(), message));
    boxes_.clear();
    signInNick_ = newShop;
    bool uploaded = false;
    TShopAuthSteps steps = Steps();
    // The program's upload is copied by value, so the wrapper calls the original upload and not
    // itself.
    const auto upload = steps.Upload;
    steps.Upload = [&uploaded, upload](bool add, bool isDefault, const QString& nick, const TTOPParam& top,
                                       const QByteArray& password,
                                       std::function<void(bool, const QString&)> done) {
      upload(add, isDefault, nick, top, password, [&uploaded, done](bool success, const QString& text) {
        // The program's done runs before uploaded is set, so adding the shop or showing the box
        // has finished by the time WaitFor returns.
        if (done) done(success, text);
        uploaded = true;
      });
    };
    // An empty nick means no current shop; the call returns before the platform has answered the
    // upload.
    ASSERT_TRUE(AuthorizeCurrentShopWith(steps, ProgramShops(), QString()));
    // Not before the platform has answered.
    EXPECT_EQ(ProgramShops().FindByNick(newShop), nullptr);
    ASSERT_TRUE(WaitFor([&] { return uploaded; }));
    DrainEvents();
    EXPECT_EQ(boxes_, c.boxes);
    EXPECT_EQ(ProgramShops().Count(), c.shops);
    EXPECT_EQ(PlatformShops().size(), c.shops);
    if (!c.boundElsewhere) {
      ASSERT_NE(ProgramShops().FindByNick(newShop), nullptr);
      EXPECT_EQ(SellerOf(ProgramShops().FindByNick(newShop)->TOPParam.Session), newShop);
    }
  }
}

}  // namespace
}  // namespace lumora
