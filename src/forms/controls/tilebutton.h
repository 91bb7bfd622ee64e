#pragma once

// The large picture buttons of the board pages (the tools page, the finance page): the picture
// above a one-line caption of 13 pixels, a hand cursor, the normal and mouse-over pictures of
// the skin under "window/<pictures>".

#include <QColor>
#include <QSize>
#include <QString>

class QWidget;

namespace lumora {

class TUiImageButton;

TUiImageButton* NewTileButton(QWidget* parent, const QString& name, const QString& caption,
                              const QString& pictures, QSize size, const QColor& captionColor);

}  // namespace lumora
