// The login: its rules on their own (placeholders, saved passwords, focus and Enter, the
// input checks), then the dialog signing in against lumora-sandbox.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include "app/msgbox.h"
#include "common/platform/accountcalls.h"
#include "common/platform/accountstate.h"
#include "common/platform/envelope.h"
#include "common/platform/platformclient.h"
#include "common/security/safecard.h"
#include "common/settings/programvalues.h"
#include "common/settings/protected.h"
#include "common/settings/settings.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/login/frmlogin.h"
#include "forms/login/frmsignup.h"
#include "forms/login/loginlogic.h"
#include "forms/security/frmsafecard.h"
#include "forms/security/frmsafecardcheck.h"
#include "forms/update/frmautoupdate.h"
#include "sandbox/platform/safecard.h"
#include "support/shellrecorder.h"
#include "support/signinfixture.h"
#include "system/singleinstance.h"

namespace lumora {
namespace {

using test::kDealer;
using test::kDemoPassword;
using test::kMobileAccount;
using test::kSupplier;

// Texts the logic shows in an empty box; the tests compare AccountDisplay and PasswordDisplay with
// them.
const QString kAccountHint = QStringLiteral("Quenditt账号");
const QString kPasswordHint = QStringLiteral("登录密码");

// ---- the rules without the dialog ----------------------------------------------------------

class LoginLogic : public test::SignInFixture {
 protected:
  // The user record that each TLoginLogic fills on a successful sign-in.
  TUserInfo user_;
};

TEST_F(LoginLogic, NoRecentAccountsShowsBothPlaceholders) {
  TLoginLogic logic(user_);
  logic.Create();
  EXPECT_TRUE(logic.Accounts().isEmpty());
  EXPECT_TRUE(logic.AccountPlaceholder());
  EXPECT_TRUE(logic.PasswordPlaceholder());
  EXPECT_EQ(logic.AccountDisplay(), kAccountHint);
  EXPECT_EQ(logic.PasswordDisplay(), kPasswordHint);
  EXPECT_FALSE(logic.FocusPasswordAtShow());
  EXPECT_TRUE(logic.RememberPassword()) << "记住密码 starts ticked";
}

// Recent logins are listed newest first: the supplier is added before the dealer, so the list is
// {dealer, supplier}, and the dealer's saved password comes with it.
TEST_F(LoginLogic, NewestRecentAccountComesWithItsSavedPassword) {
  AddRecentLogin(kSupplier);
  AddRecentLogin(kDealer);
  SaveLoginPassword(kDealer, "secret99");
  TLoginLogic logic(user_);
  logic.Create();
  EXPECT_EQ(logic.Accounts(), (QStringList{kDealer, kSupplier}));
  EXPECT_EQ(logic.AccountDisplay(), kDealer);
  EXPECT_FALSE(logic.PasswordPlaceholder());
  EXPECT_EQ(logic.PasswordText(), QStringLiteral("secret99"));
  EXPECT_TRUE(logic.FocusPasswordAtShow()) << "a password of more than 5 characters takes the focus";
}

TEST_F(LoginLogic, ChangingTheAccountBringsItsSavedPassword) {
  SaveLoginPassword(kDealer, "secret99");
  SaveLoginPassword(kMobileAccount, "digits77");
  TLoginLogic logic(user_);
  logic.Create();
  struct Case {
    const char* name;
    QString typed;
    QString password;  // empty: the placeholder shows
  };
  // Blanks around an account are dropped before the saved password is looked up; an account that
  // is not an e-mail address, or has no saved password, brings the placeholder back.
  const Case cases[] = {
      {"e-mail account", kDealer, QStringLiteral("secret99")},
      {"blanks around the account", QStringLiteral("  dealer@example.com "), QStringLiteral("secret99")},
      {"all-digit account", kMobileAccount, QStringLiteral("digits77")},
      {"account without a saved password", QStringLiteral("nobody@example.com"), QString()},
      {"not an account", QStringLiteral("dealer"), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with typed text in the password box, so the test shows that AccountEdited
    // replaces it rather than leaving it.
    logic.PasswordEdited(QStringLiteral("typed-before"));
    logic.AccountEdited(c.typed);
    EXPECT_FALSE(logic.AccountPlaceholder());
    EXPECT_EQ(logic.PasswordPlaceholder(), c.password.isEmpty());
    EXPECT_EQ(logic.PasswordText(), c.password);
  }
}

TEST_F(LoginLogic, EnteringAndLeavingTheBoxes) {
  TLoginLogic logic(user_);
  logic.Create();

  // Entering an empty box clears its placeholder, and leaving it empty restores it. Once text has
  // been typed, leaving keeps the text.
  logic.AccountEntered();
  EXPECT_FALSE(logic.AccountPlaceholder());
  EXPECT_EQ(logic.AccountDisplay(), QString()) << "entering clears the placeholder";
  logic.AccountLeft();
  EXPECT_TRUE(logic.AccountPlaceholder()) << "left empty, the placeholder returns";
  logic.AccountEntered();
  logic.AccountEdited(QStringLiteral("x"));
  logic.AccountLeft();
  EXPECT_FALSE(logic.AccountPlaceholder());
  EXPECT_EQ(logic.AccountDisplay(), QStringLiteral("x"));

  logic.PasswordEntered();
  EXPECT_FALSE(logic.PasswordPlaceholder());
  EXPECT_EQ(logic.PasswordDisplay(), QString());
  logic.PasswordLeft();
  EXPECT_TRUE(logic.PasswordPlaceholder());
  logic.PasswordEntered();
  logic.PasswordEdited(QStringLiteral("abc"));
  logic.PasswordLeft();
  EXPECT_FALSE(logic.PasswordPlaceholder());
}

TEST_F(LoginLogic, EnterMovesOnOrSignsIn) {
  TLoginLogic logic(user_);
  logic.Create();
  QSignalSpy focus(&logic, &TLoginLogic::FocusWanted);

  logic.AccountEntered();
  // Only blanks count as no account: Enter then asks for no focus change.
  logic.AccountEdited(QStringLiteral("   "));
  logic.AccountReturnPressed();
  EXPECT_EQ(focus.count(), 0) << "a blank account keeps the focus";
  logic.AccountEdited(QStringLiteral("someone"));
  logic.AccountReturnPressed();
  ASSERT_EQ(focus.count(), 1);
  EXPECT_EQ(focus.takeFirst().at(0).value<TLoginLogic::TField>(), TLoginLogic::TField::Password);

  // Box count before the password steps; a sign-in attempt would raise it.
  const int boxes = MessageBoxes::shownCount();
  logic.PasswordEntered();
  logic.PasswordEdited(QStringLiteral("12345"));
  logic.PasswordReturnPressed();
  EXPECT_EQ(MessageBoxes::shownCount(), boxes) << "5 characters are not enough for Enter to sign in";

  // Six characters: Enter clicks the login button, whose account check refuses "someone".
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  // Six characters is the smallest length at which Enter goes on to the login check; the account
  // check then fails first and moves the focus back to the account box.
  logic.PasswordEdited(QStringLiteral("123456"));
  logic.PasswordReturnPressed();
  EXPECT_EQ(MessageBoxes::shownCount(), boxes + 1);
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  ASSERT_EQ(focus.count(), 1);
  EXPECT_EQ(focus.takeFirst().at(0).value<TLoginLogic::TField>(), TLoginLogic::TField::Account);
}

TEST_F(LoginLogic, RefusedInputNamesTheProblemAndSendsNothing) {
  const QString accountMessage =
      QStringLiteral("您输入的账号不正确，请重新输入，格式如: zhangsan@example.com！");
  // The password length allowed is 6 to 16, counted after dropping blanks.
  const QString lengthMessage = QStringLiteral("您输入的【登录密码】长度不符合规定（6～16位），请重新输入！");
  struct Case {
    const char* name;
    QString account;  // empty: the placeholder stays
    QString password;
    QString message;
    TLoginLogic::TField focus;
  };
  // Each case breaks exactly one rule and names the box that should get the focus. The last case
  // shows that the limit counts bytes, not characters: nine Chinese characters count as 18, which
  // is over 16.
  const Case cases[] = {
      {"no account", QString(), kDemoPassword, accountMessage, TLoginLogic::TField::Account},
      {"not an e-mail address", QStringLiteral("dealer"), kDemoPassword, accountMessage,
       TLoginLogic::TField::Account},
      {"digits and letters", QStringLiteral("138abc"), kDemoPassword, accountMessage,
       TLoginLogic::TField::Account},
      {"password of 5", kDealer, QStringLiteral("12345"), lengthMessage, TLoginLogic::TField::Password},
      {"password of 5 within blanks", kDealer, QStringLiteral("  12345  "), lengthMessage,
       TLoginLogic::TField::Password},
      {"password of 17", kDealer, QStringLiteral("12345678901234567"), lengthMessage,
       TLoginLogic::TField::Password},
      {"9 Chinese characters are 18 bytes", kDealer, QStringLiteral("登录密码登录密码登"), lengthMessage,
       TLoginLogic::TField::Password},
  };
  // Request counts of both sandbox hosts before the cases; refused input must leave them
  // unchanged.
  const qint64 requests = sandbox_->requestCount('a') + sandbox_->requestCount('b');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLoginLogic logic(user_);
    logic.Create();
    QSignalSpy focus(&logic, &TLoginLogic::FocusWanted);
    // An empty account leaves the placeholder in place instead of typing an empty string.
    if (!c.account.isEmpty()) logic.AccountEdited(c.account);
    logic.PasswordEdited(c.password);
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    logic.Login();
    // The queued answer was used up, which shows that exactly one box came up.
    EXPECT_EQ(MessageBoxes::pendingAnswers(), 0);
    EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
    EXPECT_EQ(MessageBoxes::lastText(), c.message);
    ASSERT_EQ(focus.count(), 1);
    EXPECT_EQ(focus.takeFirst().at(0).value<TLoginLogic::TField>(), c.focus);
    EXPECT_FALSE(logic.Busy());
    // Refused input must not take the single-instance lock for the account.
    EXPECT_FALSE(HoldsLoginLock());
  }
  // Queued events are processed first, so a send that had been queued would show up in the count.
  DrainEvents();
  EXPECT_EQ(sandbox_->requestCount('a') + sandbox_->requestCount('b'), requests);
}

// ---- the dialog against the sandbox --------------------------------------------------------

class LoginDialog : public test::SignInFixture {
 protected:
  void SetUp() override {
    test::SignInFixture::SetUp();
    if (HasFatalFailure()) return;
    dialog_ = std::make_unique<TFrmLogin>(user_, nullptr);
    // Controls are found by object name; the ASSERT stops the test if the form's names change.
    account_ = dialog_->findChild<QComboBox*>(QStringLiteral("cbbUsername"));
    password_ = dialog_->findChild<QLineEdit*>(QStringLiteral("edtPassword"));
    remember_ = dialog_->findChild<QCheckBox*>(QStringLiteral("chkRememberPassword"));
    login_ = dialog_->findChild<TUiImageButton*>(QStringLiteral("btnLogin"));
    ASSERT_TRUE(account_ && password_ && remember_ && login_);
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
  }
  void TearDown() override {
    dialog_.reset();
    test::SignInFixture::TearDown();
  }

  // Sets the texts directly rather than with key events, so focus and placeholder handling are
  // skipped.
  void Type(const QString& account, const QString& password) {
    account_->setEditText(account);
    password_->setText(password);
  }
  // Signed in means the dialog was accepted; up to 20 s are allowed for the sandbox round trip.
  bool WaitSignedIn() {
    return WaitFor([&] { return dialog_->result() == QDialog::Accepted; }, 20000);
  }
  bool WaitIdle() {
    return WaitFor([&] { return !dialog_->Logic().Busy(); }, 20000);
  }

  TUserInfo user_;
  std::unique_ptr<TFrmLogin> dialog_;
  QComboBox* account_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* remember_ = nullptr;
  TUiImageButton* login_ = nullptr;
};

TEST_F(LoginDialog, DesignedFrame) {
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Lumora登录"));
  // Fixed pixel size of the frameless design.
  EXPECT_EQ(dialog_->size(), QSize(470, 335));
  EXPECT_TRUE(dialog_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(remember_->text(), QStringLiteral("记住密码"));
  for (const char* name : {"lblSignup", "lblResetPassword"}) {
    auto* link = dialog_->findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(link, nullptr) << name;
    EXPECT_TRUE(link->isEnabled()) << name << ": a greyed link looks broken";
  }
  for (const char* name : {"Label1a", "btnMinimize", "btnClose", "Image1"})
    EXPECT_NE(dialog_->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
}

TEST_F(LoginDialog, PlaceholdersInSilverUntilTheBoxIsEntered) {
  // The dialog opens with the focus in the (entered, so empty) account box.
  ASSERT_TRUE(WaitFor([&] { return account_->hasFocus(); }));
  EXPECT_EQ(account_->currentText(), QString());
  EXPECT_EQ(password_->text(), kPasswordHint);
  // The password placeholder is shown as plain text in silver (192,192,192); entering the box
  // switches it to masked black text.
  EXPECT_EQ(password_->echoMode(), QLineEdit::Normal) << "the placeholder is readable";
  EXPECT_EQ(password_->palette().color(QPalette::Text), QColor(192, 192, 192));

  QTest::mouseClick(password_, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return password_->hasFocus(); }));
  EXPECT_EQ(account_->currentText(), kAccountHint) << "left empty, the account box shows its placeholder";
  EXPECT_EQ(account_->lineEdit()->palette().color(QPalette::Text), QColor(192, 192, 192));
  EXPECT_EQ(password_->text(), QString());
  EXPECT_EQ(password_->echoMode(), QLineEdit::Password);
  EXPECT_EQ(password_->palette().color(QPalette::Text), QColor(Qt::black));
  QTest::keyClicks(password_, QStringLiteral("abcdef"));
  EXPECT_EQ(dialog_->Logic().PasswordText(), QStringLiteral("abcdef"));

  // Typing a known account puts its saved password in the box.
  SaveLoginPassword(kDealer, "secret99");
  QTest::mouseClick(account_->lineEdit(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return account_->hasFocus(); }));
  EXPECT_EQ(account_->currentText(), QString());
  QTest::keyClicks(account_, kDealer);
  EXPECT_EQ(password_->text(), QStringLiteral("secret99"));
  EXPECT_EQ(password_->echoMode(), QLineEdit::Password);
  QTest::keyClick(account_, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return password_->hasFocus(); })) << "Enter in the account box moves on";
}

// A user types at once, as on any login window: account, Tab, password, Enter, each key
// going to whatever has the focus.
TEST_F(LoginDialog, TypingAtOnceSignsIn) {
  // The window must be active before focusWidget() can name the box that has the keyboard focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
  const auto focused = [] { return QApplication::focusWidget(); };
  ASSERT_NE(focused(), nullptr) << "the dialog opened without keyboard focus";
  QTest::keyClicks(focused(), kDealer);
  QTest::keyClick(focused(), Qt::Key_Tab);
  QTest::keyClicks(focused(), kDemoPassword);
  EXPECT_EQ(dialog_->Logic().AccountText(), kDealer);
  EXPECT_EQ(dialog_->Logic().PasswordText(), kDemoPassword);
  // Queued in case a box appears; SignsInRemembersAndKeepsTheLock checks that such an answer stays
  // unused when sign-in succeeds.
  MessageBoxes::setNextAnswer(QMessageBox::Ok);  // answered only if a box came up
  QTest::keyClick(focused(), Qt::Key_Return);
  ASSERT_TRUE(WaitSignedIn()) << MessageBoxes::lastText().toStdString();
  EXPECT_EQ(user_.UserName, QByteArray("dealer@example.com"));
}

// With a recent account and its saved password the password box has the focus: Enter signs
// in at once. With a recent account and no saved password, the password is typed at once.
TEST_F(LoginDialog, KnownAccountOpensInThePasswordBox) {
  AddRecentLogin(kDealer);
  for (const bool saved : {true, false}) {
    SCOPED_TRACE(saved ? "saved password" : "no saved password");
    // An empty QByteArray stands for no saved password for the account.
    SaveLoginPassword(kDealer, saved ? kDemoPassword.toUtf8() : QByteArray());
    TUserInfo user;
    TFrmLogin dialog(user, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("edtPassword"));
    ASSERT_TRUE(WaitFor([&] { return password->hasFocus(); }));
    if (!saved) {
      EXPECT_EQ(password->text(), QString()) << "the placeholder made way for typing";
      QTest::keyClicks(QApplication::focusWidget(), kDemoPassword);
    }
    EXPECT_EQ(dialog.Logic().PasswordText(), kDemoPassword);
    // Each pass closes its own dialog before the next pass builds another.
    dialog.reject();
  }
}

// The dialog moves by its background once the mouse moves with the button held; a click
// alone leaves it where it is.
TEST_F(LoginDialog, MovesByTheBackgroundOnlyWhenTheMouseMoves) {
  auto* background = dialog_->findChild<QLabel*>(QStringLiteral("Image1"));
  ASSERT_NE(background, nullptr);
  const QPoint start = dialog_->pos();
  // A point of the background label chosen so that the press reaches the background and no
  // control.
  const QPoint at(20, 150);  // no control there
  QTest::mousePress(background, Qt::LeftButton, {}, at);
  QTest::mouseRelease(background, Qt::LeftButton, {}, at);
  EXPECT_EQ(dialog_->pos(), start) << "a click does not move the window";

  QTest::mousePress(background, Qt::LeftButton, {}, at);
  // Built by hand so the move event carries the held left button in its button state; the move is
  // 40 by 25 pixels from the press point.
  QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(40, 25)),
                   QPointF(background->mapToGlobal(at + QPoint(40, 25))), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(background, &move);
  QTest::mouseRelease(background, Qt::LeftButton, {}, at + QPoint(40, 25));
  // The move may be applied asynchronously, so the new position is polled for up to 2 s.
  EXPECT_TRUE(WaitFor([&] { return dialog_->pos() != start; }, 2000)) << "dragged, the window follows";
}

TEST_F(LoginDialog, EscapeTakesTheCloseButtonsWay) {
  QSignalSpy closeClicked(dialog_->findChild<TUiImageButton*>(QStringLiteral("btnClose")),
                          &TUiImageButton::Clicked);
  // Escape goes to the focused widget if there is one, and to the dialog otherwise.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog_.get(), Qt::Key_Escape);
  EXPECT_EQ(closeClicked.count(), 1);
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog_->isVisible());
}

TEST_F(LoginDialog, SignsInRemembersAndKeepsTheLock) {
  Type(kDealer, QStringLiteral("  demo1234 "));  // blanks around the password are dropped
  MessageBoxes::setNextAnswer(QMessageBox::Ok);  // answered only if a box came up
  QTest::mouseClick(login_, Qt::LeftButton);
  // While the request runs, the button and the account box are disabled and the password box is
  // read-only, so nothing can be changed or sent twice.
  EXPECT_TRUE(dialog_->Logic().Busy());
  EXPECT_FALSE(login_->isEnabled());
  EXPECT_FALSE(account_->isEnabled());
  EXPECT_TRUE(password_->isReadOnly());

  ASSERT_TRUE(WaitSignedIn()) << MessageBoxes::lastText().toStdString();
  // The answer queued above is still pending, so no box came up on the way to a successful
  // sign-in.
  EXPECT_EQ(MessageBoxes::pendingAnswers(), 1) << MessageBoxes::lastText().toStdString();
  EXPECT_EQ(user_.UserName, QByteArray("dealer@example.com"));
  EXPECT_EQ(user_.CurrentIp, QByteArray("127.0.0.1"));
  EXPECT_FALSE(user_.PassDigest.isEmpty());
  EXPECT_TRUE(app_->LoggedIn());
  EXPECT_EQ(app_->TrayIcon()->toolTip(), QStringLiteral("Lumora开店软件 - dealer@example.com"));
  EXPECT_EQ(LoadRecentLogins().value(0), kDealer);
  // The password is remembered without the blanks typed around it.
  EXPECT_EQ(SavedLoginPassword(kDealer), QByteArray("demo1234"));
  // Each account gets its own settings file under users/<account>/config.ini.
  EXPECT_TRUE(UserSettings().FilePath().endsWith(QStringLiteral("users/dealer@example.com/config.ini")));

  EXPECT_EQ(LoginLockAccount(), kDealer) << "the lock is kept until the program ends";
  // The lock is a single-instance name, "lumora_" plus the account; a second holder must fail to
  // acquire it while the program keeps it.
  sys::TSingleInstance other(QStringLiteral("lumora_") + kDealer);
  EXPECT_FALSE(other.Acquire());
}

TEST_F(LoginDialog, RefusedPasswordShowsTheTipsAndLetsTryAgain) {
  TUserInfo probe;
  QString tips;
  // A direct call with the wrong password collects the platform's own refusal text, which the
  // dialog's box must then show unchanged.
  ASSERT_FALSE(Login(Platform(), "1.09", "dealer@example.com", "wrongpass1", tips, probe));
  ASSERT_FALSE(tips.isEmpty());

  Type(kDealer, QStringLiteral("wrongpass1"));
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  QTest::mouseClick(login_, Qt::LeftButton);
  // The box is modal, so the test waits until its queued answer has been used.
  ASSERT_TRUE(WaitFor([] { return MessageBoxes::pendingAnswers() == 0; }, 20000));
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_EQ(MessageBoxes::lastText(), tips);
  EXPECT_TRUE(dialog_->isVisible()) << "the dialog stays open";
  EXPECT_NE(dialog_->result(), QDialog::Accepted);
  EXPECT_TRUE(login_->isEnabled());
  EXPECT_FALSE(password_->isReadOnly());
  EXPECT_TRUE(user_.UserName.isEmpty());
  EXPECT_FALSE(app_->LoggedIn());
  EXPECT_EQ(app_->TrayIcon()->toolTip(), QStringLiteral("Lumora开店软件"));
  EXPECT_FALSE(HoldsLoginLock());
  // A failed sign-in saves no password even though 记住密码 is ticked.
  EXPECT_TRUE(SavedLoginPassword(kDealer).isEmpty());

  // The account is free again: the right password signs in from the same dialog.
  password_->setText(kDemoPassword);
  QTest::mouseClick(login_, Qt::LeftButton);
  EXPECT_TRUE(WaitSignedIn());
}

TEST_F(LoginDialog, SecondSignInOfTheSameAccountIsRefused) {
  // Holding the lock here plays the part of another running copy that is signed in as the dealer.
  sys::TSingleInstance otherCopy(QStringLiteral("lumora_") + kDealer);
  ASSERT_TRUE(otherCopy.Acquire());
  const qint64 requests = sandbox_->requestCount('a') + sandbox_->requestCount('b');

  Type(kDealer, kDemoPassword);
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  QTest::mouseClick(login_, Qt::LeftButton);
  // This refusal happens at once, before any request: the box has already been answered when the
  // click returns.
  EXPECT_EQ(MessageBoxes::pendingAnswers(), 0);
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("警告"));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("dealer@example.com 已经登录，请勿重复登录！"));
  EXPECT_FALSE(dialog_->Logic().Busy());
  DrainEvents();
  EXPECT_EQ(sandbox_->requestCount('a') + sandbox_->requestCount('b'), requests) << "nothing was sent";

  // Another account is not held up by it.
  Type(kSupplier, kDemoPassword);
  QTest::mouseClick(login_, Qt::LeftButton);
  ASSERT_TRUE(WaitSignedIn()) << MessageBoxes::lastText().toStdString();
  EXPECT_EQ(LoginLockAccount(), kSupplier);
}

TEST_F(LoginDialog, RememberPasswordOffClearsTheSavedPassword) {
  SaveLoginPassword(kDealer, "demo1234");
  Type(kDealer, kDemoPassword);
  // 记住密码 starts ticked, so this one click turns it off.
  QTest::mouseClick(remember_, Qt::LeftButton);
  ASSERT_FALSE(dialog_->Logic().RememberPassword());
  QTest::mouseClick(login_, Qt::LeftButton);
  ASSERT_TRUE(WaitSignedIn()) << MessageBoxes::lastText().toStdString();
  EXPECT_TRUE(SavedLoginPassword(kDealer).isEmpty());
}

TEST_F(LoginDialog, AllDigitAccountSignsInByEnterButIsNotListed) {
  Type(kMobileAccount, kDemoPassword);
  password_->setFocus();
  QTest::keyClick(password_, Qt::Key_Return);
  ASSERT_TRUE(WaitSignedIn()) << MessageBoxes::lastText().toStdString();
  EXPECT_EQ(user_.UserName, QByteArray("13800138000"));
  // All-digit accounts may sign in, but they are never added to the recent list, so the next
  // dialog starts with placeholders.
  EXPECT_FALSE(LoadRecentLogins().contains(kMobileAccount));

  TLoginLogic next(user_);
  next.Create();
  EXPECT_TRUE(next.AccountPlaceholder()) << "the next dialog lists no accounts";
}

TEST_F(LoginDialog, FailedVersionCheckLeavesTheAccountFree) {
  // Both hosts drop the connection, so the version check fails before the sign-in request.
  for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox_->setFault(host, "drop"));
  Type(kDealer, kDemoPassword);
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  QTest::mouseClick(login_, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([] { return MessageBoxes::pendingAnswers() == 0; }, 30000));
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_FALSE(MessageBoxes::lastText().isEmpty());
  EXPECT_TRUE(WaitIdle());
  EXPECT_FALSE(HoldsLoginLock());
  EXPECT_TRUE(user_.UserName.isEmpty());

  // With the faults removed, the same dialog signs in on the next click, which shows that the
  // failure left nothing held.
  for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox_->setFault(host, "none"));
  QTest::mouseClick(login_, Qt::LeftButton);
  EXPECT_TRUE(WaitSignedIn()) << MessageBoxes::lastText().toStdString();
}

// A card bound to the supplier, its last verified sign-in from elsewhere; the grid as the
// platform drew it ("SERIAL GRID", 80 numbers of two digits, row by row, columns A–J).
class SafeCardSignIn : public LoginDialog {
 protected:
  void SetUp() override {
    LoginDialog::SetUp();
    if (HasFatalFailure()) return;
    // The admin call answers "serial grid": the grid is 160 characters, two per cell for 80 cells.
    const QList<QByteArray> card =
        test::SharedSandbox::Admin("/admin/safecard", {{"account", kSupplier}}).trimmed().split(' ');
    ASSERT_EQ(card.size(), 2);
    serial_ = card[0];
    grid_ = card[1];
    ASSERT_EQ(grid_.size(), 160);
    // A last address different from the test's loopback address makes this sign-in look like it
    // comes from a new place, which is what brings up the card question.
    ASSERT_TRUE(
        SandboxSql("UPDATE accounts SET last_login_ip = '10.1.2.3' WHERE username = 'supplier@example.com'"));
  }
  void TearDown() override {
    test::SharedSandbox::Admin("/admin/safecard/unlock", {{"account", kSupplier}});
    SandboxSql("UPDATE accounts SET safe_card = 'N' WHERE username = 'supplier@example.com'");
    // Puts back the runner that shows the real check dialog, since AnswerWhenAsked replaces it.
    SafeCardCheckRunner() = [](const TUserInfo& user) { return RunSafeCardCheck(user); };
    LoginDialog::TearDown();
  }
  // A cell is a column letter A–J followed by a row digit 1–8. The grid is stored row by row, so
  // "C4" gives index (4−1)×10 + 2 = 32, which is the characters at positions 64 and 65.
  QString Number(const QString& cell) const {
    const int index = (cell[1].unicode() - u'1') * 10 + (cell[0].unicode() - u'A');
    return QString::fromLatin1(grid_.mid(index * 2, 2));
  }
  // Answers the question when it shows: right, wrong, or not at all (closed).
  enum class TAnswer { Right, Wrong, Close };
  void AnswerWhenAsked(TAnswer answer) {
    SafeCardCheckRunner() = [this, answer](const TUserInfo& user) {
      TFrmSafeCardCheck check(user);
      // QStringList::append of a list adds each cell on its own, so asked_ grows by three each
      // time the question is shown.
      asked_.append(check.Logic().Cells());
      EXPECT_EQ(check.findChild<QLabel*>(QStringLiteral("LbCardSerial"))->text(),
                QString::fromLatin1(serial_));
      // Queued with a zero delay, so the answer is given inside exec()'s loop after the dialog is
      // up.
      QTimer::singleShot(0, &check, [this, &check, answer] {
        if (answer == TAnswer::Close) return check.reject();
        for (int i = 0; i < 3; ++i) {
          QString number = Number(check.Logic().Cells()[i]);
          if (answer == TAnswer::Wrong && i == 2)
            number = number == QStringLiteral("00") ? QStringLiteral("01") : QStringLiteral("00");
          check.findChild<QLineEdit*>(QStringLiteral("EdXY%1").arg(i + 1))->setText(number);
        }
        MessageBoxes::setNextAnswer(QMessageBox::Ok);
        check.Post();
        // After a wrong answer the dialog stays open; this closes it after 3 s so exec() returns.
        if (answer == TAnswer::Wrong) QTimer::singleShot(3000, &check, [&check] { check.reject(); });
      });
      return check.exec() == QDialog::Accepted;
    };
  }
  // True when the platform refuses to load the supplier's profile; the refusal text is written to
  // *message.
  static bool ProfileRefused(QString* message) {
    TUserInfo user;
    int cart = 0;
    return !LoadUserInfo(kSupplier.toUtf8(), PasswordDigest(kDemoPassword.toUtf8()), *message, cart, user);
  }

  QByteArray serial_, grid_;
  QStringList asked_;
};

TEST_F(SafeCardSignIn, ANewAddressIsAskedUntilTheGridsNumbersPass) {
  AnswerWhenAsked(TAnswer::Close);
  Type(kSupplier, kDemoPassword);
  QTest::mouseClick(login_, Qt::LeftButton);
  // One question, made of three cells, must have been shown before the closed dialog ends the
  // attempt.
  ASSERT_TRUE(WaitFor([&] { return asked_.size() == 3; }, 20000));
  EXPECT_TRUE(WaitIdle());
  EXPECT_NE(dialog_->result(), QDialog::Accepted) << "a closed question does not sign in";
  EXPECT_FALSE(app_->LoggedIn());
  EXPECT_FALSE(HoldsLoginLock());
  QString message;
  EXPECT_TRUE(ProfileRefused(&message)) << "the platform holds the sign-in until the card is checked";
  EXPECT_EQ(message, QString::fromUtf8(sandbox::kTipsCardCheckFirst));

  // Signing in again does not skip the question; the grid's numbers pass it.
  asked_.clear();
  AnswerWhenAsked(TAnswer::Right);
  QTest::mouseClick(login_, Qt::LeftButton);
  ASSERT_TRUE(WaitSignedIn()) << MessageBoxes::lastText().toStdString();
  // The second attempt is asked again, and its three cells must all differ.
  ASSERT_EQ(asked_.size(), 3);
  EXPECT_NE(asked_[0], asked_[1]);
  EXPECT_NE(asked_[1], asked_[2]);
  EXPECT_NE(asked_[0], asked_[2]);
  EXPECT_TRUE(app_->LoggedIn());
  EXPECT_FALSE(ProfileRefused(&message)) << message.toStdString();
  // Passing the card check makes the sandbox record the loopback address as the last one.
  EXPECT_EQ(test::SharedSandbox::Value(
                "SELECT last_login_ip FROM accounts WHERE username = 'supplier@example.com'"),
            "127.0.0.1")
      << "the checked address is the last verified one";
}

TEST_F(SafeCardSignIn, ThreeWrongAnswersEndTheProgramAndThePlatformLocksTheAccount) {
  // The platform marks the sign-in as pending.
  TUserInfo user;
  QString message;
  // Signing in directly gives a user with a pending card check, without going through the dialog.
  ASSERT_TRUE(Login(QByteArray(AppVersion), kSupplier.toUtf8(), kDemoPassword.toUtf8(), message, user));
  TSafeCardCheckLogic logic(user.UserName, user.PassDigest);
  QStringList wrong;
  // One wrong answer per cell of the grid, each made with the same "00"/"01" swap as the dialog
  // helper.
  for (const QString& cell : logic.Cells())
    wrong << (Number(cell) == QStringLiteral("00") ? QStringLiteral("01") : QStringLiteral("00"));
  int endings = 0;
  QObject::connect(&logic, &TSafeCardCheckLogic::EndProgram, &logic, [&endings] { ++endings; });
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    logic.Post(wrong);
    // Post is enabled again once the platform has answered; only then are the failure count and
    // the endings checked.
    ASSERT_TRUE(WaitFor([&] { return logic.PostEnabled(); }, 20000));
    EXPECT_EQ(logic.Failures(), attempt);
    // EndProgram is emitted only on the third failure.
    EXPECT_EQ(endings, attempt == 3 ? 1 : 0);
  }
  EXPECT_TRUE(MessageBoxes::lastText().endsWith(QStringLiteral("\r\n\r\n已连续错误3次软件将自动关闭！")))
      << MessageBoxes::lastText().toStdString();
  EXPECT_FALSE(Login(QByteArray(AppVersion), kSupplier.toUtf8(), kDemoPassword.toUtf8(), message, user));
  EXPECT_EQ(message, QString::fromUtf8(sandbox::kTipsCardLocked));
}

// "(解绑)" removes the card with a code sent to the bound phone before the profile is loaded;
// the question then closes with OK and the sign-in goes on.
TEST_F(SafeCardSignIn, TheUnbindLinkRemovesTheCardWithTheOutboxCodeAndTheSignInGoesOn) {
  // Empties the outbox so that the newest row read below is the code sent during this test.
  ASSERT_TRUE(SandboxSql("DELETE FROM sms_outbox"));
  QString shownSerial, sleep;
  QByteArray channel;
  SafeCardCheckRunner() = [&](const TUserInfo& user) {
    TFrmSafeCardCheck check(user);
    // A fallback so exec() returns even if the unbind never finishes.
    QTimer::singleShot(60000, &check, &QDialog::reject);  // never hangs
    QTimer::singleShot(0, &check, [&] {
      auto* unbind = check.findChild<QLabel*>(QStringLiteral("LbUnbind"));
      ASSERT_NE(unbind, nullptr);
      EXPECT_EQ(unbind->toolTip(), QStringLiteral("点此自助解绑密保卡"));
      // Emitting the label's linkActivated stands in for clicking its link.
      emit unbind->linkActivated(QStringLiteral("unbind"));
      QPointer<TFrmSafeCard> window = check.findChild<TFrmSafeCard*>();
      ASSERT_TRUE(window);
      EXPECT_TRUE(window->isVisible());
      shownSerial = window->findChild<QLabel*>(QStringLiteral("LbSafeCardSerial"))->text();
      TSafeCardLogic& logic = window->Logic();
      emit window->findChild<QLabel*>(QStringLiteral("LbGetCode"))->linkActivated(QStringLiteral("link"));
      ASSERT_TRUE(WaitFor([&] { return !logic.Busy(); }, 20000));
      sleep = window->findChild<QLabel*>(QStringLiteral("LbSleep"))->text();
      // Channel and code are read from the newest outbox row for the supplier.
      channel = test::SharedSandbox::Value(
          "SELECT channel FROM sms_outbox WHERE account = 'supplier@example.com' ORDER BY id DESC LIMIT 1");
      const QByteArray code = test::SharedSandbox::Value(
          "SELECT code FROM sms_outbox WHERE account = 'supplier@example.com' ORDER BY id DESC LIMIT 1");
      window->findChild<QLineEdit*>(QStringLiteral("EdCode"))->setText(QString::fromLatin1(code));
      // Two answers are queued in order: Yes for the first box the bind button brings up and Ok
      // for the next.
      MessageBoxes::setNextAnswer(QMessageBox::Yes);
      MessageBoxes::setNextAnswer(QMessageBox::Ok);
      window->findChild<QPushButton*>(QStringLiteral("BtnBind"))->click();
    });
    return check.exec() == QDialog::Accepted;
  };
  Type(kSupplier, kDemoPassword);
  QTest::mouseClick(login_, Qt::LeftButton);
  ASSERT_TRUE(WaitSignedIn()) << MessageBoxes::lastText().toStdString();
  EXPECT_EQ(shownSerial, QString::fromLatin1(serial_));
  EXPECT_EQ(sleep, QStringLiteral("79秒后重新获取...")) << MessageBoxes::lastText().toStdString();
  EXPECT_EQ(channel, "1");
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("解绑密保卡成功！"));
  EXPECT_EQ(
      test::SharedSandbox::Value("SELECT safe_card FROM accounts WHERE username = 'supplier@example.com'"),
      "N");
  EXPECT_TRUE(app_->LoggedIn());
  QString message;
  EXPECT_FALSE(ProfileRefused(&message)) << message.toStdString();
}

TEST(SafeCardCells, ThreeDifferentCellsOfTheGrid) {
  for (int i = 0; i < 500; ++i) {
    // 500 draws give the random choice many chances to produce a cell outside A–J by 1–8 or a
    // repeated cell.
    const QStringList cells = DrawCardCells();
    ASSERT_EQ(cells.size(), 3);
    for (const QString& cell : cells) {
      ASSERT_EQ(cell.size(), 2);
      EXPECT_TRUE(cell[0] >= u'A' && cell[0] <= u'J') << cell.toStdString();
      EXPECT_TRUE(cell[1] >= u'1' && cell[1] <= u'8') << cell.toStdString();
    }
    // A set of the three cells keeps size 3 only when no cell repeats.
    EXPECT_EQ(QSet<QString>(cells.begin(), cells.end()).size(), 3);
  }
}

TEST_F(LoginDialog, NewerVersionIsOfferedBeforeSigningIn) {
  ASSERT_TRUE(SandboxSql("UPDATE settings SET value = '1.10' WHERE name = 'ver_newest'"));
  // The destructor puts the newest version back even if an ASSERT returns from the test early.
  struct TRestore {
    ~TRestore() { SandboxSql("UPDATE settings SET value = '1.09' WHERE name = 'ver_newest'"); }
  } restore;

  // The offer is modal: a timer finds it, checks it and declines (the update is optional).
  QString offered;
  // The update offer runs its own modal loop, so a 20 ms timer looks for it among the top-level
  // windows and closes it.
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* update = qobject_cast<TFrmAutoUpdate*>(w);
      if (!update || !update->isVisible()) continue;
      offered = update->windowTitle();
      // Stopped before the click, so the close is not tried again on the next tick.
      poll.stop();
      QTest::mouseClick(update->findChild<QPushButton*>(QStringLiteral("BtnClose")), Qt::LeftButton);
    }
  });
  poll.start();

  Type(kDealer, kDemoPassword);
  QTest::mouseClick(login_, Qt::LeftButton);
  ASSERT_TRUE(WaitSignedIn()) << MessageBoxes::lastText().toStdString();
  EXPECT_EQ(offered, QStringLiteral("软件更新")) << "the update window came before the sign-in ended";
}

TEST_F(LoginDialog, WebSiteLabelOpensTheSiteSetting) {
  test::ShellRecorder shell(dir_.path());
  auto* site = dialog_->findChild<QLabel*>(QStringLiteral("Label1a"));
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->toolTip(), QStringLiteral("访问官方网站"));
  QTest::mouseClick(site, Qt::LeftButton);
  ASSERT_TRUE(shell.WaitForOpened(1));
  EXPECT_EQ(shell.Opened().value(0), ProgramSettings().ReadString(TSetting::WebSiteURL));
}

TEST_F(LoginDialog, RunLoginIsFalseWhenClosed) {
  // The fixture's dialog is freed first, so the only visible login window is the one RunLogin
  // opens.
  dialog_.reset();
  QPointer<TFrmLogin> shown;
  // Queued with a zero delay, so it runs inside RunLogin's event loop, once its dialog is visible.
  QTimer::singleShot(0, app_.get(), [&shown] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* login = qobject_cast<TFrmLogin*>(w); login && login->isVisible()) shown = login;
    if (shown)
      QTest::mouseClick(shown->findChild<TUiImageButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
  });
  EXPECT_FALSE(RunLogin());
  // Delivers pending deleteLater events, so a dialog that freed itself leaves the QPointer null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(shown.isNull()) << "the dialog frees itself when closed";
  EXPECT_FALSE(app_->LoggedIn());
}

// "注册账号": the new account of the sign-up comes into the account box with an empty password
// box, which takes the focus; a cancelled sign-up changes nothing.
TEST_F(LoginDialog, SignUpPutsTheNewAccountIntoTheAccountBox) {
  // The real sign-up runner is kept and put back before the checks, so no later test uses the
  // fake.
  const std::function<bool()> saved = SignUpRunner();
  bool succeed = false;
  // A window of its own, as the sign-up's: the login dialog is activated again after it.
  SignUpRunner() = [&succeed] {
    QDialog signUp;
    // Accepted after 100 ms, so a real window opens and closes in between; the login dialog is
    // then activated again.
    QTimer::singleShot(100, &signUp, &QDialog::accept);
    signUp.exec();
    // On success the fake stores the new account in the program's user record, where the login
    // dialog reads it.
    if (succeed) ProgramUser().UserName = "fresh@example.com";
    return succeed;
  };
  Type(kDealer, kDemoPassword);
  auto* link = dialog_->findChild<QLabel*>(QStringLiteral("lblSignup"));
  QTest::mouseClick(link, Qt::LeftButton);
  // A cancelled sign-up leaves the typed account as it was.
  EXPECT_EQ(account_->currentText(), kDealer) << "cancelled";
  succeed = true;
  QTest::mouseClick(link, Qt::LeftButton);
  SignUpRunner() = saved;
  EXPECT_EQ(account_->currentText(), QStringLiteral("fresh@example.com"));
  EXPECT_TRUE(dialog_->Logic().PasswordText().isEmpty());
  dialog_->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return password_->hasFocus(); }, 5000));
  QTest::keyClicks(password_, QStringLiteral("secret16"));
  EXPECT_EQ(dialog_->Logic().PasswordText(), QStringLiteral("secret16"))
      << "typed into an empty box, not after a hint";
}

// ---- the sign-up dialog against the sandbox --------------------------------------------------

class SignUpDialog : public test::SignInFixture {
 protected:
  void SetUp() override {
    test::SignInFixture::SetUp();
    if (HasFatalFailure()) return;
    dialog_ = std::make_unique<TFrmSignUp>();
    account_ = dialog_->findChild<QLineEdit*>(QStringLiteral("edtUsername"));
    password_ = dialog_->findChild<QLineEdit*>(QStringLiteral("edtPassword"));
    repeat_ = dialog_->findChild<QLineEdit*>(QStringLiteral("edtRepeatPassword"));
    agree_ = dialog_->findChild<QCheckBox*>(QStringLiteral("chkAgree"));
    signUp_ = dialog_->findChild<QPushButton*>(QStringLiteral("btnSignup"));
    ASSERT_TRUE(account_ && password_ && repeat_ && agree_ && signUp_);
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
  }
  void TearDown() override {
    dialog_.reset();
    test::SignInFixture::TearDown();
  }
  void Type(const QString& account, const QString& password, const QString& repeat) {
    account_->setText(account);
    password_->setText(password);
    repeat_->setText(repeat);
  }

  std::unique_ptr<TFrmSignUp> dialog_;
  QLineEdit* account_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* repeat_ = nullptr;
  QCheckBox* agree_ = nullptr;
  QPushButton* signUp_ = nullptr;
};

TEST_F(SignUpDialog, TheAgreementBoxSwitchesTheButton) {
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("注册账号"));
  EXPECT_TRUE(agree_->isChecked());
  EXPECT_TRUE(signUp_->isEnabled());
  agree_->click();
  EXPECT_FALSE(signUp_->isEnabled());
  agree_->click();
  EXPECT_TRUE(signUp_->isEnabled());
}

// Each case breaks one rule. The repeated password differs only in letter case, so the comparison
// is case-sensitive.
TEST_F(SignUpDialog, RefusedInputWarnsFocusesTheBoxAndSendsNothing) {
  const struct {
    const char* account;
    const char* password;
    const char* repeat;
    const char* box;
  } cases[] = {
      {"someone@Mail.Lumora.example", "secret16", "secret16", "edtUsername"},
      {"someone@example.com", "short", "short", "edtPassword"},
      {"someone@example.com", "secret16", "Secret16", "edtRepeatPassword"},
  };
  // Request counts of both sandbox hosts before the cases; refused input must leave them
  // unchanged.
  const int requests = sandbox_->requestCount('a') + sandbox_->requestCount('b');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    Type(QString::fromUtf8(c.account), QString::fromUtf8(c.password), QString::fromUtf8(c.repeat));
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    signUp_->click();
    EXPECT_EQ(MessageBoxes::pendingAnswers(), 0) << "a warning was shown";
    EXPECT_FALSE(dialog_->Sending());
    EXPECT_EQ(QApplication::focusWidget(), dialog_->findChild<QLineEdit*>(QString::fromLatin1(c.box)));
  }
  EXPECT_EQ(sandbox_->requestCount('a') + sandbox_->requestCount('b'), requests);
}

TEST_F(SignUpDialog, ANewAccountIsSignedUpAndTheDialogClosesWithIt) {
  // A millisecond timestamp in the account makes it new on every run against the shared sandbox.
  const QString account = QStringLiteral("dialog.%1@example.com").arg(QDateTime::currentMSecsSinceEpoch());
  Type(QStringLiteral(" ") + account + QStringLiteral(" "), QStringLiteral("secret16"),
       QStringLiteral("secret16"));
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  signUp_->click();
  EXPECT_TRUE(dialog_->Sending());
  EXPECT_TRUE(account_->isReadOnly());
  // A reject while the request is under way is ignored; the dialog closes only with the accepted
  // result.
  dialog_->reject();
  EXPECT_TRUE(dialog_->isVisible()) << "not closed while the request is under way";
  ASSERT_TRUE(WaitFor([&] { return dialog_->result() == QDialog::Accepted; }, 20000))
      << MessageBoxes::lastText().toStdString();
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("账号“") + account + QStringLiteral("”注册成功！"));
  EXPECT_EQ(ProgramUser().UserName, account.toUtf8());
  QString message;
  TUserInfo user;
  EXPECT_TRUE(Login(QByteArray(AppVersion), account.toUtf8(), "secret16", message, user))
      << message.toStdString();

  // The same account in other letters is refused by the platform, and the dialog stays.
  TFrmSignUp again;
  // Upper case of the account just registered: the platform treats it as the same account and
  // refuses it.
  again.findChild<QLineEdit*>(QStringLiteral("edtUsername"))->setText(account.toUpper());
  again.findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(QStringLiteral("secret16"));
  again.findChild<QLineEdit*>(QStringLiteral("edtRepeatPassword"))->setText(QStringLiteral("secret16"));
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  again.SignUp();
  ASSERT_TRUE(WaitFor([&] { return !again.Sending(); }, 20000));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("该账号已被注册，请换一个！"));
  EXPECT_NE(again.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace lumora
