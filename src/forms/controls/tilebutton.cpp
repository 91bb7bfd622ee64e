/*
 * Builds a board-page button with the picture over the caption and returns it to the caller under
 * the given parent; the caption colour goes in the palette's WindowText, which the button's Paint
 * draws the text with.
 */
#include "forms/controls/tilebutton.h"

#include <QFont>
#include <QPalette>

#include "forms/controls/skins.h"
#include "forms/controls/uiimagebutton.h"

namespace lumora {

TUiImageButton* NewTileButton(QWidget* parent, const QString& name, const QString& caption,
                              const QString& pictures, QSize size, const QColor& captionColor) {
  auto* button = new TUiImageButton(parent);
  button->setObjectName(name);
  button->SetCaption(caption);
  button->SetLayout(TUiImageButtonLayout::blPictureTop);
  button->SetSpace(6);
  QFont captionFont = button->font();
  captionFont.setPixelSize(13);
  button->setFont(captionFont);
  QPalette captionPalette = button->palette();
  captionPalette.setColor(QPalette::WindowText, captionColor);
  button->setPalette(captionPalette);
  button->setCursor(Qt::PointingHandCursor);
  button->resize(size);
  // The button is returned, at the size asked for, even when its up picture is missing.
  LoadWindowButtonPictures(*button, pictures);
  return button;
}

}  // namespace lumora
