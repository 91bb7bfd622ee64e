#pragma once

// Where the tools page puts its eight buttons: two rows of four, centred in the panel.

#include <QPoint>
#include <QSize>
#include <array>

namespace lumora {

struct TToolsLayout {
  int firstRowTop = 0;
  int secondRowTop = 0;
  std::array<int, 4> columnLefts{};

  // The top left corner of button i, 0 to 7, row by row.
  QPoint ButtonPosition(int i) const {
    return {columnLefts[size_t(i % 4)], i < 4 ? firstRowTop : secondRowTop};
  }
};

// First row at (panel height - 480) / 2 + 40, the second a button height and 24 pixels
// lower; first column at (panel width - 4 x button width - 192) / 2, the next ones a button
// width and 64 pixels further each. Divisions truncate toward zero.
TToolsLayout ToolsLayout(QSize panel, QSize button);

}  // namespace lumora
