/*
 * Keeps the program's save dialog as a function-local static, so tests replace it by assigning
 * through the returned reference.
 */
#include "forms/controls/savefiledialog.h"

#include <QFileDialog>

namespace lumora {

TSaveFileDialogFn& SaveFileDialog() {
  static TSaveFileDialogFn dialog = [](QWidget* parent, const QString& proposed, const QString& filter,
                                       const QString& defaultSuffix) {
    QFileDialog box(parent);
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setNameFilter(filter);
    box.setDefaultSuffix(defaultSuffix);
    box.selectFile(proposed);
    // A rejected dialog and an empty selection both give an empty name.
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return QString();
    return box.selectedFiles().constFirst();
  };
  return dialog;
}

}  // namespace lumora
