#pragma once

// The sign-up dialog "注册账号", reached from the login dialog: an e-mail address as the
// account and a login password typed twice, the agreement box, and the links to the user
// agreement and to the sign-up on the platform's web site. A thin view over the checks and
// the call of common/platform/signup.h.

#include <QByteArray>
#include <QDialog>

#include "common/platform/signup.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumora {

class TFrmSignUp : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmSignUp(QWidget* parent = nullptr);
  ~TFrmSignUp() override;

  // "注册": the checks, then the call on a worker; success fills the user record's UserName,
  // says so and closes the dialog with OK.
  void SignUp();
  bool Sending() const { return sending_; }

  // Not while a request is under way: its outcome (perhaps a new account) must be shown.
  void reject() override;

 private:
  void SetLocked(bool locked);
  void Finished(bool ok, const QString& message);
  QLineEdit* Box(TSignUpField field) const;

  QLineEdit* edtUsername_ = nullptr;
  QLineEdit* edtPassword_ = nullptr;
  QLineEdit* edtRepeatPassword_ = nullptr;
  QCheckBox* chkAgree_ = nullptr;
  QLabel* lblProtocol_ = nullptr;
  QLabel* lblWebSignUp_ = nullptr;
  QPushButton* btnSignup_ = nullptr;
  bool sending_ = false;
  QString account_;  // the account of the request under way
};

// Shows a new sign-up dialog modally; true when it closed with OK (the user record's UserName
// then holds the new account).
bool RunSignUp(QWidget* parent = nullptr);

}  // namespace lumora
