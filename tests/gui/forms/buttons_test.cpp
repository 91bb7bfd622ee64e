// The picture buttons and the panel: which picture shows, the Down rule among siblings,
// mouse states, caption placement and drawing.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "forms/controls/buttonlogic.h"
#include "forms/controls/uidrawable.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/controls/uipanel.h"
#include "forms/controls/uipicture.h"
#include "forms/controls/uiskinbutton.h"
#include "gui/forms/formstest.h"

namespace lumora {
namespace {

using Role = TButtonPictureRole;

// The widths are given in Picture, MouseOverPicture, MouseDownPicture, DisablePicture order.
// Priority runs: disabled, then left held or Down (with allowDown), then hovered, then rest. A
// chosen role whose width is 0 or -1 falls back straight to Picture, not to the next role. For
// example, held and hovered with no down picture gives Picture, not MouseOverPicture.
TEST(ChooseButtonPicture, StateChoosesAndMissingPicturesGiveWay) {
  struct Case {
    const char* name;
    TButtonState state;
    std::array<int, 4> widths;
    Role role;
  };
  const std::array<int, 4> all{10, 10, 10, 10};
  const Case cases[] = {
      {"at rest", {}, all, Role::Picture},
      {"hovered", {.hovered = true}, all, Role::MouseOverPicture},
      {"left held", {.leftHeld = true}, all, Role::MouseDownPicture},
      {"held beats hovered", {.leftHeld = true, .hovered = true}, all, Role::MouseDownPicture},
      {"down with AllowDown", {.allowDown = true, .down = true}, all, Role::MouseDownPicture},
      {"down with AllowDown beats hovered",
       {.allowDown = true, .down = true, .hovered = true},
       all,
       Role::MouseDownPicture},
      {"down without AllowDown counts for nothing",
       {.down = true, .hovered = true},
       all,
       Role::MouseOverPicture},
      {"disabled beats everything",
       {.enabled = false, .allowDown = true, .down = true, .leftHeld = true, .hovered = true},
       all,
       Role::DisablePicture},
      {"no hover picture", {.hovered = true}, {10, 0, 10, 10}, Role::Picture},
      {"no down picture while held and hovered",
       {.leftHeld = true, .hovered = true},
       {10, 10, 0, 10},
       Role::Picture},
      {"no disabled picture", {.enabled = false}, {10, 10, 10, 0}, Role::Picture},
      {"empty disabled picture (width -1)", {.enabled = false}, {10, 10, 10, -1}, Role::Picture},
      {"no pictures at all", {.hovered = true}, {0, 0, 0, 0}, Role::Picture},
  };
  // SCOPED_TRACE names the failing case in the output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseButtonPicture(c.state, c.widths), c.role);
  }
}

// Picture below: the caption sits at y 4 and the picture at 4 + 17 + 6 = 27. Picture right: it is
// squeezed to the same 54 wide (120 − 60 − 6) and placed at x 120 − 54 = 66, with the caption at x
// 0. Caption in the picture: the picture is centred at (20, 16) and the caption shares its
// rectangle. Stretched: both cover the client.
TEST(ButtonAreas, PictureAndCaptionShareTheButtonAsLaidOut) {
  const QRect client(0, 0, 120, 112);
  const QSize picture(80, 80), text(60, 17);
  struct Case {
    const char* name;
    TUiImageButtonLayout layout;
    bool withCaption;
    QRect pictureArea, textArea;
  };
  using L = TUiImageButtonLayout;
  // Top: 80 + 6 + 17 = 103 high, centred from y 4. Left: 80 + 6 + 60 = 146 wide, more than
  // the 120 there are: the caption keeps its width, the picture gives up the rest.
  const Case cases[] = {
      {"no caption: the picture covers the button", L::blPictureTop, false, client, {}},
      {"picture above", L::blPictureTop, true, {20, 4, 80, 80}, {0, 90, 120, 17}},
      {"picture below", L::blPictureBottom, true, {20, 27, 80, 80}, {0, 4, 120, 17}},
      {"picture left, squeezed", L::blPictureLeft, true, {0, 16, 54, 80}, {60, 0, 60, 112}},
      {"picture right, squeezed", L::blPictureRight, true, {66, 16, 54, 80}, {0, 0, 60, 112}},
      {"caption in the picture", L::blTextInPicture, true, {20, 16, 80, 80}, {20, 16, 80, 80}},
      {"caption in the stretched picture", L::blTextInStretchPicture, true, client, client},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TButtonAreas areas = ButtonAreas(client, picture, text, c.layout, 6, c.withCaption);
    EXPECT_EQ(areas.picture, c.pictureArea);
    // Without a caption only the picture area is checked, so the expected text rectangle is left
    // empty.
    if (c.withCaption) {
      EXPECT_EQ(areas.text, c.textArea);
    }
  }
}

// A 10 x 10 picture of one colour.
void Fill(TUiPicture& picture, QColor colour, QSize size = {10, 10}) {
  // ASSERT inside a void helper ends only the helper on failure. The calling test carries on with
  // the failure recorded.
  ASSERT_TRUE(LoadPictureFromData(picture, test::Encode(test::Filled(size, colour), "PNG")));
}

// Sends a synthetic enter event at local point (2, 2), so hover state changes without moving the
// real cursor.
void Enter(QWidget* w) {
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
  QCoreApplication::sendEvent(w, &enter);
}

// Sends a plain Leave event to clear hover state, again without moving the cursor.
void Leave(QWidget* w) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(w, &leave);
}

class ImageButton : public ::testing::Test {
 protected:
  // Each role gets its own colour, so the centre pixel of a grab tells which role is drawn. Hiding
  // the caption keeps text off that pixel.
  void SetUp() override {
    panel.resize(200, 100);
    Fill(button->Picture(), Qt::red);
    Fill(button->MouseOverPicture(), Qt::green);
    Fill(button->MouseDownPicture(), Qt::blue);
    Fill(button->DisablePicture(), Qt::gray);
    button->SetShowCaption(false);
    button->setGeometry(0, 0, 10, 10);
    panel.show();
  }
  QColor Shown() { return button->grab().toImage().pixelColor(5, 5); }

  QWidget panel;
  // The button is parented to panel, so it is deleted with the panel.
  TUiImageButton* button = new TUiImageButton(&panel);
};

// The order matters. Releasing the left button while still hovered returns to green, not red. The
// right button changes only IsRightHeld, never the role. Disabling comes last, so it shows gray
// without hover.
TEST_F(ImageButton, MouseStatesChooseTheDrawnPicture) {
  EXPECT_EQ(button->CurrentRole(), Role::Picture);
  EXPECT_EQ(Shown(), QColor(Qt::red));

  Enter(button);
  EXPECT_TRUE(button->IsHovered());
  EXPECT_EQ(Shown(), QColor(Qt::green));

  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(button->IsLeftHeld());
  EXPECT_EQ(Shown(), QColor(Qt::blue));
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(button->IsLeftHeld());
  EXPECT_EQ(Shown(), QColor(Qt::green));

  QTest::mousePress(button, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_TRUE(button->IsRightHeld());
  EXPECT_EQ(button->CurrentRole(), Role::MouseOverPicture)
      << "only the left button shows the pressed picture";
  QTest::mouseRelease(button, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_FALSE(button->IsRightHeld());

  Leave(button);
  EXPECT_FALSE(button->IsHovered());
  EXPECT_EQ(Shown(), QColor(Qt::red));

  button->setEnabled(false);
  EXPECT_EQ(Shown(), QColor(Qt::gray));
}

TEST_F(ImageButton, ClickNeedsPressAndReleaseInside) {
  QSignalSpy clicked(button, &TUiCustomButton::Clicked);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicked.count(), 1);
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
  // (50, 50) lies outside the 10 x 10 button, so this release does not click.
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(clicked.count(), 1) << "released outside";
  QTest::mouseClick(button, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicked.count(), 1) << "the right button does not click";
}

// Only the hover picture is 30 x 20. With AutoSize the button takes the size of whichever picture
// the current role draws, and shrinks back on leaving.
TEST_F(ImageButton, AutoSizeFollowsTheCurrentPicture) {
  Fill(button->MouseOverPicture(), Qt::green, {30, 20});
  button->SetAutoSize(true);
  EXPECT_EQ(button->size(), QSize(10, 10));
  Enter(button);
  EXPECT_EQ(button->size(), QSize(30, 20));
  Leave(button);
  EXPECT_EQ(button->size(), QSize(10, 10));
}

TEST_F(ImageButton, CaptionIsDrawnOverThePictureWithoutBackground) {
  Fill(button->Picture(), Qt::white, {60, 30});
  button->setGeometry(0, 0, 60, 30);
  button->SetLayout(TUiImageButtonLayout::blTextInStretchPicture);
  QPalette palette = button->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  button->setPalette(palette);
  button->SetCaption(QStringLiteral("工具"));
  const QImage without = button->grab().toImage();
  button->SetShowCaption(true);
  const QImage with = button->grab().toImage();
  // The caption is black on a white stretched picture. More than 5 pixels darker than gray 128
  // shows text was drawn.
  int dark = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) dark += qGray(with.pixel(x, y)) < 128;
  EXPECT_GT(dark, 5) << "the caption shows";
  // Pixel (1, 1) must match the caption-free grab, showing no background fill behind the text.
  EXPECT_EQ(with.pixelColor(1, 1), without.pixelColor(1, 1)) << "no background behind the caption";
}

// Two AllowDown buttons on one panel: pressing the second releases the first. Buttons that
// do not allow Down, and buttons of other parents, are left alone.
TEST(ButtonDownGroup, PressingOneReleasesItsSiblings) {
  QWidget panel, otherPanel;
  auto make = [](QWidget* parent, bool allowDown, int x) {
    auto* b = new TUiImageButton(parent);
    b->setGeometry(x, 0, 10, 10);
    b->SetAllowDown(allowDown);
    return b;
  };
  TUiImageButton* first = make(&panel, true, 0);
  TUiImageButton* second = make(&panel, true, 20);
  TUiImageButton* plain = make(&panel, false, 40);
  TUiImageButton* elsewhere = make(&otherPanel, true, 0);
  // This button is down before any click. A release that reached other parents would show up here.
  elsewhere->SetDown(true);

  QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(first->Down());

  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(second->Down());
  EXPECT_FALSE(first->Down()) << "the sibling is released";
  EXPECT_TRUE(elsewhere->Down()) << "another parent's button stays down";

  QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(plain->Down()) << "without AllowDown a press does not set Down";
  EXPECT_TRUE(second->Down());

  // The spy is attached while second is already down, so any signal would come from the redundant
  // set.
  QSignalSpy changes(second, &TUiCustomButton::DownChanged);
  second->SetDown(true);
  EXPECT_EQ(changes.count(), 0) << "setting the current value does nothing";
  // SetDown on a button without AllowDown leaves Down false and does not release the sibling.
  plain->SetDown(true);
  EXPECT_FALSE(plain->Down());
  EXPECT_TRUE(second->Down()) << "a button without AllowDown releases nobody";
}

TEST(ButtonDownGroup, DownButtonShowsItsPressedPicture) {
  QWidget panel;
  auto* b = new TUiImageButton(&panel);
  Fill(b->Picture(), Qt::red);
  Fill(b->MouseDownPicture(), Qt::blue);
  b->SetShowCaption(false);
  b->setGeometry(0, 0, 10, 10);
  b->SetAllowDown(true);
  b->SetDown(true);
  EXPECT_EQ(b->grab().toImage().pixelColor(5, 5), QColor(Qt::blue));
  // Turning AllowDown off while Down is set redraws the normal picture with no new click.
  b->SetAllowDown(false);
  EXPECT_EQ(b->grab().toImage().pixelColor(5, 5), QColor(Qt::red)) << "Down counts only with AllowDown";
}

TEST(SkinButton, SharedDrawablesRepaintEveryButtonAndMayGo) {
  QWidget panel;
  // One drawable is shared by both buttons. Refilling it resizes and repaints each of them.
  auto* shared = new TUiPictureDrawable(&panel);
  Fill(shared->Picture(), Qt::red);
  TUiSkinButton* buttons[2] = {new TUiSkinButton(&panel), new TUiSkinButton(&panel)};
  for (TUiSkinButton* b : buttons) {
    b->SetShowCaption(false);
    b->SetAutoSize(true);
    b->SetPicture(shared);
    EXPECT_EQ(b->size(), QSize(10, 10));
  }
  Fill(shared->Picture(), Qt::blue, {24, 12});
  for (TUiSkinButton* b : buttons) {
    EXPECT_EQ(b->size(), QSize(24, 12)) << "both follow the shared picture";
    EXPECT_EQ(b->grab().toImage().pixelColor(3, 3), QColor(Qt::blue));
  }
  // Deleting the drawable before the panel must clear each button's pointer. Afterwards Picture()
  // is null and the role falls back to Picture.
  delete shared;
  EXPECT_EQ(buttons[0]->Picture(), nullptr);
  EXPECT_EQ(buttons[0]->CurrentRole(), Role::Picture);
  buttons[0]->grab();  // draws nothing, and does not fail
}

TEST(UiPanel, BevelsBorderColourAndParentBackground) {
  QWidget parent;
  parent.resize(40, 40);
  parent.setAutoFillBackground(true);
  QPalette pp = parent.palette();
  pp.setColor(QPalette::Window, Qt::red);
  parent.setPalette(pp);

  auto* panel = new TUiPanel(&parent);
  panel->setGeometry(0, 0, 20, 20);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Light, Qt::white);
  palette.setColor(QPalette::Dark, Qt::black);
  panel->setPalette(palette);
  panel->SetBevelOuter(TBevelCut::bvRaised);
  panel->SetBevelWidth(2);
  panel->SetBorderWidth(3);
  panel->SetBevelInner(TBevelCut::bvLowered);
  panel->SetColor(Qt::green);
  // Outer bevel 2 + border 3 + inner bevel 2 = 7 on each side, so the 20 x 20 panel leaves 6 x 6
  // at (7, 7).
  EXPECT_EQ(panel->InnerRect(), QRect(7, 7, 6, 6));

  QImage shown = panel->grab().toImage();
  // The bands are: x 0–1 outer bevel, 2–4 border, 5–6 inner bevel, 7–12 interior, 13–14 inner
  // bevel, and the outer bevel again at the right. Hence (3, 10) is border, (5, 10) and (14, 10)
  // are the two sides of the lowered inner bevel, and (10, 10) is the interior.
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::white)) << "raised: light top left";
  EXPECT_EQ(shown.pixelColor(19, 19), QColor(Qt::black)) << "raised: dark bottom right";
  EXPECT_EQ(shown.pixelColor(3, 10), QColor(Qt::green)) << "the border in the panel's colour";
  EXPECT_EQ(shown.pixelColor(5, 10), QColor(Qt::black)) << "lowered inner bevel: dark top left";
  EXPECT_EQ(shown.pixelColor(14, 10), QColor(Qt::white));
  EXPECT_EQ(shown.pixelColor(10, 10), QColor(Qt::green));

  panel->SetParentBackground(true);
  // The grab is taken from the parent, so the parent's red fill under the panel is included. With
  // ParentBackground the border and interior now show red while the bevels stay.
  shown = parent.grab(QRect(0, 0, 20, 20)).toImage();
  EXPECT_EQ(shown.pixelColor(10, 10), QColor(Qt::red)) << "the parent shows through";
  EXPECT_EQ(shown.pixelColor(3, 10), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::white)) << "the bevels are still drawn";
}

}  // namespace
}  // namespace lumora
