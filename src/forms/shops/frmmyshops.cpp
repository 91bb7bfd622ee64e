/*
 * Builds the "我的店铺" dialog and its shop rows. At most one window exists at a time, held in a
 * guarded static pointer that ShowMyShops fills on demand under the main window. The dialog lays
 * three full-size areas over each other: a loading panel, an error panel with a retry link, and
 * the tab pages. UpdateDisplay shows one of them according to the logic's view, and rebuilds the
 * rows when the shops are shown. Each row's look comes from its shop's state, its hosting expiry
 * and the logic's server clock, and its start and stop buttons forward to the logic by nick.
 * Binding goes through TBindShopLogic and the options tab through TShopOptionsLogic.
 */
#include "forms/shops/frmmyshops.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/platform/platformclient.h"
#include "common/settings/settings.h"
#include "common/shops/shopstate.h"
#include "forms/controls/skins.h"

namespace lumora {

namespace {

constexpr QSize kWindowSize{328, 240};
constexpr QSize kButtonSize{80, 22};
const QString kBindHint = QStringLiteral("请先“绑定淘宝账号”。(绑定后不得删除)");

QLabel* GreyLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::gray);
  label->setPalette(palette);
  return label;
}

QLabel* BoldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QPixmap ResourcePixmap(const QString& name) {
  const QString path = FindResource(name, QStringLiteral("picture"));
  // An empty path from FindResource gives a null pixmap, so a missing picture leaves the label
  // empty.
  return path.isEmpty() ? QPixmap() : QPixmap(path);
}

QPointer<TFrmMyShops>& Instance() {
  // A QPointer turns null when the window is destroyed, so ShowMyShops then builds a new one.
  static QPointer<TFrmMyShops> window;
  return window;
}

}  // namespace

// --- TShopPanel ---------------------------------------------------------------------------

TShopPanel::TShopPanel(const QString& nick, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ShopPanel"));
  setFixedHeight(kHeight);
  setAutoFillBackground(true);
  picture_ = new QLabel(this);
  picture_->setGeometry(8, 4, 32, 32);
  picture_->setScaledContents(true);
  nick_ = new QLabel(nick, this);
  nick_->setTextFormat(Qt::PlainText);  // the shop's Taobao nick
  nick_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont bold = nick_->font();
  bold.setBold(true);
  nick_->setFont(bold);
  status_ = GreyLabel(QString(), this);
  start_ = new QPushButton(QStringLiteral("启动托管"), this);
  start_->setObjectName(QStringLiteral("btnStart"));
  start_->setToolTip(QStringLiteral("启动离线托管"));
  stop_ = new QPushButton(QStringLiteral("停止托管"), this);
  stop_->setObjectName(QStringLiteral("btnStop"));
  stop_->setToolTip(QStringLiteral("停止离线托管"));
  // Only one of start and stop shows at a time; SetLook switches them by the hosting flag.
  stop_->hide();
  for (QPushButton* button : {start_, stop_}) button->setFixedSize(kButtonSize);
}

QString TShopPanel::Nick() const { return nick_->text(); }

void TShopPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Both buttons share one place 84 pixels from the right edge, centred vertically: a 300 x 40
  // panel puts them at (216, 9).
  const int x = width() - 84;
  const int y = (height() - kButtonSize.height()) / 2;
  start_->move(x, y);
  stop_->move(x, y);
  nick_->setGeometry(48, 8, std::max(0, x - 48), 22);  // the status label lies over its foot
  // The text labels end where the buttons begin; max keeps a panel narrower than 48 pixels from
  // giving them a negative width.
  status_->setGeometry(48, 24, std::max(0, x - 48), 14);
}

void TShopPanel::SetLook(const TShopPanelLook& look) {
  pictureName_ = look.Picture;
  picture_->setPixmap(ResourcePixmap(look.Picture));
  // Hosted shops offer stop, the others start.
  start_->setVisible(!look.Hosted);
  stop_->setVisible(look.Hosted);
  status_->setText(look.Status);
  status_->setToolTip(look.Hint);
}

// --- TFrmMyShops --------------------------------------------------------------------------

TFrmMyShops::TFrmMyShops(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      logic_(this),
      bindShop_(ProgramShops(), ProgramShopAuthSteps()) {
  setObjectName(QStringLiteral("FrmMyShops"));
  setWindowTitle(QStringLiteral("我的店铺"));
  setFixedSize(kWindowSize);
  setModal(false);

  pnlError_ = new QWidget(this);
  pnlError_->setObjectName(QStringLiteral("pnlError"));
  // Each of the three areas fills the whole dialog; UpdateDisplay shows exactly one of them.
  pnlError_->setGeometry(rect());
  auto* errorLayout = new QVBoxLayout(pnlError_);
  errorLayout->addStretch();
  errorLayout->addWidget(GreyLabel(QStringLiteral("监控列表加载失败"), pnlError_), 0, Qt::AlignHCenter);
  lblRetry_ = new QLabel(QStringLiteral("<a href=\"retry\">重试</a>"), pnlError_);
  lblRetry_->setObjectName(QStringLiteral("lblRetry"));
  lblRetry_->setTextFormat(Qt::RichText);  // our own link; its target is never opened
  lblRetry_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // The retry link and the refresh button both only ask the logic to load again.
  connect(lblRetry_, &QLabel::linkActivated, this, [this] { logic_.Reload(); });
  errorLayout->addWidget(lblRetry_, 0, Qt::AlignHCenter);
  errorLayout->addStretch();

  pnlLoading_ = new QWidget(this);
  pnlLoading_->setObjectName(QStringLiteral("pnlLoading"));
  pnlLoading_->setGeometry(rect());
  auto* loadingLayout = new QVBoxLayout(pnlLoading_);
  loadingLayout->addStretch();
  aniLoading_ = new QProgressBar(pnlLoading_);
  aniLoading_->setTextVisible(false);
  aniLoading_->setFixedSize(120, 10);
  loadingLayout->addWidget(aniLoading_, 0, Qt::AlignHCenter);
  loadingLayout->addWidget(GreyLabel(QStringLiteral("正在加载您的店铺列表……"), pnlLoading_), 0,
                           Qt::AlignHCenter);
  loadingLayout->addStretch();

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl"));
  pages_->setGeometry(rect());
  pages_->addTab(BuildShopsTab(), QStringLiteral("淘宝"));
  pages_->addTab(BuildOptionsTab(), QStringLiteral("设置"));
  pages_->addTab(BuildHelpTab(), QStringLiteral("功能说明"));

  btnRefresh_ = new QPushButton(this);
  btnRefresh_->setToolTip(QStringLiteral("点此刷新监控列表"));
  btnRefresh_->setGeometry(width() - 20, 2, 18, 18);
  btnRefresh_->hide();
  connect(btnRefresh_, &QPushButton::clicked, this, [this] { logic_.Reload(); });

  // While the logic is busy the whole tab area is disabled, so no second action can start from it.
  connect(&logic_, &TMyShopsLogic::BusyChanged, this, [this](bool busy) { pages_->setEnabled(!busy); });
  connect(&logic_, &TMyShopsLogic::ShopChanged, this, [this](const QString& nick) {
    // A change to one shop restyles only its row; a nick without a row is ignored.
    if (TShopPanel* panel = PanelOf(nick)) ApplyLook(*panel);
  });

  if (TMyApplication* app = TMyApplication::Instance()) app->Subscribe(this, &TFrmMyShops::AppNotify);
  UpdateDisplay();
}

TFrmMyShops::~TFrmMyShops() {
  if (TMyApplication* app = TMyApplication::Instance()) app->Unsubscribe(this, &TFrmMyShops::AppNotify);
}

QWidget* TFrmMyShops::BuildShopsTab() {
  tabShops_ = new QWidget;
  tabShops_->setObjectName(QStringLiteral("tabTaobao"));
  auto* layout = new QVBoxLayout(tabShops_);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->setSpacing(0);
  shopRows_ = new QVBoxLayout;
  shopRows_->setSpacing(0);
  layout->addLayout(shopRows_);
  lblHint_ = GreyLabel(kBindHint, tabShops_);
  lblHint_->setObjectName(QStringLiteral("lblHint"));
  layout->addWidget(lblHint_, 0, Qt::AlignHCenter);
  layout->addStretch();
  btnBind_ = new QPushButton(QStringLiteral("绑定淘宝账号"), tabShops_);
  btnBind_->setObjectName(QStringLiteral("btnBind"));
  connect(btnBind_, &QPushButton::clicked, this, [this] { logic_.BindShopClick(); });
  // The button stays disabled while a new shop's upload runs; the outcome's boxes come from
  // the binding itself, and the new shop arrives with the shop-list notification.
  logic_.BindShop = [this] {
    // The completion may run after the window is gone, so it checks a guarded pointer before
    // touching the button.
    const QPointer<TFrmMyShops> self(this);
    bindShop_.Bind([self](TBindShopLogic::TOutcome, const QString&, const QString&) {
      if (self) self->btnBind_->setEnabled(!self->bindShop_.Busy());
    });
    // Set after Bind returns: for a new shop the upload is still running, so the button stays off;
    // for an outcome reported at once Busy is already false.
    btnBind_->setEnabled(!bindShop_.Busy());
  };
  layout->addWidget(btnBind_, 0, Qt::AlignHCenter);
  return tabShops_;
}

QWidget* TFrmMyShops::BuildOptionsTab() {
  tabOptions_ = new QWidget;
  tabOptions_->setObjectName(QStringLiteral("tabOptions"));
  auto* layout = new QVBoxLayout(tabOptions_);
  auto* delayRow = new QHBoxLayout;
  delayRow->addWidget(new QLabel(QStringLiteral("买家付款后延迟"), tabOptions_));
  edtOrderDelay_ = new QSpinBox(tabOptions_);
  edtOrderDelay_->setObjectName(QStringLiteral("edtOrderDelay"));
  // The lowest delay comes from the settings; the highest is fixed at 240 minutes.
  edtOrderDelay_->setRange(ProgramSettings().ReadInteger(TSetting::OrderDelayMin), 240);
  edtOrderDelay_->setSingleStep(10);
  delayRow->addWidget(edtOrderDelay_);
  delayRow->addWidget(new QLabel(QStringLiteral("分钟处理订单"), tabOptions_));
  delayRow->addStretch();
  layout->addLayout(delayRow);
  chkPartSend_ = new QCheckBox(QStringLiteral("部分商品缺货时允许部分发货"), tabOptions_);
  chkPartSend_->setObjectName(QStringLiteral("chkPartSend"));
  layout->addWidget(chkPartSend_);
  chkAutoComment_ = new QCheckBox(QStringLiteral("启用自动评价"), tabOptions_);
  chkAutoComment_->setObjectName(QStringLiteral("chkAutoComment"));
  layout->addWidget(chkAutoComment_);
  mmoComment_ = new QPlainTextEdit(tabOptions_);
  mmoComment_->setObjectName(QStringLiteral("mmoComment"));
  mmoComment_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(mmoComment_);
  btnSaveOptions_ = new QPushButton(QStringLiteral("保存"), tabOptions_);
  btnSaveOptions_->setObjectName(QStringLiteral("btnSaveOptions"));
  layout->addWidget(btnSaveOptions_, 0, Qt::AlignRight);

  // The options logic closes the whole window through this hook.
  options_.CloseWindow = [this] { close(); };
  connect(btnSaveOptions_, &QPushButton::clicked, this, [this] {
    // Saving passes what the controls show at the moment of the click, not the values last loaded.
    options_.Save({edtOrderDelay_->value(), chkPartSend_->isChecked(), chkAutoComment_->isChecked(),
                   mmoComment_->toPlainText()});
  });
  connect(&options_, &TShopOptionsLogic::Loaded, this, &TFrmMyShops::ShowOptions);
  connect(&options_, &TShopOptionsLogic::Changed, this,
          [this] { btnSaveOptions_->setEnabled(options_.SaveEnabled()); });
  // The options logic is told each time its tab becomes the current one.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
    if (pages_->widget(index) == tabOptions_) options_.TabShown();
  });
  // Fills the controls from the stored values at once; Loaded fills them again later.
  ShowOptions();
  btnSaveOptions_->setEnabled(options_.SaveEnabled());
  return tabOptions_;
}

void TFrmMyShops::ShowOptions() {
  const TShopOptionsLogic::TValues values = TShopOptionsLogic::Values();
  edtOrderDelay_->setValue(values.OrderDelay);
  chkPartSend_->setChecked(values.PartSendGoods);
  chkAutoComment_->setChecked(values.AutoComment);
  mmoComment_->setPlainText(values.CommentText);
}

QWidget* TFrmMyShops::BuildHelpTab() {
  tabHelp_ = new QWidget;
  tabHelp_->setObjectName(QStringLiteral("tabHelp"));
  auto* layout = new QVBoxLayout(tabHelp_);
  layout->setSpacing(2);
  layout->addWidget(BoldLabel(QStringLiteral("规则说明"), tabHelp_));
  for (const QString& line : {QStringLiteral("2、绑定成功后无法删除，请慎重绑定。"),
                              QStringLiteral("4、每次淘宝托管后有效期为30天，请在30天后重启托管。")})
    layout->addWidget(GreyLabel(line, tabHelp_));
  layout->addWidget(BoldLabel(QStringLiteral("什么是离线托管？"), tabHelp_));
  for (const QString& line : {QStringLiteral("启动托管后，您店铺售出Lumora相关商品，将由系统自"),
                              QStringLiteral("动采集并发货，完全免除人工发货，彻底解放双手。"),
                              QStringLiteral("流程：客户在您店铺拍下商品 -> 托管系统抓单并提交"),
                              QStringLiteral("给供货商 -> 供货商发货 -> 托管系统在您的店铺发货。")})
    layout->addWidget(GreyLabel(line, tabHelp_));
  layout->addStretch();
  return tabHelp_;
}

void TFrmMyShops::AppNotify(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
  // Only a change of the shop list redraws the window; other notifications are ignored.
  if (type == mmtMyShopsChanged) UpdateDisplay();
}

void TFrmMyShops::UpdateDisplay() {
  switch (logic_.View()) {
    case TMyShopsView::Loading:
      pages_->hide();
      pnlError_->hide();
      pnlLoading_->show();
      // A range of 0 to 0 makes the progress bar show its busy animation; the other views set 0 to
      // 1 to stop it.
      aniLoading_->setRange(0, 0);  // the busy animation
      break;
    case TMyShopsView::Shops:
      aniLoading_->setRange(0, 1);
      pnlLoading_->hide();
      pnlError_->hide();
      pages_->show();
      // Rows are rebuilt only when the shops view is entered, not while loading or after an error.
      RebuildPanels();
      break;
    case TMyShopsView::LoadError:
      aniLoading_->setRange(0, 1);
      pnlLoading_->hide();
      pages_->hide();
      pnlError_->show();
      break;
  }
}

void TFrmMyShops::RebuildPanels() {
  // deleteLater defers destruction to the event loop, so a row is not destroyed while one of its
  // own signals is still being delivered; it is also taken out of the layout at once.
  for (TShopPanel* panel : panels_) panel->deleteLater();
  for (TShopPanel* panel : panels_) shopRows_->removeWidget(panel);
  panels_.clear();
  const TMyTaobaoShopList& shops = ProgramShops();
  for (int i = 0; i < shops.Count(); ++i) {
    // Rows follow the list's order; each nick is captured by value, so a row's buttons keep naming
    // their own shop.
    auto* panel = new TShopPanel(shops.Items(i)->Nick, tabShops_);
    shopRows_->addWidget(panel);
    ApplyLook(*panel);
    const QString nick = panel->Nick();
    connect(panel->StartButton(), &QPushButton::clicked, this, [this, nick] { logic_.StartHosting(nick); });
    connect(panel->StopButton(), &QPushButton::clicked, this, [this, nick] { logic_.StopHosting(nick); });
    panels_ << panel;
  }
  // The bind hint shows only when no shop is bound.
  lblHint_->setVisible(shops.Count() == 0);
}

void TFrmMyShops::ApplyLook(TShopPanel& panel) {
  const TMyTaobaoShop* shop = ProgramShops().FindByNick(panel.Nick());
  // A row whose shop is no longer in the list keeps the look it had.
  if (!shop) return;
  panel.SetLook(ShopPanelLook(shop->State, shop->HostingExpires, logic_.ServerClock()));
}

TShopPanel* TFrmMyShops::PanelOf(const QString& nick) const {
  for (TShopPanel* panel : panels_)
    if (SameShopNick(panel->Nick(), nick)) return panel;
  return nullptr;
}

// Null when no window is open; it never creates one.
TFrmMyShops* MyShopsWindow() { return Instance().data(); }

TFrmMyShops* ShowMyShops() {
  QPointer<TFrmMyShops>& window = Instance();
  if (!window) {
    // Without an application the window gets no parent and is not centred.
    QWidget* main = TMyApplication::Instance() ? TMyApplication::Instance()->MainWindow() : nullptr;
    window = new TFrmMyShops(main);
    // Lives to the end of the program: its parent, the main window, takes it along.
    if (main) window->move(main->geometry().center() - window->rect().center());
  }
  // Every call, whether the window is new or not, shows it, raises it and activates it.
  window->show();
  window->raise();
  window->activateWindow();
  return window.data();
}

}  // namespace lumora
