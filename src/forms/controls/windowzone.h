#pragma once

// Where a point of a borderless window grabs it: the move band at the top, the one-pixel
// resizing border, or the window's own client area. No widget needed, so tests drive it.

#include <QPoint>
#include <QSize>

namespace lumora {

// Where a point of the window lies for the window manager, in the order of the checks.
enum class TWindowZone {
  Client,
  Caption,
  TopLeft,
  BottomRight,
  TopRight,
  BottomLeft,
  Left,
  Top,
  Right,
  Bottom,
};

// The zone of a point in window coordinates. A maximised window can only be moved, by its
// top band (captionHeight high, the full width); otherwise the one-pixel border resizes
// it, corners first, and the top band moves it.
TWindowZone WindowZoneAt(QPoint point, QSize window, bool maximized, int captionHeight);

}  // namespace lumora
