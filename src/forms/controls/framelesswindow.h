#pragma once

// The behaviour of a window that draws its own frame (no title bar from the window manager):
// the edge zones that resize it, moving it by its caption once the mouse moves with the
// button held (so that a click or a double-click there still reaches the window), and
// maximising to the screen's work area. The main window and the login dialog share it.

#include <QObject>
#include <QPoint>
#include <functional>

#include "forms/controls/windowzone.h"

class QMouseEvent;
class QWidget;

namespace lumora {

class TFramelessWindow : public QObject {
  Q_OBJECT
 public:
  struct TOptions {
    // Height of the band at the top that moves the window; 0: the whole window moves it
    // (every part that is not a control of its own).
    int captionHeight = 0;
    // The one-pixel border resizes the window; a window of fixed size is only moved.
    bool resizable = false;
    // A double-click on the caption maximises or restores.
    bool maximizable = false;
  };

  // Watches window's own mouse events (its children keep theirs). Owned by the window.
  TFramelessWindow(QWidget* window, TOptions options);

  // Maximised to the screen's work area, or back; then onStateShown runs.
  void ToggleMaximized();
  // Runs after the window was maximised or restored here (the window buttons follow).
  std::function<void()> onStateShown;

  // Moving by the caption started and not yet ended (the mouse button is held).
  bool Moving() const { return moving_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int CaptionHeight() const;
  TWindowZone Zone(QPoint point) const;
  bool Press(const QMouseEvent& event);
  bool Move(const QMouseEvent& event);
  bool DoubleClick(const QMouseEvent& event);

  QWidget* window_;
  TOptions options_;
  bool movePending_ = false;
  bool moving_ = false;
  QPoint pressPos_;
  QPoint moveOffset_;
};

}  // namespace lumora
