#pragma once

// The frame of the small windows, told by their border icons as the callers name them.

#include <Qt>

namespace lumora {

// Border icons: callers pass a sum of these (1 for the system menu only).
enum TBorderIcon : int {
  biSystemMenu = 1,
  biMinimize = 2,
  biMaximize = 4,
};

struct TWindowFrame {
  Qt::WindowFlags flags;
  bool resizable = false;  // a sizeable border; otherwise a fixed single border
};

// Windows of this frame are owned by the main window: they stay above it.
// Resizable exactly when the icons include the minimise or the maximise button. The system
// menu brings the close box; the minimise and maximise buttons need the system menu, as the
// title bar offers no buttons at all without it.
TWindowFrame WindowFrame(int borderIcons);

}  // namespace lumora
