// The shop management page with the real browser offscreen against the sandbox's pages: the
// commands its pages send (request, supply, gopurchase, openurl), the refusal of a foreign
// frame, and the panels as the current shop's session state changes.

#include "forms/shopmanage/frmshopmanage.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

#include "app/refcounted.h"
#include "common/shops/shopstate.h"
#include "gui/app/pagejs.h"
#include "gui/app/webengine.h"
#include "gui/dealer/dealerfixture.h"

namespace lumora {
namespace {

using test::Click;
using test::Js;
using test::Text;
using test::WaitText;

// The items the pages asked to list on the platform.
class TIssueRecorder : public QObject {
 public:
  // Ids from every mmtAskIssueItem, or "<no id>" when its parameter is not a TUnicodeStringParam.
  QStringList ids;
  int shopChecks = 0;  // mmtCurrentShopChanged
  // Receives every notification; only shop changes and issue requests are recorded.
  void Changed(TMyApplication&, TMulticastMessageType type, TRefCountedObject* param) {
    if (type == mmtCurrentShopChanged) ++shopChecks;
    if (type != mmtAskIssueItem) return;
    const auto* id = dynamic_cast<const TUnicodeStringParam*>(param);
    ids << (id ? id->Value : QStringLiteral("<no id>"));
  }
};

class ShopManagePage : public test::DealerFixture {
 protected:
  void SetUp() override {
    // Skipped before the dealer set-up so nothing is signed in or changed when the engine cannot
    // start.
    if (!WebEngineStarts()) GTEST_SKIP() << "the web engine does not start here";
    DealerFixture::SetUp();
    if (HasFatalFailure()) return;
    // The session is marked valid before the window exists, so the censor page is loaded at
    // creation rather than a panel shown.
    SetState(ShopSessionValid);
    savedAuthorize_ = ShopManageAuthorize();
    // The authorisation is replaced by one that counts its calls and marks the session valid; the
    // saved one is put back in TearDown.
    ShopManageAuthorize() = [this] {
      ++authorizations_;
      SetState(ShopSessionValid);
      return true;
    };
    // Subscribed before the window is created, so any announcement it makes while loading is
    // recorded.
    app_->Subscribe(&recorder_, &TIssueRecorder::Changed);
    window_ = std::make_unique<TFrmShopManage>();
    window_->show();
    censor_ = window_->Page(TShopManageTab::Censor);
    ASSERT_TRUE(WaitText(censor_, "page", QStringLiteral("censor"), 30000))
        << "censor.jsp loaded at creation";
    // The iframe of another origin on the page sends a request to the platform host.
    ASSERT_TRUE(
        WaitFor([&] { return Bridge(censor_).LastOutcome() == TPageBridge::TOutcome::Refused; }, 20000));
  }
  void TearDown() override {
    // The window is destroyed first so it cannot react to the restored authorisation or to the
    // dealer teardown.
    window_.reset();
    if (savedAuthorize_) ShopManageAuthorize() = savedAuthorize_;
    DealerFixture::TearDown();
  }

  static void SetState(quint8 state) { ProgramShops().FindByNick(test::kDemoShop)->SessionState = state; }
  // Assumes every page of the window is a THostedPage.
  TPageBridge& Bridge(QWebEnginePage* page) { return static_cast<THostedPage*>(page)->Bridge(); }
  void Announce() { app_->Notify(mmtCurrentShopChanged); }

  std::unique_ptr<TFrmShopManage> window_;
  QWebEnginePage* censor_ = nullptr;
  TIssueRecorder recorder_;
  int authorizations_ = 0;

 private:
  std::function<bool()> savedAuthorize_;
};

TEST_F(ShopManagePage, ARequestOfThePageCallsBackWithJsonAndTheSameFromAForeignFrameDoesNothing) {
  EXPECT_TRUE(window_->findChild<QPushButton*>(QStringLiteral("btnCensor"))->isChecked());
  EXPECT_EQ(window_->Panel(), TShopManagePanel::Page);
  // The foreign frame's request was refused at set-up.
  QTest::qWait(1500);
  // After the wait the refused foreign request has still produced no answer in the page.
  EXPECT_EQ(Text(censor_, "topOk"), QString()) << "no TOP call answered the foreign frame";

  // The same request sent from the page's own frame is answered with the TOP JSON reply.
  Click(censor_, "cmdRequest");
  ASSERT_TRUE(WaitText(censor_, "topOk", QStringLiteral("true"), 30000));
  EXPECT_TRUE(Text(censor_, "topReply").startsWith(QStringLiteral("{\"items_onsale_get_response\":")));
}

TEST_F(ShopManagePage, ARequestWithoutACurrentShopAsksForTheShopAndGetsNoAnswer) {
  SetCurrentShopNick(QString());
  Click(censor_, "cmdRequest");
  // With no current shop the request is turned into exactly one mmtCurrentShopChanged
  // announcement.
  ASSERT_TRUE(WaitFor([&] { return recorder_.shopChecks == 1; }));
  EXPECT_EQ(window_->Panel(), TShopManagePanel::Login) << "the announcement showed the login panel";
  QTest::qWait(1500);
  EXPECT_EQ(Text(censor_, "topOk"), QString()) << "no TOP call was made";
}

TEST_F(ShopManagePage, GoPurchaseShowsTheOrdersAndTheCommandIsNotLoaded) {
  Click(censor_, "cmdGoPurchase");
  ASSERT_TRUE(WaitFor([&] { return window_->Logic().Current() == TShopManageTab::Purchase; }));
  EXPECT_TRUE(window_->findChild<QPushButton*>(QStringLiteral("btnPurchase"))->isChecked());
  EXPECT_TRUE(window_->Browser(TShopManageTab::Purchase)->isVisible());
  EXPECT_FALSE(window_->Browser(TShopManageTab::Censor)->isVisible());
  EXPECT_TRUE(WaitText(window_->Page(TShopManageTab::Purchase), "page", QStringLiteral("purchase"), 30000));
  // The page stays on censor.jsp: the command's address is handled by the window, not navigated
  // to.
  EXPECT_EQ(Text(censor_, "page"), QStringLiteral("censor")) << "the command address was not followed";
  EXPECT_TRUE(censor_->url().path().endsWith(QStringLiteral("/html/censor.jsp")));
  // The test waits until the censor page's URL carries no fragment again.
  EXPECT_TRUE(WaitFor([&] { return !censor_->url().hasFragment(); }, 5000));
}

TEST_F(ShopManagePage, SupplyAnnouncesOnlyIdsOfMoreThanTenDigits) {
  const int before = Bridge(censor_).Commands();
  Click(censor_, "cmdSupplyTen");
  Click(censor_, "cmdSupplyLetter");
  // The ten-digit id and the id with a letter are still counted as commands, just not announced.
  ASSERT_TRUE(WaitFor([&] { return Bridge(censor_).Commands() >= before + 2; }));
  // Waits, without asserting, for the fragment to clear before the next command is clicked.
  WaitFor([&] { return !censor_->url().hasFragment(); }, 5000);
  Click(censor_, "cmdSupply");
  ASSERT_TRUE(WaitFor([&] { return !recorder_.ids.isEmpty(); }));
  QTest::qWait(300);
  EXPECT_EQ(recorder_.ids, QStringList{QStringLiteral("36541234567")})
      << "10 digits and a letter did nothing";
  // Exactly three commands reached the bridge, and only the last one announced an item.
  EXPECT_EQ(Bridge(censor_).Commands(), before + 3);
}

TEST_F(ShopManagePage, OpenUrlOpensHttpOnly) {
  Click(censor_, "cmdOpenFile");
  Click(censor_, "cmdOpenUrl");
  ASSERT_TRUE(WaitFor([&] { return !opened.isEmpty(); }));
  QTest::qWait(300);
  // Of the two commands only the http address was opened; the file: one was refused.
  ASSERT_EQ(opened.size(), 1) << "file: was refused";
  EXPECT_TRUE(opened[0].Url.endsWith(QStringLiteral("/html/notice.jsp")));
  EXPECT_EQ(opened[0].Title, QStringLiteral("公告"));
}

TEST_F(ShopManagePage, OnlyANewNickOrSessionStateReloadsThePageAndTheLoginPanelAuthorises) {
  // The user's work in the page: it survives an announcement that changes nothing here.
  Js(censor_, QStringLiteral("window.kept='edited';"));
  Announce();
  QTest::qWait(1000);
  // An announcement that changes neither nick nor session state keeps the page, and with it the
  // script variable.
  EXPECT_EQ(Js(censor_, QStringLiteral("String(window.kept)")), QStringLiteral("edited"));

  SetState(ShopSessionUnknown);
  Announce();
  // An unknown session shows the blank panel and hides the browser while the check runs.
  EXPECT_EQ(window_->Panel(), TShopManagePanel::Blank) << "the session check runs: blank";
  EXPECT_FALSE(window_->Browser(TShopManageTab::Censor)->isVisible());

  SetState(ShopSessionNeedsAuthorisation);
  Announce();
  EXPECT_EQ(window_->Panel(), TShopManagePanel::Login);
  auto* login = window_->findChild<QPushButton*>(QStringLiteral("btnLogin"));
  ASSERT_TRUE(login && login->isVisible());
  const QWidget* back = window_->findChild<QWidget*>(QStringLiteral("imgLoginBack"));
  ASSERT_TRUE(back);
  // At each size the background sits at half the free room, e.g. free room (400, 200) puts it at
  // (200, 100), and the button stays at (200, 65) from its corner.
  for (const QSize size : {QSize(805, 554), QSize(1200, 700)}) {
    window_->resize(size);
    QCoreApplication::processEvents();
    const QSize room = back->parentWidget()->size() - back->size();
    EXPECT_EQ(back->pos(), QPoint(room.width() / 2, room.height() / 2)) << "the background is centred";
    EXPECT_EQ(login->pos() - back->pos(), QPoint(200, 65)) << "the button keeps its place on it";
  }
  QTest::mouseClick(login, Qt::LeftButton);
  // One click runs the authorisation once; it marks the session valid, which brings back the page
  // panel.
  EXPECT_EQ(authorizations_, 1);
  EXPECT_EQ(window_->Panel(), TShopManagePanel::Page) << "authorised: the page again";
  // The variable set earlier is gone, which shows the page was loaded afresh rather than shown
  // again.
  ASSERT_TRUE(WaitFor(
      [&] { return Js(censor_, QStringLiteral("String(window.kept)")) == QStringLiteral("undefined"); },
      30000))
      << "loaded afresh";
  EXPECT_TRUE(WaitText(censor_, "page", QStringLiteral("censor"), 30000));

  // Clearing the current shop's nick brings back the login panel on the next announcement.
  SetCurrentShopNick(QString());
  Announce();
  EXPECT_EQ(window_->Panel(), TShopManagePanel::Login) << "no current shop";
}

}  // namespace
}  // namespace lumora
