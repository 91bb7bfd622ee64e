// The dialog "淘宝登录" offscreen against lumora-sandbox: its tabs and rows as the logic says,
// the user's typing reaching the logic, and a sign-in that closes it with OK.

#include "forms/weblogin/frmlogintaobao.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "gui/app/waitfor.h"
#include "gui/weblogin/weblogintest.h"
#include "sandbox/web/webaccounts.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using test::TaobaoSandbox;

// Builds the dialog against the sandbox's hosts and options. result_ receives the login parameters
// when the dialog is accepted.
class FrmLoginTaobao : public test::WebLoginHome {
 protected:
  std::unique_ptr<TFrmLoginTaobao> Dialog(const QStringList& nicks) {
    TTaobaoLoginServices services;
    // Any pause the login logic requests returns at once, so waits in the flow cost no test time.
    services.Sleep = [](int) {};
    auto dialog =
        std::make_unique<TFrmLoginTaobao>(std::make_shared<TLoginSession>(TaobaoSandbox::Options()), nicks,
                                          services, result_, nullptr, TaobaoSandbox::Hosts());
    // Shown without exec(), so the test can drive the widgets directly while the dialog stays
    // open.
    dialog->show();
    return dialog;
  }
  // Waits up to 20 s until the logic is neither preparing nor busy; false on timeout lets
  // ASSERT_TRUE stop the test there.
  bool Idle(TFrmLoginTaobao& dialog) {
    return WaitFor([&] { return !dialog.Logic().Preparing() && !dialog.Logic().Busy(); }, 20000);
  }
  TTaobaoLoginParam result_;
};

// With no candidate nicks, the quick tab shows an empty list with its hint, the one-key tab stays
// hidden, and the nick box is editable.
TEST_F(FrmLoginTaobao, ShowsTheTabsAndSignsInFromTheTypedFields) {
  auto dialog = Dialog({});
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("淘宝登录"));
  QTabWidget* tabs = dialog->PageControl();
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("普通登录"));
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("快速登录"));
  EXPECT_TRUE(tabs->isTabVisible(1));
  EXPECT_FALSE(tabs->isTabVisible(2));
  EXPECT_EQ(dialog->QuickList()->count(), 0);
  EXPECT_FALSE(dialog->QuickListHint()->isHidden());
  EXPECT_EQ(dialog->QuickListHint()->text(), QStringLiteral("没有检测到正在运行的旺旺"));
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_TRUE(dialog->NickBox()->isEditable());
  EXPECT_FALSE(dialog->CheckCodeBox()->isVisibleTo(dialog.get()));
  EXPECT_EQ(dialog->RememberBox()->text(), QStringLiteral("记住密码"));
  EXPECT_EQ(dialog->LoginButton()->text(), QStringLiteral("登  录"));
  EXPECT_EQ(dialog->width(), 275);

  dialog->NickBox()->setEditText(QString::fromLatin1(sb::kWebNewShop));
  // The typed nick reaches the logic at once, without waiting for any event.
  EXPECT_EQ(dialog->Logic().Nick(), QString::fromLatin1(sb::kWebNewShop));
  QTest::keyClick(dialog->NickBox(), Qt::Key_Return);  // prepares the page
  ASSERT_TRUE(Idle(*dialog));
  QTest::keyClicks(dialog->PasswordBox(), QString::fromLatin1(sb::kWebDemoPassword));
  EXPECT_EQ(dialog->Logic().Password(), QString::fromLatin1(sb::kWebDemoPassword));
  dialog->RememberBox()->setChecked(true);
  EXPECT_TRUE(dialog->Logic().Remember());
  AnswerBoxes();
  QTest::mouseClick(dialog->LoginButton(), Qt::LeftButton);
  // On a timeout, the message shows the last message box's text, which usually explains a failed
  // sign-in.
  ASSERT_TRUE(WaitFor([&] { return dialog->result() == QDialog::Accepted; }, 20000))
      << MessageBoxes::lastText().toStdString();
  EXPECT_EQ(result_.Nick, QString::fromLatin1(sb::kWebNewShop));
  EXPECT_TRUE(result_.RememberPassword);
}

TEST_F(FrmLoginTaobao, TheCheckCodeRowShowsThePicture) {
  // With the sandbox's captcha switch set, the prepared login page carries a check-code picture.
  TaobaoSandbox::Switch("login", "captcha", 1);
  auto dialog = Dialog({QString::fromLatin1(sb::kWebNewShop)});
  // One candidate without a chat client: the one-key tab, disabled, and the normal tab.
  EXPECT_FALSE(dialog->NickBox()->isEditable());
  EXPECT_TRUE(dialog->PageControl()->isTabVisible(2));
  EXPECT_FALSE(dialog->OneKeyButton()->isEnabled());
  EXPECT_EQ(dialog->OneKeyButton()->text(), QString::fromLatin1(sb::kWebNewShop));
  EXPECT_EQ(dialog->PageControl()->currentIndex(), 0);
  EXPECT_FALSE(dialog->LoginButton()->isEnabled());  // preparing
  ASSERT_TRUE(Idle(*dialog));
  // Preparing has finished, so the login button is enabled again and the check-code row is shown.
  EXPECT_TRUE(dialog->LoginButton()->isEnabled());
  EXPECT_TRUE(dialog->CheckCodeBox()->isVisibleTo(dialog.get()));
  ASSERT_FALSE(dialog->CaptchaPicture()->pixmap().isNull());
  // A width above 20 shows the picture was really decoded, not merely set to a non-null pixmap.
  EXPECT_GT(dialog->CaptchaPicture()->pixmap().width(), 20);
  EXPECT_EQ(dialog->CaptchaPicture()->toolTip(), QStringLiteral("点此刷新验证码"));
}

}  // namespace
}  // namespace lumora
