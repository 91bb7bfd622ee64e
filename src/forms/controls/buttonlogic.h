#pragma once

// The rules of the picture buttons that do not need a widget: which picture shows, and where
// picture and caption go.

#include <QRect>
#include <QSize>
#include <array>

namespace lumora {

enum class TUiImageButtonLayout {
  blPictureLeft,
  blPictureRight,
  blPictureTop,
  blPictureBottom,
  blTextInPicture,         // the caption over the picture, the picture at its own size
  blTextInStretchPicture,  // the caption over the picture, the picture over the whole button
};

// The four pictures of a button, in this order.
enum class TButtonPictureRole { Picture, MouseOverPicture, MouseDownPicture, DisablePicture };

struct TButtonState {
  bool enabled = true;
  bool allowDown = false;
  bool down = false;
  bool leftHeld = false;  // the left mouse button went down on the button and is still held
  bool hovered = false;
};

// The picture a button draws: DisablePicture when disabled; otherwise MouseDownPicture while
// down (with AllowDown) or held, else MouseOverPicture while hovered, else Picture. A chosen
// picture of width 0 (or an empty one, whose width is -1) gives way to Picture. widths holds the width of
// each picture by role.
TButtonPictureRole ChooseButtonPicture(const TButtonState& state, const std::array<int, 4>& widths);

struct TButtonAreas {
  QRect picture;
  QRect text;
};

// Where the picture and the caption go in a button of the given client rectangle. Without a
// caption the picture covers the button. With one, picture and caption are set side by side
// (or one above the other) as the layout says, space pixels apart, the pair centred; the
// picture keeps its size as far as the button allows.
TButtonAreas ButtonAreas(const QRect& client, QSize picture, QSize text, TUiImageButtonLayout layout,
                         int space, bool withCaption);

}  // namespace lumora
