// The tools page: where its buttons go, what they open, and how it looks.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTest>

#include "common/settings/settings.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/controls/uipanel.h"
#include "forms/controls/uipicture.h"
#include "forms/small/frmtools.h"
#include "forms/small/toolslayout.h"
#include "gui/forms/formstest.h"

namespace lumora {
namespace {

// The expected values fit this pattern. The first row sits at 40 plus half of (panel height −
// 480), truncated toward zero. The second row sits one button height plus 24 lower. The four
// columns are centred as a block of four buttons with 64-pixel gaps. Example for 600×300 with
// 120×112 buttons: row 40 + (−180/2) = −50, row 2 = −50 + 136 = 86, left (600 − 672)/2 = −36, step
// 184.
TEST(ToolsLayout, RowsAndColumnsFollowThePanel) {
  struct Case {
    const char* name;
    QSize panel, button;
    int firstRow, secondRow;
    std::array<int, 4> columns;
  };
  const Case cases[] = {
      {"panel 480 high: first row at 40", {806, 480}, {120, 112}, 40, 176, {67, 251, 435, 619}},
      {"designed size: -15 / 2 truncates to -7", {806, 465}, {120, 112}, 33, 169, {67, 251, 435, 619}},
      {"one pixel short: -1 / 2 is 0", {806, 479}, {120, 112}, 40, 176, {67, 251, 435, 619}},
      {"one pixel more", {807, 481}, {120, 112}, 40, 176, {67, 251, 435, 619}},
      {"small panel: rows above the top", {600, 300}, {120, 112}, -50, 86, {-36, 148, 332, 516}},
      {"tall panel", {1000, 800}, {100, 90}, 200, 314, {204, 368, 532, 696}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TToolsLayout layout = ToolsLayout(c.panel, c.button);
    EXPECT_EQ(layout.firstRowTop, c.firstRow);
    EXPECT_EQ(layout.secondRowTop, c.secondRow);
    EXPECT_EQ(layout.columnLefts, c.columns);
    // Buttons are numbered row by row, four to a row: index 0 is row 0, column 0, and index 6 is
    // row 1, column 2.
    EXPECT_EQ(layout.ButtonPosition(0), QPoint(c.columns[0], c.firstRow));
    EXPECT_EQ(layout.ButtonPosition(6), QPoint(c.columns[2], c.secondRow));
  }
}

TEST(FrmTools, EightButtonsInTwoRowsThatFollowResizing) {
  TFrmTools page;
  EXPECT_EQ(page.windowTitle(), QStringLiteral("电商工具"));
  const QStringList captions = {QStringLiteral("信誉查询"),     QStringLiteral("隐形降权"),
                                QStringLiteral("百度排名"),     QStringLiteral("商品类目查询"),
                                QStringLiteral("宝贝推广"),     QStringLiteral("热卖宝贝分析"),
                                QStringLiteral("店铺数据分析"), QStringLiteral("店铺装修")};
  // kButtonCount must match the eight captions listed above, or captions[i] runs past the list.
  for (int i = 0; i < TFrmTools::kButtonCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(page.Button(i)->Caption(), captions[i]);
    EXPECT_EQ(page.Button(i)->Layout(), TUiImageButtonLayout::blPictureTop);
    EXPECT_FALSE(page.Button(i)->Picture().IsEmpty());
    EXPECT_FALSE(page.Button(i)->MouseOverPicture().IsEmpty());
    // The buttons live on the panel, not on the page, so their positions are relative to the
    // panel.
    EXPECT_EQ(page.Button(i)->parentWidget(), page.Panel());
  }
  ASSERT_NE(page.findChild<TUiImageButton*>(QStringLiteral("btnCredit")), nullptr);
  ASSERT_NE(page.findChild<TUiPanel*>(QStringLiteral("pnlTools")), nullptr);

  // The page is shown and events are processed so that the resize reaches the panel and the
  // buttons are placed before their positions are read.
  for (const QSize size : {QSize(806, 480), QSize(1000, 600)}) {
    SCOPED_TRACE(size.height());
    page.resize(size);
    page.show();
    QCoreApplication::processEvents();
    const TToolsLayout layout = ToolsLayout(page.Panel()->size(), TFrmTools::kButtonSize);
    EXPECT_EQ(page.Panel()->size(), size) << "the panel fills the page";
    for (int i = 0; i < TFrmTools::kButtonCount; ++i)
      EXPECT_EQ(page.Button(i)->pos(), layout.ButtonPosition(i)) << i;
  }
  // The last size in the loop is 1000×600, so button 0 sits at (600 − 480)/2 + 40 = 100.
  EXPECT_EQ(page.Button(0)->y(), (600 - 480) / 2 + 40);
}

// Each of the eight buttons is clicked once. Exactly two of the clicks must hand the configured
// site address to the shell, and the other six must open nothing.
TEST(FrmTools, TwoToolsOpenTheWebSiteTheOthersNothing) {
  test::PrivateHome home;
  ProgramSettings().WriteString(TSetting::WebSiteURL, QStringLiteral("http://site.example/tools"));
  test::ShellRecorder shell;
  TFrmTools page;
  page.resize(806, 465);
  page.show();
  for (int i = 0; i < TFrmTools::kButtonCount; ++i)
    QTest::mouseClick(page.Button(i), Qt::LeftButton, {}, QPoint(60, 40));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shell.Opened().size() >= 2; }, 5000));
  // qWaitFor returns as soon as two addresses arrive, so this extra wait is what lets a surplus
  // third one show up before the comparison.
  QTest::qWait(300);  // room for a wrong third one to arrive
  EXPECT_EQ(shell.Opened(), QStringList({QStringLiteral("http://site.example/tools"),
                                         QStringLiteral("http://site.example/tools")}));
}

// A picture of the page as the user sees it; LUMORA_SCREENSHOT_DIR keeps a copy to look at.
TEST(FrmTools, RendersTilesOverTheLightBackground) {
  TFrmTools page;
  page.resize(806, 465);
  page.show();
  QCoreApplication::processEvents();
  const QImage shot = page.grab().toImage();
  if (const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOT_DIR"); !dir.isEmpty())
    shot.save(QDir(dir).filePath(QStringLiteral("tools-page.png")));

  // Two corners of the page must look light, meaning a grey value above 200.
  EXPECT_GT(qGray(shot.pixel(5, 5)), 200) << "a light page";
  EXPECT_GT(qGray(shot.pixel(400, 460)), 200);
  for (int i = 0; i < TFrmTools::kButtonCount; ++i) {
    SCOPED_TRACE(i);
    // The horizontal centre of a 120-wide button, shifted 44 pixels down. The sample point below
    // is moved a further 24 left and 24 down from there.
    const QPoint tileCentre = page.Button(i)->geometry().topLeft() + QPoint(60, 4 + 40);
    EXPECT_LT(qGray(shot.pixel(tileCentre + QPoint(-24, 24))), 200) << "a coloured tile";
  }
}

}  // namespace
}  // namespace lumora
