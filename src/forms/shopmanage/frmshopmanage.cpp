#include "forms/shopmanage/frmshopmanage.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "app/application.h"
#include "app/refcounted.h"
#include "common/platform/accountstate.h"
#include "common/shops/shopstate.h"
#include "forms/dealer/pagescript.h"
#include "forms/taobao/taobaoauth.h"

namespace lumora {

namespace {

struct TTabControls {
  const char* button;
  const char* caption;
  const char* browser;
};

constexpr TTabControls kTabs[] = {
    {"btnCensor", "店铺体检", "wbCensor"},
    {"btnShop", "宝贝管理", "wbShop"},
    {"btnPurchase", "待发货订单", "wbPurchase"},
};

constexpr int kLoginIndex = 3;
constexpr int kBlankIndex = 4;

void Announce(TMulticastMessageType type, TRefCountedObject* param = nullptr) {
  if (TMyApplication* app = TMyApplication::Instance())
    app->Notify(type, param);
  else
    Release(param);
}

}  // namespace

std::function<bool()>& ShopManageAuthorize() {
  static std::function<bool()> authorize = [] { return AuthorizeCurrentShop(); };
  return authorize;
}

void TShopManageActions::Supply(const QString& itemId) {
  Announce(mmtAskIssueItem, new TUnicodeStringParam(itemId));
}

void TShopManageActions::GoPurchase() { window_.ShowTab(TShopManageTab::Purchase); }

TFrmShopManage::TFrmShopManage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmShopManage"));
  setWindowTitle(QStringLiteral("店铺管理"));
  resize(805, 554);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* nav = new QWidget(this);
  nav->setObjectName(QStringLiteral("pnlNav"));
  nav->setFixedHeight(35);
  auto* bar = new QHBoxLayout(nav);
  bar->setContentsMargins(4, 2, 4, 2);
  auto* group = new QButtonGroup(this);
  pages_ = new QStackedWidget(this);
  for (size_t i = 0; i < std::size(kTabs); ++i) {
    const auto tab = static_cast<TShopManageTab>(i);
    auto* button = new QPushButton(QString::fromUtf8(kTabs[i].caption), nav);
    button->setObjectName(QString::fromLatin1(kTabs[i].button));
    button->setCheckable(true);
    button->setMinimumWidth(134);
    group->addButton(button);
    bar->addWidget(button);
    buttons_[i] = button;
    connect(button, &QPushButton::clicked, this, [this, tab] { ShowTab(tab); });

    auto* browser = new QWebEngineView(pages_);
    browser->setObjectName(QString::fromLatin1(kTabs[i].browser));
    actions_[i] = std::make_unique<TShopManageActions>(*this);
    auto* page = new THostedPage(TBridgeWindow::ShopManagement, *actions_[i], browser);
    actions_[i]->SetPage(page);
    browser->setPage(page);
    pages_->addWidget(browser);
    browsers_[i] = browser;
  }
  bar->addStretch(1);

  pnlLogin_ = new QWidget(pages_);
  pnlLogin_->setObjectName(QStringLiteral("pnlLogin"));
  auto* login = new QVBoxLayout(pnlLogin_);
  login->addStretch(1);
  auto* hint = new QLabel(QStringLiteral("请登录您的淘宝账号并授权本店铺"), pnlLogin_);
  hint->setAlignment(Qt::AlignCenter);
  login->addWidget(hint);
  btnLogin_ = new QPushButton(QStringLiteral("登录淘宝"), pnlLogin_);
  btnLogin_->setObjectName(QStringLiteral("btnLogin"));
  login->addWidget(btnLogin_, 0, Qt::AlignCenter);
  login->addStretch(1);
  connect(btnLogin_, &QPushButton::clicked, this, &TFrmShopManage::Authorize);
  pages_->addWidget(pnlLogin_);
  pnlBlank_ = new QWidget(pages_);
  pnlBlank_->setObjectName(QStringLiteral("pnlBlank"));
  pages_->addWidget(pnlBlank_);

  layout->addWidget(nav);
  layout->addWidget(pages_, 1);

  if (TMyApplication* app = TMyApplication::Instance()) app->Subscribe(this, &TFrmShopManage::AppNotify);
  ShowTab(TShopManageTab::Censor);
}

TFrmShopManage::~TFrmShopManage() {
  if (TMyApplication* app = TMyApplication::Instance()) app->Unsubscribe(this, &TFrmShopManage::AppNotify);
}

QWebEnginePage* TFrmShopManage::Page(TShopManageTab tab) const { return Browser(tab)->page(); }

TShopManagePanel TFrmShopManage::Panel() const {
  const int index = pages_->currentIndex();
  if (index == kLoginIndex) return TShopManagePanel::Login;
  if (index == kBlankIndex) return TShopManagePanel::Blank;
  return TShopManagePanel::Page;
}

void TFrmShopManage::ShowTab(TShopManageTab tab) {
  buttons_[static_cast<size_t>(tab)]->setChecked(true);
  Apply(logic_.ShowTab(tab, ViewOf(CurrentShop())));
}

void TFrmShopManage::Apply(const TShopManageLogic::TShow& show) {
  switch (show.panel) {
    case TShopManagePanel::Blank:
      pages_->setCurrentIndex(kBlankIndex);
      return;
    case TShopManagePanel::Login:
      pages_->setCurrentIndex(kLoginIndex);
      return;
    case TShopManagePanel::Page: {
      const TShopManageTab tab = logic_.Current();
      pages_->setCurrentIndex(static_cast<int>(tab));
      // Without a signed-in user (or a platform host) there is no page to ask for.
      if (!ProgramUser().UserName.isEmpty()) Browser(tab)->load(QUrl(PageAddress(show.path)));
      return;
    }
  }
}

void TFrmShopManage::Authorize() {
  if (ShopManageAuthorize() && ShopManageAuthorize()()) Announce(mmtCurrentShopChanged);
}

void TFrmShopManage::AppNotify(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
  if (type != mmtCurrentShopChanged) return;
  if (const std::optional<TShopManageLogic::TShow> show = logic_.ShopAnnounced(ViewOf(CurrentShop())))
    Apply(*show);
}

}  // namespace lumora
