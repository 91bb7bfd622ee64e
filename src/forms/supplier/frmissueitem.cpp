/*
 * Lays out the listing form as two panels, the link entry and the item details, and passes each
 * user action to TIssueItemLogic before redrawing with Update. Update is the only place the
 * controls are written from the logic's state. It raises updating_ so that the combo-box signals
 * it sets off do not feed back into the logic. The steps handed in are wrapped so that each worker
 * result runs its own completion and then calls Update, keeping the form current after background
 * work.
 */
#include "forms/supplier/frmissueitem.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "forms/supplier/supplierlogic.h"
#include "system/shell.h"

namespace lumora {

namespace {

// The steps with the form's controls brought up to date after every worker's result.
TIssueItemSteps ShowingResults(TIssueItemSteps steps, TFrmIssueItem* form, void (TFrmIssueItem::*update)()) {
  // Without runWorker there is nothing to wrap, and the steps pass through unchanged.
  if (!steps.runWorker) return steps;
  steps.runWorker = [run = std::move(steps.runWorker), form, update](std::function<void()> work,
                                                                     std::function<void()> done) {
    // The completion runs first and then the redraw, so Update reads the state the result just
    // wrote.
    run(std::move(work), [form, update, done = std::move(done)] {
      done();
      (form->*update)();
    });
  };
  return steps;
}

}  // namespace

TFrmIssueItem::TFrmIssueItem(TIssueItemSteps steps, QWidget* parent)
    : QWidget(parent), logic_(ShowingResults(std::move(steps), this, &TFrmIssueItem::Update)) {
  setWindowTitle(QStringLiteral("发布商品"));
  resize(1062, 559);
  auto* layout = new QVBoxLayout(this);

  pnl1_ = new QWidget(this);
  pnl1_->setObjectName(QStringLiteral("pnl1"));
  auto* linkLayout = new QHBoxLayout(pnl1_);
  edtLink_ = new QPlainTextEdit(pnl1_);
  edtLink_->setObjectName(QStringLiteral("edtLink"));
  edtLink_->setPlaceholderText(TIssueItemLogic::LinkPlaceholder());
  btnIssueItem_ = new QPushButton(QStringLiteral("我要供货"), pnl1_);
  btnIssueItem_->setObjectName(QStringLiteral("btnIssueItem"));
  linkLayout->addWidget(edtLink_, 1);
  linkLayout->addWidget(btnIssueItem_);
  layout->addWidget(pnl1_);
  // The href value is never read. The anchor only makes the label emit linkActivated, and the
  // address comes from SupplierApplyAddress at each click.
  lblApply_ = new QLabel(QStringLiteral("<a href=\"apply\">点此申请成为供货商</a>"), this);
  lblApply_->setObjectName(QStringLiteral("lblApply"));
  lblApply_->setTextFormat(Qt::RichText);
  lblApply_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  lblApply_->setAlignment(Qt::AlignRight);
  // The platform's page opens in the user's own browser.
  connect(lblApply_, &QLabel::linkActivated, this, [] { sys::OpenWebAddress(SupplierApplyAddress()); });

  pnl2_ = new QWidget(this);
  pnl2_->setObjectName(QStringLiteral("pnl2"));
  auto* grid = new QGridLayout(pnl2_);
  imgItemPicture_ = new QLabel(pnl2_);
  imgItemPicture_->setFixedSize(162, 162);
  imgItemPicture_->setScaledContents(true);
  lblTitle_ = new QLabel(pnl2_);
  lblTitle_->setWordWrap(true);
  // Plain text, so the item's title is shown literally rather than as markup.
  lblTitle_->setTextFormat(Qt::PlainText);
  lblRetailPrice_ = new QLabel(pnl2_);
  lblRetailPrice_->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
  edtWholeSalePrice_ = new QLineEdit(pnl2_);
  edtWholeSalePrice_->setObjectName(QStringLiteral("edtWholeSalePrice"));
  cmbCategory_ = new QComboBox(pnl2_);
  cmbCategory_->setObjectName(QStringLiteral("cmbCategory"));
  cmbCategory2_ = new QComboBox(pnl2_);
  cmbCategory2_->setObjectName(QStringLiteral("cmbCategory2"));
  btnIssue2_ = new QPushButton(QStringLiteral("发布"), pnl2_);
  btnIssue2_->setObjectName(QStringLiteral("btnIssue2"));
  btnBack_ = new QPushButton(QStringLiteral("×"), pnl2_);
  btnBack_->setObjectName(QStringLiteral("btnBack"));
  btnBack_->setToolTip(QStringLiteral("关闭"));
  // The picture spans six rows of the first column, and the close button sits top right in column
  // 4.
  grid->addWidget(imgItemPicture_, 0, 0, 6, 1);
  grid->addWidget(lblTitle_, 0, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("市场价："), pnl2_), 1, 1);
  grid->addWidget(lblRetailPrice_, 1, 2);
  auto* freeShipping = new QLabel(QStringLiteral("包邮"), pnl2_);
  freeShipping->setStyleSheet(QStringLiteral("color: white; background: red; padding: 0 3px;"));
  grid->addWidget(freeShipping, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("设置进价："), pnl2_), 2, 1);
  grid->addWidget(edtWholeSalePrice_, 2, 2);
  grid->addWidget(new QLabel(QStringLiteral("元"), pnl2_), 2, 3);
  grid->addWidget(new QLabel(QStringLiteral("商品分类："), pnl2_), 3, 1);
  grid->addWidget(cmbCategory_, 3, 2);
  grid->addWidget(new QLabel(QStringLiteral("二级分类："), pnl2_), 4, 1);
  grid->addWidget(cmbCategory2_, 4, 2);
  grid->addWidget(btnIssue2_, 5, 2);
  grid->addWidget(btnBack_, 0, 4);
  layout->addWidget(pnl2_);
  layout->addStretch(1);
  layout->addWidget(lblApply_);

  connect(btnIssueItem_, &QPushButton::clicked, this, &TFrmIssueItem::StartListing);
  connect(btnIssue2_, &QPushButton::clicked, this, &TFrmIssueItem::SubmitListing);
  connect(btnBack_, &QPushButton::clicked, this, &TFrmIssueItem::ShowLinkEntry);
  // A new main category changes what the sub-category box may hold, so the form redraws at once.
  // Index changes made by Update itself are ignored through updating_.
  connect(cmbCategory_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (updating_) return;
    logic_.SelectCategory(index);
    Update();
  });
  connect(cmbCategory2_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Only the logic is told; no redraw follows.
    if (!updating_) logic_.SelectSubCategory(index);
  });
  // The first draw makes the panels and buttons match the logic's initial state.
  Update();
}

void TFrmIssueItem::ShowLinkEntry() {
  logic_.ShowLinkEntry();
  Update();
}

void TFrmIssueItem::SetLinkText(const QString& text) {
  logic_.SetLinkText(text);
  Update();
}

void TFrmIssueItem::StartListing() {
  // No change signal of the memo is connected, so its text is handed to the logic just before
  // starting.
  logic_.SetLinkText(edtLink_->toPlainText());
  logic_.StartListing();
  Update();
}

void TFrmIssueItem::RefreshCategories() {
  logic_.RefreshCategories();
  Update();
}

void TFrmIssueItem::SubmitListing() {
  // The price field is likewise read only when "发布" is pressed.
  logic_.SetSupplyPriceText(edtWholeSalePrice_->text());
  logic_.SubmitListing();
  Update();
}

void TFrmIssueItem::Update() {
  updating_ = true;
  const bool details = logic_.Panel() == TIssuePanel::ItemDetails;
  pnl1_->setVisible(!details);
  pnl2_->setVisible(details);
  // The memo is written only when its text differs, so a redraw while the user types keeps the
  // cursor and undo history.
  if (edtLink_->toPlainText() != logic_.LinkText()) edtLink_->setPlainText(logic_.LinkText());
  btnIssueItem_->setEnabled(logic_.IssueEnabled());
  lblTitle_->setText(logic_.Title());
  lblRetailPrice_->setText(logic_.RetailPriceText());
  QPixmap picture;
  // An empty or undecodable picture clears the label rather than leaving the previous item's
  // picture.
  if (!logic_.Picture().isEmpty() && picture.loadFromData(logic_.Picture()))
    imgItemPicture_->setPixmap(picture);
  else
    imgItemPicture_->clear();
  if (edtWholeSalePrice_->text() != logic_.SupplyPriceText())
    edtWholeSalePrice_->setText(logic_.SupplyPriceText());
  edtWholeSalePrice_->setReadOnly(logic_.InputsLocked());
  // A box is refilled only when its list of names changed; otherwise only its index is set. An
  // index of -1 leaves nothing selected.
  const auto fill = [](QComboBox* box, const QStringList& names, int index) {
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) shown.append(box->itemText(i));
    if (shown != names) {
      box->clear();
      box->addItems(names);
    }
    box->setCurrentIndex(index);
  };
  fill(cmbCategory_, logic_.CategoryNames(), logic_.Category());
  fill(cmbCategory2_, logic_.SubCategoryNames(), logic_.SubCategory());
  cmbCategory_->setEnabled(!logic_.InputsLocked());
  cmbCategory2_->setEnabled(!logic_.InputsLocked());
  btnIssue2_->setEnabled(!logic_.InputsLocked());
  updating_ = false;
}

}  // namespace lumora
