// The window "我的店铺" offscreen against lumora-sandbox: its three panels, the shop panels'
// look, the tabs, the rule kept across a rebuild, the result applied to the rebuilt panel,
// and its opening from the main window.

#include "forms/shops/frmmyshops.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest/QTest>

#include "forms/main/frmmain.h"
#include "forms/weblogin/frmlogintaobao.h"
#include "gui/hosting/hostingfixture.h"
#include "gui/weblogin/dialogdriver.h"
#include "sandbox/web/webaccounts.h"

namespace lumora {
namespace {

using test::HostingFixture;
namespace sb = lumora::sandbox;

const QString kShop = QString::fromLatin1(sb::kTopDemoShop);
const QString kSecond = QString::fromLatin1(sb::kTopSecondShop);

class MyShopsForm : public HostingFixture {};

TEST_F(MyShopsForm, LoadingThenErrorThenRetryShowsTheShops) {
  // The fixture is told shops are still loading before the window exists, so the window starts on
  // its loading panel.
  SetShopsLoading(true);
  TFrmMyShops window;
  window.show();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("我的店铺"));
  // The window is 328×240 and not modal. Of its three panels (loading, error, tab pages), exactly
  // one is visible at a time.
  EXPECT_EQ(window.size(), QSize(328, 240));
  EXPECT_FALSE(window.isModal());
  EXPECT_TRUE(window.LoadingPanel()->isVisible());
  EXPECT_FALSE(window.Pages()->isVisible());
  EXPECT_FALSE(window.ErrorPanel()->isVisible());

  // Loading has stopped without any shop loaded. UpdateDisplay has to be called by hand so the
  // window switches to the error panel.
  SetShopsLoading(false);  // a load that failed: nothing loaded yet
  window.UpdateDisplay();
  EXPECT_TRUE(window.ErrorPanel()->isVisible());
  EXPECT_FALSE(window.LoadingPanel()->isVisible());
  EXPECT_FALSE(window.Pages()->isVisible());

  // Activating the retry link, whatever its text, starts a fresh load. The test waits until that
  // load has finished, and then for the rebuilt display.
  emit window.RetryLink()->linkActivated(QStringLiteral("retry"));
  ASSERT_TRUE(WaitFor([] { return ShopsLoaded() && !ShopsLoading(); }));
  DrainEvents();
  EXPECT_TRUE(window.Pages()->isVisible());
  EXPECT_FALSE(window.ErrorPanel()->isVisible());
  ASSERT_EQ(window.ShopPanels().size(), 2);
}

TEST_F(MyShopsForm, EachShopHasAPanelWithItsLook) {
  LoadShops();
  TFrmMyShops window;
  window.show();
  DrainEvents();
  const QList<TShopPanel*> panels = window.ShopPanels();
  ASSERT_EQ(panels.size(), 2);
  // With shops bound, the bind hint is hidden.
  EXPECT_FALSE(window.BindHint()->isVisible());

  // The demo shop is hosted until some 30 days from now, the second one never was.
  EXPECT_EQ(panels[0]->Nick(), kShop);
  EXPECT_TRUE(panels[0]->StopButton()->isVisible());
  EXPECT_FALSE(panels[0]->StartButton()->isVisible());
  EXPECT_EQ(panels[0]->PictureName(), QStringLiteral("WWONLINE"));
  EXPECT_FALSE(panels[0]->Picture()->pixmap().isNull());
  EXPECT_TRUE(panels[0]->StatusLabel()->text().endsWith(QStringLiteral("天后需重启")))
      << panels[0]->StatusLabel()->text().toStdString();
  EXPECT_TRUE(panels[0]->StatusLabel()->toolTip().startsWith(QStringLiteral("离线托管到期时间\r\n")));
  EXPECT_EQ(panels[1]->Nick(), kSecond);
  EXPECT_TRUE(panels[1]->StartButton()->isVisible());
  EXPECT_FALSE(panels[1]->StopButton()->isVisible());
  EXPECT_EQ(panels[1]->PictureName(), QStringLiteral("WWOFFLINE"));
  EXPECT_EQ(panels[1]->StatusLabel()->text(), QStringLiteral("未启动托管"));
  EXPECT_EQ(panels[1]->StartButton()->text(), QStringLiteral("启动托管"));
  EXPECT_EQ(panels[1]->StartButton()->size(), QSize(80, 22));
  // The 80×22 start button sits 4 pixels from the right edge of the 40-pixel-high panel.
  EXPECT_EQ(panels[1]->StartButton()->x(), panels[1]->width() - 84);
  EXPECT_EQ(panels[1]->height(), 40);

  // No shop bound: only the hint and the bind button.
  ProgramShops().Clear();
  // Clearing the shops and sending the change notice makes the window drop every shop panel and
  // show the hint and bind button instead.
  app_->Notify(mmtMyShopsChanged);
  DrainEvents();
  EXPECT_TRUE(window.ShopPanels().isEmpty());
  EXPECT_TRUE(window.BindHint()->isVisible());
  EXPECT_EQ(window.BindHint()->text(), QStringLiteral("请先“绑定淘宝账号”。(绑定后不得删除)"));
  EXPECT_TRUE(window.BindButton()->isVisible());
}

TEST_F(MyShopsForm, TheTabsAndTheHelpText) {
  LoadShops();
  TFrmMyShops window;
  QStringList tabs;
  // The tab captions are collected in order, so a renamed or reordered tab fails the test.
  for (int i = 0; i < window.Pages()->count(); ++i) tabs << window.Pages()->tabText(i);
  EXPECT_EQ(tabs, (QStringList{QStringLiteral("淘宝"), QStringLiteral("设置"), QStringLiteral("功能说明")}));

  QStringList help;
  for (QLabel* label : window.HelpTab()->findChildren<QLabel*>()) help << label->text();
  // findChildren returns the help labels in this order. Only rules 2 and 4 appear among the rule
  // lines.
  EXPECT_EQ(help,
            (QStringList{QStringLiteral("规则说明"), QStringLiteral("2、绑定成功后无法删除，请慎重绑定。"),
                         QStringLiteral("4、每次淘宝托管后有效期为30天，请在30天后重启托管。"),
                         QStringLiteral("什么是离线托管？"),
                         QStringLiteral("启动托管后，您店铺售出Lumora相关商品，将由系统自"),
                         QStringLiteral("动采集并发货，完全免除人工发货，彻底解放双手。"),
                         QStringLiteral("流程：客户在您店铺拍下商品 -> 托管系统抓单并提交"),
                         QStringLiteral("给供货商 -> 供货商发货 -> 托管系统在您的店铺发货。")}));
}

TEST_F(MyShopsForm, AResultReachesTheRebuiltPanelAndTheRuleOutlivesTheRebuild) {
  LoadShops();
  TFrmMyShops window;
  // Wire and Finish come from the fixture and drive the window's request logic. boxes_ collects
  // the message boxes the logic shows, as kind and text pairs.
  Wire(window.Logic());
  window.show();
  DrainEvents();
  // The first panel belongs to the hosted demo shop, so its stop button is the visible one.
  QTest::mouseClick(window.ShopPanels()[0]->StopButton(), Qt::LeftButton);
  EXPECT_FALSE(window.Pages()->isEnabled()) << "disabled while the request runs";
  // The list changes while the stop is under way: every panel is made anew.
  TShopPanel* before = window.ShopPanels()[0];
  // Rebuilding the panels while the request runs means the result must be applied by looking the
  // shop up by nick, not through the old panel pointer.
  app_->Notify(mmtMyShopsChanged);
  ASSERT_TRUE(Finish(window.Logic()));
  EXPECT_TRUE(window.Pages()->isEnabled());
  ASSERT_EQ(boxes_.size(), 1);
  EXPECT_EQ(boxes_[0].second, QStringLiteral("已停止托管！"));
  TShopPanel* after = window.PanelOf(kShop);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  EXPECT_EQ(after->StatusLabel()->text(), QStringLiteral("未启动托管"));
  EXPECT_TRUE(after->StartButton()->isVisible());

  app_->Notify(mmtMyShopsChanged);
  DrainEvents();
  // Five seconds after the stop, starting is still refused by the 20-second rule. The rule holds
  // even though the panels were rebuilt once more, and no sign-in is begun.
  clock_ = clock_.addSecs(5);
  QTest::mouseClick(window.PanelOf(kShop)->StartButton(), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 2);
  EXPECT_EQ(boxes_[1], qMakePair(TBoxKind::Warning, QStringLiteral("申请停止托管后20秒才能启动！")));
  EXPECT_TRUE(signIns_.isEmpty());
}

TEST_F(MyShopsForm, TheMainMenuAndTheShopLabelOpenOneWindow) {
  LoadShops();
  TFrmMain main;
  QAction* hosting = main.findChild<QAction*>(QStringLiteral("miHosting"));
  ASSERT_NE(hosting, nullptr);
  // Triggering the menu action shows the window without a modal loop, so the test goes on and can
  // reach it through MyShopsWindow.
  hosting->trigger();
  TFrmMyShops* window = lumora::MyShopsWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isModal());
  window->hide();

  QLabel* label = main.findChild<QLabel*>(QStringLiteral("lblTaobaoUsername"));
  ASSERT_NE(label, nullptr);
  // A click on the shop-name label in the main window reopens the hidden window instead of making
  // a second one.
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_EQ(lumora::MyShopsWindow(), window) << "the same window again";
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(ShowMyShops(), window);
}

}  // namespace
}  // namespace lumora

namespace lumora {
namespace {

// "绑定淘宝账号" through the program's own windows: the sign-in dialog (driven as a user
// would: nick, leaving the field, password, "登  录"), the authorisation window, the upload.
TEST_F(MyShopsForm, TheBindButtonBindsANewShopThroughTheProgramsWindows) {
  LoadShops();
  const QString fresh = QString::fromLatin1(sb::kWebNewShop);
  // The sandbox starts with the two known shops, so a successful bind brings the count to three.
  ASSERT_EQ(ProgramShops().Count(), 2);
  TFrmMyShops window;
  window.show();

  int stage = 0;
  // The driver calls this back with the sign-in dialog, with a 60-second limit. The first call
  // types the new nick and leaves the field, returning false. The second enters the password and
  // presses login, returning true.
  test::TaobaoDialogDriver driver(
      [&](TFrmLoginTaobao& dialog) {
        if (stage == 0) {
          dialog.Logic().NickEdited(fresh);
          dialog.Logic().NickLeft();
          stage = 1;
          return false;
        }
        dialog.Logic().PasswordEdited(QString::fromLatin1(sb::kWebDemoPassword));
        dialog.Logic().Login();
        stage = 2;
        return true;
      },
      60000);
  // The driver is started before the click, since stage is already 2 by the time the click
  // returns.
  driver.Start();
  QTest::mouseClick(window.BindButton(), Qt::LeftButton);
  ASSERT_EQ(stage, 2) << MessageBoxes::lastText().toStdString();
  // Binding goes on after the dialog closes, so the test waits up to 60 seconds for the new shop
  // to appear in the program's list.
  ASSERT_TRUE(WaitFor([&] { return ProgramShops().FindByNick(fresh) != nullptr; }, 60000))
      << MessageBoxes::lastText().toStdString();
  DrainEvents();

  EXPECT_EQ(ProgramShops().Count(), 3);
  const TMyTaobaoShop* shop = ProgramShops().FindByNick(fresh);
  EXPECT_EQ(shop->EffectiveSessionState(), ShopSessionValid);
  EXPECT_FALSE(shop->TOPParam.Session.isEmpty());
  // Bound on the platform for the dealer, with the session TOP issued.
  EXPECT_EQ(test::SharedSandbox::Value("SELECT COUNT(*) FROM shops WHERE nick = 'lumora_new_shop'"), "1");
  EXPECT_EQ(test::SharedSandbox::Value("SELECT nick FROM top_sessions WHERE session = '" +
                                       shop->TOPParam.Session + "'"),
            "lumora_new_shop");
  // After the bind the button can be used again, and the window shows a panel for each of the
  // three shops.
  EXPECT_TRUE(window.BindButton()->isEnabled());
  EXPECT_EQ(window.ShopPanels().size(), 3);
}

}  // namespace
}  // namespace lumora
