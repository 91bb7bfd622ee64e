#pragma once

// The listing form "发布商品": the link entry (a memo with its placeholder and "我要供货") and the
// item details (picture, title, market price, the supply price and the two platform categories,
// "发布" and a close button), a thin view over TIssueItemLogic whose steps the owner gives.

#include <QWidget>

#include "common/distribution/issueitemlogic.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace lumora {

class TFrmIssueItem : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmIssueItem(TIssueItemSteps steps, QWidget* parent = nullptr);

  void ShowLinkEntry();
  void SetLinkText(const QString& text);
  void StartListing();
  // Refills the category boxes (at mmtCategorysChanged).
  void RefreshCategories();

  TIssueItemLogic& Logic() { return logic_; }
  QWidget* LinkPanel() const { return pnl1_; }
  QWidget* DetailsPanel() const { return pnl2_; }
  QPlainTextEdit* LinkEdit() const { return edtLink_; }
  QPushButton* IssueButton() const { return btnIssueItem_; }
  QPushButton* SubmitButton() const { return btnIssue2_; }
  QLineEdit* PriceEdit() const { return edtWholeSalePrice_; }
  QLabel* TitleLabel() const { return lblTitle_; }
  QLabel* RetailPriceLabel() const { return lblRetailPrice_; }
  QLabel* ApplyLink() const { return lblApply_; }

 private:
  void SubmitListing();
  // The controls as the logic now has them (also after every worker's result).
  void Update();

  TIssueItemLogic logic_;
  QWidget* pnl1_ = nullptr;
  QWidget* pnl2_ = nullptr;
  QPlainTextEdit* edtLink_ = nullptr;
  QPushButton* btnIssueItem_ = nullptr;
  QLabel* imgItemPicture_ = nullptr;
  QLabel* lblTitle_ = nullptr;
  QLabel* lblRetailPrice_ = nullptr;
  QLineEdit* edtWholeSalePrice_ = nullptr;
  QComboBox* cmbCategory_ = nullptr;
  QComboBox* cmbCategory2_ = nullptr;
  QPushButton* btnIssue2_ = nullptr;
  QPushButton* btnBack_ = nullptr;
  QLabel* lblApply_ = nullptr;  // 点此申请成为供货商
  bool updating_ = false;
};

}  // namespace lumora
