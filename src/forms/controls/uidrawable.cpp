/*
 * Wraps a child TUiPicture as a drawable. Each call forwards to the picture, and the picture's
 * Changed is relayed as the drawable's, so controls that use it as a background repaint when it is
 * reloaded.
 */
#include "forms/controls/uidrawable.h"

#include "forms/controls/uipicture.h"

namespace lumora {

TUiPictureDrawable::TUiPictureDrawable(QObject* parent)
    : TUiDrawable(parent), picture_(new TUiPicture(this)) {
  connect(picture_, &TUiPicture::Changed, this, &TUiDrawable::Changed);
}

bool TUiPictureDrawable::Transparent() const { return picture_->Transparent(); }

void TUiPictureDrawable::SetTransparent(bool transparent) { picture_->SetTransparent(transparent); }

void TUiPictureDrawable::Draw(QPainter& painter, const QRect& rect) const { picture_->Draw(painter, rect); }

QSize TUiPictureDrawable::Size() const { return picture_->Size(); }

bool TUiPictureDrawable::Empty() const { return picture_->IsEmpty(); }

}  // namespace lumora
