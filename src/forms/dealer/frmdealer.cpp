/*
 * Builds the dealer window and ties it to the rest of the program. Each of the four tabs gets a
 * button, a panel and a hosted browser whose page bridge talks back through its own
 * TDealerActions, and each page's loadFinished goes to PageLoaded. Tab switches go through
 * TDealerLogic, which decides whether to load the page. Application notifications keep the pages
 * in step with the cart, the shop's item lists and the orders. The subscription made in the
 * constructor is removed in the destructor.
 */
#include "forms/dealer/frmdealer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "app/application.h"
#include "app/msgbox.h"
#include "app/refcounted.h"
#include "common/distribution/productstate.h"
#include "common/platform/accountstate.h"
#include "common/platform/userinfo.h"
#include "common/shops/shopstate.h"
#include "forms/dealer/pagescript.h"
#include "forms/dealer/pagetabs.h"

namespace lumora {

namespace {

// Object names and caption for one tab's widgets. Row i of kTabs belongs to the tab whose
// TDealerTab value is i, because the constructor casts the index.
struct TTabControls {
  const char* button;
  const char* caption;
  const char* panel;
  const char* browser;
};

constexpr TTabControls kTabs[] = {
    {"btnShowProducts", "商品中心", "pnlProductList", "wbProductList"},
    {"btnShowCart", "采购车", "pnlCart", "wbCart"},
    {"btnBought", "已采购的商品", "pnlBought", "wbBought"},
    {"btnFavorite", "收藏的商品", "pnlFavorite", "wbFavorite"},
};

// No scroll bars and no border on the page's body; errors are the page's business.
const QString kPageStyling = QStringLiteral(
    "if(document.body){document.body.scroll='no';var s=document.body.style;s.borderStyle='none';"
    "s.overflow='hidden';s.overflowX='hidden';s.overflowY='hidden';}");

}  // namespace

void TDealerActions::GoList() { window_.ShowTab(TDealerTab::Products); }

void TDealerActions::GoCart() { window_.ShowTab(TDealerTab::Cart); }

// A balance sent by the page updates the program user and is announced before the bought tab is
// shown.
void TDealerActions::GoOrder(std::optional<double> balance) {
  if (balance) {
    ProgramUser().Balance = *balance;
    if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtBalanceChanged);
  }
  window_.ShowTab(TDealerTab::Bought);
}

void TDealerActions::BatchSell() { window_.BatchSell(); }

TFrmDealer::TFrmDealer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmDealer"));
  setWindowTitle(QStringLiteral("分销商"));
  resize(805, 554);
  TPageTabs tabs(*this, QStringLiteral("pnlAgentNav"));
  pnlAgentNav_ = tabs.Nav();
  pages_ = tabs.Pages();
  // Pointers to the button members, so the loop can fill them in kTabs order.
  QPushButton** buttons[] = {&btnShowProducts_, &btnShowCart_, &btnBought_, &btnFavorite_};
  for (size_t i = 0; i < std::size(kTabs); ++i) {
    const auto tab = static_cast<TDealerTab>(i);
    *buttons[i] = tabs.AddButton(kTabs[i].button, kTabs[i].caption, [this, tab] { ShowTab(tab); });
    auto* panel = new QWidget(pages_);
    panel->setObjectName(QString::fromLatin1(kTabs[i].panel));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    // One actions object per page, owned here in actions_ and handed by reference to that page's
    // hosted browser.
    actions_[i] = std::make_unique<TDealerActions>(*this);
    QWebEngineView* browser = HostedBrowser(panel, kTabs[i].browser, TBridgeWindow::Dealer, *actions_[i]);
    connect(browser->page(), &QWebEnginePage::loadFinished, this,
            [this, tab](bool ok) { PageLoaded(tab, ok); });
    panelLayout->addWidget(browser);
    pages_->addWidget(panel);
    browsers_[i] = browser;
  }
  btnShowProducts_->setMinimumWidth(134);
  btnedtSearch_ = tabs.AddSearchBox(QStringLiteral("输入关键词"), [this] { Search(); });

  if (TMyApplication* app = TMyApplication::Instance()) app->Subscribe(this, &TFrmDealer::AppNotify);
  // The caption is set once before any cart notification arrives. ShowTab then asks for the
  // product page, unless no user is signed in.
  ShowCartCaption();
  ShowTab(TDealerTab::Products);
}

TFrmDealer::~TFrmDealer() {
  if (TMyApplication* app = TMyApplication::Instance()) app->Unsubscribe(this, &TFrmDealer::AppNotify);
}

QWebEnginePage* TFrmDealer::Page(TDealerTab tab) const { return Browser(tab)->page(); }

void TFrmDealer::ShowTab(TDealerTab tab) {
  const TDealerLogic::TTabShow show = logic_.ShowTab(tab);
  // Tab values also index the button array and the stacked pages, which the constructor filled in
  // the same order.
  const auto index = static_cast<int>(tab);
  QPushButton* buttons[] = {btnShowProducts_, btnShowCart_, btnBought_, btnFavorite_};
  buttons[index]->setChecked(true);
  btnedtSearch_->setVisible(show.searchVisible);
  pages_->setCurrentIndex(index);
  // Without a signed-in user (or a platform host) there is no page to ask for.
  if (!show.path.isEmpty() && !ProgramUser().UserName.isEmpty())
    Browser(tab)->load(QUrl(PageAddress(show.path)));
}

void TFrmDealer::BatchSell() {
  // The page's answer arrives later in the callback. A failed call does nothing and an empty
  // selection shows a notice. Otherwise the joined codes go to the publishing hook, if one is set.
  CallPageFunction(Page(TDealerTab::Products), QStringLiteral("getSelectedItemIDs"),
                   [](bool ok, const QString& value) {
                     if (!ok) return;
                     const std::optional<QByteArray> codes = CodesToSell(ReadSelectedItems(value));
                     if (!codes) {
                       InfoBox(QStringLiteral("请选择想要铺货的商品！"));
                       return;
                     }
                     if (DealerHooks().openPublishing) DealerHooks().openPublishing(*codes);
                   });
}

void TFrmDealer::SellingPro() {
  // One script, built from the warehouse and on-sale lists, is sent to both pages that show
  // selling marks.
  const QString script = SellingProScript(InventoryItems(), OnSaleItems());
  RunPageScript(Page(TDealerTab::Products), script);
  RunPageScript(Page(TDealerTab::Favorite), script);
}

void TFrmDealer::Search() { RunPageScript(Page(TDealerTab::Products), SearchScript(btnedtSearch_->text())); }

void TFrmDealer::PageLoaded(TDealerTab tab, bool) {
  // The browser may report a page that navigated from its own onload as failed: the page
  // is styled whatever the flag says.
  if (tab != TDealerTab::Products && tab != TDealerTab::Favorite) return;
  QWebEnginePage* page = Page(tab);
  RunPageScript(page, kPageStyling);
  RunPageScript(page, SellingProScript(InventoryItems(), OnSaleItems()));
}

void TFrmDealer::ShowCartCaption() { btnShowCart_->setText(CartCaption(CartCount())); }

void TFrmDealer::CurrentShopChanged() {
  const TMyTaobaoShop* shop = CurrentShop();
  // With a valid session, the hook starts item syncing and the lists are left as they are.
  if (shop && shop->EffectiveSessionState() == ShopSessionValid && DealerHooks().syncShopItems) {
    DealerHooks().syncShopItems(shop->Nick, shop->TOPParam);
    return;
  }
  // Without a usable shop, the lists are emptied and mmtIssueItemsChanged is announced, which
  // brings this window back to SellingPro with empty marks.
  InventoryItems().clear();
  OnSaleItems().clear();
  if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtIssueItemsChanged);
}

void TFrmDealer::AppNotify(TMyApplication&, TMulticastMessageType type, TRefCountedObject* param) {
  switch (type) {
    case mmtCurrentShopChanged:
      return CurrentShopChanged();
    case mmtCartChanged:
      return ShowCartCaption();
    case mmtIssueItemsChanged:
      return SellingPro();
    case mmtTaobaoItemDeleted:
      // A param of any other type is ignored. The id is converted to UTF-8 to compare with
      // num_iid.
      if (const auto* id = dynamic_cast<const TUnicodeStringParam*>(param)) {
        RemoveDeletedItem(id->Value.toUtf8(), InventoryItems(), OnSaleItems());
        SellingPro();
      }
      return;
    case mmtOrderChanged:
      if (const auto* id = dynamic_cast<const TUnicodeStringParam*>(param))
        RunPageScript(Page(TDealerTab::Bought), OrderStatusScript(id->Value));
      return;
    default:
      return;
  }
}

}  // namespace lumora
