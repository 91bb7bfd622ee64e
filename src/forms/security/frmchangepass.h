#pragma once

// The windows "修改密码" (TFrmChangePass) and "修改交易密码" (TFrmChangePayPass): thin views over
// TChangePassLogic with the old password, the new one and its repetition. One window of each
// kind at a time; a successful change closes it, and closing brings the main window back.

#include <QWidget>

#include "forms/security/changepasslogic.h"

class QLineEdit;
class QPushButton;

namespace lumora {

class TFrmChangePassBase : public QWidget {
  Q_OBJECT
 public:
  TChangePassLogic& Logic() { return logic_; }

 protected:
  TFrmChangePassBase(TPasswordKind kind, QWidget* parent);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Show();
  void Post();
  QLineEdit* Box(TChangePassLogic::TField field) const;

  TChangePassLogic logic_;
  QLineEdit* EdPassOld_ = nullptr;
  QLineEdit* EdPassNew_ = nullptr;
  QLineEdit* EdPassNew2_ = nullptr;
  QPushButton* BtnPost_ = nullptr;
};

class TFrmChangePass : public TFrmChangePassBase {
  Q_OBJECT
 public:
  explicit TFrmChangePass(QWidget* parent = nullptr) : TFrmChangePassBase(TPasswordKind::Login, parent) {}
};

class TFrmChangePayPass : public TFrmChangePassBase {
  Q_OBJECT
 public:
  explicit TFrmChangePayPass(QWidget* parent = nullptr)
      : TFrmChangePassBase(TPasswordKind::Payment, parent) {}
};

// Open the window, creating it when none is open.
TFrmChangePass* OpenChangePass();
TFrmChangePayPass* OpenChangePayPass();

}  // namespace lumora
