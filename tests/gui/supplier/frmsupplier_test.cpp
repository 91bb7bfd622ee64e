// The supplier window with the real browser offscreen against the sandbox's supplier pages,
// signed in as the demo supplier: which page each tab shows, the search on the page shown, the
// commands the pages may and may not give this window, and the sold goods hearing of orders.

#include "forms/supplier/frmsupplier.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <memory>

#include "app/refcounted.h"
#include "common/platform/accountstate.h"
#include "common/platform/platformclient.h"
#include "forms/dealer/pagescript.h"
#include "forms/supplier/frmissueitem.h"
#include "gui/app/pagejs.h"
#include "gui/app/webengine.h"
#include "support/shellrecorder.h"
#include "support/signinfixture.h"

namespace lumora {
namespace {

using test::Click;
using test::Js;
using test::Text;
using test::WaitText;

// Each test signs in as the demo supplier, seeds two products in the sandbox, replaces the dealer
// hooks with recorders and shows a fresh supplier window.
class SupplierWindow : public test::SignInFixture {
 protected:
  void SetUp() override {
    // Every test here needs the browser, so where it cannot start the test is skipped rather than
    // failed.
    if (!WebEngineStarts()) GTEST_SKIP() << "the web engine does not start here";
    SignInFixture::SetUp();
    // A fatal failure in the base setup would leave the sandbox unready; signing in after it would
    // only add noise.
    if (HasFatalFailure()) return;
    QString message;
    ASSERT_TRUE(Login(QByteArray(AppVersion), test::kSupplier.toUtf8(), test::kDemoPassword.toUtf8(), message,
                      ProgramUser()))
        << message.toStdString();
    // Supplied products of this supplier and of another one.
    ASSERT_TRUE(SandboxSql("DELETE FROM products WHERE code IN ('LMR900001', 'LMR900002')"));
    // One product belongs to the demo supplier and one to another supplier, so the listing page's
    // filter shows in which rows appear; the delete just before keeps the codes free if an earlier
    // run left them behind.
    ASSERT_TRUE(SandboxSql(
        "INSERT INTO products (code, title, supplier, cost, price, pending, listed, shop_product_id) "
        "VALUES ('LMR900001', '围巾', 'supplier@example.com', '50.00', '80.00', 1, 1, '43000000009'),"
        " ('LMR900002', '手套', 'other@example.com', '20.00', '30.00', 0, 1, '43000000010')"));
    // The hooks are shared program state: saved here and put back in TearDown, while the test's
    // handlers only record what the pages ask for.
    savedHooks_ = DealerHooks();
    DealerHooks().openPublishing = [this](const QByteArray& codes) { published << codes; };
    DealerHooks().openWebWindow = [this](const TOpenUrlRequest& request) { opened << request; };
    // Starting from zero lets the cart check see the value the page sets, not one left by an
    // earlier test.
    SetCartCount(0);
    window_ = std::make_unique<TFrmSupplier>();
    window_->show();
  }
  void TearDown() override {
    // The window goes first, while the seeded rows and the recording hooks it might still reach
    // are in place.
    window_.reset();
    SandboxSql("DELETE FROM products WHERE code IN ('LMR900001', 'LMR900002')");
    DealerHooks() = savedHooks_;
    SignInFixture::TearDown();
  }

  QLineEdit* Search() const { return window_->SearchBox(); }
  // The ids of the rows a page lists.
  static QString Rows(QWebEnginePage* page) {
    // Joins the id attribute of each tr.product row with commas, in page order; a page without
    // rows gives an empty string.
    return Js(page, QStringLiteral("Array.prototype.map.call(document.querySelectorAll('tr.product'),"
                                   "function(r){return r.id;}).join(',')"));
  }

  std::unique_ptr<TFrmSupplier> window_;
  QByteArrayList published;
  QList<TOpenUrlRequest> opened;

 private:
  TDealerHooks savedHooks_;
};

// The form tab is shown first and has no search box; each press of a page tab loads that page
// again.
TEST_F(SupplierWindow, EachPageTabLoadsItsPageAfreshAndTheFormHasNoSearch) {
  EXPECT_EQ(window_->Logic().Current(), TSupplierTab::IssueItem);
  EXPECT_TRUE(window_->IssueItem()->isVisible());
  EXPECT_FALSE(Search()->isVisible());
  EXPECT_EQ(Search()->placeholderText(), QStringLiteral("商品关键字"));

  QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("tabListing")), Qt::LeftButton);
  QWebEnginePage* listing = window_->Page(TSupplierTab::Listing);
  ASSERT_TRUE(WaitText(listing, "page", QStringLiteral("supply"), 30000));
  EXPECT_TRUE(Search()->isVisible());
  EXPECT_EQ(Rows(listing), QStringLiteral("supplied-LMR900001")) << "only this supplier's products";

  // A second press loads the page again: a mark the page set is gone.
  Js(listing, QStringLiteral("document.getElementById('searchMark').textContent='old';"));
  // The mark written by script just before can only be cleared by a fresh load of the page.
  QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("tabListing")), Qt::LeftButton);
  EXPECT_TRUE(WaitText(listing, "searchMark", QString()));

  // An order of another supplier's goods is not among the sold goods.
  const QByteArray added =
      test::LoopbackRequest(sandbox_->adminPort(), "POST",
                            "/admin/orders?supplier=other%40example.com&dealer=d%40example.com"
                            "&state=new")
          .body.trimmed();
  // The admin call answers "ids=" followed by the new order's id, which mid(4) takes out below.
  ASSERT_TRUE(added.startsWith("ids=")) << added.toStdString();
  QStringList own;
  // The expected rows come from the admin dump: tab-separated lines whose second field is this
  // supplier, each turned into the row id "order-" plus the first field.
  for (const QByteArray& line :
       test::LoopbackRequest(sandbox_->adminPort(), "GET", "/admin/orders").body.split('\n'))
    if (line.split('\t').value(1) == test::kSupplier.toUtf8())
      own << QStringLiteral("order-") + QString::fromLatin1(line.split('\t')[0]);
  ASSERT_FALSE(own.isEmpty());
  // Switching to the sold goods also checks the tab button, as the isChecked check shows.
  window_->ShowSupplierSales();
  QWebEnginePage* sold = window_->Page(TSupplierTab::Solden);
  ASSERT_TRUE(WaitText(sold, "page", QStringLiteral("sale"), 30000));
  EXPECT_TRUE(window_->findChild<QPushButton*>(QStringLiteral("tabSolden"))->isChecked());
  EXPECT_EQ(Rows(sold), own.join(u','));
  EXPECT_FALSE(Rows(sold).contains(QStringLiteral("order-") + QString::fromLatin1(added.mid(4))));

  window_->ShowTab(TSupplierTab::IssueItem);
  EXPECT_FALSE(Search()->isVisible());
}

TEST_F(SupplierWindow, SearchRunsOnThePageShownWithTheTrimmedText) {
  window_->ShowTab(TSupplierTab::Listing);
  QWebEnginePage* listing = window_->Page(TSupplierTab::Listing);
  ASSERT_TRUE(WaitText(listing, "page", QStringLiteral("supply"), 30000));
  window_->ShowSupplierSales();
  QWebEnginePage* sold = window_->Page(TSupplierTab::Solden);
  ASSERT_TRUE(WaitText(sold, "page", QStringLiteral("sale"), 30000));

  // The spaces around the keyword must not reach the page: its mark is expected to read "dealer"
  // alone.
  Search()->setText(QStringLiteral("  dealer "));
  QTest::keyClick(Search(), Qt::Key_Return);
  EXPECT_TRUE(WaitText(sold, "searchMark", QStringLiteral("dealer")));
  // A short wait gives a search sent to the hidden listing page time to show in its mark.
  QTest::qWait(200);
  EXPECT_EQ(Text(listing, "searchMark"), QString()) << "the hidden page is not searched";

  // Leaving the box empty brings the other placeholder.
  Search()->setFocus();
  Search()->clear();
  window_->IssueItem()->LinkEdit()->setFocus();
  EXPECT_EQ(Search()->placeholderText(), QStringLiteral("输入关键词"));
}

TEST_F(SupplierWindow, ThePagesGiveOnlyTheSupplierCommandsAndHearOfOrders) {
  window_->ShowSupplierSales();
  QWebEnginePage* sold = window_->Page(TSupplierTab::Solden);
  ASSERT_TRUE(WaitText(sold, "page", QStringLiteral("sale"), 30000));

  // The page's cart command is expected to set the count to 3, through the window.
  Click(sold, "cmdUpCart");
  EXPECT_TRUE(WaitFor([] { return CartCount() == 3; }));
  Click(sold, "cmdOpenUrl");
  ASSERT_TRUE(WaitFor([&] { return opened.size() == 1; }));
  EXPECT_TRUE(opened[0].Url.endsWith(QStringLiteral("/html/notice.jsp")));
  // Commands of other windows do nothing here.
  Click(sold, "cmdToSell");
  Click(sold, "cmdRequest");
  QTest::qWait(500);
  EXPECT_TRUE(published.isEmpty());
  EXPECT_EQ(Text(sold, "topOk"), QString()) << "no TOP call for a supplier page";
  EXPECT_EQ(Text(sold, "page"), QStringLiteral("sale")) << "no command address was followed";

  // An order change sent through the application reaches the sold-goods page, which shows the
  // order number.
  app_->Notify(mmtOrderChanged, new TUnicodeStringParam(QStringLiteral("20130601001")));
  EXPECT_TRUE(WaitText(sold, "orderStatus", QStringLiteral("20130601001")));
}

TEST_F(SupplierWindow, TheApplyLinkOpensThePlatformPageInTheBrowser) {
  // Openings through the system shell are recorded under the temporary directory instead of
  // starting a browser.
  test::ShellRecorder shell(dir_.path());
  emit window_->IssueItem()->ApplyLink()->linkActivated(QStringLiteral("apply"));
  ASSERT_TRUE(shell.WaitForOpened(1));
  const QStringList calls = shell.Opened();
  ASSERT_EQ(calls.size(), 1);
  // The address joins the best platform host with the apply path, and the test expects no password
  // in it.
  EXPECT_EQ(calls[0], QStringLiteral("http://") + BestHost() + QStringLiteral("/html/apply.jsp"));
  EXPECT_FALSE(calls[0].contains(QStringLiteral("pass="))) << "no credentials in the user's browser";
}

// The setting is trimmed; an http or https address is used as it is, a path needs a host, and
// other schemes or an empty setting give an empty address.
TEST(SupplierApplyAddress, OnlyWebAddressesOrPathsOnThePlatformHost) {
  const struct {
    const char* setting;
    const char* host;
    const char* address;
  } cases[] = {
      {"/html/apply.jsp", "127.0.0.1:8080", "http://127.0.0.1:8080/html/apply.jsp"},
      {" https://www.example.com/apply ", "127.0.0.1:8080", "https://www.example.com/apply"},
      {"/html/apply.jsp", "", ""},
      {"javascript:alert(1)", "127.0.0.1:8080", ""},
      {"file:///etc/passwd", "127.0.0.1:8080", ""},
      {"", "127.0.0.1:8080", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SupplierApplyAddress(QString::fromLatin1(c.setting), QString::fromLatin1(c.host)),
              QString::fromLatin1(c.address))
        << c.setting;
}

}  // namespace
}  // namespace lumora
