/*
 * Places a point against the window's last pixel column and row. A maximised window has only its
 * top band and its client area. Otherwise border pixels take precedence over the band.
 */
#include "forms/controls/windowzone.h"

namespace lumora {

TWindowZone WindowZoneAt(QPoint point, QSize window, bool maximized, int captionHeight) {
  const int x = point.x();
  const int y = point.y();
  const int right = window.width() - 1;
  const int bottom = window.height() - 1;
  const bool inTopBand = y >= 0 && y < captionHeight && x >= 0 && x <= right;
  if (maximized) return inTopBand ? TWindowZone::Caption : TWindowZone::Client;

  // Corners are checked before edges: in a 100x50 window, point (99,0) is TopRight, not Right or
  // Top.
  if (x == 0 && y == 0) return TWindowZone::TopLeft;
  if (x == right && y == bottom) return TWindowZone::BottomRight;
  if (x == right && y == 0) return TWindowZone::TopRight;
  if (x == 0 && y == bottom) return TWindowZone::BottomLeft;
  if (x == 0) return TWindowZone::Left;
  if (y == 0) return TWindowZone::Top;
  if (x == right) return TWindowZone::Right;
  if (y == bottom) return TWindowZone::Bottom;
  return inTopBand ? TWindowZone::Caption : TWindowZone::Client;
}

}  // namespace lumora
