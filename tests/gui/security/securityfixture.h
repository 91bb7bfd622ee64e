#pragma once

// The demo dealer signed in against the shared lumora-sandbox with the profile loaded and no
// phone bound, every message box answered at once, and what the security windows' tests find.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include "common/platform/accountcalls.h"
#include "common/security/certificate.h"
#include "forms/security/frmbindphone.h"
#include "forms/security/frmdigitalcert.h"
#include "gui/app/waitfor.h"
#include "integration/security/securitysandbox.h"
#include "support/signinfixture.h"

namespace lumora::test {

template <class T>
T* Find(const QWidget& window, const char* name) {
  T* child = window.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The open window of the kind, or none.
template <class TWindow = TFrmBindPhone>
TWindow* OpenWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<TWindow*>(w); window && window->isVisible()) return window;
  return nullptr;
}

// Writes down the change notifications.
class TNotifications : public QObject {
 public:
  void On(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) { types.append(type); }
  QList<TMulticastMessageType> types;
};

class SecurityFixture : public SignInFixture {
 protected:
  void SetUp() override {
    SignInFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SetPlatformMobile(kPhoneAccount, ""));
    RefuseChannel(1, false);
    InstalledCert().clear();
    SignInWithProfile();
    savedAccount_ = AccountColumns();
    // Every box is answered at once; the test reads the last one.
    for (int i = 0; i < 20; ++i) MessageBoxes::setNextAnswer(QMessageBox::Ok);
    boxesBefore_ = MessageBoxes::shownCount();
  }
  void TearDown() override {
    if (QPointer<TFrmBindPhone> window = OpenWindow()) window->close();
    if (QPointer<TFrmDigitalCert> window = OpenWindow<TFrmDigitalCert>()) window->close();
    DrainEvents();
    SetPlatformMobile(kPhoneAccount, "13800000001");
    // The passwords and the legal name as they were: the sandbox is shared by the tests of
    // this executable.
    const QList<QByteArray> saved = savedAccount_.split('\t');
    if (saved.size() == 3)
      SharedSandbox::Sql("UPDATE accounts SET pass_digest = '" + saved[0] + "', pay_pass_digest = '" +
                         saved[1] + "', real_name = '" + saved[2] + "' WHERE username = '" + kPhoneAccount +
                         "'");
    SignInFixture::TearDown();
  }

  static void SignInWithProfile() {
    QString message;
    ASSERT_TRUE(
        Login(QByteArray(AppVersion), kDealer.toUtf8(), kDemoPassword.toUtf8(), message, ProgramUser()))
        << message.toStdString();
    int cart = 0;
    ASSERT_TRUE(LoadUserInfo(ProgramUser().UserName, ProgramUser().PassDigest, message, cart, ProgramUser()))
        << message.toStdString();
  }

  template <class TLogic>
  static bool Finish(TLogic& logic) {
    const bool ended = WaitFor([&] { return !logic.Busy(); }, 30000);
    DrainEvents();
    return ended;
  }

  // A column (or an expression of columns) of the dealer's account row.
  static QByteArray PlatformColumn(const QByteArray& column) {
    return SharedSandbox::Value("SELECT " + column + " FROM accounts WHERE username = '" + kPhoneAccount +
                                "'")
        .trimmed();
  }
  static QByteArray AccountColumns() {
    return PlatformColumn("pass_digest || char(9) || pay_pass_digest || char(9) || real_name");
  }

  int BoxesShown() const { return MessageBoxes::shownCount() - boxesBefore_; }

  int boxesBefore_ = 0;
  QByteArray savedAccount_;
};

}  // namespace lumora::test
