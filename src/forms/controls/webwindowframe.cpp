#include "forms/controls/webwindowframe.h"

namespace lumora {

TWindowFrame WindowFrame(int borderIcons) {
  TWindowFrame frame;
  // A dialog-type window: the window manager keeps it above the main window that owns it (X11
  // marks only such windows as transient for their owner), as the program's windows expect.
  frame.flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (borderIcons & biSystemMenu) {
    frame.flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (borderIcons & biMinimize) frame.flags |= Qt::WindowMinimizeButtonHint;
    if (borderIcons & biMaximize) frame.flags |= Qt::WindowMaximizeButtonHint;
  }
  frame.resizable = (borderIcons & (biMinimize | biMaximize)) != 0;
  if (!frame.resizable) frame.flags |= Qt::MSWindowsFixedSizeDialogHint;
  return frame;
}

}  // namespace lumora
