#pragma once

// The dialog "淘宝登录": a page control with the normal sign-in (nick, password, the check-code
// row with its picture, "记住密码", the login button), the chat client's list of signed-in users
// and its one-key button. Its behaviour lives in TLoginTaobaoLogic; the dialog shows that state
// and hands the user's actions to it.

#include <QDialog>

#include "forms/weblogin/logintaobaologic.h"

class QCheckBox;
class QComboBox;
class QCommandLinkButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace lumora {

class TFrmLoginTaobao : public QDialog {
  Q_OBJECT
 public:
  // The dialog for session with the candidate nicks; result is filled when it closes with OK.
  TFrmLoginTaobao(TLoginSessionPtr session, const QStringList& nicks, TTaobaoLoginServices services,
                  TTaobaoLoginParam& result, QWidget* parent = nullptr,
                  TTaobaoLoginHosts hosts = TaobaoLoginHostsFromProgram());
  ~TFrmLoginTaobao() override;

  TLoginTaobaoLogic& Logic() const { return *logic_; }

  QTabWidget* PageControl() const { return pageControl_; }
  QComboBox* NickBox() const { return cbbNick_; }
  QLineEdit* PasswordBox() const { return edtPassword_; }
  QLineEdit* CheckCodeBox() const { return edtCheckCode_; }
  QLabel* CaptchaPicture() const { return imgCheckCode_; }
  QCheckBox* RememberBox() const { return chkRemember_; }
  QPushButton* LoginButton() const { return btnLogin_; }
  QListWidget* QuickList() const { return lvQuick_; }
  QLabel* QuickListHint() const { return lblNoChatClient_; }
  QCommandLinkButton* OneKeyButton() const { return btnOneKey_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void ShowLogicState();
  void FocusField(TLoginTaobaoLogic::TField field);
  void FitHeight();

  TLoginTaobaoLogic* logic_;  // a child
  QStringList nicks_;
  bool opened_ = false;
  bool showing_ = false;  // the controls are being set from the logic: not the user's edits

  QTabWidget* pageControl_ = nullptr;        // "PageControl1"
  QWidget* tsNormal_ = nullptr;              // "普通登录"
  QWidget* tsQuick_ = nullptr;               // "快速登录": the chat client's list
  QWidget* tsOneKey_ = nullptr;              // "快速登录": the one-key button
  QComboBox* cbbNick_ = nullptr;             // "用户名："
  QLineEdit* edtPassword_ = nullptr;         // "密  码："
  QLabel* lblCheckCode_ = nullptr;           // "验证码："
  QLineEdit* edtCheckCode_ = nullptr;        // the code
  QLabel* imgCheckCode_ = nullptr;           // the picture, "点此刷新验证码"
  QCheckBox* chkRemember_ = nullptr;         // "记住密码"
  QPushButton* btnLogin_ = nullptr;          // "登  录"
  QListWidget* lvQuick_ = nullptr;           // "旺旺号"
  QLabel* lblNoChatClient_ = nullptr;        // under the empty list
  QCommandLinkButton* btnOneKey_ = nullptr;  // the one-key sign-in
};

}  // namespace lumora
