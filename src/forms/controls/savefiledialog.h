#pragma once

// The program's save-file dialog, replaceable as a whole: tests put in a function that answers
// a file name (or an empty text for a cancelled dialog) without showing anything.

#include <QString>
#include <functional>

class QWidget;

namespace lumora {

// parent, proposed file name, filter (such as "JPEG Image File (*.jpg)") and default suffix
// (without the dot); the chosen file, empty when cancelled.
using TSaveFileDialogFn = std::function<QString(QWidget* parent, const QString& proposed,
                                                const QString& filter, const QString& defaultSuffix)>;

// The dialog in use; a QFileDialog asking to save by default.
TSaveFileDialogFn& SaveFileDialog();

}  // namespace lumora
