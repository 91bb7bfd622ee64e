/*
 * Holds the widget-free rules of picture buttons. ChooseButtonPicture picks one of four picture
 * roles from the button's state and falls back when that picture has no width. ButtonAreas divides
 * the client rectangle between picture and caption: SplitAxis shares one axis between the two
 * parts, and the other axis is centred.
 */
#include "forms/controls/buttonlogic.h"

#include <algorithm>

namespace lumora {

TButtonPictureRole ChooseButtonPicture(const TButtonState& state, const std::array<int, 4>& widths) {
  TButtonPictureRole role = TButtonPictureRole::Picture;
  if (!state.enabled)
    role = TButtonPictureRole::DisablePicture;
  else if ((state.down && state.allowDown) || state.leftHeld)
    role = TButtonPictureRole::MouseDownPicture;
  else if (state.hovered)
    role = TButtonPictureRole::MouseOverPicture;
  // The role's enum value indexes widths, so the array must follow the order Picture,
  // MouseOverPicture, MouseDownPicture, DisablePicture; a width of 0 or less falls back to
  // Picture.
  if (widths[static_cast<size_t>(role)] <= 0) role = TButtonPictureRole::Picture;
  return role;
}

namespace {

// One length split between a picture part and a caption part along one axis.
struct TSplit {
  int pictureStart, pictureLength, textStart, textLength;
};

TSplit SplitAxis(int start, int length, int picture, int text, int space, bool pictureFirst) {
  // The clamps give the caption priority, then the gap, then the picture: with length 100, text
  // 70, space 10 and picture 40, the picture is cut to 20.
  text = std::clamp(text, 0, length);
  space = std::clamp(space, 0, length - text);
  picture = std::clamp(picture, 0, length - text - space);
  // The leftover length is split evenly on both sides to centre the pair: start 0, length 100,
  // picture 20, space 10, text 30 gives offset 20, the picture at 20 and the text at 50.
  const int offset = start + (length - picture - space - text) / 2;
  if (pictureFirst) return {offset, picture, offset + picture + space, text};
  // Caption first: the text sits at the offset, and the picture follows after the gap.
  return {offset + text + space, picture, offset, text};
}

}  // namespace

TButtonAreas ButtonAreas(const QRect& client, QSize picture, QSize text, TUiImageButtonLayout layout,
                         int space, bool withCaption) {
  space = std::max(space, 0);
  // Without a caption the picture takes the whole client, and the text area is an empty QRect.
  if (!withCaption) return {client, {}};
  const auto centred = [](int start, int length, int part) {
    // A part larger than the available length is shrunk to it, so it never sticks out of the
    // button.
    part = std::min(part, length);
    return std::pair{start + (length - part) / 2, part};
  };
  switch (layout) {
    case TUiImageButtonLayout::blPictureLeft:
    case TUiImageButtonLayout::blPictureRight: {
      const TSplit s = SplitAxis(client.left(), client.width(), picture.width(), text.width(), space,
                                 layout == TUiImageButtonLayout::blPictureLeft);
      const auto [py, ph] = centred(client.top(), client.height(), picture.height());
      // The caption takes the button's full height; only the picture is centred vertically.
      return {QRect(s.pictureStart, py, s.pictureLength, ph),
              QRect(s.textStart, client.top(), s.textLength, client.height())};
    }
    case TUiImageButtonLayout::blPictureTop:
    case TUiImageButtonLayout::blPictureBottom: {
      const TSplit s = SplitAxis(client.top(), client.height(), picture.height(), text.height(), space,
                                 layout == TUiImageButtonLayout::blPictureTop);
      const auto [px, pw] = centred(client.left(), client.width(), picture.width());
      return {QRect(px, s.pictureStart, pw, s.pictureLength),
              QRect(client.left(), s.textStart, client.width(), s.textLength)};
    }
    case TUiImageButtonLayout::blTextInPicture: {
      const auto [px, pw] = centred(client.left(), client.width(), picture.width());
      const auto [py, ph] = centred(client.top(), client.height(), picture.height());
      const QRect area(px, py, pw, ph);
      return {area, area};
    }
    case TUiImageButtonLayout::blTextInStretchPicture:
      return {client, client};
  }
  // A value outside the named layouts falls back to both parts covering the whole client.
  return {client, client};
}

}  // namespace lumora
