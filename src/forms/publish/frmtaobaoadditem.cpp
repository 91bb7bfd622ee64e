/*
 * A window that publishes a list of products to one shop. It builds the controls, hands each user
 * action to TPublishWindowLogic, and redraws itself from the logic's signals. The logic holds the
 * rows, ticks, phase, progress and choice lists; ShowPhase, ShowRows, ShowRow, ShowProgress and
 * the two combo fillers read them when the matching signal fires. Choices() passes the controls'
 * current state in when a run starts or failed rows are retried. The logic reaches the clipboard
 * and a save dialog only through two callbacks set in the constructor, and it asks to close
 * through a queued signal. Open runs once after the first show, and CloseRequest can refuse a
 * close.
 */
#include "forms/publish/frmtaobaoadditem.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <limits>

#include "app/application.h"
#include "forms/small/frmwebbrowser.h"

namespace lumora {

namespace {

// Only the starting size, passed to resize; the window can still be resized.
constexpr QSize kClientSize{588, 551};

// The object name lets tests reach the control with findChild.
QRadioButton* Radio(const char* name, const QString& text, QWidget* parent) {
  auto* radio = new QRadioButton(text, parent);
  radio->setObjectName(QLatin1StringView(name));
  return radio;
}

QToolButton* RefreshButton(const char* name, const QString& hint, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1StringView(name));
  button->setText(QStringLiteral("↻"));
  button->setToolTip(hint);
  button->setAutoRaise(true);
  return button;
}

// Entries without an id get an invalid QVariant, which ComboId later reports as no id. Selects the
// first entry, or nothing when the list is empty.
void FillCombo(QComboBox& combo, const QList<TChoiceEntry>& entries) {
  combo.clear();
  for (const TChoiceEntry& entry : entries)
    combo.addItem(entry.Name, entry.Id ? QVariant(*entry.Id) : QVariant());
  combo.setCurrentIndex(entries.isEmpty() ? -1 : 0);
}

// No id when nothing is selected or the selected entry carries none, for example a first entry
// that was given no id.
std::optional<qint64> ComboId(const QComboBox& combo) {
  const QVariant data = combo.currentData();
  if (combo.currentIndex() < 0 || !data.isValid()) return std::nullopt;
  return data.toLongLong();
}

}  // namespace

TFrmTaobaoAddItem::TFrmTaobaoAddItem(TPublishAccount account, TPublishShop shop, QByteArray codes,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), logic_(std::move(account), std::move(shop), std::move(codes)) {
  setObjectName(QStringLiteral("frmTaobaoAddItem"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("淘宝铺货 - ") + logic_.ShopNick());
  resize(kClientSize);
  BuildControls();

  // Both callbacks are set before the logic can act. AskReportFile returns an empty string when
  // the dialog is cancelled.
  logic_.SetClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  logic_.AskReportFile = [this] {
    return QFileDialog::getSaveFileName(this, QStringLiteral("保存铺货报告"),
                                        QStringLiteral("铺货报告_%1.csv").arg(logic_.ShopNick()),
                                        QStringLiteral("CSV 文件 (*.csv)"));
  };
  connect(&logic_, &TPublishWindowLogic::PhaseChanged, this, &TFrmTaobaoAddItem::ShowPhase);
  connect(&logic_, &TPublishWindowLogic::RowsLoaded, this, &TFrmTaobaoAddItem::ShowRows);
  connect(&logic_, &TPublishWindowLogic::RowChanged, this, &TFrmTaobaoAddItem::ShowRow);
  connect(&logic_, &TPublishWindowLogic::ProgressChanged, this, &TFrmTaobaoAddItem::ShowProgress);
  connect(&logic_, &TPublishWindowLogic::SellerCatsChanged, this, &TFrmTaobaoAddItem::ShowSellerCats);
  connect(&logic_, &TPublishWindowLogic::TemplatesChanged, this, &TFrmTaobaoAddItem::ShowTemplates);
  // Queued, so the close happens after the logic's emitting call has returned rather than inside
  // it. The close still passes through closeEvent and CloseRequest.
  connect(&logic_, &TPublishWindowLogic::CloseWanted, this, &QWidget::close, Qt::QueuedConnection);
  // Draws the starting state before any signal arrives.
  ShowPhase();
  ShowProgress();
}

TFrmTaobaoAddItem::~TFrmTaobaoAddItem() = default;

void TFrmTaobaoAddItem::BuildControls() {
  auto* layout = new QVBoxLayout(this);

  lvTaobaoItems_ = new QTreeWidget(this);
  lvTaobaoItems_->setObjectName(QStringLiteral("lvTaobaoItems"));
  lvTaobaoItems_->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("标题"), QStringLiteral("状态")});
  lvTaobaoItems_->setRootIsDecorated(false);
  lvTaobaoItems_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvTaobaoItems_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvTaobaoItems_->header()->setSectionsClickable(false);
  lvTaobaoItems_->header()->setDefaultAlignment(Qt::AlignCenter);
  lvTaobaoItems_->setColumnWidth(0, 40);
  lvTaobaoItems_->setColumnWidth(1, 320);
  lvTaobaoItems_->setColumnWidth(2, 190);
  lvTaobaoItems_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The list takes three parts of the spare height and the log box one.
  layout->addWidget(lvTaobaoItems_, 3);

  chkSelAll_ = new QCheckBox(QStringLiteral("全选"), this);
  chkSelAll_->setObjectName(QStringLiteral("chkSelAll"));
  layout->addWidget(chkSelAll_);

  auto* freight = new QGridLayout;
  btnFreight3_ = Radio("btnFreight3", QStringLiteral("卖家承担运费（包邮）"), this);
  btnFreight1_ = Radio("btnFreight1", QStringLiteral("买家承当运费，统一设置运费："), this);
  btnFreight2_ = Radio("btnFreight2", QStringLiteral("使用店铺运费模板："), this);
  auto* freightGroup = new QButtonGroup(this);
  for (QRadioButton* radio : {btnFreight3_, btnFreight1_, btnFreight2_}) freightGroup->addButton(radio);
  btnFreight3_->setChecked(true);
  edtFreight_ = new QSpinBox(this);
  edtFreight_->setObjectName(QStringLiteral("edtFreight"));
  // A minimum of 1 keeps a flat freight of 0 from being entered.
  edtFreight_->setRange(1, std::numeric_limits<int>::max());
  edtFreight_->setValue(10);
  cbbDeliveryTemplates_ = new QComboBox(this);
  cbbDeliveryTemplates_->setObjectName(QStringLiteral("cbbDeliveryTemplates"));
  btnRefreshDeliveryTemplate_ =
      RefreshButton("btnRefreshDeliveryTemplate", QStringLiteral("点此刷新运费模板"), this);
  cbbSellerCats_ = new QComboBox(this);
  cbbSellerCats_->setObjectName(QStringLiteral("cbbSellerCats"));
  btnRefreshSellerCats_ = RefreshButton("btnRefreshSellerCats", QStringLiteral("点此刷新宝贝分类"), this);
  freight->addWidget(btnFreight3_, 0, 0, 1, 3);
  freight->addWidget(btnFreight1_, 1, 0);
  freight->addWidget(edtFreight_, 1, 1);
  freight->addWidget(new QLabel(QStringLiteral("元"), this), 1, 2);
  freight->addWidget(btnFreight2_, 2, 0);
  freight->addWidget(cbbDeliveryTemplates_, 2, 1);
  freight->addWidget(btnRefreshDeliveryTemplate_, 2, 2);
  freight->addWidget(new QLabel(QStringLiteral("宝贝分类："), this), 3, 0, Qt::AlignRight);
  freight->addWidget(cbbSellerCats_, 3, 1);
  freight->addWidget(btnRefreshSellerCats_, 3, 2);
  layout->addLayout(freight);

  auto* placement = new QHBoxLayout;
  btnOnSale_ = Radio("btnOnSale", QStringLiteral("立即上架"), this);
  btnInStock_ = Radio("btnInStock", QStringLiteral("放入仓库"), this);
  btnListTime_ = Radio("btnListTime", QStringLiteral("定时上架："), this);
  auto* placementGroup = new QButtonGroup(this);
  for (QRadioButton* radio : {btnOnSale_, btnInStock_, btnListTime_}) {
    placementGroup->addButton(radio);
    placement->addWidget(radio);
  }
  btnOnSale_->setChecked(true);
  // The scheduled time defaults to one hour after the window was built.
  dtpListTime_ = new QDateTimeEdit(QDateTime::currentDateTime().addSecs(3600), this);
  dtpListTime_->setObjectName(QStringLiteral("dtpListTime"));
  dtpListTime_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  dtpListTime_->setCalendarPopup(true);
  placement->addWidget(dtpListTime_);
  placement->addStretch();
  layout->addLayout(placement);

  auto* progress = new QHBoxLayout;
  pbWorkProgress_ = new QProgressBar(this);
  pbWorkProgress_->setObjectName(QStringLiteral("pbWorkProgress"));
  pbWorkProgress_->setFormat(QStringLiteral("%p%"));
  pbWorkProgress_->setMinimum(0);
  btnSwitch_ = new QPushButton(QStringLiteral("开始铺货"), this);
  btnSwitch_->setObjectName(QStringLiteral("btnSwitch"));
  btnRetryFailed_ = new QPushButton(QStringLiteral("重试失败的"), this);
  btnRetryFailed_->setObjectName(QStringLiteral("btnRetryFailed"));
  btnSaveReport_ = new QPushButton(QStringLiteral("保存报告"), this);
  btnSaveReport_->setObjectName(QStringLiteral("btnSaveReport"));
  progress->addWidget(pbWorkProgress_, 1);
  progress->addWidget(btnSwitch_);
  progress->addWidget(btnRetryFailed_);
  progress->addWidget(btnSaveReport_);
  layout->addLayout(progress);

  lblProgressStatus_ = new QLabel(this);
  lblProgressStatus_->setObjectName(QStringLiteral("lblProgressStatus"));
  lblProgressStatus_->setTextFormat(Qt::PlainText);
  QPalette grey = lblProgressStatus_->palette();
  grey.setColor(QPalette::WindowText, Qt::gray);
  lblProgressStatus_->setPalette(grey);
  layout->addWidget(lblProgressStatus_);

  mmoErrorLog_ = new QPlainTextEdit(this);
  mmoErrorLog_->setObjectName(QStringLiteral("mmoErrorLog"));
  mmoErrorLog_->setReadOnly(true);
  mmoErrorLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(mmoErrorLog_, 1);

  popupMenu1_ = new QMenu(this);
  popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
  miViewItem_ = popupMenu1_->addAction(QStringLiteral("查看宝贝"));
  miDeleteItem_ = popupMenu1_->addAction(QStringLiteral("删除宝贝"));
  miCopyTitle_ = popupMenu1_->addAction(QStringLiteral("复制标题"));
  miCopyStatus_ = popupMenu1_->addAction(QStringLiteral("复制状态"));
  miViewItem_->setObjectName(QStringLiteral("miViewItem"));
  miDeleteItem_->setObjectName(QStringLiteral("miDeleteItem"));
  miCopyTitle_->setObjectName(QStringLiteral("miCopyTitle"));
  miCopyStatus_->setObjectName(QStringLiteral("miCopyStatus"));

  // The user's actions go to the logic.
  connect(lvTaobaoItems_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    mmoErrorLog_->setPlainText(logic_.RowLog(lvTaobaoItems_->indexOfTopLevelItem(item)));
  });
  connect(lvTaobaoItems_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    // Filling the list and ShowRow's setCheckState also emit itemChanged. filling_ keeps those
    // from being fed back to the logic as if the user had ticked; only column 0 holds the check
    // box.
    if (filling_ || column != 0) return;
    logic_.SetRowTicked(lvTaobaoItems_->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    // Keeps "全选" in step after each single tick.
    chkSelAll_->setChecked(logic_.AllTicked());
  });
  connect(lvTaobaoItems_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The menu opens only over a row; its actions act on CurrentRow.
    if (lvTaobaoItems_->itemAt(at)) popupMenu1_->popup(lvTaobaoItems_->viewport()->mapToGlobal(at));
  });
  // Connected to clicked rather than toggled, so setChecked from ShowRows or from a tick does not
  // call SetAllTicked.
  connect(chkSelAll_, &QCheckBox::clicked, this, [this](bool checked) { logic_.SetAllTicked(checked); });
  connect(miViewItem_, &QAction::triggered, this, [this] { logic_.ViewItem(CurrentRow()); });
  connect(miDeleteItem_, &QAction::triggered, this, [this] { logic_.DeleteItem(CurrentRow()); });
  connect(miCopyTitle_, &QAction::triggered, this, [this] { logic_.CopyTitle(CurrentRow()); });
  connect(miCopyStatus_, &QAction::triggered, this, [this] { logic_.CopyStatus(CurrentRow()); });
  // Choices are read at the moment of the click, so a run uses whatever the controls show then.
  connect(btnSwitch_, &QPushButton::clicked, this, [this] { logic_.SwitchClick(Choices()); });
  connect(btnRetryFailed_, &QPushButton::clicked, this, [this] { logic_.RetryFailedClick(Choices()); });
  connect(btnSaveReport_, &QPushButton::clicked, this, [this] { logic_.SaveReport(); });
  connect(btnRefreshSellerCats_, &QToolButton::clicked, this, [this] { logic_.RefreshSellerCats(); });
  connect(btnRefreshDeliveryTemplate_, &QToolButton::clicked, this,
          [this] { logic_.RefreshDeliveryTemplates(); });
}

// Freight and placement stay at TPublishChoices' initial values when "包邮" or "立即上架" is checked.
// Fee, template, category and time are filled in whichever radio is on, and cleanText gives the
// fee without prefix or suffix.
TPublishChoices TFrmTaobaoAddItem::Choices() const {
  TPublishChoices choices;
  if (btnFreight1_->isChecked())
    choices.Freight = TFreightChoice::Fee;
  else if (btnFreight2_->isChecked())
    choices.Freight = TFreightChoice::Template;
  choices.FeeText = edtFreight_->cleanText();
  choices.TemplateId = ComboId(*cbbDeliveryTemplates_);
  choices.SellerCatId = ComboId(*cbbSellerCats_);
  if (btnInStock_->isChecked())
    choices.Placement = TPlacement::InStock;
  else if (btnListTime_->isChecked())
    choices.Placement = TPlacement::AtTime;
  choices.ListTime = dtpListTime_->dateTime();
  return choices;
}

// -1 when the list has no current item.
int TFrmTaobaoAddItem::CurrentRow() const {
  QTreeWidgetItem* item = lvTaobaoItems_->currentItem();
  return item ? lvTaobaoItems_->indexOfTopLevelItem(item) : -1;
}

void TFrmTaobaoAddItem::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // opened_ makes Open run only on the first show, not each time the window is shown again.
  if (opened_) return;
  opened_ = true;
  // After the window is on screen: the offer of an interrupted run asks the user.
  QMetaObject::invokeMethod(
      this, [this] { logic_.Open(); }, Qt::QueuedConnection);
}

void TFrmTaobaoAddItem::closeEvent(QCloseEvent* event) {
  // An ignored event keeps the window open. The main window is restored only when the close goes
  // through.
  if (!logic_.CloseRequest()) return event->ignore();
  QWidget::closeEvent(event);
  if (event->isAccepted())
    if (TMyApplication* app = TMyApplication::Instance()) app->RestoreMainWindow();
}

// --- showing the logic --------------------------------------------------------------------

void TFrmTaobaoAddItem::ShowPhase() {
  // A run starts with an empty log box.
  const bool running = logic_.Phase() == TPublishPhase::Running;
  // running_ remembers the last phase shown, so the log is cleared only on the change into Running
  // and not on every phase update during a run.
  if (running && !running_) mmoErrorLog_->clear();
  running_ = running;
  btnSwitch_->setText(logic_.SwitchCaption());
  btnSwitch_->setEnabled(logic_.SwitchEnabled());
  const bool refresh = logic_.RefreshEnabled();
  // Each refresh button is also off while its own list is loading.
  btnRefreshSellerCats_->setEnabled(refresh && !logic_.SellerCatsRefreshing());
  btnRefreshDeliveryTemplate_->setEnabled(refresh && !logic_.TemplatesRefreshing());
  // DeleteEnabled also governs the retry button.
  const bool idle = logic_.DeleteEnabled();
  miDeleteItem_->setEnabled(idle);
  btnRetryFailed_->setEnabled(idle);
  btnSaveReport_->setEnabled(logic_.RowCount() > 0);
  const bool choices = logic_.ChoicesEnabled();
  // All choice controls, "全选" included, are enabled or disabled together.
  for (QWidget* control : std::initializer_list<QWidget*>{
           btnFreight1_, btnFreight2_, btnFreight3_, edtFreight_, cbbDeliveryTemplates_, cbbSellerCats_,
           btnOnSale_, btnInStock_, btnListTime_, dtpListTime_, chkSelAll_})
    control->setEnabled(choices);
}

void TFrmTaobaoAddItem::ShowRows() {
  // Items are made under filling_; the ticks and states come from ShowRow afterwards, which sets
  // filling_ itself. Column 0 shows row numbers starting at 1.
  filling_ = true;
  lvTaobaoItems_->clear();
  for (int i = 0; i < logic_.RowCount(); ++i) {
    auto* item = new QTreeWidgetItem(lvTaobaoItems_);
    item->setText(0, QString::number(i + 1));
    item->setText(1, logic_.RowTitle(i));
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignCenter);
  }
  filling_ = false;
  for (int i = 0; i < logic_.RowCount(); ++i) ShowRow(i);
  chkSelAll_->setChecked(logic_.AllTicked());
  ShowPhase();
}

void TFrmTaobaoAddItem::ShowRow(int row) {
  QTreeWidgetItem* item = lvTaobaoItems_->topLevelItem(row);
  // An out-of-range row does nothing.
  if (!item) return;
  filling_ = true;
  item->setCheckState(0, logic_.RowTicked(row) ? Qt::Checked : Qt::Unchecked);
  item->setText(2, logic_.RowStatus(row));
  filling_ = false;
  // Refreshes the log box only when the changed row is the one whose log is shown.
  if (item == lvTaobaoItems_->currentItem()) mmoErrorLog_->setPlainText(logic_.RowLog(row));
}

void TFrmTaobaoAddItem::ShowProgress() {
  // The maximum is set before the value, because QProgressBar ignores a value outside its current
  // range.
  pbWorkProgress_->setMaximum(logic_.ProgressMax());
  pbWorkProgress_->setValue(logic_.ProgressPosition());
  lblProgressStatus_->setText(logic_.ProgressText());
}

void TFrmTaobaoAddItem::ShowSellerCats() { FillCombo(*cbbSellerCats_, logic_.SellerCatChoices()); }

void TFrmTaobaoAddItem::ShowTemplates() { FillCombo(*cbbDeliveryTemplates_, logic_.TemplateChoices()); }

TFrmTaobaoAddItem* ShowPublishWindow(const TPublishAccount& account, const TPublishShop& shop,
                                     const QByteArray& codes) {
  auto* window = new TFrmTaobaoAddItem(account, shop, codes);
  // Owned by the application: whatever is still open goes with it.
  if (TMyApplication* app = TMyApplication::Instance())
    QObject::connect(app, &QObject::destroyed, window, [window] { delete window; });
  CentreOnMainWindow(*window);
  // showEvent then queues the logic's Open.
  window->show();
  return window;
}

}  // namespace lumora
