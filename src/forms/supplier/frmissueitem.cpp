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

namespace lumora {

TFrmIssueItem::TFrmIssueItem(TIssueItemSteps steps, QWidget* parent)
    : QWidget(parent), logic_(std::move(steps)) {
  setWindowTitle(QStringLiteral("发布商品"));
  resize(1062, 559);
  auto* layout = new QVBoxLayout(this);

  pnl1_ = new QWidget(this);
  auto* linkLayout = new QHBoxLayout(pnl1_);
  edtLink_ = new QPlainTextEdit(pnl1_);
  edtLink_->setObjectName(QStringLiteral("edtLink"));
  edtLink_->setPlaceholderText(TIssueItemLogic::LinkPlaceholder());
  btnIssueItem_ = new QPushButton(QStringLiteral("我要供货"), pnl1_);
  btnIssueItem_->setObjectName(QStringLiteral("btnIssueItem"));
  linkLayout->addWidget(edtLink_, 1);
  linkLayout->addWidget(btnIssueItem_);
  layout->addWidget(pnl1_);

  pnl2_ = new QWidget(this);
  auto* grid = new QGridLayout(pnl2_);
  imgItemPicture_ = new QLabel(pnl2_);
  imgItemPicture_->setFixedSize(162, 162);
  imgItemPicture_->setScaledContents(true);
  lblTitle_ = new QLabel(pnl2_);
  lblTitle_->setWordWrap(true);
  lblTitle_->setTextFormat(Qt::PlainText);
  lblRetailPrice_ = new QLabel(pnl2_);
  lblRetailPrice_->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
  edtWholeSalePrice_ = new QLineEdit(pnl2_);
  edtWholeSalePrice_->setObjectName(QStringLiteral("edtWholeSalePrice"));
  cmbCategory_ = new QComboBox(pnl2_);
  cmbCategory2_ = new QComboBox(pnl2_);
  btnIssue2_ = new QPushButton(QStringLiteral("发布"), pnl2_);
  btnIssue2_->setObjectName(QStringLiteral("btnIssue2"));
  btnBack_ = new QPushButton(QStringLiteral("×"), pnl2_);
  btnBack_->setToolTip(QStringLiteral("关闭"));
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

  connect(btnIssueItem_, &QPushButton::clicked, this, &TFrmIssueItem::StartListing);
  connect(btnIssue2_, &QPushButton::clicked, this, &TFrmIssueItem::SubmitListing);
  connect(btnBack_, &QPushButton::clicked, this, &TFrmIssueItem::ShowLinkEntry);
  connect(cmbCategory_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (updating_) return;
    logic_.SelectCategory(index);
    Update();
  });
  connect(cmbCategory2_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!updating_) logic_.SelectSubCategory(index);
  });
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
  logic_.SetLinkText(edtLink_->toPlainText());
  logic_.StartListing();
  Update();
}

void TFrmIssueItem::RefreshCategories() {
  logic_.RefreshCategories();
  Update();
}

void TFrmIssueItem::SubmitListing() {
  logic_.SetSupplyPriceText(edtWholeSalePrice_->text());
  logic_.SubmitListing();
  Update();
}

void TFrmIssueItem::Update() {
  updating_ = true;
  const bool details = logic_.Panel() == TIssuePanel::ItemDetails;
  pnl1_->setVisible(!details);
  pnl2_->setVisible(details);
  if (edtLink_->toPlainText() != logic_.LinkText()) edtLink_->setPlainText(logic_.LinkText());
  btnIssueItem_->setEnabled(logic_.IssueEnabled());
  lblTitle_->setText(logic_.Title());
  lblRetailPrice_->setText(logic_.RetailPriceText());
  QPixmap picture;
  if (!logic_.Picture().isEmpty() && picture.loadFromData(logic_.Picture()))
    imgItemPicture_->setPixmap(picture);
  else
    imgItemPicture_->clear();
  if (edtWholeSalePrice_->text() != logic_.SupplyPriceText())
    edtWholeSalePrice_->setText(logic_.SupplyPriceText());
  edtWholeSalePrice_->setReadOnly(logic_.InputsLocked());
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
