#pragma once

// The window "平台加款" over TAddMoneyLogic: the links to buy a top-up card ("去淘宝",
// "去拍拍", "(查看教程)"), the order number box with its grey placeholder and "加款". One
// window at a time, not modal, freed when it closes; it does not close while a request runs.
// The direct-payment row (channel, amount, "直储") is left out: the platform offers no
// direct payment to a client.
//
// TFrmAddMoneyCheckUser: the buyer check "警惕第三方诈骗" ("验证本人" / "放弃加款"), modal, a
// new one for each question.

#include <QDialog>
#include <QWidget>

#include "forms/money/addmoneylogic.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumora {

class TFrmAddMoney : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmAddMoney(QWidget* parent = nullptr);
  ~TFrmAddMoney() override;

  TAddMoneyLogic& Logic() { return logic_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Add();
  void ShowPlaceholder();

  TAddMoneyLogic logic_;
  QLineEdit* edtOrderID_ = nullptr;
  QPushButton* btnAdd_ = nullptr;
  QLineEdit* focusSink_ = nullptr;
};

class TFrmAddMoneyCheckUser : public QDialog {
  Q_OBJECT
 public:
  TFrmAddMoneyCheckUser(const QString& message, QWidget* parent = nullptr);
};

// Opens the top-up window (the main menu's "平台加款", the balance labels, the finance tab):
// created on first use, then shown and brought to the front.
TFrmAddMoney* OpenAddMoney();

// The buyer check over parent (the main window when none), centred on the main window: true
// when the user chose "验证本人".
bool AskAddMoneyBuyerCheck(const QString& message, QWidget* parent = nullptr);

}  // namespace lumora
