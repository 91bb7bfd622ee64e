#pragma once

// The dialog "拍拍登录": a thin view over TPaipaiLoginLogic. The tabs "普通登录" (QQ number,
// password, the check-code row with its picture, "记住密码", "登  录"), "快速登录" (the QQ
// numbers signed in on this machine, with its column "QQ号") and the one-key "快速登录".

#include <QDialog>

#include "forms/weblogin/paipailoginlogic.h"

class QCheckBox;
class QComboBox;
class QCommandLinkButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

namespace lumora {

class TFrmLoginPaipai : public QDialog {
  Q_OBJECT
 public:
  TFrmLoginPaipai(TLoginSessionPtr session, const QStringList& candidates, QWidget* parent = nullptr);

  TPaipaiLoginLogic& Logic() { return logic_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void Mirror();
  void Focus(TPaipaiLoginLogic::TField field);

  TPaipaiLoginLogic logic_;
  bool opened_ = false;
  QTabWidget* pageControl_ = nullptr;
  QWidget* tabNormal_ = nullptr;
  QWidget* tabList_ = nullptr;
  QWidget* tabOneKey_ = nullptr;
  QComboBox* cbbUsername_ = nullptr;
  QLineEdit* edtPassword_ = nullptr;
  QLabel* lblCode_ = nullptr;
  QLineEdit* edtCode_ = nullptr;
  QLabel* imgCode_ = nullptr;
  QCheckBox* chkRemember_ = nullptr;
  QPushButton* btnLogin_ = nullptr;
  QTreeWidget* lvQQ_ = nullptr;
  QLabel* lblNoQQ_ = nullptr;
  QCommandLinkButton* btnOneKey_ = nullptr;
};

}  // namespace lumora
