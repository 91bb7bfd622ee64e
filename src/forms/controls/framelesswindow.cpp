/*
 * Gives a frameless top-level widget moving, resizing and maximising through an event filter on
 * its mouse events. Press classifies the point with WindowZoneAt. An edge zone starts a system
 * resize. The caption zone only arms a pending move, which Move turns into a system move, or a
 * manual one, once the drag distance is passed; release clears both flags. A double-click on the
 * caption toggles the maximised state, and events in the client zone are passed on to the window.
 */
#include "forms/controls/framelesswindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "forms/controls/windowzone.h"

namespace lumora {

namespace {

// Maps a resize zone to the edges given to startSystemResize; every other zone gives no edges, so
// Press starts no resize for it.
Qt::Edges EdgesOf(TWindowZone zone) {
  switch (zone) {
    case TWindowZone::TopLeft:
      return Qt::TopEdge | Qt::LeftEdge;
    case TWindowZone::BottomRight:
      return Qt::BottomEdge | Qt::RightEdge;
    case TWindowZone::TopRight:
      return Qt::TopEdge | Qt::RightEdge;
    case TWindowZone::BottomLeft:
      return Qt::BottomEdge | Qt::LeftEdge;
    case TWindowZone::Left:
      return Qt::LeftEdge;
    case TWindowZone::Top:
      return Qt::TopEdge;
    case TWindowZone::Right:
      return Qt::RightEdge;
    case TWindowZone::Bottom:
      return Qt::BottomEdge;
    default:
      return {};
  }
}

// The hover cursor of each zone: diagonal at the corners, horizontal or vertical on the sides, an
// arrow anywhere else.
Qt::CursorShape CursorOf(TWindowZone zone) {
  switch (zone) {
    case TWindowZone::TopLeft:
    case TWindowZone::BottomRight:
      return Qt::SizeFDiagCursor;
    case TWindowZone::TopRight:
    case TWindowZone::BottomLeft:
      return Qt::SizeBDiagCursor;
    case TWindowZone::Left:
    case TWindowZone::Right:
      return Qt::SizeHorCursor;
    case TWindowZone::Top:
    case TWindowZone::Bottom:
      return Qt::SizeVerCursor;
    default:
      return Qt::ArrowCursor;
  }
}

}  // namespace

TFramelessWindow::TFramelessWindow(QWidget* window, TOptions options)
    : QObject(window), window_(window), options_(options) {
  // Tracking lets Move see motion with no button held and set the resize cursors; a fixed-size
  // window needs none of that.
  window_->setMouseTracking(options_.resizable);
  // The filter is parented to the window, so it is deleted with it.
  window_->installEventFilter(this);
}

int TFramelessWindow::CaptionHeight() const {
  // A captionHeight of 0 or less makes the whole window height the caption.
  return options_.captionHeight > 0 ? options_.captionHeight : window_->height();
}

TWindowZone TFramelessWindow::Zone(QPoint point) const {
  // A window of fixed size has no resizing edges, as a maximised one.
  return WindowZoneAt(point, window_->size(), !options_.resizable || window_->isMaximized(), CaptionHeight());
}

void TFramelessWindow::ToggleMaximized() {
  if (window_->isMaximized()) {
    window_->showNormal();
  } else {
    window_->showMaximized();
    // Maximised, the borderless window covers the work area only, leaving the task bar.
    if (const QScreen* s = window_->screen()) {
      const QRect work = s->availableGeometry();
      // The geometry is only set when it differs, so a platform that already maximised to the work
      // area gets no extra change.
      if (window_->geometry() != work) window_->setGeometry(work);
    }
  }
  if (onStateShown) onStateShown();
}

bool TFramelessWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only the window's own events are handled; anything else is left alone.
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      return Press(*static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
      return Move(*static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
      // Release ends both a pending and a manual move and is not consumed.
      movePending_ = false;
      moving_ = false;
      return false;
    case QEvent::MouseButtonDblClick:
      return DoubleClick(*static_cast<QMouseEvent*>(event));
    default:
      return false;
  }
}

bool TFramelessWindow::Press(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton) return false;
  const QPoint point = event.position().toPoint();
  const TWindowZone zone = Zone(point);
  if (zone == TWindowZone::Caption) {
    // The move starts once the mouse moves: a click here stays a click.
    movePending_ = true;
    pressPos_ = point;
    // The offset from the frame's top-left to the global press point is kept, so a manual move
    // keeps the same spot under the cursor.
    moveOffset_ = event.globalPosition().toPoint() - window_->frameGeometry().topLeft();
  } else if (const Qt::Edges edges = EdgesOf(zone)) {
    if (QWindow* window = window_->windowHandle()) window->startSystemResize(edges);
  }
  // Presses on the caption and the edges are consumed; presses in the client zone reach the
  // window.
  return zone != TWindowZone::Client;
}

bool TFramelessWindow::Move(const QMouseEvent& event) {
  const QPoint point = event.position().toPoint();
  if (movePending_ && (event.buttons() & Qt::LeftButton)) {
    // Below the drag distance the move stays pending and the motion is swallowed, so jitter during
    // a click does not move the window.
    if ((point - pressPos_).manhattanLength() < QApplication::startDragDistance()) return true;
    movePending_ = false;
    QWindow* window = window_->windowHandle();
    // Once the platform accepts a system move it tracks the mouse itself; movePending_ is already
    // cleared, so this branch runs once per press.
    if (window && window->startSystemMove()) return true;
    moving_ = true;  // no system move (offscreen, some window managers): moved by hand
  }
  if (moving_ && (event.buttons() & Qt::LeftButton)) {
    // The frame goes to the cursor minus the press offset. Pressing at global 230,110 on a frame
    // at 200,100 gives an offset of 30,10, so moving to 260,150 puts the frame at 230,140.
    window_->move(event.globalPosition().toPoint() - moveOffset_);
    return true;
  }
  // Cursors change only with no button held, so the shape stays put during a drag.
  if (options_.resizable && !event.buttons()) window_->setCursor(CursorOf(Zone(point)));
  return false;
}

bool TFramelessWindow::DoubleClick(const QMouseEvent& event) {
  // A double-click cancels any move armed by its first press.
  movePending_ = false;
  if (!options_.maximizable || event.button() != Qt::LeftButton) return false;
  if (Zone(event.position().toPoint()) != TWindowZone::Caption) return false;
  ToggleMaximized();
  return true;
}

}  // namespace lumora
