/*
 * Computes the rows and columns of the tools page's buttons. For example, an 806x465 panel with
 * 120x112 buttons gives rows at 33 and 169 and columns at 67, 251, 435 and 619.
 */
#include "forms/small/toolslayout.h"

namespace lumora {

TToolsLayout ToolsLayout(QSize panel, QSize button) {
  TToolsLayout layout;
  layout.firstRowTop = (panel.height() - 480) / 2 + 40;
  layout.secondRowTop = layout.firstRowTop + button.height() + 24;
  const int first = (panel.width() - 4 * button.width() - 192) / 2;
  for (int c = 0; c < 4; ++c) layout.columnLefts[size_t(c)] = first + c * (button.width() + 64);
  return layout;
}

}  // namespace lumora
