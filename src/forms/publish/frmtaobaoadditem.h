#pragma once

// The publishing window "淘宝铺货 - nick": the loaded products with their state, the freight,
// shop category and placement choices, start and stop, the progress, the clicked row's log and
// the row menu. A thin view over TPublishWindowLogic; not modal, several may be open.

#include <QWidget>

#include "forms/publish/publishwindowlogic.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace lumora {

class TFrmTaobaoAddItem : public QWidget {
  Q_OBJECT
 public:
  TFrmTaobaoAddItem(TPublishAccount account, TPublishShop shop, QByteArray codes, QWidget* parent = nullptr);
  ~TFrmTaobaoAddItem() override;

  TPublishWindowLogic& Logic() { return logic_; }
  // The controls' state as a run would take it.
  TPublishChoices Choices() const;

  // What tests use besides findChild: the row menu acts on the current row.
  QMenu* RowMenu() const { return popupMenu1_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void ShowPhase();
  void ShowRows();
  void ShowRow(int row);
  void ShowProgress();
  void ShowSellerCats();
  void ShowTemplates();
  int CurrentRow() const;

  TPublishWindowLogic logic_;
  bool opened_ = false;
  bool filling_ = false;  // the list is being filled: its check changes are not the user's
  bool running_ = false;  // a run was shown as running

  QTreeWidget* lvTaobaoItems_ = nullptr;
  QCheckBox* chkSelAll_ = nullptr;
  QProgressBar* pbWorkProgress_ = nullptr;
  QLabel* lblProgressStatus_ = nullptr;
  QPlainTextEdit* mmoErrorLog_ = nullptr;
  QRadioButton* btnFreight3_ = nullptr;  // "卖家承担运费（包邮）"
  QRadioButton* btnFreight1_ = nullptr;  // "买家承当运费，统一设置运费："
  QSpinBox* edtFreight_ = nullptr;
  QRadioButton* btnFreight2_ = nullptr;  // "使用店铺运费模板："
  QComboBox* cbbDeliveryTemplates_ = nullptr;
  QToolButton* btnRefreshDeliveryTemplate_ = nullptr;
  QComboBox* cbbSellerCats_ = nullptr;
  QToolButton* btnRefreshSellerCats_ = nullptr;
  QRadioButton* btnOnSale_ = nullptr;
  QRadioButton* btnInStock_ = nullptr;
  QRadioButton* btnListTime_ = nullptr;
  QDateTimeEdit* dtpListTime_ = nullptr;
  QPushButton* btnSwitch_ = nullptr;
  QPushButton* btnRetryFailed_ = nullptr;
  QPushButton* btnSaveReport_ = nullptr;
  QMenu* popupMenu1_ = nullptr;
  QAction* miViewItem_ = nullptr;
  QAction* miDeleteItem_ = nullptr;
  QAction* miCopyTitle_ = nullptr;
  QAction* miCopyStatus_ = nullptr;
};

// Opens a new publishing window for the shop (not modal) and returns it; it frees itself when
// closed. Main thread.
TFrmTaobaoAddItem* ShowPublishWindow(const TPublishAccount& account, const TPublishShop& shop,
                                     const QByteArray& codes);

}  // namespace lumora
