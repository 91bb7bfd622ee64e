/*
 * Builds the shop management page as a stack of five panels: the three tab browsers at indices 0
 * to 2 in kTabs order, then the login panel and a blank panel. Tab presses and current-shop
 * announcements go through TShopManageLogic, which decides the panel and the page path. Apply
 * turns that decision into a stack index and a browser load. The login button runs the replaceable
 * ShopManageAuthorize action. On success it announces a shop change, so every subscriber, this
 * page included, judges the shop again.
 */
#include "forms/shopmanage/frmshopmanage.h"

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
#include "forms/dealer/pagetabs.h"
#include "forms/taobao/taobaoauth.h"

namespace lumora {

namespace {

struct TTabControls {
  const char* button;
  const char* caption;
  const char* browser;
};

// The order must match TShopManageTab, since a tab's enum value is its index into buttons_,
// actions_, browsers_ and the stack.
constexpr TTabControls kTabs[] = {
    {"btnCensor", "店铺体检", "wbCensor"},
    {"btnShop", "宝贝管理", "wbShop"},
    {"btnPurchase", "待发货订单", "wbPurchase"},
};

// These follow the three browsers in the stack, so they hold only while the constructor adds the
// browsers first, then the login panel, then the blank one.
constexpr int kLoginIndex = 3;
constexpr int kBlankIndex = 4;

// The login panel: a background centred in the panel, and the sign-in button at a fixed place
// on it, wherever the panel's size puts the background.
class TLoginPanel : public QWidget {
 public:
  explicit TLoginPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlLogin"));
    back_ = new QLabel(QStringLiteral("店铺的淘宝授权已失效或尚未授权，请登录您的淘宝账号。"), this);
    back_->setObjectName(QStringLiteral("imgLoginBack"));
    back_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    back_->setMargin(20);
    back_->setFrameShape(QFrame::StyledPanel);
    back_->setFixedSize(460, 160);
    auto* button = new QPushButton(QStringLiteral("登录淘宝"), this);
    button->setObjectName(QStringLiteral("btnLogin"));
    button->setFixedSize(100, 32);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Centres the background, and the button follows it: a 600 x 400 panel puts the background at
    // (70, 120) and the button at (270, 185).
    back_->move((width() - back_->width()) / 2, (height() - back_->height()) / 2);
    findChild<QPushButton*>(QStringLiteral("btnLogin"))->move(back_->pos() + kLoginButtonOffset);
  }

 private:
  static constexpr QPoint kLoginButtonOffset{200, 65};
  QLabel* back_;
};

// Without an application nothing receives the notification, so the parameter is released here
// rather than handed to Notify.
void Announce(TMulticastMessageType type, TRefCountedObject* param = nullptr) {
  if (TMyApplication* app = TMyApplication::Instance())
    app->Notify(type, param);
  else
    Release(param);
}

}  // namespace

std::function<bool()>& ShopManageAuthorize() {
  // A function-local static, so replacing it affects every later Authorize for the rest of the
  // program.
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
  TPageTabs tabs(*this, QStringLiteral("pnlNav"));
  pages_ = tabs.Pages();
  for (size_t i = 0; i < std::size(kTabs); ++i) {
    const auto tab = static_cast<TShopManageTab>(i);
    // The tab is captured by value, so each button shows its own tab.
    buttons_[i] = tabs.AddButton(kTabs[i].button, kTabs[i].caption, [this, tab] { ShowTab(tab); });
    buttons_[i]->setMinimumWidth(134);
    // Each browser gets its own actions object, kept in actions_ for as long as the window.
    actions_[i] = std::make_unique<TShopManageActions>(*this);
    browsers_[i] = HostedBrowser(pages_, kTabs[i].browser, TBridgeWindow::ShopManagement, *actions_[i]);
    pages_->addWidget(browsers_[i]);
  }

  pnlLogin_ = new TLoginPanel(pages_);
  btnLogin_ = pnlLogin_->findChild<QPushButton*>(QStringLiteral("btnLogin"));
  connect(btnLogin_, &QPushButton::clicked, this, &TFrmShopManage::Authorize);
  pages_->addWidget(pnlLogin_);
  pnlBlank_ = new QWidget(pages_);
  pnlBlank_->setObjectName(QStringLiteral("pnlBlank"));
  pages_->addWidget(pnlBlank_);

  if (TMyApplication* app = TMyApplication::Instance()) app->Subscribe(this, &TFrmShopManage::AppNotify);
  // The first showing makes Censor current and loads its page only when the shop is usable.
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
  // An empty action counts as not authorised; only a true result announces the change.
  if (ShopManageAuthorize() && ShopManageAuthorize()()) Announce(mmtCurrentShopChanged);
}

void TFrmShopManage::AppNotify(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
  if (type != mmtCurrentShopChanged) return;
  // ShopAnnounced gives nothing when the shop view is unchanged, so an announcement that changes
  // nothing for this page does not reload it.
  if (const std::optional<TShopManageLogic::TShow> show = logic_.ShopAnnounced(ViewOf(CurrentShop())))
    Apply(*show);
}

}  // namespace lumora
