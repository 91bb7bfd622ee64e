/*
 * Builds the supplier window, a strip of three tabs. The first tab holds the single listing form,
 * and the other two each hold a hosted browser with its own page actions. ShowTab lets
 * TSupplierLogic decide what to show, and loads the tab's page when the logic returns a path and a
 * user is signed in. The search box runs a search script on each browser page the logic says it
 * searches. Application notices refresh the form's categories or push an order's status to the
 * sold-items page.
 */
#include "forms/supplier/frmsupplier.h"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "app/application.h"
#include "app/refcounted.h"
#include "common/platform/accountstate.h"
#include "common/platform/userinfo.h"
#include "forms/dealer/dealerlogic.h"
#include "forms/dealer/pagescript.h"
#include "forms/dealer/pagetabs.h"
#include "forms/supplier/frmissueitem.h"
#include "forms/supplier/issueitemsteps.h"

namespace lumora {

namespace {

struct TTabControls {
  const char* button;
  const char* caption;
  const char* panel;
  const char* browser;  // none for the listing form
};

// The order must match TSupplierTab. A tab's index selects both its button and its stacked page,
// and browser entries are stored at index minus one.
constexpr TTabControls kTabs[] = {
    {"tabIssueItem", "我要供货", "pnlIssueItem", nullptr},
    {"tabListing", "供货中的商品", "pnlListing", "wbListing"},
    {"tabSolden", "已卖出的商品", "pnlSolden", "wbSolden"},
};

}  // namespace

// Production steps bound to this window; the second constructor lets the caller supply the steps.
TFrmSupplier::TFrmSupplier(QWidget* parent) : QWidget(parent) { Build(ProgramIssueItemSteps(this)); }

TFrmSupplier::TFrmSupplier(TIssueItemSteps steps, QWidget* parent) : QWidget(parent) {
  Build(std::move(steps));
}

void TFrmSupplier::Build(TIssueItemSteps steps) {
  setObjectName(QStringLiteral("FrmSupplier"));
  setWindowTitle(QStringLiteral("供货商"));
  resize(694, 494);
  TPageTabs tabs(*this, QStringLiteral("pnlAgentNav"));
  pages_ = tabs.Pages();
  for (size_t i = 0; i < std::size(kTabs); ++i) {
    const auto tab = static_cast<TSupplierTab>(i);
    tabs_[i] = tabs.AddButton(kTabs[i].button, kTabs[i].caption, [this, tab] { ShowTab(tab); });
    auto* panel = new QWidget(pages_);
    panel->setObjectName(QString::fromLatin1(kTabs[i].panel));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    if (kTabs[i].browser) {
      // Only tabs from index 1 on have browsers, so actions_ and browsers_ are indexed from zero
      // by i - 1.
      auto& actions = actions_[i - 1];
      // The actions are owned by the window through actions_, and HostedBrowser receives them by
      // reference.
      actions = std::make_unique<TPageActions>();
      browsers_[i - 1] = HostedBrowser(panel, kTabs[i].browser, TBridgeWindow::Supplier, *actions);
      panelLayout->addWidget(browsers_[i - 1]);
    }
    pages_->addWidget(panel);
  }
  // The listing form, one for the whole run, fills the first panel.
  QWidget* formPanel = pages_->widget(static_cast<int>(TSupplierTab::IssueItem));
  issueItem_ = new TFrmIssueItem(std::move(steps), formPanel);
  issueItem_->setObjectName(QStringLiteral("FrmIssueItem"));
  formPanel->layout()->addWidget(issueItem_);
  btnedtSearch_ = tabs.AddSearchBox(logic_.SearchPlaceholder(), [this] { Search(); });
  // The box is filtered so that leaving it can update its placeholder; see eventFilter.
  btnedtSearch_->installEventFilter(this);

  if (TMyApplication* app = TMyApplication::Instance()) app->Subscribe(this, &TFrmSupplier::AppNotify);
  // ShowTab uses btnedtSearch_, so the first tab can be shown only after the search box exists.
  ShowTab(TSupplierTab::IssueItem);
}

TFrmSupplier::~TFrmSupplier() {
  if (TMyApplication* app = TMyApplication::Instance()) app->Unsubscribe(this, &TFrmSupplier::AppNotify);
}

QWebEngineView* TFrmSupplier::Browser(TSupplierTab tab) const {
  return tab == TSupplierTab::IssueItem ? nullptr : browsers_[static_cast<size_t>(tab) - 1];
}

QWebEnginePage* TFrmSupplier::Page(TSupplierTab tab) const {
  QWebEngineView* browser = Browser(tab);
  return browser ? browser->page() : nullptr;
}

void TFrmSupplier::ShowTab(TSupplierTab tab) {
  const TSupplierLogic::TTabShow show = logic_.ShowTab(tab);
  const auto index = static_cast<int>(tab);
  tabs_[static_cast<size_t>(index)]->setChecked(true);
  btnedtSearch_->setVisible(show.searchVisible);
  pages_->setCurrentIndex(index);
  // Without a signed-in user (or a platform host) there is no page to ask for.
  if (!show.path.isEmpty() && !ProgramUser().UserName.isEmpty())
    Browser(tab)->load(QUrl(PageAddress(show.path)));
}

void TFrmSupplier::Search() {
  for (const TSupplierTab page : {TSupplierTab::Listing, TSupplierTab::Solden})
    if (logic_.SearchesPage(page)) RunPageScript(Page(page), SearchScript(btnedtSearch_->text()));
}

bool TFrmSupplier::eventFilter(QObject* watched, QEvent* event) {
  if (watched == btnedtSearch_ && event->type() == QEvent::FocusOut) {
    // The trimmed text goes to the logic, which then decides the placeholder read back on the next
    // line.
    logic_.SearchBoxLeft(btnedtSearch_->text().trimmed());
    btnedtSearch_->setPlaceholderText(logic_.SearchPlaceholder());
  }
  return QWidget::eventFilter(watched, event);
}

void TFrmSupplier::AppNotify(TMyApplication&, TMulticastMessageType type, TRefCountedObject* param) {
  switch (type) {
    case mmtCategorysChanged:
      return issueItem_->RefreshCategories();
    case mmtOrderChanged:
      // A notice whose parameter is not a TUnicodeStringParam is dropped.
      if (const auto* id = dynamic_cast<const TUnicodeStringParam*>(param))
        RunPageScript(Page(TSupplierTab::Solden), OrderStatusScript(id->Value));
      return;
    default:
      return;
  }
}

}  // namespace lumora
