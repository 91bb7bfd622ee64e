// The shop options of 我的店铺's tab "设置" against the shared lumora-sandbox: loaded once when
// the tab is first shown, saved only when something changed, "保存" offered only after a
// successful load, a failed save leaving the next press free to send, and texts that keep their
// characters through rounds of saving and loading by fresh clients.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "app/msgbox.h"
#include "common/shops/tradeoptions.h"
#include "forms/shops/frmmyshops.h"
#include "gui/hosting/hostingfixture.h"

namespace lumora {
namespace {

using test::SharedSandbox;

class ShopOptions : public test::HostingFixture {
 protected:
  void SetUp() override {
    HostingFixture::SetUp();
    if (HasFatalFailure()) return;
    FreshClient();
    SharedSandbox::Sql("DELETE FROM shop_configs");
  }
  void TearDown() override {
    SharedSandbox::Admin("/admin/refuse", {{"path", "/kd/shop_config_edit"}, {"on", "0"}});
    HostingFixture::TearDown();
  }

  // A client that has not loaded the options in this run.
  static void FreshClient() {
    TradeOptions() = TTradeOptions();
    SetTradeOptionsLoaded(false);
  }

  // Opens the window on its options tab and waits for the load.
  static void ShowOptionsTab(TFrmMyShops& window) {
    window.show();
    window.Pages()->setCurrentWidget(window.OptionsTab());
    ASSERT_TRUE(WaitFor([&] { return !window.OptionsLogic().Loading(); }));
    DrainEvents();
  }

  static void PressSave(TFrmMyShops& window) {
    window.SaveOptionsButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !window.OptionsLogic().Saving(); }));
    DrainEvents();
  }

  static int SavesOnThePlatform() {
    return SharedSandbox::Value("SELECT COUNT(*) FROM shop_configs").toInt();
  }
};

TEST_F(ShopOptions, ACommentWithTwoLinesAndAnAmpersandSurvivesRoundsThroughFreshClients) {
  const QString comment = QStringLiteral("好评 & 谢谢！\n<欢迎> \"再来\" #1");
  int delay = 90;
  for (int round = 0; round < 2; ++round) {
    TFrmMyShops window;
    ShowOptionsTab(window);
    ASSERT_TRUE(window.SaveOptionsButton()->isEnabled());
    window.OrderDelayEdit()->setValue(delay);
    window.PartSendCheck()->setChecked(round == 0);
    window.AutoCommentCheck()->setChecked(true);
    window.CommentEdit()->setPlainText(comment);
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    PressSave(window);
    EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("保存成功"));
    EXPECT_FALSE(window.isVisible());

    // The platform keeps line breaks as "#13#10".
    const QByteArray stored = SharedSandbox::Value("SELECT comment_text FROM shop_configs");
    EXPECT_TRUE(stored.contains("#13#10")) << stored.toStdString();

    FreshClient();
    TFrmMyShops reopened;
    ShowOptionsTab(reopened);
    EXPECT_EQ(reopened.CommentEdit()->toPlainText(), comment);
    EXPECT_EQ(reopened.OrderDelayEdit()->value(), delay);
    EXPECT_EQ(reopened.PartSendCheck()->isChecked(), round == 0);
    EXPECT_TRUE(reopened.AutoCommentCheck()->isChecked());
    delay += 10;
    FreshClient();
  }
}

TEST_F(ShopOptions, AFailedLoadOffersNoSaveAndTheNextSelectionLoadsAgain) {
  for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox_->setFault(host, "html"));
  TFrmMyShops window;
  ShowOptionsTab(window);
  EXPECT_FALSE(TradeOptionsLoaded());
  EXPECT_FALSE(window.SaveOptionsButton()->isEnabled());
  // Pressing it anyway (it is disabled) sends nothing.
  EXPECT_FALSE(window.OptionsLogic().Save({120, true, true, QStringLiteral("x")}));

  for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox_->setFault(host, "none"));
  window.Pages()->setCurrentIndex(0);
  window.Pages()->setCurrentWidget(window.OptionsTab());
  ASSERT_TRUE(WaitFor([&] { return TradeOptionsLoaded(); }));
  DrainEvents();
  EXPECT_TRUE(window.SaveOptionsButton()->isEnabled());
  EXPECT_EQ(window.OrderDelayEdit()->value(), 60);  // the platform's default
  EXPECT_EQ(SavesOnThePlatform(), 0);
}

TEST_F(ShopOptions, AnUnchangedFormSendsNothingAndAFailedSaveLetsTheNextPressSendAgain) {
  TFrmMyShops window;
  ShowOptionsTab(window);
  EXPECT_FALSE(window.OptionsLogic().Save(
      {window.OrderDelayEdit()->value(), window.PartSendCheck()->isChecked(),
       window.AutoCommentCheck()->isChecked(), window.CommentEdit()->toPlainText()}));

  SharedSandbox::Admin("/admin/refuse", {{"path", "/kd/shop_config_edit"}, {"on", "1"}});
  window.OrderDelayEdit()->setValue(150);
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  PressSave(window);
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.OrderDelayEdit()->value(), 150);  // the user's edit stays
  EXPECT_EQ(TradeOptions().OrderDelay, 60);          // the record holds what the platform has

  SharedSandbox::Admin("/admin/refuse", {{"path", "/kd/shop_config_edit"}, {"on", "0"}});
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  PressSave(window);
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("保存成功"));
  EXPECT_EQ(TradeOptions().OrderDelay, 150);
  EXPECT_EQ(SavesOnThePlatform(), 1);
}

}  // namespace
}  // namespace lumora
